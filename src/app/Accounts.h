#pragma once
#include <QString>
#include <array>
#include <memory>
#include <optional>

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

    // The three entries of mLoginID as the keyring holds them (nullopt: no entry), password first.
    using KeyChainEntries = std::array<std::optional<QString>, 3>;

    // Each returns false when the keyring could not be read or written; `error` then says why.
    // A missing entry is not an error: its field is left empty.
    bool loadPassFromKeyChain(QString *error = nullptr);
    bool readKeyChainEntries(KeyChainEntries *entries, QString *error = nullptr) const;
    // Replaces any entries stored for mLoginID, the password included.
    bool savePassToKeyChain(QString *error = nullptr) const;
    // The same, all or nothing: when one entry cannot be stored, those already replaced go back to `before`.
    bool savePassToKeyChain(const KeyChainEntries &before, QString *error = nullptr) const;
    // Puts the three entries back as `before` had them.
    void restoreKeyChainEntries(const KeyChainEntries &before) const;
    bool removePassFromKeyChain(QString *error = nullptr) const;

private:
    static const std::array<const QString *, 3> &services();
    bool storeEntries(const KeyChainEntries *before, QString *error) const;
    void restoreEntry(int index, const std::optional<QString> &value) const;
};
