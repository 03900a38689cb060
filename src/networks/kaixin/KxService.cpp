#include "networks/kaixin/KxService.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "networks/kaixin/KxEngine.h"
#include "networks/kaixin/KxSentViewController.h"
#include "networks/kaixin/OAuthController.h"
#include "networks/kaixin/kxClient.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Sheet.h"

#include <QJsonObject>

using platform::NetworkConfig;

namespace {
const QString kKaixinName = QStringLiteral("kaixin_name");

// Bound while the application's engine is authorised (drawn from the cached "authData"). The login is
// OAuthController; after it, "SaveKXName" makes whichever screen is up look the user's name up (one lookup
// at a time), and "POPKXSEND" makes the share screen run the row again.
class KxService : public NetworkService {
public:
    KxService()
        : NetworkService(QStringLiteral("Kaixin001"), QStringLiteral("gif_icon_kaixin.png"), 1500,
                         NetworkConfig::Network::Kaixin001)
    {
    }

    bool isBound() const override
    {
        const AppDelegate *app = AppDelegate::shared();
        return app && app->_engine && app->_engine->isAuthorized();
    }

    QString boundName() const override { return platform::UserDefaults::standard().string(kKaixinName); }

    void startLogin(const LoginContext &context) override
    {
        const AppDelegate *app = AppDelegate::shared();
        OAuthController *login =
            app ? OAuthController::controllerToEnterCredentialsWithEngine(app->_engine) : nullptr;
        if (!login)
            return;
        // Only the login started now may run the share screen's row again: one started from a compose
        // screen or the settings leaves the screen where the user is.
        m_shareScreen = context.from == Screen::Share ? context.screen : nullptr;
        m_loggedIn = context.from == Screen::Share ? context.loggedIn : nullptr;
        if (context.from == Screen::Share) {
            presentFrom(context.screen, login, {});
        } else {
            presentFrom(context.screen, login, {platform::SheetStyle::FormSheet, false, false});
        }
    }

    void unbind() override
    {
        // The engine empties the token cache and announces it.
        if (const AppDelegate *app = AppDelegate::shared(); app && app->_engine)
            app->_engine->clearAccessToken();
    }

    platform::ViewController *makeComposeVC(const QByteArray &gif) override
    {
        auto *compose = new KxSentViewController;
        compose->setGifData(gif);
        return compose;
    }

    void attachToScreen(platform::ViewController *screen, Screen which) override
    {
        auto &center = platform::NotificationCenter::defaultCenter();
        center.addObserver(screen, notifications::kSaveKXName,
                           [screen](const platform::Notification &) { getKaixinUserInfo(screen); });
        if (which != Screen::Share)
            return;
        center.addObserver(screen, notifications::kPopKXSend, [this, screen](const platform::Notification &) {
            // A login finished on the settings sheet above leaves that sheet usable: no
            // compose under it.
            const platform::Sheet *above = screen->presentedSheet();
            if (above && !above->isDismissing())
                return;
            if (m_shareScreen != screen || !m_loggedIn)
                return;
            const std::function<void()> loggedIn = std::move(m_loggedIn);
            m_loggedIn = nullptr; // once per login
            loggedIn();
        });
    }

private:
    static void getKaixinUserInfo(platform::ViewController *screen)
    {
        AppDelegate *app = AppDelegate::shared();
        if (!app || !app->_engine)
            return;
        KxEngine::setCurrentEngine(app->_engine);
        if (app->_kxClient)
            return; // one lookup at a time, whichever screen started it
        kxClient *client = kxClient::initWithTargetEngineAction(screen, app->_engine, &getInfoList);
        app->_kxClient = client;
        client->getUserInfo();
    }

    static void getInfoList(kxClient *client, const QJsonValue &reply)
    {
        if (client->hasError)
            client->alert();
        AppDelegate *app = AppDelegate::shared();
        if (app)
            app->_kxClient = nullptr;
        const QString name = reply.toObject().value(QStringLiteral("name")).toString();
        QString error;
        const bool kept = platform::UserDefaults::standard().commit(
            {{kKaixinName, name.isEmpty() ? QVariant() : QVariant(name)}}, &error);
        if (!kept && app) {
            if (app->_engine)
                app->_engine->clearAccessToken(); // the login's token data comes back out of the keyring
            app->showErrorMsg(AppDelegate::loginNotKeptText(QStringLiteral("Kaixin001"), error));
        }
        auto &center = platform::NotificationCenter::defaultCenter();
        center.post(notifications::kReloadSettingsTable);
        center.post(notifications::kReloadShareTable);
    }

    QPointer<platform::ViewController> m_shareScreen;
    std::function<void()> m_loggedIn;
};
} // namespace

std::unique_ptr<NetworkService> makeKxService()
{
    return std::make_unique<KxService>();
}
