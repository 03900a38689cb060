/*
 * Plugs Qzone into the share and settings screens as a NetworkService. Status queries and
 * unbinding each build a short-lived ZOQzone, which rereads the stored login, so no shared
 * instance is needed. A login is a LoginRun owned by the asking screen. It relays ZOQzone's
 * authorize outcome to the user and to the loggedIn callback, then deletes itself.
 */
#include "networks/qzone/ZOQzoneService.h"

#include "app/NotificationNames.h"
#include "networks/qzone/ZOQzone.h"
#include "networks/qzone/ZOQzoneShareViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"

using platform::L;

namespace {
// A login's ZOQzone and its delegate, a child of the screen that asked: no answer outlives the screen.
class LoginRun : public QObject, private ZOQzoneDelegate {
public:
    LoginRun(platform::ViewController *screen, std::function<void()> loggedIn)
        : QObject(screen), m_qzone(new ZOQzone(this)), m_loggedIn(std::move(loggedIn))
    {
        m_qzone->setDelegate(this);
    }
    // m_qzone is a child and is deleted after this body runs; detaching first keeps any report
    // made during that from reaching this object.
    ~LoginRun() override { m_qzone->setDelegate(nullptr); }
    void start() { m_qzone->authorize(); }

private:
    void qzoneAuthorizeComplete(ZOQzone *, const QVariantMap &result) override
    {
        const QString code = result.value(QStringLiteral("Code")).toString();
        // The deletion is deferred, so the members used below stay valid until control returns to
        // the event loop.
        deleteLater();
        if (code == ZOQzone::kSuccess) {
            // Both tables reload to show the new bound name before loggedIn runs.
            auto &center = platform::NotificationCenter::defaultCenter();
            center.post(notifications::kReloadSettingsTable);
            center.post(notifications::kReloadShareTable);
            if (m_loggedIn)
                m_loggedIn();
        } else if (result.contains(ZOQzone::kNotKept)) {
            platform::Alert::show(L("Error"), result.value(ZOQzone::kNotKept).toString(),
                                  {QStringLiteral("OK")}, 0);
        } else if (code != ZOQzone::kCancelled) {
            platform::Alert::show(L("Error"),
                                  code == ZOQzone::kNoNetwork ? L("Connection failed")
                                                              : L("Error occurred when binding your account"),
                                  {QStringLiteral("OK")}, 0);
        }
    }
    void qzoneSendPictureComplete(ZOQzone *, const QVariantMap &) override {}

    ZOQzone *m_qzone;
    std::function<void()> m_loggedIn;
};
} // namespace

ZOQzoneService::ZOQzoneService()
    : NetworkService(QStringLiteral("Qzone"), QStringLiteral("gif_icon_qzone.png"), 1000,
                     platform::NetworkConfig::Network::Qzone)
{
}

bool ZOQzoneService::isBound() const
{
    // A temporary ZOQzone whose isConnected reloads the stored login, so the answer matches what
    // was last saved.
    return ZOQzone().isConnected();
}

QString ZOQzoneService::boundName() const
{
    return ZOQzone().connectedUserName();
}

QList<platform::Keychain::Entry> ZOQzoneService::keyringEntries() const
{
    return {ZOQzone::keyringEntry()};
}

// The run is a child of the screen: it is deleted by its own completion or together with the
// screen.
void ZOQzoneService::startLogin(const LoginContext &context)
{
    (new LoginRun(context.screen, context.loggedIn))->start();
}

void ZOQzoneService::unbind(std::function<void()> done)
{
    // removeAuthInformation is static and holds only done, so done still runs after this temporary
    // is gone.
    ZOQzone().logout(std::move(done));
}

platform::ViewController *ZOQzoneService::makeComposeVC(const QByteArray &gif)
{
    auto *compose = new ZOQzoneShareViewController;
    compose->setGifData(gif);
    return compose;
}

std::unique_ptr<NetworkService> makeZOQzoneService()
{
    return std::make_unique<ZOQzoneService>();
}
