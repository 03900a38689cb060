#pragma once
#include <QString>
#include <memory>

class Users;

// The bound Sina Weibo account; its three secrets live in the keychain under the login id.
class Accounts {
public:
    Accounts();
    ~Accounts();
    Accounts(const Accounts &other);
    Accounts &operator=(const Accounts &other);

    QString mLoginID;
    QString mLoginPass;
    QString mAccessToken;
    QString mLOMOAccessToken;
    QString mAccessTokenSecret;
    QString mLOMOAccessSecret;
    bool isLastLogin = false;
    std::unique_ptr<Users> mAccountUser;

    // Each returns false when the keyring could not be read or written; `error` then says why.
    bool loadPassFromKeyChain(QString *error = nullptr);
    bool savePassToKeyChain(QString *error = nullptr) const;
    bool removePassFromKeyChain(QString *error = nullptr) const;
};
