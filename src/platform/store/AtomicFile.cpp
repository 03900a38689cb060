/*
 * Writes whole files so that a reader sees either the old bytes or all of the new ones. write()
 * goes through QSaveFile, which writes beside the target and renames on commit. createNew() writes
 * a hidden temporary file in the target folder, then moves it to the first free numbered name
 * without replacing anything. Both check the data through flush and fsync before any rename.
 */
#include "platform/store/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
// Caps the name search: once '<stem>-10000' is taken, the call gives up with EEXIST.
constexpr int kMaxSuffix = 10000;

// Prefers the system's errno text, then Qt's own error; a short write with neither set gets the
// generic text.
QString reason(const QFileDevice &file, int err)
{
    if (err != 0)
        return QString::fromLocal8Bit(std::strerror(err));
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QStringLiteral("not all of the data could be written");
}

// Checked through the flush: a save file's commit renames even when its own last flush came up short.
bool writeAll(QFileDevice &file, const QByteArray &bytes, QString *error)
{
    // Cleared so that a leftover errno from an earlier call is not reported for a short write that
    // set none.
    errno = 0;
    if (file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0)
        return true;
    if (error)
        *error = reason(file, errno);
    return false;
}

bool moveNoReplace(const QByteArray &from, const QByteArray &to, int *err)
{
    // RENAME_NOREPLACE fails with EEXIST on a taken name instead of replacing it, which lets
    // createNew step to the next suffix.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag or the call is not supported here; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) {
        *err = errno;
        return false;
    }
    // A file system without the flag: a hard link also fails on a taken name.
    if (::link(from.constData(), to.constData()) != 0) {
        *err = errno;
        return false;
    }
    ::unlink(from.constData());
    return true;
}
} // namespace

bool AtomicFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!writeAll(file, bytes, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString AtomicFile::createNew(const QString &dir, const QString &stem, const QString &suffix,
                              const QByteArray &bytes, QString *error)
{
    // Keeping the temporary file in dir keeps the later rename on one file system.
    QTemporaryFile file(dir + QStringLiteral("/.") + stem + QStringLiteral("-XXXXXX.part"));
    if (!file.open()) {
        if (error)
            *error = file.errorString();
        return {};
    }
    // On failure, the QTemporaryFile still removes its file when it goes out of scope.
    if (!writeAll(file, bytes, error))
        return {};
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray from = QFile::encodeName(file.fileName());
    for (int n = 1; n <= kMaxSuffix; ++n) {
        // n = 1 is the bare stem; with 'photo.gif' and 'photo-2.gif' taken, n = 3 gives
        // 'photo-3.gif'.
        const QString name = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        const QString path = dir + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
        int err = 0;
        if (moveNoReplace(from, QFile::encodeName(path), &err)) {
            // The file now lives under its final name, so it must not be deleted when file is
            // destroyed.
            file.setAutoRemove(false);
            return path;
        }
        if (err != EEXIST) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(err));
            return {};
        }
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(EEXIST));
    return {};
}

} // namespace platform
