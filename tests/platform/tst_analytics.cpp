/*
 * Tests the analytics recorder. With no collector address configured, records are appended to a
 * log file as one JSON object per line. With a collector, records are POSTed as JSON, and each
 * error report is also written to the file before the collector is tried. A slow, refusing or
 * failing collector makes records fall back to the file. The helpers read the log back and reduce
 * records to "type:key:name" strings for comparison. init empties the collector setting and
 * deletes the log before every test function, so each test starts in file mode with no log.
 */
#include "support/LocalCollector.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include "platform/device/Analytics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

using platform::Analytics;

namespace {
// Reads the log as one JSON object per non-empty line. A missing or unreadable file gives an empty
// list. A line that does not parse yields an empty object rather than being skipped, which is how
// a torn record shows up in the disk tests.
QList<QJsonObject> fileRecords()
{
    QList<QJsonObject> out;
    QFile f(Analytics::logFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

// A missing field becomes an empty string, so a session record, which has no name, reads e.g.
// "session:KEY:".
QStringList summary(const QList<QJsonObject> &records)
{
    QStringList out;
    for (const QJsonObject &o : records)
        out << o.value("type").toString() + ":" + o.value("key").toString() + ":" +
                   o.value("name").toString();
    return out;
}

// The raw log bytes, or an empty array when the file cannot be opened.
QByteArray logBytes()
{
    QFile f(Analytics::logFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A log of whole records, `size` bytes long.
QByteArray logOfSize(qint64 size)
{
    QByteArray log;
    // Lines are added until the total reaches `size`. The last line is padded so the log ends
    // exactly there.
    for (int i = 0; log.size() < size; ++i) {
        QByteArray line =
            "{\"type\":\"event\",\"key\":\"K\",\"name\":\"earlier " + QByteArray::number(i) + "\"}";
        if (size - log.size() - line.size() - 1 < 60)
            line.insert(line.size() - 2, QByteArray(size - log.size() - line.size() - 1, 'x'));
        log += line + '\n';
    }
    return log;
}

// Turns each POST body the collector received into a JSON object, in arrival order.
QList<QJsonObject> parse(const QByteArrayList &bodies)
{
    QList<QJsonObject> out;
    for (const QByteArray &b : bodies)
        out.append(QJsonDocument::fromJson(b).object());
    return out;
}
} // namespace

class TestAnalytics : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function. The empty collector setting selects file mode, and deleting
    // the log means every file assertion sees only that test's records.
    void init()
    {
        mirvotest::TestEnv::instance().setConfig("analytics/collector", QString());
        QFile::remove(Analytics::logFilePath());
    }

    void withoutCollectorRecordsGoToTheFileInOrder()
    {
        Analytics::startSession("ABCDEFGHIJ0123456789");
        Analytics::logEvent("MirvoGIF_HD Sent Total");
        Analytics::logEvent("MirvoGIF_HD Sent to Sina");
        // The error report is on disk when the call returns, after what was queued before it.
        Analytics::logError("iPad1,1|4.3|V. 1.0 Crash", "   3 - MirvoGif_HD(main+0x1)\n",
                            "std::runtime_error: x");
        const QList<QJsonObject> records = fileRecords();
        QCOMPARE(
            summary(records),
            QStringList({"session:ABCDEFGHIJ0123456789:", "event:ABCDEFGHIJ0123456789:MirvoGIF_HD Sent Total",
                         "event:ABCDEFGHIJ0123456789:MirvoGIF_HD Sent to Sina",
                         "error:ABCDEFGHIJ0123456789:iPad1,1|4.3|V. 1.0 Crash"}));
        // The message and exception are stored verbatim, with the leading spaces and trailing
        // newline intact.
        QCOMPARE(records.last().value("message").toString(), QString("   3 - MirvoGif_HD(main+0x1)\n"));
        QCOMPARE(records.last().value("exception").toString(), QString("std::runtime_error: x"));
    }

    void collectorReceivesJsonPosts()
    {
        mirvotest::LocalCollector collector;
        mirvotest::TestEnv::instance().setConfig("analytics/collector", collector.url("/v1/collect?app=gif"));
        Analytics::startSession("KEY");
        Analytics::logEvent("one");
        Analytics::logError("crash", "", "terminate called without an active exception");
        // There is no flush here: by the time logError returns, the collector has received the
        // earlier session and event records as well.
        QCOMPARE(summary(parse(collector.bodies())),
                 QStringList({"session:KEY:", "event:KEY:one", "error:KEY:crash"}));
        // The configured path and query string are used unchanged as the request target.
        QCOMPARE(collector.requestLines().first(), QByteArray("POST /v1/collect?app=gif HTTP/1.1"));
        // An error report is also kept on disk, written before the collector is tried.
        QCOMPARE(summary(fileRecords()), QStringList({"error:KEY:crash"}));
    }

    // The collector here sends its reply slowly. logError has to give up on it within a bounded
    // time, under six seconds as measured below, and still get its record onto disk.
    void tricklingCollectorCannotHoldAnErrorReport()
    {
        mirvotest::LocalCollector collector(mirvotest::LocalCollector::kTrickle);
        mirvotest::TestEnv::instance().setConfig("analytics/collector", collector.url());
        QElapsedTimer clock;
        clock.start();
        Analytics::logEvent("queued before");
        Analytics::logError("crash", "msg", "exc");
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        auto names = [] {
            QStringList out;
            for (const QJsonObject &o : fileRecords())
                out << o.value("type").toString() + ":" + o.value("name").toString();
            return out;
        };
        // At this point only the error report is in the file; the queued event has not yet fallen
        // back.
        QCOMPARE(names(), QStringList({"error:crash"}));
        QVERIFY(Analytics::flush(10000)); // the queued event gives up too, and falls back to the file
        QCOMPARE(names(), QStringList({"error:crash", "event:queued before"}));
    }

    // On a disk with room for none to three pages, a record lands as a whole line or not at all: an event
    // that needs a page more than the log's own, and an error report (a crash) several pages long.
    void recordLandsWholeOrNotAtAll_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("kept");
        // Each row gives: whether to log a crash report rather than an event, how many free pages
        // the disk leaves, and whether the record should end up in the log.
        QTest::newRow("event, no room") << false << 0 << false;
        QTest::newRow("event, room for a page") << false << 1 << true;
        for (int pages : {0, 1, 2, 3})
            QTest::addRow("error report, room for %d pages", pages) << true << pages << false;
        // Sixty-four pages is far more than the roughly five-page stack needs.
        QTest::newRow("error report, room enough") << true << 64 << true;
    }
    void recordLandsWholeOrNotAtAll()
    {
        QFETCH(bool, crash);
        QFETCH(int, pages);
        QFETCH(bool, kept);
        const mirvotest::SmallDisk disk;
        // Three pages less ten bytes leaves the log's last page nearly full, so any new record
        // needs at least one more page.
        const QByteArray old = logOfSize(3 * disk.pageSize() - 10);
        QFile log(Analytics::logFilePath());
        QVERIFY(log.open(QIODevice::WriteOnly) && log.write(old) == old.size());
        log.close();
        // Each stack line is 29 characters, and about 30 once its newline is escaped inside a JSON
        // string. With 4096-byte pages it is repeated 5*4096/30 = 682 times, about 20460 bytes, or
        // five pages.
        const QString stack =
            QString("   3 - MirvoGif_HD(main+0x1)\n").repeated(int(5 * disk.pageSize() / 30));
        {
            // The braces end `room`'s lifetime before the log is read back.
            const auto room = disk.leaveRoom(pages, Analytics::logFilePath());
            if (crash) {
                Analytics::logError("iPad1,1|4.3|V. 1.0 Crash", stack, "std::runtime_error: x");
            } else {
                Analytics::logEvent("MirvoGIF_HD Sent Total");
                // The flush makes the event's write happen while `room` is still in effect.
                Analytics::flush();
            }
        }
        const QByteArray now = logBytes();
        // Whether or not the new record fits, the earlier records must be left byte for byte.
        QCOMPARE(now.left(old.size()), old);
        QCOMPARE(now.size() > old.size(), kept);
        // No partial line may be left at the end, whether the record was kept or dropped.
        QVERIFY(now.endsWith('\n'));
        const QList<QJsonObject> records = fileRecords();
        // Exactly one extra record when kept, and the loop below requires every line to parse to a
        // non-empty object.
        QCOMPARE(records.size(), old.count('\n') + (kept ? 1 : 0));
        for (const QJsonObject &record : records)
            QVERIFY(!record.isEmpty());
        if (kept)
            QCOMPARE(records.last().value("message").toString(), crash ? stack : QString());
    }

    // A part of a line that an interrupted run left at the end goes before the next record.
    void anUnfinishedLineGoesFirst()
    {
        const QByteArray whole = logOfSize(200);
        QFile log(Analytics::logFilePath());
        // The whole records end with a newline; the fragment that follows has none.
        QVERIFY(log.open(QIODevice::WriteOnly) && log.write(whole + "{\"type\":\"eve") > 0);
        log.close();
        Analytics::logEvent("next");
        QVERIFY(Analytics::flush());
        // The byte right after the whole records is still the fragment's opening brace, so writing
        // the next record neither overwrote nor dropped it.
        QCOMPARE(logBytes().left(whole.size() + 1), whole + '{');
        QCOMPARE(fileRecords().last().value("name").toString(), QString("next"));
        QCOMPARE(fileRecords().size(), whole.count('\n') + 1);
    }

    void failingCollectorFallsBackToTheFile_data()
    {
        QTest::addColumn<bool>("refusing");
        // The "server error" row uses the collector built with 500. The other row replaces its
        // port with one that nobody listens on.
        QTest::newRow("server error") << false;
        QTest::newRow("nobody listening") << true;
    }
    void failingCollectorFallsBackToTheFile()
    {
        QFETCH(bool, refusing);
        mirvotest::LocalCollector collector(500);
        quint16 port = collector.port();
        if (refusing) {
            QTcpServer probe; // a port that was free a moment ago
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            // The probe is destroyed at the end of this block, which closes the port, so
            // connections to it are refused.
            port = probe.serverPort();
        }
        mirvotest::TestEnv::instance().setConfig("analytics/collector",
                                                 QString("http://127.0.0.1:%1/c").arg(port));
        Analytics::startSession("K");
        Analytics::logError("crash", "msg", "exc");
        // Both the session record and the error report land in the file, in order, because the
        // collector never accepted them.
        QCOMPARE(summary(fileRecords()), QStringList({"session:K:", "error:K:crash"}));
    }
};

MIRVO_TEST_MAIN(TestAnalytics)
#include "tst_analytics.moc"
