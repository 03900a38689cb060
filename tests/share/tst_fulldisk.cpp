#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include "app/Users.h"
#include "editor/GifEncoder.h"
#include "networks/renren/RRRecentATItem.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "platform/store/UserDefaults.h"
#include "share/compose/ComposeDraft.h"
#include "share/mentions/RecentATItem.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <functional>

using mirvotest::FileSizeLimit;

namespace {
using Write = std::function<bool(QString *error)>;

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The files of a folder, hidden ones included: a temporary file left behind shows here.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

Users someone(const QString &name)
{
    Users u;
    u.uid = 1002;
    u.screen_name = name;
    u.description = QString(300, QLatin1Char('d'));
    return u;
}
} // namespace

Q_DECLARE_METATYPE(Write)

// Every whole-file writer, on a disk that fills up part way through the new file: the write reports the
// failure with a reason and the old file keeps every byte.
class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void init() { mirvotest::TestEnv::instance().resetHome(); }

    void writeFailsAndTheOldFileStays_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Write>("write");
        const QString recent =
            RecentATItem::filePath(QStringLiteral("张三"), QStringLiteral("me@example.com"));
        const QString rrRecent = RRRecentATItem::filePath(QStringLiteral("李四"));
        const QString plist = platform::Paths::library() + QStringLiteral("/rated.plist");
        const QString profile = Users::profileArchivePath(QStringLiteral("me@example.com"));
        const QString longText(2000, QChar(0x4E2D));

        QTest::newRow("compose draft")
            << ComposeDraft::path() << Write([=](QString *e) { return ComposeDraft::write(longText, e); });
        QTest::newRow("property list") << plist << Write([=](QString *e) {
            return platform::Plist::write(plist, QVariantMap{{QStringLiteral("Rated"), longText}}, e);
        });
        QTest::newRow("profile archive")
            << profile << Write([=](QString *e) { return someone(longText).archiveToFile(profile, e); });
        const QString defaults = platform::Paths::library() + QStringLiteral("/Preferences/defaults.ini");
        // Each write a new value, or the second would have nothing to write.
        QTest::newRow("user defaults") << defaults << Write([=, n = 0](QString *e) mutable {
            return platform::UserDefaults::standard().commit(
                {{QStringLiteral("note"), longText + QString::number(++n)}}, e);
        });
        QTest::newRow("recent mention") << recent << Write([=](QString *e) {
            return RecentATItem::saveRecentAtForUser(someone(QStringLiteral("张三")),
                                                     QStringLiteral("me@example.com"),
                                                     QDateTime::currentDateTimeUtc(), e);
        });
        QTest::newRow("renren recent mention") << rrRecent << Write([=](QString *e) {
            return RRRecentATItem::saveRecentAtForUser(someone(QStringLiteral("李四")),
                                                       QDateTime::currentDateTimeUtc(), e);
        });
    }

    void writeFailsAndTheOldFileStays()
    {
        QFETCH(QString, path);
        QFETCH(Write, write);
        QString error;
        QVERIFY2(write(&error), qPrintable(error)); // the old file, written while there is room
        const QByteArray old = bytesOf(path);
        const QStringList before = filesIn(QFileInfo(path).absolutePath());

        bool written = true;
        {
            const FileSizeLimit full(qMin<qint64>(64, old.size() / 2));
            written = write(&error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(bytesOf(path), old);
        QCOMPARE(filesIn(QFileInfo(path).absolutePath()), before);
    }

    // A GIF that does not fit leaves no file, not a cut-off one that the saved-GIF grid would list.
    void gifThatDoesNotFitLeavesNothing()
    {
        const QByteArray gif = "GIF89a" + QByteArray(4096, 'g');
        QString error;
        QString path;
        {
            const FileSizeLimit full(1024);
            path = GifEncoder::writeToDocuments(gif, QDateTime::currentDateTime(), &error);
        }
        QVERIFY(path.isEmpty());
        QVERIFY(error.startsWith(QStringLiteral("The GIF could not be saved")));
        QCOMPARE(filesIn(platform::Paths::documents()), QStringList());
    }
};

MIRVO_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
