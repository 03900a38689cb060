#pragma once
#include "platform/core/ProcessEnd.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "support/ReaderLog.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace mirvotest {

// A fresh application home, config file and bundle root for one test executable; nothing touches the real
// home. Animations are instant. Made by MIRVO_TEST_MAIN before the QApplication exists.
class TestEnv {
public:
    TestEnv();
    QString home() const;
    QString configPath() const;
    // Writes a key into the test's config.ini and reloads the configuration.
    void setConfig(const QString &key, const QVariant &value);
    // Empties the home (Documents, Library, tmp) and forgets cached defaults.
    void resetHome();
    // The language the texts are looked up in ("en" unless a test says otherwise).
    void setLanguage(const QString &language);
    // Rows of a "language" column: one with texts of its own and two that fall back to English.
    static void addLanguageRows();
    // The texts in `language` until the guard goes, English after.
    [[nodiscard]] static auto speaking(const QString &language)
    {
        instance().setLanguage(language);
        return qScopeGuard([] { instance().setLanguage(QStringLiteral("en")); });
    }

    static TestEnv &instance();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Animations run as a user sees them (sheets slide in, toasts fade) until the guard goes, instant after.
[[nodiscard]] inline auto animationsOn()
{
    platform::Animation::setInstant(false);
    return qScopeGuard([] { platform::Animation::setInstant(true); });
}

// How long a test waits for a web page the first time: the first page starts the web engine, which a
// loaded machine makes slow. Only a bound; a page that shows sooner ends the wait sooner.
constexpr int kFirstWebPageMs = 120000;

QByteArray tinyGif(); // a 1 x 1 GIF
QString testsDir();   // the source tree's tests/
QString peersDir();   // tests/peers
QString pythonExecutable();

// For tests of what happens without a keyring: true inside the child that runWithoutKeyring() starts.
bool isChildWithoutKeyring();
// Runs one test function of this test program again in a child process that has no session bus (so no
// Secret Service). Returns true when the child passed; `output` gets what it printed.
bool runWithoutKeyring(const QString &testFunction, QByteArray *output = nullptr);
// For rows that must not share a process (a library a row loads stays for every later row): true inside
// the child that runRowAlone() starts.
bool isChildForOneRow();
// Runs the current row of the current test function again in a child process: this program, or a copy of
// it at `program`. Returns true when the child passed; `output` gets what it printed.
bool runRowAlone(QByteArray *output = nullptr, const QString &program = {});
// For tests that change the keyring's state (lock it): true inside the child that runWithOwnKeyring() starts.
bool isChildWithOwnKeyring();
// Runs one test function again in a child with its own session bus and its own unlocked keyring.
bool runWithOwnKeyring(const QString &testFunction, QByteArray *output = nullptr);
// Locks the default collection of the session's keyring, as the desktop's lock command does.
bool lockKeyring();
// Writes a keyring entry as an earlier run of the program left it, unseen by this process.
bool storeAsAnEarlierRun(const QString &service, const QString &account, const QString &value);

// Stops the session's keyring process until resume() or the end of this object: every keyring call waits
// meanwhile, as with a keyring asking for its password. Only in a child with its own keyring.
class KeyringPause {
public:
    KeyringPause();
    ~KeyringPause();
    KeyringPause(const KeyringPause &) = delete;
    KeyringPause &operator=(const KeyringPause &) = delete;
    bool isPaused() const { return m_pid > 0; }
    void resume();

private:
    qint64 m_pid = 0;
};

// Makes the session's keyring slow, as a loaded machine or a keyring on a network home does, until the end of
// this object: the keyring process is stopped for `stallMs`, then runs for a moment, over and over, so each
// round trip to it waits up to `stallMs`. Only in a child with its own keyring.
class SlowKeyring {
public:
    explicit SlowKeyring(int stallMs);
    ~SlowKeyring();
    SlowKeyring(const SlowKeyring &) = delete;
    SlowKeyring &operator=(const SlowKeyring &) = delete;
    bool isSlow() const { return m_stopper.joinable(); }

private:
    qint64 m_pid = 0;
    std::atomic<bool> m_done{false};
    std::thread m_stopper;
};

// Counts the searches this session's programs make of the keyring from its making on, as the session bus
// carries them. Each search is one round trip to the keyring; reading an entry takes one.
class KeyringSearches {
public:
    KeyringSearches();
    ~KeyringSearches();
    KeyringSearches(const KeyringSearches &) = delete;
    KeyringSearches &operator=(const KeyringSearches &) = delete;
    bool isCounting() const { return m_counting; }
    // Those made so far; -1 when the count could not be brought up to date.
    int count();

private:
    bool sync();
    std::unique_ptr<QProcess> m_monitor;
    QByteArray m_seen;
    bool m_counting = false;
    int m_marks = 0;
};

// Watches, from its making on, for an event loop started inside the one the test runs in (a caller waiting in
// an event loop of its own): a timer looks at the loop level whenever an event loop lets it run.
class NestedLoopWatch {
public:
    NestedLoopWatch();
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    int m_level = 0;
    bool m_seen = false;
};

// Hands `start` a callback and waits, the event loop running, until it is called: what it was given; nothing
// when it was not called within `timeoutMs`. For work that answers later, such as a keyring's.
template <typename T>
std::optional<T> answerOf(const std::function<void(std::function<void(T)>)> &start, int timeoutMs = 30000)
{
    auto answer = std::make_shared<std::optional<T>>();
    start([answer](T value) { *answer = std::move(value); });
    QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs);
    return *answer;
}
// The same for work that answers with nothing: whether it did.
bool answered(const std::function<void(std::function<void()>)> &start, int timeoutMs = 30000);

// Waits until the keyring work for screens asked for so far is done (platform::Keychain::runInBackground):
// until then input waits, and memory may not hold what that work leaves in the keyring.
bool keyringWorkDone();

// Whether the event loop ran while `call` was on the stack: a timer due at once fired before it returned.
// When it did, timers, animations, replies and deferred deletes could run under the caller.
bool runsEventLoop(const std::function<void()> &call);

// Answers every unlock prompt of the session's keyring while alive, as a user at the desktop would: Cancel
// (Escape), or the keyring's password. The prompt is the keyring's own window on the test's display. Only in
// a child with its own keyring.
class KeyringPromptAnswer {
public:
    enum class Answer { Cancel, Unlock };
    explicit KeyringPromptAnswer(Answer answer);
    ~KeyringPromptAnswer();
    KeyringPromptAnswer(const KeyringPromptAnswer &) = delete;
    KeyringPromptAnswer &operator=(const KeyringPromptAnswer &) = delete;
    // How many prompts were answered so far.
    int answered();

private:
    std::unique_ptr<QProcess> m_answerer;
    QByteArray m_output;
};

} // namespace mirvotest

// Like QTEST_MAIN, with a TestEnv made first; the process ends as the program's does (platform::endProcess).
#define MIRVO_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        mirvotest::TestEnv::instance();                                                                      \
        int result = 0;                                                                                      \
        {                                                                                                    \
            QApplication app(argc, argv);                                                                    \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                                         \
            mirvotest::ReaderLog::installFirst();                                                            \
            platform::Accessibility::install();                                                              \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        platform::endProcess(result);                                                                        \
    }
