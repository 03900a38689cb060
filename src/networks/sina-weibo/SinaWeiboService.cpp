/*
 * Describes Sina Weibo to the share and settings tables. The account is bound when the user
 * defaults hold the login ID, and its name comes from the defaults too. The login screen is always
 * an AccountMgrVC, and unbinding goes through the delegate. Both the login and the compose screen
 * are shown through presentFrom, with a Presentation chosen by which screen asked and whether the
 * request is a rerun after a login.
 */
#include "networks/sina-weibo/SinaWeiboService.h"

#include "app/AppDelegate.h"
#include "networks/sina-weibo/AccountMgrVC.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"
#include "platform/store/UserDefaults.h"

using platform::SheetStyle;

SinaWeiboService::SinaWeiboService()
    : NetworkService(QStringLiteral("Sina Weibo"), QStringLiteral("gif_icon_sinaweibo.png"), 500,
                     platform::NetworkConfig::Network::SinaWeibo)
{
}

bool SinaWeiboService::isBound() const
{
    return platform::UserDefaults::standard().contains(QStringLiteral("mLoginID"));
}

QString SinaWeiboService::boundName() const
{
    return platform::UserDefaults::standard().string(QStringLiteral("sina_screen_name"));
}

void SinaWeiboService::startLogin(const LoginContext &context)
{
    auto *login = new AccountMgrVC;
    Presentation how{SheetStyle::FormSheet, false, false}; // the settings screen presents it itself
    // Only the share screen gives the login its presenter and the action to run after success. A
    // rerun there uses a page sheet with both flags set.
    if (context.from == Screen::Share) {
        login->setSuperVC(context.screen, context.loggedIn);
        how = context.rerun ? Presentation{SheetStyle::PageSheet, true, true}
                            : Presentation{SheetStyle::FormSheet, true, false};
    }
    presentFrom(context.screen, login, how);
}

void SinaWeiboService::unbind(std::function<void()> done)
{
    // Without a shared delegate nothing is cleared, and done is never called.
    if (auto *app = AppDelegate::shared())
        app->clearDefaultWeiboAccount([done = std::move(done)](bool) { done(); });
}

platform::ViewController *SinaWeiboService::makeComposeVC(const QByteArray &gif)
{
    auto *compose = new ComposeWeiboVC;
    compose->setGifData(gif);
    return compose;
}

NetworkService::Presentation SinaWeiboService::composePresentation(bool rerun) const
{
    // From the row it stays at the platform's place; after a login the screen presents it at the sheet frame.
    return rerun ? Presentation{SheetStyle::FormSheet, false, true}
                 : Presentation{SheetStyle::FormSheet, true, false};
}
