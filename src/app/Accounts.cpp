#include "app/Accounts.h"
#include "app/Users.h"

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

// Stubs until the keychain-backed implementation lands.
bool Accounts::loadPassFromKeyChain(QString *) { return false; }
bool Accounts::savePassToKeyChain(QString *) const { return false; }
bool Accounts::removePassFromKeyChain(QString *) const { return false; }
