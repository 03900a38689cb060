/*
 * Sets up one isolated environment per test process and supplies helpers that tests use around it:
 * child processes that run a test function or row again without a keyring, with a keyring of their
 * own, or alone; ways to lock, stop, slow or answer the session's keyring; a bus monitor that
 * counts keyring searches; and checks on callbacks and event loops. The TestEnv singleton points
 * the program at a temporary home and config through environment variables, then reloads the
 * cached configuration, bundle and defaults. Each child is this same executable, started with a
 * marker variable that the matching isChild function reads.
 */
#include "support/TestEnv.h"

#include "ScreenWiring.h"
#include "platform/store/Bundle.h"
#include "platform/store/Config.h"
#include "platform/store/Keychain.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/WebPageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace mirvotest {

TestEnv &TestEnv::instance()
{
    // Made on the first call and kept to the process end; MIRVO_TEST_MAIN calls it before the
    // QApplication exists, so the variables below are set first.
    static TestEnv env;
    return env;
}

// The temporary folder lives as long as m_dir; resetting it, as the quick-exit handler does,
// removes the folder and everything in it.
TestEnv::TestEnv() : m_dir(std::make_unique<QTemporaryDir>())
{
    // The process ends without the exit handlers (platform::endProcess): the home goes then.
    std::at_quick_exit([] { instance().m_dir.reset(); });
    // The same paths that home() and configPath() build.
    qputenv("MIRVOGIF_HOME", (m_dir->path() + QStringLiteral("/home")).toUtf8());
    qputenv("MIRVOGIF_CONFIG", (m_dir->path() + QStringLiteral("/config.ini")).toUtf8());
    // A bundle path already in the environment is kept; otherwise the source tree's resources are
    // used.
    if (qEnvironmentVariableIsEmpty("MIRVOGIF_BUNDLE"))
        qputenv("MIRVOGIF_BUNDLE", QByteArray(MIRVO_SOURCE_RESOURCES));
    qputenv("MIRVOGIF_LANGUAGE", "en");
    platform::Animation::setInstant(true);
    // Built beside the program, not beside the tests.
    platform::WebPageView::setEngineModule(QStringLiteral(MIRVO_WEBENGINE_MODULE));
    wireScreens(); // as the program does at start-up
    {
        // Test programs run side by side in one keyring: each keeps its own entries.
        QSettings config(configPath(), QSettings::IniFormat);
        // The process id gives each test process running at the same time a service name of its
        // own.
        config.setValue(QStringLiteral("keychain/service"),
                        QStringLiteral("MirvoGif_HD-test-%1").arg(QCoreApplication::applicationPid()));
    }
    // Reloaded after the config file is written and the variables are set, so no value cached
    // earlier survives.
    platform::Config::reload();
    platform::Bundle::reset();
    platform::UserDefaults::reset();
    platform::Paths::ensure();
}

QString TestEnv::home() const
{
    return m_dir->path() + QStringLiteral("/home");
}
QString TestEnv::configPath() const
{
    return m_dir->path() + QStringLiteral("/config.ini");
}

void TestEnv::setConfig(const QString &key, const QVariant &value)
{
    {
        // The QSettings goes at the end of this block, writing the file before Config reloads it.
        QSettings s(configPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    platform::Config::reload();
}

void TestEnv::resetHome()
{
    // Cached defaults are forgotten before their files are deleted, then the home folders are made
    // again, empty.
    platform::UserDefaults::reset();
    QDir(home()).removeRecursively();
    platform::Paths::ensure();
}

void TestEnv::setLanguage(const QString &language)
{
    qputenv("MIRVOGIF_LANGUAGE", language.toUtf8());
    platform::reloadLocalized();
}

void TestEnv::addLanguageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh-Hans";
    QTest::newRow("French") << "fr";
}

QByteArray tinyGif()
{
    return QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
}

QString testsDir()
{
    return QStringLiteral(MIRVO_TESTS_DIR);
}
QString peersDir()
{
    return testsDir() + QStringLiteral("/peers");
}
QString pythonExecutable()
{
    return QStringLiteral(MIRVO_PYTHON);
}

namespace {
// Runs `program` with `arguments` in `child` (its environment set) to its end; true when it passed.
bool runChild(QProcess &child, const QString &program, const QStringList &arguments, QByteArray *output)
{
    child.start(program, arguments);
    // A child still running after 60 s is killed and given 10 s to end; it then counts as failed
    // whatever its exit code.
    const bool finished = child.waitForFinished(60000);
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    if (output)
        *output = child.readAllStandardOutput() + child.readAllStandardError();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
} // namespace

bool isChildWithoutKeyring()
{
    return qEnvironmentVariableIsSet("MIRVO_NO_KEYRING_CHILD");
}

bool runWithoutKeyring(const QString &testFunction, QByteArray *output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_NO_KEYRING_CHILD"), QStringLiteral("1"));
    // Replaces the inherited bus address, so the child does not reach the session bus this process
    // uses.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    child.setProcessEnvironment(env);
    // The test function's name as the only argument makes QTest run just that function in the
    // child.
    return runChild(child, QCoreApplication::applicationFilePath(), {testFunction}, output);
}

bool isChildForOneRow()
{
    return qEnvironmentVariableIsSet("MIRVO_ONE_ROW_CHILD");
}

bool runRowAlone(QByteArray *output, const QString &program)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_ONE_ROW_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // QTest takes function:tag to run one data row; a function without data has no tag and runs
    // whole.
    QString row = QString::fromUtf8(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        row += QLatin1Char(':') + QString::fromUtf8(tag);
    return runChild(child, program.isEmpty() ? QCoreApplication::applicationFilePath() : program, {row},
                    output);
}

bool isChildWithOwnKeyring()
{
    return qEnvironmentVariableIsSet("MIRVO_OWN_KEYRING_CHILD");
}

bool lockKeyring()
{
    auto call = [](const QStringList &methodAndArgs) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method")} +
                        methodAndArgs);
        if (!gdbus.waitForFinished(10000) || gdbus.exitCode() != 0)
            return QString();
        return QString::fromUtf8(gdbus.readAllStandardOutput());
    };
    // "(objectpath '/org/freedesktop/secrets/collection/login',)"
    const QString path =
        call({QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("default")})
            .section(QLatin1Char('\''), 1, 1);
    // An empty or unexpected reply means there is no default collection to lock.
    if (!path.startsWith(QStringLiteral("/org/freedesktop/secrets/collection/")))
        return false;
    // Success is any output from the Lock call, because a failed call gives an empty string.
    return !call({QStringLiteral("org.freedesktop.Secret.Service.Lock"), QStringLiteral("['%1']").arg(path)})
                .isEmpty();
}

bool storeAsAnEarlierRun(const QString &service, const QString &account, const QString &value)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=earlier run"), QStringLiteral("xdg:schema"),
                QStringLiteral("org.mirvogif.GenericPassword"), QStringLiteral("service"), service,
                QStringLiteral("account"), account});
    // The secret goes in on standard input; closing it lets the tool finish.
    tool.write(value.toUtf8());
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

namespace {
// The process of the session's keyring; 0 when it cannot be found.
qint64 keyringPid()
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                 QStringLiteral("org.freedesktop.secrets")});
    if (!gdbus.waitForFinished(10000) || gdbus.exitCode() != 0)
        return 0;
    // "(uint32 1234,)"
    const QRegularExpressionMatch found = QRegularExpression(QStringLiteral("uint32 (\\d+)"))
                                              .match(QString::fromUtf8(gdbus.readAllStandardOutput()));
    // A reply without the number gives 0, which callers treat as not found.
    return found.hasMatch() ? found.captured(1).toLongLong() : 0;
}
} // namespace

KeyringPause::KeyringPause()
{
    if (!isChildWithOwnKeyring())
        return; // never the keyring that other tests share
    const qint64 pid = keyringPid();
    // m_pid is set only when the stop worked, so resume() never continues a process this object
    // did not stop.
    if (pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0)
        m_pid = pid;
}

KeyringPause::~KeyringPause()
{
    resume();
}

void KeyringPause::resume()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGCONT);
    // Cleared so a second resume(), as the destructor makes after an explicit one, sends nothing.
    m_pid = 0;
}

SlowKeyring::SlowKeyring(int stallMs)
{
    if (!isChildWithOwnKeyring())
        return; // never the keyring that other tests share
    const qint64 pid = keyringPid();
    if (pid <= 0)
        return;
    m_pid = pid;
    // The thread uses this, so the destructor must join it before the object goes.
    m_stopper = std::thread([this, stallMs] {
        // m_done is atomic because the destructor sets it from the test's thread while this loop
        // reads it.
        while (!m_done.load()) {
            ::kill(pid_t(m_pid), SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
            ::kill(pid_t(m_pid), SIGCONT);
            // Long enough for the keyring to answer what waited, too short for the next call to find it
            // awake.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

SlowKeyring::~SlowKeyring()
{
    // With no keyring found, no thread was started and nothing was stopped.
    if (!m_stopper.joinable())
        return;
    m_done.store(true);
    // Joined before the last SIGCONT, so the loop cannot stop the process again after it.
    m_stopper.join();
    ::kill(pid_t(m_pid), SIGCONT);
}

KeyringPromptAnswer::KeyringPromptAnswer(Answer answer)
{
    if (!isChildWithOwnKeyring())
        return; // never the keyring that other tests share
    // gcr's prompter grabs the keyboard, so the keys reach it without a window manager.
    const QString keys = answer == Answer::Cancel
                             ? QStringLiteral("xdotool key Escape")
                             : QStringLiteral("xdotool type --delay 20 own-test-keyring; xdotool key Return");
    // The shell loop waits for a window whose name starts with Unlock, answers half a second after
    // it appears, prints one line per answer, then waits for that window to close before it
    // watches for the next one.
    const QString script = QStringLiteral("prompt() { xdotool search --name '^Unlock' >/dev/null 2>&1; }\n"
                                          "while :; do\n"
                                          "  while ! prompt; do sleep 0.1; done\n"
                                          "  sleep 0.5; %1; echo answered\n"
                                          "  while prompt; do sleep 0.1; done\n"
                                          "done\n")
                               .arg(keys);
    m_answerer = std::make_unique<QProcess>();
    // Its own process group, so that the end of this object ends the loop and whatever it runs.
    m_answerer->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_answerer->start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    m_answerer->waitForStarted();
}

int KeyringPromptAnswer::answered()
{
    // Output once read is gone from the process, so it is kept in m_output and the whole of it is
    // counted each time.
    if (m_answerer)
        m_output += m_answerer->readAllStandardOutput();
    return int(m_output.count("answered\n"));
}

KeyringPromptAnswer::~KeyringPromptAnswer()
{
    // Only a started answerer has a group to end; the negative pid below sends SIGKILL to that
    // whole group, so the shell and any xdotool it runs go together.
    if (!m_answerer || m_answerer->processId() <= 0)
        return;
    ::kill(-pid_t(m_answerer->processId()), SIGKILL);
    m_answerer->waitForFinished(5000);
}

KeyringSearches::KeyringSearches() : m_monitor(std::make_unique<QProcess>())
{
    // The marks are calls of this process's own that the monitor shows after all that came before them.
    m_monitor->start(QStringLiteral("dbus-monitor"),
                     {QStringLiteral("--session"),
                      QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service',"
                                     "member='SearchItems'"),
                      QStringLiteral("type='method_call',interface='org.freedesktop.DBus',member='GetId'")});
    // Counting starts only once a first mark has come through, so the monitor is known to be
    // listening.
    m_counting = m_monitor->waitForStarted(10000) && sync();
}

KeyringSearches::~KeyringSearches()
{
    m_monitor->kill();
    m_monitor->waitForFinished(5000);
}

bool KeyringSearches::sync()
{
    QProcess mark;
    mark.start(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.DBus.GetId")});
    // Without a mark that got through there is nothing to wait for, and the count cannot be
    // brought up to date.
    if (!mark.waitForFinished(10000) || mark.exitCode() != 0)
        return false;
    // m_marks counts every GetId call made and m_seen keeps all monitor output, so the wait ends
    // once as many GetId lines have arrived as marks were sent.
    ++m_marks;
    return QTest::qWaitFor(
        [&] {
            m_monitor->waitForReadyRead(50);
            m_seen += m_monitor->readAllStandardOutput();
            return m_seen.count("member=GetId") >= m_marks;
        },
        10000);
}

int KeyringSearches::count()
{
    if (!m_counting || !sync())
        return -1;
    // Counts every SearchItems line since the monitor started, not since the last call.
    return int(m_seen.count("member=SearchItems"));
}

bool answered(const std::function<void(std::function<void()>)> &start, int timeoutMs)
{
    // The void callback is turned into one that answers true, so a callback never called shows as
    // no value.
    return answerOf<bool>([&](std::function<void(bool)> done) { start([done] { done(true); }); }, timeoutMs)
        .has_value();
}

bool keyringWorkDone()
{
    // Work runs in the order asked: this answers after all of it.
    return answered(
        [](std::function<void()> done) { platform::Keychain::runInBackground(nullptr, {}, done); });
}

NestedLoopWatch::NestedLoopWatch() : m_level(QThread::currentThread()->loopLevel())
{
    // The timer fires only while some event loop processes events; the level at making is the
    // baseline, so a firing inside a deeper loop sets m_seen.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (QThread::currentThread()->loopLevel() > m_level)
            m_seen = true;
    });
    // A 2 ms period lets even short nested loops be caught.
    m_timer.start(2);
}

bool runsEventLoop(const std::function<void()> &call)
{
    bool returned = false, ranBefore = false;
    QTimer due;
    due.setSingleShot(true);
    // due is destroyed when this function returns, so it can fire only inside an event loop run
    // while call was on the stack, and then returned is still false.
    QObject::connect(&due, &QTimer::timeout, [&] { ranBefore = !returned; });
    due.start(0);
    call();
    returned = true;
    return ranBefore;
}

bool runWithOwnKeyring(const QString &testFunction, QByteArray *output)
{
    QTemporaryDir runtime;
    // Owner-only access, as the runtime folder that holds the bus and keyring sockets is expected
    // to have.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_OWN_KEYRING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // The keyring's data also goes inside the temporary folder, so its collection starts new and
    // is removed with that folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.path() + QStringLiteral("/data"));
    // Removed so the child does not reach the parent's keyring daemon through the inherited
    // control path.
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    child.setProcessEnvironment(env);
    // The script unlocks a new keyring daemon by piping its password in, evaluates the variables
    // it prints, waits briefly, exports the control variable and replaces itself with the test
    // program; the extra sh argument is $0, so $@ is the program and the test function.
    const QString script = QStringLiteral(
        "eval \"$(printf own-test-keyring | gnome-keyring-daemon --unlock --components=secrets)\" "
        ">/dev/null 2>&1; sleep 0.3; export GNOME_KEYRING_CONTROL; exec \"$@\"");
    // dbus-run-session starts a private session bus for the child and ends it when the child ends.
    return runChild(child, QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                     QStringLiteral("sh"), QCoreApplication::applicationFilePath(), testFunction},
                    output);
}

} // namespace mirvotest
