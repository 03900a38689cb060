/*
 * Tests ZOQzone and the login flow behind it against a scripted Qzone peer process that the suite
 * starts once and points the Qzone network settings at. Before each test the home folder, the
 * peer's state and any stored login are wiped, and a fresh share stage is built. cleanup wipes the
 * login again. Logins are driven by handing the login dialog the redirect the peer would send.
 * Results are read from a Recorder's authorized and sent lists. Data-driven tests pair peer state
 * merges or scripted replies with the result code and the stored-login outcome expected.
 */
#include "networks/QzoneFixtures.h"
#include "share/ShareFixtures.h"
#include "support/FileSizeLimit.h"

#include "platform/net/NetworkConfig.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/WebPageView.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QSignalSpy>
#include <QUrlQuery>

using mirvotest::PeerProcess;
using platform::NetworkConfig;
using platform::UserDefaults;

using namespace qzonetest;

namespace {
// A 712-byte picture: the GIF header, 700 filler bytes, then CR LF and two dashes, the shape of a
// multipart delimiter line. uploadReply decodes the stored picture and compares it byte for byte,
// so a body cut at those bytes would fail.
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(700, '\x05') + QByteArray("\r\n--x;", 6);

// The "ret" values that mean the token is no longer good, written out so the test does not restate the
// program's table; 100008 sits among them and is an ordinary failure.
constexpr qint64 kTokenErrors[] = {100006, 100007, 100013, 100014, 100015, 100016, 100030, 100031};
// Rows built from this code expect kOtherFailure with the login kept, while every kTokenErrors row
// expects kTokenRejected and the login gone.
constexpr qint64 kNeighbourCode = 100008;

// Each value picks one branch of loginEnds. The data rows pair it with the code the delegate must
// receive.
enum class LoginEnd {
    CancelButton,
    PageCancel,
    RefusalInQuery,
    PageError,
    StateMissing,
    StateWrong,
    MeDropped,
    MeUnknownToken,
    PageUnreachable
};
} // namespace
// Lets addColumn<LoginEnd> and QFETCH carry the enum through QVariant.
Q_DECLARE_METATYPE(LoginEnd)

// ZOQzone and its client against the Qzone peer: the stored login, every result code, one login for all.
class TestQzone : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"qzone_peer.py"};
    // Rebuilt in init and dropped in cleanup. fullDiskKeepsNoHalfLogin uses its root as the screen
    // the login starts from.
    std::unique_ptr<sharetest::Stage> m_stage;

    // Starts a login on `zo` and lets the page send the browser to the address `redirect` makes of the
    // login's state; false if no dialog came up.
    bool startLogin(ZOQzone &zo, const std::function<QUrl(const QString &state)> &redirect)
    {
        zo.authorize();
        QzoneLoginDialog *dialog = zo.session()->loginDialog();
        // Callers treat false as a failed start, so a missing dialog fails the test instead of
        // waiting for a callback.
        if (!dialog)
            return false;
        // The state is read from the session after authorize, so the redirect can carry it back.
        // loginEnds' forged redirects drop or replace it here.
        dialog->redirectReached(redirect(zo.session()->loginState()));
        return true;
    }
    // With allow false the peer's page answers as its own Cancel; the PageCancel row expects
    // kCancelled from that.
    std::function<QUrl(const QString &)> page(bool allow)
    {
        return [this, allow](const QString &state) { return pageRedirect(m_peer, allow, state); };
    }
    // Counting entries first lets a second login on the same recorder wait for its own answer. A
    // missing dialog or a 15 s timeout returns an empty map, so the caller's comparison fails
    // rather than reading an older result.
    QVariantMap logIn(ZOQzone &zo, Recorder &rec)
    {
        const int before = rec.authorized.size();
        if (!startLogin(zo, page(true)) ||
            !QTest::qWaitFor([&] { return rec.authorized.size() > before; }, 15000))
            return {};
        return rec.authorized.last();
    }
    // Same counting as logIn, on rec.sent. An empty map means no answer came within 15 s.
    QVariantMap upload(ZOQzone &zo, Recorder &rec, const QString &text = QStringLiteral("desc"))
    {
        const int before = rec.sent.size();
        zo.sendPicture(kGif, text);
        if (!QTest::qWaitFor([&] { return rec.sent.size() > before; }, 15000))
            return {};
        return rec.sent.last();
    }

private slots:
    // Runs once. The peer stays up for every test, and only its state is reset per test.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        m_peer.useAs(NetworkConfig::Network::Qzone, QString(), QString());
        // The app id set here is what loginStoresTheLogin finds as client_id in the authorization
        // address.
        mirvotest::TestEnv::instance().setConfig(
            NetworkConfig::settingName(NetworkConfig::Network::Qzone, "appId"), kAppId);
    }
    // The stored login is removed and the keyring checked before the stage is built, so no test
    // starts connected from a previous one.
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        m_peer.reset();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
        m_stage = std::make_unique<sharetest::Stage>();
    }
    void cleanup()
    {
        m_stage.reset();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
    }

    // The rows show that connected needs a token, an open id, a non-empty nickname and an expiry
    // still ahead. For example, expiresIn 1 gives true and -1 gives false, all else equal.
    void isConnected_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("openId");
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<QVariant>("nickname");
        QTest::addColumn<bool>("connected");
        const QVariant nick(QStringLiteral("空间测试"));
        QTest::newRow("all four, expiry a second ahead") << "T1" << kOpenId << 1 << nick << true;
        QTest::newRow("expiry a second behind") << "T1" << kOpenId << -1 << nick << false;
        QTest::newRow("empty nickname") << "T1" << kOpenId << 3600 << QVariant(QString()) << false;
        QTest::newRow("no nickname") << "T1" << kOpenId << 3600 << QVariant() << false;
        QTest::newRow("no open id") << "T1" << QString() << 3600 << nick << false;
        QTest::newRow("no token") << QString() << kOpenId << 3600 << nick << false;
    }
    void isConnected()
    {
        QFETCH(QString, token);
        QFETCH(QString, openId);
        QFETCH(int, expiresIn);
        QFETCH(QVariant, nickname);
        QFETCH(bool, connected);
        storeLogin(token, openId, QDateTime::currentDateTimeUtc().addSecs(expiresIn), nickname);
        ZOQzone zo;
        QCOMPARE(zo.isConnected(), connected);
        // A user name is reported only while connected, so every false row expects an empty
        // string.
        QCOMPARE(zo.connectedUserName(), connected ? nickname.toString() : QString());
    }

    void loginStoresTheLogin()
    {
        ZOQzone zo;
        const QUrl page = zo.session()->authorizationUrl({"get_user_info", "upload_pic"});
        // FullyDecoded because the two scopes are joined with a comma, which may be
        // percent-encoded in the address.
        QCOMPARE(QUrlQuery(page).queryItemValue("scope", QUrl::FullyDecoded),
                 QStringLiteral("get_user_info,upload_pic"));
        QCOMPARE(QUrlQuery(page).queryItemValue("response_type"), QStringLiteral("token"));
        QCOMPARE(QUrlQuery(page).queryItemValue("client_id"), kAppId);

        Recorder rec;
        zo.setDelegate(&rec);
        const QVariantMap result = logIn(zo, rec);
        QCOMPARE(result.value("Code").toString(), ZOQzone::kSuccess);
        QCOMPARE(result.value("Content").toMap().value("nickname").toString(), QStringLiteral("空间测试"));
        QCOMPARE(rec.authorized.size(), 1);
        QVERIFY(storedToken().startsWith("QZTOKEN"));
        auto &d = UserDefaults::standard();
        QCOMPARE(d.string(ZOQzone::kOpenID), kOpenId);
        QCOMPARE(d.string(ZOQzone::kUserName), QStringLiteral("空间测试"));
        const QDateTime expiry = QDateTime::fromString(d.string(ZOQzone::kExpirationDate), Qt::ISODateWithMs);
        // 7776000 s is 90 days. The stored expiry must sit within 60 s of that from now, which
        // allows for the time the login took.
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(expiry) - 7776000) < 60);
        // A new instance is connected too, so the login is read from the store and not from this
        // object.
        QVERIFY(ZOQzone().isConnected());
        // The dialog closes after the result is reported, so this polls.
        QTRY_VERIFY(!zo.session()->loginDialog());
        // The four fields went with the user-info call; the token is in no plain file.
        QVERIFY(m_peer.lastRequest("/user/get_user_info").value("fields_ok").toBool());
        // Synchronizing first puts the defaults on disk before every file under the test home is
        // scanned for the token bytes.
        d.synchronize();
        QDirIterator files(mirvotest::TestEnv::instance().home(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(storedToken().toUtf8()), qPrintable(f.fileName()));
        }
    }

    // A disk that refuses the login's record, from the share screen's row: the token comes back out of the
    // keyring, nothing of the login stays, and the user is told why.
    void fullDiskKeepsNoHalfLogin()
    {
        // Goes through NetworkService, as the share screen's row does, so the failure surfaces as
        // an Alert and not only as a delegate code.
        std::unique_ptr<NetworkService> service = makeZOQzoneService();
        NetworkService::LoginContext context;
        context.screen = m_stage->root;
        bool loggedIn = false;
        context.loggedIn = [&] { loggedIn = true; };
        service->startLogin(context);
        QzoneLoginDialog *dialog = loginDialog();
        QVERIFY(dialog);
        // The page is up before the disk fills, so that the web engine's processes start with room.
        QSignalSpy loaded(dialog->mWebView, &platform::WebPageView::loadFinished);
        QVERIFY(loaded.wait(mirvotest::kFirstWebPageMs));
        const QUrl redirect = pageRedirect(m_peer, true);
        // onFullDisk runs the redirect while the disk is full, until an Alert exists.
        QVERIFY(mirvotest::onFullDisk([&] { dialog->redirectReached(redirect); },
                                      [] { return platform::Alert::last() != nullptr; }));
        mirvotest::shot(platform::Alert::last(), "qzone-login-not-kept");
        QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Error"));
        const QString message = platform::Alert::last()->message();
        QVERIFY2(message.startsWith("Your Qzone login could not be kept: "), qPrintable(message));
        QVERIFY(!loggedIn);
        QCOMPARE(m_peer.requests("/oauth2.0/me").size(), 1); // the login itself went through
        // Dropping the keychain cache and resetting the defaults makes the checks below look at
        // what was actually kept, not at values held in memory.
        platform::Keychain::forgetCache();
        UserDefaults::reset();
        QVERIFY(nothingStored());
        QVERIFY(!ZOQzone().isConnected());
    }

    void loginUserInfoReply_data()
    {
        QTest::addColumn<QJsonObject>("state"); // merged into the peer's
        QTest::addColumn<QJsonObject>("rule");  // a scripted answer of get_user_info
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("tokenKept");
        // Each token-error code on get_user_info rejects the login and drops the token just
        // issued.
        for (qint64 ret : kTokenErrors)
            QTest::addRow("ret %lld", ret)
                << QJsonObject{{"user_info_ret", ret}} << QJsonObject() << ZOQzone::kTokenRejected << false;
        QTest::addRow("ret %lld", kNeighbourCode) << QJsonObject{{"user_info_ret", kNeighbourCode}}
                                                  << QJsonObject() << ZOQzone::kOtherFailure << true;
        // Builds peer state with one user under kOpenId. An undefined value leaves the nickname
        // key out entirely, which the "nickname missing" row relies on.
        const auto nick = [](const QJsonValue &v) {
            QJsonObject user{{"ret", 0}, {"msg", ""}};
            if (!v.isUndefined())
                user["nickname"] = v;
            return QJsonObject{{"users", QJsonObject{{kOpenId, user}}}};
        };
        QTest::newRow("other ret") << QJsonObject{{"user_info_ret", 1}} << QJsonObject()
                                   << ZOQzone::kOtherFailure << true;
        // The same number sent as text is not treated as a token error.
        QTest::newRow("ret as text") << QJsonObject()
                                     << QJsonObject{{"json", QJsonObject{{"ret", "100014"}, {"msg", "x"}}}}
                                     << ZOQzone::kOtherFailure << true;
        // A 500 status fails even though the body carries ret 0 and a nickname.
        QTest::newRow("500 with a nickname")
            << nick("Zed")
            << QJsonObject{{"status", 500}, {"json", QJsonObject{{"ret", 0}, {"nickname", "Zed"}}}}
            << ZOQzone::kOtherFailure << true;
        QTest::newRow("nickname missing")
            << nick(QJsonValue::Undefined) << QJsonObject() << ZOQzone::kOtherFailure << true;
        QTest::newRow("nickname empty") << nick("") << QJsonObject() << ZOQzone::kOtherFailure << true;
        QTest::newRow("nickname null")
            << nick(QJsonValue::Null) << QJsonObject() << ZOQzone::kOtherFailure << true;
        QTest::newRow("nickname a number") << nick(5) << QJsonObject() << ZOQzone::kOtherFailure << true;
        QTest::newRow("nickname an object")
            << nick(QJsonObject{{"a", "b"}}) << QJsonObject() << ZOQzone::kOtherFailure << true;
        QTest::newRow("no body") << QJsonObject() << QJsonObject{{"body", ""}} << ZOQzone::kOtherFailure
                                 << true;
        // A dropped get_user_info still yields kOtherFailure, not kNoNetwork; only the open-id and
        // page steps map to kNoNetwork in loginEnds.
        QTest::newRow("no network") << QJsonObject() << QJsonObject{{"drop", true}} << ZOQzone::kOtherFailure
                                    << true;
    }
    void loginUserInfoReply()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, code);
        QFETCH(bool, tokenKept);
        m_peer.mergeState(state);
        // An empty rule leaves the peer's normal get_user_info answer, shaped by the merged state.
        if (!rule.isEmpty()) {
            rule["path"] = "/user/get_user_info";
            m_peer.script(rule);
        }
        ZOQzone zo;
        Recorder rec;
        zo.setDelegate(&rec);
        // Every failure reports just the code, with no Content.
        QCOMPARE(logIn(zo, rec), (QVariantMap{{"Code", code}}));
        // Gives a second, unwanted callback time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(rec.authorized.size(), 1);
        QCOMPARE(!storedToken().isEmpty(), tokenKept);
        // The open id is kept or dropped together with the token. The nickname is never stored on
        // these failures, so no row ends connected.
        QCOMPARE(UserDefaults::standard().contains(ZOQzone::kOpenID), tokenKept);
        QVERIFY(!UserDefaults::standard().contains(ZOQzone::kUserName));
        QVERIFY(!zo.isConnected());
    }

    void loginEnds_data()
    {
        QTest::addColumn<LoginEnd>("how");
        QTest::addColumn<QString>("code");
        QTest::newRow("Cancel button") << LoginEnd::CancelButton << ZOQzone::kCancelled;
        QTest::newRow("page's Cancel") << LoginEnd::PageCancel << ZOQzone::kCancelled;
        QTest::newRow("refusal in the query") << LoginEnd::RefusalInQuery << ZOQzone::kCancelled;
        QTest::newRow("page's error") << LoginEnd::PageError << ZOQzone::kLoginFailed;
        QTest::newRow("token, state missing") << LoginEnd::StateMissing << ZOQzone::kLoginFailed;
        QTest::newRow("token, another state") << LoginEnd::StateWrong << ZOQzone::kLoginFailed;
        QTest::newRow("open id: no network") << LoginEnd::MeDropped << ZOQzone::kNoNetwork;
        QTest::newRow("open id: token unknown") << LoginEnd::MeUnknownToken << ZOQzone::kLoginFailed;
        QTest::newRow("page unreachable") << LoginEnd::PageUnreachable << ZOQzone::kNoNetwork;
    }
    void loginEnds()
    {
        QFETCH(LoginEnd, how);
        QFETCH(QString, code);
        // A login in progress starts from an empty store.
        storeLogin("OLD", kOpenId, QDateTime::currentDateTimeUtc().addDays(1), QStringLiteral("old"));
        ZOQzone zo;
        Recorder rec;
        zo.setDelegate(&rec);
        switch (how) {
        case LoginEnd::CancelButton:
            zo.authorize();
            QVERIFY(zo.session()->loginDialog());
            // The dialog's own Cancel button, not the page's.
            QTest::mouseClick(zo.session()->loginDialog()->cancelBtn, Qt::LeftButton);
            break;
        case LoginEnd::PageCancel:
            QVERIFY(startLogin(zo, page(false)));
            break;
        case LoginEnd::RefusalInQuery:
            QVERIFY(startLogin(zo, [](const QString &state) {
                // An error in the query, with the right state, counts as the user refusing, hence
                // kCancelled.
                return QUrl(QzoneSession::redirectUri() + "?error=access_denied&state=" + state);
            }));
            break;
        case LoginEnd::PageError:
            // The peer's page answers with an error, which maps to kLoginFailed rather than
            // kCancelled.
            m_peer.mergeState({{"login_error", "server_error"}});
            QVERIFY(startLogin(zo, page(true)));
            break;
        case LoginEnd::StateMissing:
        case LoginEnd::StateWrong:
            // A token the network did issue, in a redirect that is not this login's answer.
            QVERIFY(startLogin(zo, [&](const QString &state) {
                const QUrl real = pageRedirect(m_peer, true, state);
                QUrlQuery fragment(real.fragment());
                fragment.removeQueryItem("state");
                if (how == LoginEnd::StateWrong)
                    fragment.addQueryItem("state", "0123456789abcdef0123456789abcdef");
                QUrl forged = real;
                // The token travels in the fragment, so only the fragment is rewritten.
                forged.setFragment(fragment.query());
                return forged;
            }));
            break;
        case LoginEnd::MeDropped:
            // Losing the open-id call after a good token maps to kNoNetwork.
            m_peer.script({{"path", "/oauth2.0/me"}, {"drop", true}});
            QVERIFY(startLogin(zo, page(true)));
            break;
        case LoginEnd::MeUnknownToken:
            QVERIFY(startLogin(zo, [](const QString &state) {
                // A token the peer never issued: the open-id call answers but refuses it, giving
                // kLoginFailed.
                return QUrl(QzoneSession::redirectUri() + "#access_token=NOPE&expires_in=60&state=" + state);
            }));
            break;
        case LoginEnd::PageUnreachable:
            // With the authorize page dropped no redirect ever comes, so authorize is called
            // directly and the result comes from the page failing to load.
            m_peer.script({{"path", "/oauth2.0/authorize"}, {"drop", true}});
            zo.authorize();
            break;
        }
        QVERIFY(nothingStored());
        // Uses the first-page timeout because several of these ends wait on a web page load.
        QTRY_COMPARE_WITH_TIMEOUT(rec.authorized.size(), 1, mirvotest::kFirstWebPageMs);
        QCOMPARE(rec.authorized.first(), (QVariantMap{{"Code", code}}));
        QTRY_VERIFY(!zo.session()->loginDialog());
        QVERIFY(nothingStored());
        // No branch may reach the user-info call.
        QVERIFY(m_peer.requests("/user/get_user_info").isEmpty());
        // A missing or wrong state must be refused before any token is sent to the peer.
        if (how == LoginEnd::StateMissing || how == LoginEnd::StateWrong)
            QVERIFY(m_peer.requests("/oauth2.0/me").isEmpty());
    }

    void uploadReply_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QJsonObject>("rule"); // a scripted answer of upload_pic
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("loginKept");
        QTest::newRow("ret 0") << QJsonObject() << QJsonObject() << ZOQzone::kSuccess << true;
        for (qint64 ret : kTokenErrors)
            QTest::addRow("ret %lld", ret)
                << QJsonObject{{"upload_ret", ret}} << QJsonObject() << ZOQzone::kTokenRejected << false;
        QTest::addRow("ret %lld", kNeighbourCode)
            << QJsonObject{{"upload_ret", kNeighbourCode}} << QJsonObject() << ZOQzone::kOtherFailure << true;
        QTest::newRow("other ret") << QJsonObject{{"upload_ret", 1}} << QJsonObject()
                                   << ZOQzone::kOtherFailure << true;
        // A JSON body without ret is a failure, not success.
        QTest::newRow("no ret") << QJsonObject() << QJsonObject{{"json", QJsonObject{{"msg", "ok"}}}}
                                << ZOQzone::kOtherFailure << true;
        QTest::newRow("no body") << QJsonObject() << QJsonObject{{"body", ""}} << ZOQzone::kOtherFailure
                                 << true;
        QTest::newRow("server error page")
            << QJsonObject() << QJsonObject{{"status", 502}, {"body", "<html>bad gateway</html>"}}
            << ZOQzone::kOtherFailure << true;
        // As with the user-info call, an error status outweighs a body saying ret 0.
        QTest::newRow("500 with ret 0")
            << QJsonObject() << QJsonObject{{"status", 500}, {"json", QJsonObject{{"ret", 0}}}}
            << ZOQzone::kOtherFailure << true;
        QTest::newRow("no network") << QJsonObject() << QJsonObject{{"drop", true}} << ZOQzone::kOtherFailure
                                    << true;
    }
    void uploadReply()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, code);
        QFETCH(bool, loginKept);
        ZOQzone zo;
        Recorder rec;
        zo.setDelegate(&rec);
        // Logs in first so every row starts from a good stored login.
        QCOMPARE(logIn(zo, rec).value("Code").toString(), ZOQzone::kSuccess);
        m_peer.mergeState(state);
        if (!rule.isEmpty()) {
            rule["path"] = "/photo/upload_pic";
            m_peer.script(rule);
        }
        // Leading spaces, CJK text, '#', '&', '=' and an emoji all have to reach the peer
        // unchanged as photodesc.
        const QString text = QStringLiteral("  分享图片#MirvoGIF# a&b=c 😀");
        const QVariantMap result = upload(zo, rec, text);
        QCOMPARE(result.value("Code").toString(), code);
        // Content is present only on success.
        QCOMPARE(result.contains("Content"), code == ZOQzone::kSuccess);
        // Token errors also end the login for other instances, and every other failure keeps it.
        QCOMPARE(ZOQzone().isConnected(), loginKept);
        QCOMPARE(!storedToken().isEmpty(), loginKept);
        if (code != ZOQzone::kSuccess)
            return;
        QCOMPARE(result.value("Content").toMap().value("ret").toInt(), 0);
        const QJsonObject seen = m_peer.lastRequest("/photo/upload_pic");
        QVERIFY(seen.value("fields_ok").toBool());
        QVERIFY(seen.value("headers")["content-type"].toString().startsWith("multipart/form-data"));
        const QJsonObject photo = m_peer.state().value("photos")[0].toObject();
        // The title is a fixed string, independent of the description sent.
        QCOMPARE(photo["title"].toString(), QStringLiteral("MirvoGIF"));
        QCOMPARE(photo["photodesc"].toString(), text);
        QCOMPARE(photo["openid"].toString(), kOpenId);
        QCOMPARE(photo["content_type"].toString(), QStringLiteral("image/gif"));
        // The peer stores the picture as base64, so decoding it must give back kGif exactly.
        QCOMPARE(QByteArray::fromBase64(photo["picture_base64"].toString().toLatin1()), kGif);
    }

    void expiredOrMissingLoginIsRefusedBeforeReturning_data()
    {
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<QString>("openId");
        QTest::newRow("expired a second ago") << -1 << kOpenId;
        QTest::newRow("no open id") << 3600 << QString();
    }
    void expiredOrMissingLoginIsRefusedBeforeReturning()
    {
        QFETCH(int, expiresIn);
        QFETCH(QString, openId);
        storeLogin("T1", openId, QDateTime::currentDateTimeUtc().addSecs(expiresIn), QStringLiteral("n"));
        ZOQzone zo;
        Recorder rec;
        zo.setDelegate(&rec);
        zo.sendPicture(kGif, "x");
        // The refusal is reported synchronously, during sendPicture, with kNotStarted.
        QCOMPARE(rec.sent, (QList<QVariantMap>{{{"Code", ZOQzone::kNotStarted}}}));
        // A stale or incomplete login that is refused is also cleared from the store.
        QVERIFY(nothingStored());
        // Waits to show that no request went out and no second answer followed.
        QTest::qWait(100);
        QVERIFY(m_peer.requests("/photo/upload_pic").isEmpty());
        QCOMPARE(rec.sent.size(), 1);
    }

    void emptyGifIsNotUploaded()
    {
        ZOQzone zo;
        Recorder rec;
        zo.setDelegate(&rec);
        QCOMPARE(logIn(zo, rec).value("Code").toString(), ZOQzone::kSuccess);
        zo.sendPicture(QByteArray(), "x");
        // An empty picture fails at once without a request, and the login is kept.
        QCOMPARE(rec.sent, (QList<QVariantMap>{{{"Code", ZOQzone::kOtherFailure}}}));
        QTest::qWait(100);
        QVERIFY(m_peer.requests("/photo/upload_pic").isEmpty());
        QVERIFY(zo.isConnected());
    }

    // Every instance answers from the one stored login: a login through one is seen by another made
    // before it, which then sends with the newest token; a logout through any is seen by all.
    void oneStoredLoginForEveryInstance()
    {
        ZOQzone earlier, loginScreen;
        Recorder rec;
        earlier.setDelegate(&rec);
        loginScreen.setDelegate(&rec);
        QVERIFY(!earlier.isConnected());
        QCOMPARE(logIn(loginScreen, rec).value("Code").toString(), ZOQzone::kSuccess);
        // earlier was built before the login and still sees it.
        QVERIFY(earlier.isConnected());
        QCOMPARE(earlier.connectedUserName(), QStringLiteral("空间测试"));

        const QString first = storedToken();
        QCOMPARE(logIn(loginScreen, rec).value("Code").toString(), ZOQzone::kSuccess);
        const QString second = storedToken();
        // Each login yields a new token from the peer.
        QVERIFY(second != first);
        // The peer now refuses the first token, so only a send with the newest one succeeds.
        QJsonObject tokens = m_peer.state()["tokens"].toObject();
        QJsonObject old = tokens[first].toObject();
        old["revoked"] = true;
        tokens[first] = old;
        m_peer.mergeState({{"tokens", tokens}});
        QCOMPARE(upload(earlier, rec).value("Code").toString(), ZOQzone::kSuccess);

        // A rejection of the token an upload went with does not wipe a login made while it ran.
        m_peer.mergeState({{"upload_ret", 100015}});
        m_peer.script({{"path", "/photo/upload_pic"}, {"delay", 1.5}});
        earlier.sendPicture(kGif, "x");
        QCOMPARE(logIn(loginScreen, rec).value("Code").toString(), ZOQzone::kSuccess);
        const QString third = storedToken();
        QTRY_COMPARE_WITH_TIMEOUT(rec.sent.size(), 2, 15000);
        QCOMPARE(rec.sent.last().value("Code").toString(), ZOQzone::kTokenRejected);
        // The rejection hit the second token, so the third, stored meanwhile, is left alone.
        QCOMPARE(storedToken(), third);

        ZOQzone later;
        QVERIFY(later.isConnected());
        // A logout through the oldest instance clears the one store, so every instance, including
        // one made after the login, reads as disconnected.
        earlier.logout();
        QVERIFY(nothingStored());
        QVERIFY(!later.isConnected());
        QVERIFY(!loginScreen.isConnected());
        QVERIFY(!earlier.isConnected());
        QCOMPARE(later.connectedUserName(), QString());
    }
};

MIRVO_TEST_MAIN(TestQzone)
#include "tst_qzone.moc"
