#include "app/AppDelegate.h"

#include "app/Accounts.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "app/Users.h"
#include "platform/store/Keychain.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
const QString kLoginIDKey = QStringLiteral("mLoginID");
const QString kScreenNameKey = QStringLiteral("sina_screen_name");
const QString kStagedEnding = QStringLiteral(".new");
} // namespace

void AppDelegate::loadDefaultWeiboAccount()
{
    // Profiles staged by logins that the end of the program interrupted: nothing will use them.
    const QDir library(platform::Paths::library());
    for (const QString &name : library.entryList({QStringLiteral("*.userdata") + kStagedEnding}, QDir::Files))
        QFile::remove(library.filePath(name));

    const QString loginID = platform::UserDefaults::standard().string(kLoginIDKey);
    if (loginID.isEmpty())
        return;
    auto account = std::make_unique<Accounts>();
    account->mLoginID = loginID;
    QString error;
    if (!account->loadPassFromKeyChain(&error))
        showErrorMsg(error);
    // The login archived the profile; without it the following list would ask for user id 0.
    const QString archive = Users::profileArchivePath(loginID);
    account->mAccountUser = Users::unarchiveFromFile(archive);
    if (!account->mAccountUser && QFile::exists(archive))
        Users::moveAsideUnreadable(archive);
    mDefaultAccount = std::move(account);
}

// A login is kept whole or not at all: its profile, its three secrets and the defaults that name it. One that
// cannot be kept leaves none of its new pieces, and an earlier login of the same id as it was.
void AppDelegate::saveAccountInfo(const Accounts &account, std::function<void(bool)> done)
{
    QString error;
    // The new profile waits beside the archive until everything else is kept.
    const QString archive = Users::profileArchivePath(account.mLoginID);
    const QString staged = archive + kStagedEnding;
    if (account.mAccountUser && !account.mAccountUser->archiveToFile(staged, &error)) {
        showErrorMsg(loginNotKeptText(QStringLiteral("Sina Weibo"), error));
        done(false);
        return;
    }
    auto before = std::make_shared<Accounts::KeyChainEntries>();
    auto keyringError = std::make_shared<QString>();
    auto stored = std::make_shared<bool>(false);
    platform::Keychain::runInBackground(
        this,
        [account, before, keyringError, stored] {
            *stored = account.readKeyChainEntries(before.get(), keyringError.get()) &&
                      account.savePassToKeyChain(*before, keyringError.get());
        },
        [this, account, before, keyringError, stored, archive, staged, done] {
            if (!*stored) {
                QFile::remove(staged);
                showErrorMsg(*keyringError);
                done(false);
                return;
            }
            keepAccountRecord(account, *before, archive, staged, done);
        });
}

void AppDelegate::keepAccountRecord(const Accounts &account, const Accounts::KeyChainEntries &before,
                                    const QString &archive, const QString &staged,
                                    const std::function<void(bool)> &done)
{
    QString error;
    auto &defaults = platform::UserDefaults::standard();
    const QVariant loginIDBefore = defaults.value(kLoginIDKey);
    const QVariant screenNameBefore = defaults.value(kScreenNameKey);
    // The answer comes once the secrets are back as they were.
    const auto notKept = [&](const QString &reason) {
        QFile::remove(staged);
        showErrorMsg(loginNotKeptText(QStringLiteral("Sina Weibo"), reason));
        platform::Keychain::runInBackground(
            this, [account, before] { account.restoreKeyChainEntries(before); }, [done] { done(false); });
    };
    if (!defaults.commit(
            {{kLoginIDKey, account.mLoginID},
             {kScreenNameKey, account.mAccountUser ? account.mAccountUser->screen_name : QString()}},
            &error)) {
        notKept(error);
        return;
    }
    // A rename within the folder: it replaces the old profile in one step and needs no room on the disk.
    if (account.mAccountUser &&
        std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(archive).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        defaults.commit({{kLoginIDKey, loginIDBefore}, {kScreenNameKey, screenNameBefore}});
        notKept(reason);
        return;
    }
    done(true);
}

QString AppDelegate::loginNotKeptText(const QString &network, const QString &reason)
{
    return platform::L("Your %1 login could not be kept: %2").arg(platform::L(network), reason);
}

void AppDelegate::clearDefaultWeiboAccount(std::function<void(bool)> done)
{
    const QString loginID = platform::UserDefaults::standard().string(kLoginIDKey);
    if (loginID.isEmpty()) {
        if (done)
            done(true);
        return;
    }
    Accounts account;
    account.mLoginID = loginID;
    auto error = std::make_shared<QString>();
    auto removed = std::make_shared<bool>(false);
    platform::Keychain::runInBackground(
        this, [account, error, removed] { *removed = account.removePassFromKeyChain(error.get()); },
        [this, error, removed, done = std::move(done)] {
            // Secrets left in the keyring stay bound, so the user can try again rather than lose track of
            // them.
            if (!*removed) {
                showErrorMsg(*error);
            } else {
                auto &defaults = platform::UserDefaults::standard();
                defaults.remove(kLoginIDKey);
                defaults.synchronize();
                mDefaultAccount.reset();
            }
            if (done)
                done(*removed);
        });
}

void AppDelegate::loadTheme()
{
    mDefaultTheme = std::make_unique<Themes>();
    mDefaultTheme->setStartupPaths(QStringLiteral("slate"));
    mThemeFont = std::make_unique<ThemeFont>(QStringLiteral("slate"));
    mThemeFont->loadCurrentThemeFont();
}
