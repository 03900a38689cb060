/*
 * Ties Renren to the share and settings rows: whether it is bound comes from a temporary Renren
 * session, the shown name from the user defaults. A login runs the web dialog, then asks
 * "users.getInfo" for the name and posts reloads of both tables; if the name cannot be stored, the
 * login is undone. Compose screens get the GIF and send through RRSentViewController.
 */
#include "networks/renren/RRService.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "networks/renren/RRSentViewController.h"
#include "networks/renren/Renren.h"
#include "networks/renren/RenrenLoginDialog.h"
#include "networks/renren/RenrenRequest.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString kUserName = QStringLiteral("rr_user_name");

void reloadTables()
{
    // Both tables show the Renren row, so both reload after any change to the login or the name.
    auto &center = platform::NotificationCenter::defaultCenter();
    center.post(notifications::kReloadSettingsTable);
    center.post(notifications::kReloadShareTable);
}
} // namespace

RRService::RRService()
    : NetworkService(QStringLiteral("Renren"), QStringLiteral("gif_icon_renren.png"), 500,
                     platform::NetworkConfig::Network::Renren)
{
}

bool RRService::isBound() const
{
    // A throwaway session reads the shared stored login; until its keyring part has been read into
    // memory this reports unbound.
    return Renren().isSessionValid();
}

QList<platform::Keychain::Entry> RRService::keyringEntries() const
{
    return Renren::keyringEntries();
}

QString RRService::boundName() const
{
    return platform::UserDefaults::standard().string(kUserName);
}

void RRService::startLogin(const LoginContext &context)
{
    // The screen is watched through a QPointer: if it closed while the dialog was open, the
    // callback does nothing and loggedIn is not called.
    QPointer<platform::ViewController> screen = context.screen;
    // Only a login started from Settings reports a failed name lookup.
    const bool fromSettings = context.from == Screen::Settings;
    RenrenLoginDialog::show(context.screen, {RenrenLoginDialog::kPermissions},
                            [screen, fromSettings, loggedIn = context.loggedIn] {
                                if (!screen)
                                    return;
                                rrGetUserInfoClick(screen, fromSettings);
                                reloadTables();
                                if (loggedIn)
                                    loggedIn();
                            });
}

void RRService::rrGetUserInfoClick(platform::ViewController *screen, bool reportFailure)
{
    // The session is a child of the screen and is also deleted once the request is destroyed,
    // whichever comes first.
    auto *session = new Renren(screen);
    Renren::Parameters params{{QStringLiteral("method"), QStringLiteral("users.getInfo")},
                              {QStringLiteral("fields"), QStringLiteral("uid,name,sex")}};
    RenrenRequest *request = session->requestWithParams(params);
    // No call was made because the login is not valid, so the session is dropped at once.
    if (!request) {
        delete session;
        return;
    }
    QObject::connect(request, &QObject::destroyed, session, &QObject::deleteLater);
    QObject::connect(
        request, &RenrenRequest::didLoad, screen, [](RenrenRequest *r, const QJsonValue &result) {
            // Only an array reply of this method counts; the first element's "name" is stored, and
            // an empty array gives an empty name.
            if (!result.isArray() || r->method() != QLatin1String("users.getInfo"))
                return;
            QString error;
            // When the name cannot be committed, the whole login is undone and the error shown, so
            // the row does not stay bound without its name.
            if (!platform::UserDefaults::standard().commit(
                    {{kUserName, result.toArray().at(0)[QStringLiteral("name")].toString()}}, &error)) {
                Renren().logout(); // the login's secrets come back out with it
                if (AppDelegate *app = AppDelegate::shared())
                    app->showErrorMsg(AppDelegate::loginNotKeptText(QStringLiteral("Renren"), error));
            }
            // Both tables reload either way, showing the new name or the unbound row.
            reloadTables();
        });
    // Without reportFailure a failed lookup is silent.
    if (reportFailure)
        QObject::connect(
            request, &RenrenRequest::didFail, screen,
            [](RenrenRequest *, int, const QString &error) { RRSentViewController::showAlert(error); });
}

void RRService::unbind(std::function<void()> done)
{
    // A temporary session is enough because every session shares the stored login; `done` comes
    // after the secrets have left the keyring.
    Renren().logout(std::move(done));
}

platform::ViewController *RRService::makeComposeVC(const QByteArray &gif)
{
    auto *compose = new RRSentViewController;
    compose->setGifData(gif);
    return compose;
}

std::unique_ptr<NetworkService> makeRRService()
{
    return std::make_unique<RRService>();
}
