/*
 * Sets up the share screen's world for tests: it registers the five networks, configures their
 * keys and endpoints against a test host, and plants stored logins in the keyring and user
 * defaults. Sina Weibo is registered as a subclass that counts and records requests for its
 * compose screen. A test calls registerNetworks and setUpNetworks, opens the share screen from the
 * stage's root, and calls storeLogin with the row index it will inspect. loginEntries lists the
 * keyring entries that stored logins use, and row reads a table cell's accessible name and
 * description.
 */
#pragma once
#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "networks/kaixin/KxEngine.h"
#include "networks/kaixin/KxService.h"
#include "networks/qzone/ZOQzone.h"
#include "networks/qzone/ZOQzoneService.h"
#include "networks/renren/RRService.h"
#include "networks/sina-weibo/SinaWeiboService.h"
#include "networks/tencent-weibo/QWeiboService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Window.h"
#include "share/hub/ShareGifViewController.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QWidget>
#include <memory>

namespace sharetest {

// Sina Weibo recording that the share screen asked for its compose screen: a stand-in, or the real one.
class RecordingSinaWeibo : public SinaWeiboService {
public:
    // Counts calls to makeComposeVC; composeGif keeps the bytes passed on the most recent call.
    int composeAsked = 0;
    QByteArray composeGif;
    // False makes makeComposeVC return a bare ViewController that tests find by its object name;
    // true forwards to the real Sina Weibo compose screen.
    bool realCompose = false;
    platform::ViewController *makeComposeVC(const QByteArray &gif) override
    {
        ++composeAsked;
        composeGif = gif;
        if (realCompose)
            return SinaWeiboService::makeComposeVC(gif);
        // The caller receives a new, parentless controller.
        auto *vc = new platform::ViewController;
        vc->setObjectName(QStringLiteral("composeWeibo"));
        return vc;
    }
};

// The five networks in table order, Sina Weibo recording its compose screen.
inline RecordingSinaWeibo *registerNetworks()
{
    // Clearing first keeps repeated calls in one process from adding the networks twice. The order
    // of the add calls that follow is the row order that storeLogin's index uses: 0 Sina Weibo, 1
    // Tencent Weibo, 2 Renren, 3 Kaixin001, 4 Qzone.
    NetworkRegistry::clear();
    auto sina = std::make_unique<RecordingSinaWeibo>();
    // The pointer is read before the move, because sina is empty afterwards.
    RecordingSinaWeibo *recorder = sina.get();
    NetworkRegistry::add(std::move(sina));
    NetworkRegistry::add(makeQWeiboService());
    NetworkRegistry::add(makeRRService());
    NetworkRegistry::add(makeKxService());
    NetworkRegistry::add(makeZOQzoneService());
    return recorder;
}

// The main window with a navigation stack on a plain root screen, and the share screen opened from it.
struct Stage : mirvotest::Stage {
    // The default bytes are only a GIF header signature, not a full picture.
    ShareGifViewController *openShare(const QByteArray &gif = QByteArray("GIF89a"))
    {
        return ShareGifViewController::presentFrom(root, gif);
    }
};

// Every network set up: its keys filled in and its addresses at `host`.
inline void setUpNetworks(const QString &host)
{
    using N = platform::NetworkConfig::Network;
    // Every value is written through the test environment's configuration, which
    // platform::NetworkConfig then reads.
    auto &env = mirvotest::TestEnv::instance();
    const struct {
        const char *key;
        QString value;
    } settings[] = {
        {"sinaweibo/apiBase", host},
        {"sinaweibo/appKey", "1234567890"},
        {"sinaweibo/appSecret", "s"},
        {"tencentweibo/apiBase", host},
        {"tencentweibo/appKey", "k"},
        {"tencentweibo/appSecret", "s"},
        {"renren/apiBase", host + "restserver.do"},
        {"renren/graphBase", host},
        {"renren/appKey", "0123456789abcdef0123456789abcdef"},
        {"renren/appId", "123456"},
        {"kaixin001/apiBase", host},
        {"kaixin001/appKey", "k"},
        {"kaixin001/appSecret", "s"},
        {"qzone/apiBase", host},
        {"qzone/appId", "100123456"},
    };
    for (const auto &s : settings)
        env.setConfig(QString::fromLatin1(s.key), s.value);
    // QVERIFY inside a void helper returns from the helper only, so a failure here marks the test
    // failed while the caller keeps running.
    for (N n : {N::SinaWeibo, N::TencentWeibo, N::Renren, N::Kaixin001, N::Qzone})
        QVERIFY(platform::NetworkConfig::hasKeys(n));
}

// A Sina Weibo login is kept in user defaults alone; synchronize writes the values through at
// once.
inline void bindSinaDefaults(const QString &login, const QString &screenName)
{
    auto &d = platform::UserDefaults::standard();
    d.setValue(QStringLiteral("mLoginID"), login);
    d.setValue(QStringLiteral("sina_screen_name"), screenName);
    d.synchronize();
}

// The keyring entries a stored login of each network leaves, as (service, account).
inline QList<QPair<QString, QString>> loginEntries()
{
    // The app's keychain service is the service for the account-named entries below, and the
    // account for the Qzone token.
    const QString service = AppDelegate::keychainService();
    QList<QPair<QString, QString>> entries{{Accounts::kPassService, "share@example.com"},
                                           {Accounts::kTokenService, "share@example.com"},
                                           {Accounts::kTokenSecretService, "share@example.com"},
                                           {ZOQzone::kAccessToken, service}};
    // These six accounts sit under the app's service, while the Qzone entry above is stored the
    // other way round: its constant is the service and the app's service is the account.
    for (const char *name : {"tokenKey", "tokenSecret", "renren_access_token", "renren_session_key",
                             "renren_session_secret", "authData"})
        entries.append({service, QString::fromLatin1(name)});
    return entries;
}

// A login of the network in row `index` of the share table, stored as its login stores it.
inline void storeLogin(AppDelegate *app, int index)
{
    using platform::Keychain;
    const QString service = AppDelegate::keychainService();
    auto &d = platform::UserDefaults::standard();
    // This is an expiry 30 days after now, in UTC ISO form with milliseconds, and it is used for
    // the Renren and Qzone logins.
    const QString future = QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODateWithMs);
    // An index outside 0–4 stores nothing but still synchronizes the defaults.
    switch (index) {
    case 0:
        bindSinaDefaults("share@example.com", "微博用户");
        break;
    case 1:
        QVERIFY(Keychain::store(service, "tokenKey", "at-1").ok);
        QVERIFY(Keychain::store(service, "tokenSecret", "ats-1").ok);
        d.setValue("qq_user_nick", "腾讯用户");
        break;
    case 2:
        for (const char *name : {"renren_access_token", "renren_session_key", "renren_session_secret"})
            QVERIFY(Keychain::store(service, QString::fromLatin1(name), "rr-1").ok);
        d.setValue("renren_expiration_date", future);
        d.setValue("rr_user_name", "人人用户");
        break;
    case 3:
        // A Kaixin001 login also needs an engine on the delegate, and this replaces any engine
        // already there.
        app->_engine = std::make_shared<KxEngine>(app, "basic create_records");
        QVERIFY(Keychain::store(service, "authData", "oauth_token=kt&oauth_token_secret=ks").ok);
        d.setValue("kaixin_name", "开心用户");
        break;
    case 4:
        // Service and account are reversed here compared with the other networks, matching
        // loginEntries.
        QVERIFY(Keychain::store(ZOQzone::kAccessToken, service, "qz-1").ok);
        d.setValue(ZOQzone::kOpenID, "OPENID");
        d.setValue(ZOQzone::kExpirationDate, future);
        d.setValue(ZOQzone::kUserName, "空间用户");
        break;
    }
    // Flushes the defaults that any case wrote so the share screen reads them at once.
    d.synchronize();
}

// The row's title and the detail it shows.
inline QPair<QString, QString> row(platform::GroupedTable *table, int section, int r)
{
    // A row without a built cell yields a pair of empty strings.
    QAbstractButton *cell = table->cellWidget(section, r);
    return cell ? qMakePair(cell->accessibleName(), cell->accessibleDescription())
                : qMakePair(QString(), QString());
}

} // namespace sharetest
