#include "networks/tencent-weibo/QWeiboService.h"

#include "app/AppDelegate.h"
#include "networks/tencent-weibo/QVerifyWebViewController.h"
#include "networks/tencent-weibo/QWeiboSentViewController.h"
#include "networks/tencent-weibo/QWeiboSyncApi.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"

using platform::NetworkConfig;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::TencentWeibo;

class QWeiboService : public NetworkService {
public:
    QWeiboService()
        : NetworkService(QStringLiteral("Tencent Weibo"), QStringLiteral("gif_icon_tencentweibo.png"), 1000)
    {
    }

    // The stored token, not the delegate's, which also holds a request token during a login.
    bool isBound() const override
    {
        return platform::Keychain::read(AppDelegate::keychainService(), QStringLiteral("tokenKey")).found;
    }

    QString boundName() const override
    {
        return platform::UserDefaults::standard().string(QStringLiteral("qq_user_nick"));
    }

    void startLogin(const LoginContext &context) override
    {
        AppDelegate *app = AppDelegate::shared();
        const QString key = NetworkConfig::appKey(kNetwork), secret = NetworkConfig::appSecret(kNetwork);
        if (!app || key.isEmpty() || secret.isEmpty())
            return;
        if (app->appKey != key || app->appSecret != secret) {
            app->appKey = key;
            app->appSecret = secret;
            app->tokenKey.clear();
            app->tokenSecret.clear();
        }
        // A failed call still opens the page, which shows the network's answer.
        app->parseTokenKeyWithResponse(QWeiboSyncApi::getRequestToken(key, secret).text);
        auto *login = new QVerifyWebViewController;
        login->setSuperVC(context.screen, context.loggedIn);
        presentFrom(context.screen, login, {platform::SheetStyle::PageSheet, false, true});
    }

    void unbind() override
    {
        if (AppDelegate *app = AppDelegate::shared())
            app->clearDefaultQQWeiboAccount();
    }

    platform::ViewController *makeComposeVC(const QByteArray &gif) override
    {
        auto *compose = new QWeiboSentViewController;
        compose->setGifData(gif);
        return compose;
    }
};
} // namespace

std::unique_ptr<NetworkService> makeQWeiboService()
{
    return std::make_unique<QWeiboService>();
}
