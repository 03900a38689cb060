/*
 * Runs a test again under a listening screen reader and reads back what it heard.
 * ranWithScreenReader() starts this same test binary, for the current function and data tag, in a
 * private D-Bus session. A shell script there switches the accessibility bus's ScreenReaderEnabled
 * on, starts the Python listener, waits for it to write "ready", then runs the test.
 * MIRVO_READER_LOG, set only in that child, both marks the child and names the listener's log
 * file. In the child, ListenerLog::gains() sends a numbered mark through the bridge and reads the
 * log until that mark comes back, returning the focus lines before it.
 */
#include "support/ScreenReader.h"

#include "platform/ui/ReaderEvents.h"
#include "support/TestEnv.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace mirvotest {

namespace {
constexpr const char *kMark = "mirvo-reader-mark";

QString logPath()
{
    return qEnvironmentVariable("MIRVO_READER_LOG");
}
} // namespace

bool isChildWithScreenReader()
{
    // The parent never sets the variable, so an empty value means the parent run.
    return !logPath().isEmpty();
}

bool ranWithScreenReader()
{
    if (isChildWithScreenReader())
        return false;
    QTemporaryDir dir;
    // Owner-only, since the folder also serves as the child's XDG_RUNTIME_DIR.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_READER_LOG"), dir.filePath(QStringLiteral("heard.log")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    env.remove(QStringLiteral("NO_AT_BRIDGE")); // GTK's switch, set for the tests that run without one
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // What the bus's launcher writes of the desktop's settings (the screen reader on) stays in this run.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The bus is started and switched on as a screen reader does; the listener is registered before the
    // program starts, so that its bridge finds it there.
    const QString script = QStringLiteral(
        "eval \"$(printf own-test-keyring | gnome-keyring-daemon --unlock --components=secrets)\" "
        ">/dev/null 2>&1; sleep 0.3; export GNOME_KEYRING_CONTROL\n"
        "gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
        "--method org.freedesktop.DBus.Properties.Set "
        "org.a11y.Status ScreenReaderEnabled '<true>' >/dev/null || exit 3\n"
        "\"$0\" \"$1\" \"$MIRVO_READER_LOG\" & listener=$!\n"
        "for i in $(seq 200); do\n"
        "  grep -q '^ready' \"$MIRVO_READER_LOG\" 2>/dev/null && break; sleep 0.1\n"
        "done\n"
        "\"$2\" \"$3\"; status=$?\n"
        "kill $listener; exit $status\n");
    // QTest's "function:tag" form, so the child runs only this data row, for example "keys:empty".
    const QString function =
        QString::fromLatin1(QTest::currentTestFunction()) +
        (QTest::currentDataTag() ? QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag()) : QString());
    // The script reads its positional arguments: $0 is Python, $1 the listener, $2 this binary, $3
    // the function to run.
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, pythonExecutable(),
                 testsDir() + QStringLiteral("/support/screen_reader.py"),
                 QCoreApplication::applicationFilePath(), function});
    // Waits up to 240 s, then kills the child and counts the run as failed.
    const bool finished = child.waitForFinished(240000);
    if (!finished)
        child.kill();
    // Passes only on a normal exit with code 0; the script exits 3 when the screen reader switch
    // cannot be set.
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!passed)
        qWarning().noquote() << child.readAll();
    // QVERIFY2 returns from the function it sits in, so the lambda keeps that return here while
    // the failure is still recorded; true tells the caller the parent's work is done.
    [&] { QVERIFY2(passed, "the run with a screen reader listening failed (its output is above)"); }();
    return true;
}

bool readerListening()
{
    // Outside the child, this returns false at once without waiting.
    return isChildWithScreenReader() && QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
}

std::unique_ptr<ListenerLog> listenerLog()
{
    if (!isChildWithScreenReader())
        return nullptr;
    (void)readerListening(); // else the log says it heard nothing
    return std::make_unique<ListenerLog>();
}

ListenerLog::ListenerLog() : m_marker(std::make_unique<QWidget>())
{
    // A first mark at construction moves m_read past everything heard before, so later gains()
    // calls start from here.
    gains();
}

ListenerLog::~ListenerLog() = default;

QStringList ListenerLog::gains()
{
    // Events reach the listener in the order they were told: once it has the mark, it has what came before.
    const QString mark = QStringLiteral("%1 %2").arg(QLatin1String(kMark)).arg(++m_marks);
    m_marker->setAccessibleName(mark);
    // The marker never shows, so the program's own reader events leave its name untold: told straight.
    QAccessibleEvent named(m_marker.get(), QAccessible::NameChanged);
    platform::ReaderEvents::toBridge(&named);
    QStringList heard;
    const bool marked = QTest::qWaitFor(
        [&] {
            QFile log(logPath());
            // The file is reopened on every poll and read from m_read onward.
            if (!log.open(QIODevice::ReadOnly) || !log.seek(m_read))
                return false;
            QStringList lines;
            qint64 at = m_read;
            while (!log.atEnd()) {
                const QByteArray line = log.readLine();
                // A partial last line means the listener is mid-write, so the poll ends without
                // consuming anything.
                if (!line.endsWith('\n'))
                    return false; // still being written
                at += line.size();
                // Lines are tab-separated; "focus", "push button", "Cancel" gives "push button
                // Cancel".
                const QStringList fields = QString::fromUtf8(line.chopped(1)).split(QLatin1Char('\t'));
                if (fields.value(0) == QLatin1String("focus"))
                    lines << fields.value(1) + QLatin1Char(' ') + fields.value(2);
                if (fields.value(0) == QLatin1String("mark") && fields.value(1) == mark) {
                    // m_read advances only once the mark is found, so each focus line is returned
                    // once.
                    m_read = at;
                    heard = lines;
                    return true;
                }
            }
            return false;
        },
        20000);
    if (!marked) {
        // After 20 s without the mark, the result is a single explanatory entry that says whether
        // the accessibility bus is still registered.
        const bool bus =
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"));
        return {bus ? QStringLiteral("(the listener heard nothing more)")
                    : QStringLiteral("(the listener heard nothing more: the accessibility bus has gone)")};
    }
    return heard;
}

} // namespace mirvotest
