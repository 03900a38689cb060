#include "networks/tencent-weibo/QWeiboService.h"

#include "app/AppDelegate.h"
#include "networks/tencent-weibo/QVerifyWebViewController.h"
#include "networks/tencent-weibo/QWeiboSentViewController.h"
#include "networks/tencent-weibo/QWeiboSyncApi.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Keychain.h"
#include "platform/store/Localized.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"

#include <QPointer>

using platform::NetworkConfig;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::TencentWeibo;

class QWeiboService : public NetworkService {
public:
    QWeiboService()
        : NetworkService(QStringLiteral("Tencent Weibo"), QStringLiteral("gif_icon_tencentweibo.png"), 1000,
                         kNetwork)
    {
    }

    // The stored token, not the delegate's, which also holds a request token during a login.
    bool isBound() const override
    {
        const auto token =
            platform::Keychain::cached(AppDelegate::keychainService(), QStringLiteral("tokenKey"));
        return token && token->found;
    }

    // The token pair with the key pair it was issued for, all in the same search of the keyring.
    QList<platform::Keychain::Entry> keyringEntries() const override
    {
        const QString service = AppDelegate::keychainService();
        return {{service, QStringLiteral("appKey")},
                {service, QStringLiteral("appSecret")},
                {service, QStringLiteral("tokenKey")},
                {service, QStringLiteral("tokenSecret")}};
    }

    QString boundName() const override
    {
        return platform::UserDefaults::standard().string(QStringLiteral("qq_user_nick"));
    }

    void startLogin(const LoginContext &context) override
    {
        AppDelegate *app = AppDelegate::shared();
        const QString key = NetworkConfig::appKey(kNetwork), secret = NetworkConfig::appSecret(kNetwork);
        if (!app)
            return;
        if (app->appKey != key || app->appSecret != secret) {
            app->appKey = key;
            app->appSecret = secret;
            app->tokenKey.clear();
            app->tokenSecret.clear();
        }
        if (m_requestTokenStep)
            return; // the row was chosen again while its token is on the way
        // The busy box shows while the request token is on the way; the page follows it.
        app->ShowActivityViewWith(platform::L("Loading ..."));
        m_requestTokenStep = QWeiboSyncApi::getRequestToken(
            key, secret, context.screen,
            [screen = QPointer<platform::ViewController>(context.screen),
             loggedIn = context.loggedIn](const QWeiboSyncApi::Reply &reply) {
                AppDelegate *app = AppDelegate::shared();
                if (!app || !screen)
                    return;
                if (reply.status == 0) { // no answer at all: there is no page to show
                    platform::Alert::show(platform::L("Error"), reply.error, {platform::L("OK")}, 0);
                    return;
                }
                // A refused call still opens the page, which shows the network's answer.
                app->parseTokenKeyWithResponse(reply.text);
                auto *login = new QVerifyWebViewController;
                login->setSuperVC(screen, loggedIn);
                presentFrom(screen, login, {platform::SheetStyle::PageSheet, false, true});
            });
        // However the call ends (its screen may go first), the busy box goes with it.
        QObject::connect(m_requestTokenStep, &QObject::destroyed, app, [app] { app->HideActivityView(); });
    }

    void unbind(std::function<void()> done) override
    {
        if (AppDelegate *app = AppDelegate::shared())
            app->clearDefaultQQWeiboAccount([done = std::move(done)](bool) { done(); });
    }

    platform::ViewController *makeComposeVC(const QByteArray &gif) override
    {
        auto *compose = new QWeiboSentViewController;
        compose->setGifData(gif);
        return compose;
    }

private:
    QPointer<platform::HttpRequest> m_requestTokenStep;
};
} // namespace

std::unique_ptr<NetworkService> makeQWeiboService()
{
    return std::make_unique<QWeiboService>();
}
