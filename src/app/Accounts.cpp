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
    for (auto [service, field] :
         {std::pair{&kPassService, &mLoginPass}, std::pair{&kTokenService, &mAccessToken},
          std::pair{&kTokenSecretService, &mAccessTokenSecret}}) {
        field->clear();
        if (mLoginID.isEmpty())
            continue;
        const Keychain::Result r = Keychain::read(*service, mLoginID);
        if (r.ok && r.found)
            *field = r.value;
        if (!r.ok && ok) {
            ok = false;
            if (error)
                *error = r.error;
        }
    }
    return ok;
}

bool Accounts::savePassToKeyChain(QString *error) const
{
    if (mLoginID.isEmpty())
        return noLoginID(error);
    for (auto [service, value] :
         {std::pair{&kPassService, &mLoginPass}, std::pair{&kTokenService, &mAccessToken},
          std::pair{&kTokenSecretService, &mAccessTokenSecret}}) {
        const Keychain::Result r = Keychain::store(*service, mLoginID, *value, Keychain::Mode::Replace);
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    return true;
}

bool Accounts::removePassFromKeyChain(QString *error) const
{
    if (mLoginID.isEmpty())
        return true;
    bool ok = true;
    for (const QString *service : {&kPassService, &kTokenService, &kTokenSecretService}) {
        const Keychain::Result r = Keychain::remove(*service, mLoginID);
        if (!r.ok && ok) {
            ok = false;
            if (error)
                *error = r.error;
        }
    }
    return ok;
}
