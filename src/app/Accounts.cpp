/*
 * Keeps an account's three secrets (password, access token, token secret) in the keychain, each
 * under its own service, with the login id as the account name. The index order in services(), the
 * KeyChainEntries array and the values array in storeEntries is the same: password, token, secret.
 * readKeyChainEntries takes a snapshot first, so savePassToKeyChain(before) can put entries back
 * when a later store fails. restoreKeyChainEntries can then roll back all three. Copies own their
 * own Users profile.
 */
#include "app/Accounts.h"
#include "app/Users.h"

#include "platform/store/Keychain.h"
#include "platform/store/Localized.h"

using platform::Keychain;

const QString Accounts::kPassService = QStringLiteral("MirvoGif");
const QString Accounts::kTokenService = QStringLiteral("MirvoGifToken");
const QString Accounts::kTokenSecretService = QStringLiteral("MirvoGifTokenSecret");

Accounts::Accounts() = default;
Accounts::~Accounts() = default;
// The profile is copied into a new Users; a null profile stays null.
Accounts::Accounts(const Accounts &o)
    : mLoginID(o.mLoginID), mLoginPass(o.mLoginPass), mAccessToken(o.mAccessToken),
      mLOMOAccessToken(o.mLOMOAccessToken), mAccessTokenSecret(o.mAccessTokenSecret),
      mLOMOAccessSecret(o.mLOMOAccessSecret), isLastLogin(o.isLastLogin),
      mAccountUser(o.mAccountUser ? std::make_unique<Users>(*o.mAccountUser) : nullptr)
{
}
Accounts &Accounts::operator=(const Accounts &o)
{
    if (this != &o) {
        // Copy first, then swap: if copying throws, *this is left as it was.
        Accounts copy(o);
        std::swap(mLoginID, copy.mLoginID);
        std::swap(mLoginPass, copy.mLoginPass);
        std::swap(mAccessToken, copy.mAccessToken);
        std::swap(mLOMOAccessToken, copy.mLOMOAccessToken);
        std::swap(mAccessTokenSecret, copy.mAccessTokenSecret);
        std::swap(mLOMOAccessSecret, copy.mLOMOAccessSecret);
        isLastLogin = copy.isLastLogin;
        std::swap(mAccountUser, copy.mAccountUser);
    }
    return *this;
}

namespace {
bool noLoginID(QString *error)
{
    if (error)
        *error = platform::L("The account has no login id.");
    return false;
}
} // namespace

bool Accounts::loadPassFromKeyChain(QString *error)
{
    bool ok = true;
    // Each field is cleared first, so a missing entry or an empty login id leaves it empty rather
    // than stale.
    for (auto [service, field] :
         {std::pair{&kPassService, &mLoginPass}, std::pair{&kTokenService, &mAccessToken},
          std::pair{&kTokenSecretService, &mAccessTokenSecret}}) {
        field->clear();
        // This is continue, not return, so all three fields are still cleared.
        if (mLoginID.isEmpty())
            continue;
        const Keychain::Result r = Keychain::read(*service, mLoginID);
        if (r.ok && r.found)
            *field = r.value;
        // Only the first failure's reason is kept; the later services are still read.
        if (!r.ok && ok) {
            ok = false;
            if (error)
                *error = r.error;
        }
    }
    return ok;
}

bool Accounts::readKeyChainEntries(KeyChainEntries *entries, QString *error) const
{
    if (mLoginID.isEmpty())
        return noLoginID(error);
    for (int i = 0; i < 3; ++i) {
        const Keychain::Result r =
            Keychain::read(*services()[i], mLoginID, Keychain::WhenLocked::AskToUnlock);
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
        (*entries)[i] = r.found ? std::optional<QString>(r.value) : std::nullopt;
    }
    return true;
}

bool Accounts::savePassToKeyChain(QString *error) const
{
    return storeEntries(nullptr, error);
}

bool Accounts::savePassToKeyChain(const KeyChainEntries &before, QString *error) const
{
    return storeEntries(&before, error);
}

bool Accounts::storeEntries(const KeyChainEntries *before, QString *error) const
{
    if (mLoginID.isEmpty())
        return noLoginID(error);
    // Example: if storing index 2 (the token secret) fails, entries 0 and 1 go back to `before`,
    // and entry 2 is not touched.
    const QString *values[3] = {&mLoginPass, &mAccessToken, &mAccessTokenSecret};
    for (int i = 0; i < 3; ++i) {
        const Keychain::Result r =
            Keychain::store(*services()[i], mLoginID, *values[i], Keychain::Mode::Replace);
        if (r.ok)
            continue;
        if (error)
            *error = r.error;
        // Only the entries already replaced: the one that failed is as it was, and touching it again
        // could ask for the keyring's password a second time.
        for (int j = 0; before && j < i; ++j)
            restoreEntry(j, (*before)[j]);
        return false;
    }
    return true;
}

void Accounts::restoreKeyChainEntries(const KeyChainEntries &before) const
{
    for (int i = 0; i < 3; ++i)
        restoreEntry(i, before[i]);
}

void Accounts::restoreEntry(int index, const std::optional<QString> &value) const
{
    // Results are ignored: a restore has no error to report.
    if (value)
        Keychain::store(*services()[index], mLoginID, *value, Keychain::Mode::Replace);
    else
        Keychain::remove(*services()[index], mLoginID);
}

const std::array<const QString *, 3> &Accounts::services()
{
    static const std::array<const QString *, 3> all = {&kPassService, &kTokenService, &kTokenSecretService};
    return all;
}

bool Accounts::removePassFromKeyChain(QString *error) const
{
    // With no login id there is nothing to remove, which counts as success.
    if (mLoginID.isEmpty())
        return true;
    bool ok = true;
    for (const QString *service : {&kPassService, &kTokenService, &kTokenSecretService}) {
        const Keychain::Result r = Keychain::remove(*service, mLoginID);
        // All three removals are tried; the first error's reason is reported.
        if (!r.ok && ok) {
            ok = false;
            if (error)
                *error = r.error;
        }
    }
    return ok;
}
