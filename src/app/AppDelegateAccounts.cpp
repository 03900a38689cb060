#include "app/AppDelegate.h"

#include "app/Accounts.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "app/Users.h"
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
    // The keyring first: a login id in the defaults without its secrets would be a half-bound account.
    QString error;
    if (!account.savePassToKeyChain(&error)) {
        account.removePassFromKeyChain();
        showErrorMsg(error);
        return false;
    }
    auto &defaults = platform::UserDefaults::standard();
    defaults.setValue(kLoginIDKey, account.mLoginID);
    defaults.setValue(kScreenNameKey, account.mAccountUser ? account.mAccountUser->screen_name : QString());
    defaults.synchronize();
    return true;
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
