#pragma once
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "networks/qzone/QzoneLoginDialog.h"
#include "networks/qzone/QzoneSession.h"
#include "networks/qzone/ZOQzone.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Sheet.h"

#include <QUrlQuery>

namespace qzonetest {

inline const QString kAppId = QStringLiteral("100123456");
inline const QString kOpenId = QStringLiteral("QZOPENID0001");
inline const QString kNickname = QStringLiteral("空间测试");

// Points the Qzone settings at the peer.
inline void useQzonePeer(const mirvotest::PeerProcess &peer)
{
    using platform::NetworkConfig;
    peer.useAs(NetworkConfig::Network::Qzone, QString(), QString());
    mirvotest::TestEnv::instance().setConfig(
        NetworkConfig::settingName(NetworkConfig::Network::Qzone, "appId"), kAppId);
}

struct Recorder : ZOQzoneDelegate {
    QList<QVariantMap> authorized, sent;
    void qzoneAuthorizeComplete(ZOQzone *, const QVariantMap &r) override { authorized << r; }
    void qzoneSendPictureComplete(ZOQzone *, const QVariantMap &r) override { sent << r; }
};

inline QString storedToken()
{
    const auto r = platform::Keychain::read(ZOQzone::kAccessToken, AppDelegate::keychainService());
    return r.ok && r.found ? r.value : QString();
}

// Stores a login as a login would (values left empty are not stored).
inline void storeLogin(const QString &token, const QString &openId, const QDateTime &expiry,
                       const QVariant &nickname)
{
    ZOQzone::removeAuthInformation();
    QVERIFY(mirvotest::keyringWorkDone());
    if (!token.isEmpty())
        QVERIFY(platform::Keychain::store(ZOQzone::kAccessToken, AppDelegate::keychainService(), token).ok);
    auto &d = platform::UserDefaults::standard();
    if (!openId.isEmpty())
        d.setValue(ZOQzone::kOpenID, openId);
    if (expiry.isValid())
        d.setValue(ZOQzone::kExpirationDate, expiry.toUTC().toString(Qt::ISODateWithMs));
    if (nickname.isValid())
        d.setValue(ZOQzone::kUserName, nickname);
    d.synchronize();
}

// Once the keyring work asked for so far is done.
inline bool nothingStored()
{
    if (!mirvotest::keyringWorkDone())
        return false;
    const auto &d = platform::UserDefaults::standard();
    return storedToken().isEmpty() && !d.contains(ZOQzone::kOpenID) &&
           !d.contains(ZOQzone::kExpirationDate) && !d.contains(ZOQzone::kUserName);
}

// What the login page's Allow (or Cancel) sends the browser to, for a login asked with `state`.
inline QUrl pageRedirect(const mirvotest::PeerProcess &peer, bool allow, const QString &state)
{
    ZOQzone probe;
    QUrlQuery form(probe.session()->authorizationUrl({"get_user_info", "upload_pic"}));
    form.removeQueryItem("response_type");
    form.removeQueryItem("display");
    form.removeQueryItem("state");
    form.addQueryItem("state", state);
    form.addQueryItem(allow ? "allow" : "cancel", "1");
    QByteArray location;
    peer.submitForm("/oauth2.0/authorize", form.query(QUrl::FullyEncoded).toLatin1(), &location);
    return QUrl::fromEncoded(location);
}

// The login sheet on top, or null.
inline QzoneLoginDialog *loginDialog()
{
    platform::Sheet *top = platform::Sheet::topSheet();
    return top ? qobject_cast<QzoneLoginDialog *>(top->content()) : nullptr;
}

// What the page of the login sheet on top sends the browser to.
inline QUrl pageRedirect(const mirvotest::PeerProcess &peer, bool allow)
{
    QzoneLoginDialog *dialog = loginDialog();
    return pageRedirect(peer, allow,
                        dialog && dialog->session() ? dialog->session()->loginState() : QString());
}

// Logs in through a ZOQzone of its own, the page's Allow reached without the page; the result code.
inline QString logIn(const mirvotest::PeerProcess &peer)
{
    ZOQzone zo;
    Recorder rec;
    zo.setDelegate(&rec);
    zo.authorize();
    if (QzoneLoginDialog *dialog = zo.session()->loginDialog())
        dialog->redirectReached(pageRedirect(peer, true, zo.session()->loginState()));
    if (!QTest::qWaitFor([&] { return !rec.authorized.isEmpty(); }, 15000))
        return {};
    return rec.authorized.first().value("Code").toString();
}

} // namespace qzonetest
