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
// at a time), and "POPKXSEND" makes the share screen run the row again once that name is stored: a login
// whose name the disk refused is dropped, and nothing opens by itself over the alert that says so.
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

    QList<platform::Keychain::Entry> keyringEntries() const override
    {
        return {AppDelegate::kaixinAuthEntry()};
    }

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
        m_afterNameKept = nullptr;
        if (context.from == Screen::Share) {
            presentFrom(context.screen, login, {});
        } else {
            presentFrom(context.screen, login, {platform::SheetStyle::FormSheet, false, false});
        }
    }

    void unbind(std::function<void()> done) override
    {
        // The engine empties the token cache and announces it.
        if (const AppDelegate *app = AppDelegate::shared(); app && app->_engine)
            app->_engine->clearAccessToken(std::move(done));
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
                           [this, screen](const platform::Notification &) { getKaixinUserInfo(screen); });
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
            std::function<void()> loggedIn = std::move(m_loggedIn);
            m_loggedIn = nullptr; // once per login
            const AppDelegate *app = AppDelegate::shared();
            if (app && app->_kxClient) {
                m_afterNameKept = std::move(loggedIn);
                return;
            }
            loggedIn();
        });
    }

private:
    void getKaixinUserInfo(platform::ViewController *screen)
    {
        AppDelegate *app = AppDelegate::shared();
        if (!app || !app->_engine)
            return;
        KxEngine::setCurrentEngine(app->_engine);
        if (app->_kxClient)
            return; // one lookup at a time, whichever screen started it
        kxClient *client = kxClient::initWithTargetEngineAction(
            screen, app->_engine, [this](kxClient *c, const QJsonValue &reply) {
                const bool kept = getInfoList(c, reply);
                std::function<void()> afterNameKept = std::move(m_afterNameKept);
                m_afterNameKept = nullptr;
                if (kept && afterNameKept)
                    afterNameKept();
            });
        app->_kxClient = client;
        client->getUserInfo();
    }

    // Whether the login is still kept.
    static bool getInfoList(kxClient *client, const QJsonValue &reply)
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
        return kept;
    }

    QPointer<platform::ViewController> m_shareScreen;
    std::function<void()> m_loggedIn;
    std::function<void()> m_afterNameKept; // the share screen's run again, held until the name is stored
};
} // namespace

std::unique_ptr<NetworkService> makeKxService()
{
    return std::make_unique<KxService>();
}
