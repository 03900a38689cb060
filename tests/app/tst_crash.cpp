/*
 * Checks the crash report written for an uncaught exception. CrashReportMessage gets made-up
 * backtrace lines and must keep only the frames of the named executable, each with its original
 * index. childProcessReport runs this test binary again as a child, either the binary itself or a
 * copy named like the application. An environment variable sends the child into a branch that
 * installs the handler and throws through two noinline functions. The parent then reads the error
 * record from analytics.jsonl under a temporary home. The last test points the collector at a
 * local server that never finishes answering and checks that the child still ends with the record
 * on disk.
 */
#include "support/LocalCollector.h"
#include "support/TestEnv.h"

#include "app/UncaughtExceptionHandler.h"
#include "platform/device/Analytics.h"
#include "platform/device/Device.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <stdexcept>

// Frames of these functions must show in the report of the program they run in.
__attribute__((noinline)) void crashTestThrowFromOwnCode(const char *what)
{
    // A null text throws an int instead, so the report's exception field reads "int" rather than a
    // std::exception type and message.
    if (what)
        throw std::runtime_error(what);
    throw 42;
}

__attribute__((noinline)) void crashTestOuterFrame(const char *what)
{
    // This call is a real frame between the throw and the handler, and the parent expects to find
    // it second in the report.
    crashTestThrowFromOwnCode(what);
    asm volatile(""); // keeps this frame from being a tail call
}

namespace {

// Holds the fields of the last error record read; found stays false when the file cannot be opened
// or holds no record of type error.
struct Report {
    QString name, message, exception;
    bool found = false;
};

Report readReport(const QString &home)
{
    Report r;
    // The handler writes one JSON object per line under the home directory the child got as
    // MIRVOGIF_HOME.
    QFile f(home + "/Library/analytics.jsonl");
    if (!f.open(QIODevice::ReadOnly))
        return r;
    // Empty or non-JSON lines give an empty object and fail the type check; a later error record
    // overwrites an earlier one.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("type").toString() != "error")
            continue;
        r.found = true;
        r.name = o.value("name").toString();
        r.message = o.value("message").toString();
        r.exception = o.value("exception").toString();
    }
    return r;
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void messageKeepsOnlyOwnFramesWithTheirIndex_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("message");
        // Shared-library frames are dropped, and the kept lines show their input indexes 1 and 3,
        // right-aligned to four columns.
        QTest::newRow("mixed")
            << QStringList{"/lib/x86_64-linux-gnu/libstdc++.so.6(+0xa8a3c) [0x7f01]",
                           "/opt/MirvoGif_HD/bin/MirvoGif_HD(_Z5boomv+0x1f) [0x5501]",
                           "/usr/lib/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x9) [0x7f02]",
                           "./MirvoGif_HD(main+0x30) [0x5502]"}
            << "   1 - /opt/MirvoGif_HD/bin/MirvoGif_HD(_Z5boomv+0x1f) [0x5501]\n"
               "   3 - ./MirvoGif_HD(main+0x30) [0x5502]\n";
        // A path that only contains the name as a directory, or as the start of a longer file
        // name, is not the executable.
        QTest::newRow("no own frame")
            << QStringList{"/lib/libc.so.6(abort+0x1) [0x1]", "/home/MirvoGif_HD/libfoo.so(+0x2) [0x2]",
                           "MirvoGif_HD_helper(+0x3) [0x3]"}
            << "";
        // Without a parenthesised symbol the name followed by a space still counts, and index 0
        // prints as three spaces and a digit.
        QTest::newRow("no symbol part") << QStringList{"MirvoGif_HD [0x10]"} << "   0 - MirvoGif_HD [0x10]\n";
        QStringList many;
        // 1200 lines of about 40 characters come to far more than 4096 bytes, so the message must
        // grow rather than stop at a fixed size.
        for (int i = 0; i < 1200; ++i)
            many << QString("/bin/MirvoGif_HD(f%1+0x1) [0x%1]").arg(i);
        QString expected;
        // %4d pads indexes below 1000 to four columns; from 1000 on the four digits stand with no
        // padding.
        for (int i = 0; i < 1200; ++i)
            expected += QString::asprintf("%4d - ", i) + many.at(i) + "\n";
        QTest::newRow("long stack grows past 4096") << many << expected;
    }
    void messageKeepsOnlyOwnFramesWithTheirIndex()
    {
        QFETCH(QStringList, symbols);
        QFETCH(QString, message);
        // bytes owns the UTF-8 text for the length of the call, and ptrs mimics the array of C
        // strings the function takes.
        std::vector<QByteArray> bytes;
        std::vector<const char *> ptrs;
        for (const QString &s : symbols)
            bytes.push_back(s.toUtf8());
        for (const QByteArray &b : bytes)
            ptrs.push_back(b.constData());
        QCOMPARE(QString::fromStdString(CrashReportMessage(ptrs.data(), int(ptrs.size()), "MirvoGif_HD")),
                 message);
    }

    // Runs this test program (or a copy named like the application) as a child that throws.
    void childProcessReport_data()
    {
        // Only a copy carrying the application's name has frames the report keeps; the test binary
        // under its own name gives an empty message.
        QTest::addColumn<bool>("namedLikeTheApp");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("what");
        QTest::newRow("main thread") << true << "main"
                                     << "boom";
        QTest::newRow("worker thread") << true << "thread"
                                       << "boom";
        // An empty what becomes nullptr in the child, which then throws an int.
        QTest::newRow("not a std::exception") << true << "main"
                                              << "";
        QTest::newRow("no frame of the app's executable") << false << "main"
                                                          << "boom";
    }
    void childProcessReport()
    {
        // Set only in the child; its value chooses between throwing on the main thread and
        // throwing on a worker.
        if (qEnvironmentVariableIsSet("MIRVO_CRASH_CHILD")) {
            // The handler writes under MIRVOGIF_HOME, so the child points it at the temporary home
            // the parent will read.
            qputenv("MIRVOGIF_HOME", qgetenv("MIRVO_CRASH_HOME"));
            // These two values become the first two fields of the report name the parent checks.
            mirvotest::TestEnv::instance().setConfig("device/model", "iPad1,1");
            mirvotest::TestEnv::instance().setConfig("device/systemVersion", "4.3.5");
            if (qEnvironmentVariableIsSet("MIRVO_CRASH_COLLECTOR"))
                mirvotest::TestEnv::instance().setConfig("analytics/collector",
                                                         qEnvironmentVariable("MIRVO_CRASH_COLLECTOR"));
            InstallUncaughtExceptionHandler();
            const QByteArray what = qgetenv("MIRVO_CRASH_WHAT");
            const char *text = what.isEmpty() ? nullptr : what.constData();
            if (qgetenv("MIRVO_CRASH_CHILD") == "thread") {
                // text points into what, which lives on because wait blocks until the thread has
                // thrown.
                std::unique_ptr<QThread> t(QThread::create([text] { crashTestOuterFrame(text); }));
                t->start();
                t->wait();
            } else {
                crashTestOuterFrame(text);
            }
            // Reached only if the handler let the process go on after the throw.
            QFAIL("the child should have ended");
        }
        QFETCH(bool, namedLikeTheApp);
        QFETCH(QString, where);
        QFETCH(QString, what);

        QString program = QCoreApplication::applicationFilePath();
        QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/crash-XXXXXX");
        if (namedLikeTheApp) {
            // The copy's frames carry the application's name in the backtrace, which is what the
            // report filters on.
            const QString copy = dir.filePath("MirvoGif_HD");
            QVERIFY(QFile::copy(program, copy));
            // Makes sure the owner can execute the copy.
            QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);
            program = copy;
        }
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRVO_CRASH_CHILD", where);
        env.insert("MIRVO_CRASH_HOME", home.path());
        env.insert("MIRVO_CRASH_WHAT", what);
        child.setProcessEnvironment(env);
        // -nocrashhandler turns off QtTest's own crash handler so the installed one reacts; naming
        // the function runs only this test in the child.
        child.start(program, {"-nocrashhandler", "childProcessReport"});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit); // the handler ends the process

        const Report report = readReport(home.path());
        QVERIFY2(report.found, child.readAllStandardError().constData());
        // The name joins the configured model, the system version and the bundle version, with '|'
        // between them and " Crash" at the end.
        QCOMPARE(report.name, QString("iPad1,1|4.3.5|V. %1 Crash").arg(platform::Device::bundleVersion()));
        QCOMPARE(report.exception, what.isEmpty() ? QString("int") : "std::runtime_error: " + what);
        if (!namedLikeTheApp) {
            QCOMPARE(report.message, QString());
            return;
        }
        QVERIFY(report.message.endsWith('\n'));
        const QStringList lines = report.message.split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 2);
        // Each line holds the index right-aligned in four columns (more digits stand bare), then "
        // - ", then a path ending in the application's name and followed by '(' or a space.
        const QRegularExpression format("^( {3}\\d| {2}\\d\\d| \\d{3}|\\d{4,}) - \\S*MirvoGif_HD[( ]");
        int previous = -1;
        for (const QString &line : lines) {
            QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
            // Indexes must rise strictly: dropped frames leave gaps, but the kept ones stay in
            // order.
            const int index = line.section(" - ", 0, 0).trimmed().toInt();
            QVERIFY(index > previous);
            previous = index;
        }
        // The throwing function comes first and its caller right after; the handler's own frame is not
        // listed.
        QVERIFY2(lines.at(0).contains("crashTestThrowFromOwnCode"), qPrintable(report.message));
        QVERIFY2(lines.at(1).contains("crashTestOuterFrame"), qPrintable(report.message));
        QVERIFY(!report.message.contains("terminateHandler"));
    }

    // A collector that never finishes its answer cannot keep a crashing process alive, and the report
    // is on disk all the same.
    void tricklingCollectorDoesNotHoldTheCrash()
    {
        // kTrickle makes the local collector answer without ever finishing.
        mirvotest::LocalCollector collector(mirvotest::LocalCollector::kTrickle);
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRVO_CRASH_CHILD", "main");
        env.insert("MIRVO_CRASH_HOME", home.path());
        env.insert("MIRVO_CRASH_WHAT", "boom");
        // Points the child's analytics collector at the local server.
        env.insert("MIRVO_CRASH_COLLECTOR", collector.url());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"-nocrashhandler", "childProcessReport"});
        QVERIFY(child.waitForStarted());
        // Start-up under the sanitizers takes a while; the collector gets at most a few seconds of it.
        const bool ended = child.waitForFinished(30000);
        // Kills a child that is still running so it does not outlive the test.
        if (!ended)
            child.kill();
        QVERIFY2(ended, "the crashing child was still running");
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // One request line shows the handler tried the collector once before the process ended.
        QVERIFY(collector.requestLines().size() == 1); // the collector was tried
        const Report report = readReport(home.path());
        QVERIFY2(report.found, child.readAllStandardError().constData());
        QCOMPARE(report.exception, QString("std::runtime_error: boom"));
    }
};

MIRVO_TEST_MAIN(TestCrash)
#include "tst_crash.moc"
