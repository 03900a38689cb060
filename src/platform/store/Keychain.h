#pragma once
#include <QString>

namespace platform {

// Generic passwords keyed by (service, account), kept by the freedesktop Secret Service through libsecret.
// Calls are synchronous: each returns its answer. Made on the main thread, the keyring work runs on a work
// thread behind a busy state (input held back, the window drawing), since the keyring may stop to ask for its
// password. Without a reachable keyring every call fails with a clear error; nothing is ever kept in the
// clear instead. Writes ask a locked keyring to unlock (the desktop's password prompt); a read does only when
// asked to, and otherwise fails saying the keyring is locked, as it does when the prompt is cancelled.
//
// An entry is asked of the keyring once: what a read finds (or that nothing is there) is kept in memory, and
// store and remove keep it current, so later reads answer at once. A call that fails keeps nothing. Safe
// from any thread.
class Keychain {
public:
    struct Result {
        bool ok = false;    // the call reached the keyring and did what was asked
        bool found = false; // read: an entry exists
        QString value;      // read: its value
        QString error;      // when !ok: a sentence for the user
    };
    enum class Mode { Replace, KeepExisting };
    enum class WhenLocked { Report, AskToUnlock };

    static Result read(const QString &service, const QString &account,
                       WhenLocked whenLocked = WhenLocked::Report);
    static Result store(const QString &service, const QString &account, const QString &value,
                        Mode mode = Mode::Replace);
    static Result remove(const QString &service, const QString &account);
    // Forgets what was kept, so that the next reads ask the keyring again (after another program changed it).
    static void forgetCache();
};

} // namespace platform
