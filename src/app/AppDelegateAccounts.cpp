#include "app/AppDelegate.h"

#include "app/Accounts.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "app/Users.h"
#include "platform/store/Localized.h"
#include "platform/store/UserDefaults.h"

#include <QFile>

namespace {
const QString kLoginIDKey = QStringLiteral("mLoginID");
const QString kScreenNameKey = QStringLiteral("sina_screen_name");
} // namespace

void AppDelegate::loadDefaultWeiboAccount()
{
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

bool AppDelegate::saveAccountInfo(const Accounts &account)
{
    QString error;
    // The profile first: a disk that cannot take it leaves the keyring, and an earlier login, untouched.
    const QString archive = Users::profileArchivePath(account.mLoginID);
    if (account.mAccountUser && !account.mAccountUser->archiveToFile(archive, &error)) {
        showErrorMsg(loginNotKeptText(QStringLiteral("Sina Weibo"), error));
        return false;
    }
    // Then the keyring: a login id in the defaults without its secrets would be a half-bound account.
    account.removePassFromKeyChain();
    if (!account.savePassToKeyChain(&error)) {
        account.removePassFromKeyChain();
        showErrorMsg(error);
        return false;
    }
    auto &defaults = platform::UserDefaults::standard();
    // The same login id stored already names the new entries: taking them out would unbind that login.
    const bool sameLogin = defaults.string(kLoginIDKey) == account.mLoginID;
    if (!defaults.commit(
            {{kLoginIDKey, account.mLoginID},
             {kScreenNameKey, account.mAccountUser ? account.mAccountUser->screen_name : QString()}},
            &error)) {
        if (!sameLogin) {
            account.removePassFromKeyChain();
            QFile::remove(archive);
        }
        showErrorMsg(loginNotKeptText(QStringLiteral("Sina Weibo"), error));
        return false;
    }
    return true;
}

QString AppDelegate::loginNotKeptText(const QString &network, const QString &reason)
{
    return platform::L("Your %1 login could not be kept: %2").arg(platform::L(network), reason);
}

bool AppDelegate::clearDefaultWeiboAccount()
{
    auto &defaults = platform::UserDefaults::standard();
    const QString loginID = defaults.string(kLoginIDKey);
    if (loginID.isEmpty())
        return true;
    Accounts account;
    account.mLoginID = loginID;
    // Secrets left in the keyring stay bound, so the user can try again rather than lose track of them.
    QString error;
    if (!account.removePassFromKeyChain(&error)) {
        showErrorMsg(error);
        return false;
    }
    defaults.remove(kLoginIDKey);
    defaults.synchronize();
    mDefaultAccount.reset();
    return true;
}

void AppDelegate::loadTheme()
{
    mDefaultTheme = std::make_unique<Themes>();
    mDefaultTheme->setStartupPaths(QStringLiteral("slate"));
    mThemeFont = std::make_unique<ThemeFont>(QStringLiteral("slate"));
    mThemeFont->loadCurrentThemeFont();
}
