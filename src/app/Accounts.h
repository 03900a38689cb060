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

    // Keychain services of the three entries; the account name is mLoginID.
    static const QString kPassService;        // "MirvoGif"
    static const QString kTokenService;       // "MirvoGifToken"
    static const QString kTokenSecretService; // "MirvoGifTokenSecret"

    // Each returns false when the keyring could not be read or written; `error` then says why.
    // A missing entry is not an error: its field is left empty.
    bool loadPassFromKeyChain(QString *error = nullptr);
    // Replaces any entries stored for mLoginID, the password included.
    bool savePassToKeyChain(QString *error = nullptr) const;
    bool removePassFromKeyChain(QString *error = nullptr) const;
};
