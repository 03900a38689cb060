#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Generic passwords keyed by (service, account), kept by the freedesktop Secret Service through libsecret.
// read, store, remove and readAll are synchronous: each returns its answer. Made on the main thread, the
// keyring work runs on a work thread behind a busy state (input held back, the window drawing), in an event
// loop of its own under the caller: only for the program's start, before any screen shows. Screens use the
// background calls instead, which hand their answer back to a context object and leave no event loop under
// their caller. Without a reachable keyring every call fails with a clear error; nothing is ever kept in the
// clear instead. Writes ask a locked keyring to unlock (the desktop's password prompt); a read does only when
// asked to, and otherwise fails saying the keyring is locked, as it does when the prompt is cancelled.
//
// An entry is asked of the keyring once: what a read finds (or that nothing is there) is kept in memory, and
// store and remove keep it current, so later reads answer at once. A call that fails keeps nothing. Safe
// from any thread, but for the background calls, made on the main thread.
class Keychain {
public:
    struct Result {
        bool ok = false;    // the call reached the keyring and did what was asked
        bool found = false; // read: an entry exists
        QString value;      // read: its value
        QString error;      // when !ok: a sentence for the user
    };
    struct Entry {
        QString service, account;
    };
    enum class Mode { Replace, KeepExisting };
    enum class WhenLocked { Report, AskToUnlock };
    // Whether input waits while keyring work for a screen runs (a decision waits on it) or goes on (the
    // answer only fills in what the screen shows).
    enum class Input { Waits, GoesOn };

    static Result read(const QString &service, const QString &account,
                       WhenLocked whenLocked = WhenLocked::Report);
    static Result store(const QString &service, const QString &account, const QString &value,
                        Mode mode = Mode::Replace);
    static Result remove(const QString &service, const QString &account);
    // Reads those of `entries` not known yet, one search of the keyring per service. ok when every one of
    // them is known afterwards.
    static Result readAll(const QList<Entry> &entries);
    // What read() would answer from memory alone: nothing when the entry has not been read yet (or its
    // reading failed). Never asks the keyring.
    static std::optional<Result> cached(const QString &service, const QString &account);
    static bool isCached(const QList<Entry> &entries);
    // Forgets what was kept, so that the next reads ask the keyring again (after another program changed it).
    static void forgetCache();

    // Keyring work for a screen. `job` runs on a work thread, after all keyring work started before it, and
    // makes its calls through the synchronous functions above, which run in place there. `done` then runs
    // on the main thread while `context` lives (always when `context` is null). Unless told otherwise,
    // input waits behind a busy state from this call until `done` has returned. The job runs to its end even
    // when its context goes first, so it must own everything it touches. Main thread only.
    static void runInBackground(QObject *context, std::function<void()> job, std::function<void()> done = {},
                                Input input = Input::Waits);
    // readAll() as keyring work for a screen. When every entry is known already, `done` runs before this
    // returns, without the keyring.
    static void readAllInBackground(const QList<Entry> &entries, QObject *context, std::function<void()> done,
                                    Input input = Input::Waits);
};

} // namespace platform
