/*
 * Keeps one draft string per bound account in a file named from the sanitized login id plus
 * "_autosave". The path is recomputed on every call, so binding another account switches files.
 * write serializes a header and the text as a QVariant and replaces the file atomically. read
 * accepts only a file of at most 1 MiB whose header matches and whose payload is a string;
 * anything else reads as no draft.
 */
#include "share/compose/ComposeDraft.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Paths.h"
#include "platform/store/SafeName.h"

#include <QDataStream>
#include <QFile>
#include <QVariant>

namespace {
constexpr quint32 kMagic = 0x4d474446; // "MGDF"
constexpr quint32 kVersion = 1;
// 1 << 20 is 1,048,576 bytes.
constexpr qint64 kMaxBytes = 1 << 20;
} // namespace

QString ComposeDraft::path()
{
    const AppDelegate *app = AppDelegate::shared();
    const QString login =
        app && app->mDefaultAccount ? app->mDefaultAccount->mLoginID : QStringLiteral("(null)");
    return platform::Paths::documents() + QLatin1Char('/') + platform::SafeName::fileName(login) +
           QStringLiteral("_autosave");
}

std::optional<QString> ComposeDraft::read()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return std::nullopt;
    QDataStream in(&file);
    // The stream format is pinned so that read and write agree whatever Qt version runs.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    QVariant root;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return std::nullopt;
    in >> root;
    // A truncated payload leaves the stream status not Ok, so it reads as no draft as well.
    if (in.status() != QDataStream::Ok || root.typeId() != QMetaType::QString)
        return std::nullopt;
    return root.toString();
}

bool ComposeDraft::write(const QString &text, QString *error)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion << QVariant(text);
    return platform::AtomicFile::write(path(), bytes, error);
}

void ComposeDraft::remove()
{
    // A missing file or a failed removal is ignored.
    QFile::remove(path());
}
