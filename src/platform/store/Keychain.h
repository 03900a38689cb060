#pragma once
#include <QString>

namespace platform {

// Generic passwords keyed by (service, account), kept by the freedesktop Secret Service through libsecret.
// Calls are synchronous: each returns its answer. Made on the main thread, the keyring work runs on a work
// thread behind a busy state (input ignored, the window drawing), since the keyring may stop to ask for its
// password. Without a reachable keyring every call fails with a clear error; nothing is ever kept in the
// clear instead. Reading an entry of a locked keyring fails saying so; it does not ask to unlock.
class Keychain {
public:
    struct Result {
        bool ok = false;    // the call reached the keyring and did what was asked
        bool found = false; // read: an entry exists
        QString value;      // read: its value
        QString error;      // when !ok: a sentence for the user
    };
    enum class Mode { Replace, KeepExisting };

    static Result read(const QString &service, const QString &account);
    static Result store(const QString &service, const QString &account, const QString &value,
                        Mode mode = Mode::Replace);
    static Result remove(const QString &service, const QString &account);
};

} // namespace platform
