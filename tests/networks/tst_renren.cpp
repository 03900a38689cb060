/*
 * Tests the Renren session class against a peer process that answers the login form, the REST
 * endpoint and the session-key call, records each request it gets and checks each "sig" it
 * receives. initTestCase starts the peer and points the Renren apiBase, graphBase and appId
 * settings at it. Before each test, init resets the peer and logs out, so no login carries over
 * between tests. logIn posts the authorization form straight to the peer and hands the redirect it
 * answers with to the shared login helper. await turns a request's didLoad and didFail signals
 * into an Outcome with counts, so a test can tell one answer from none or two.
 */
#include "networks/LoginSteps.h"
#include "support/FileSizeLimit.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "networks/renren/Renren.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

using mirvotest::PeerProcess;
using platform::NetworkConfig;
using P = Renren::Parameters;

namespace {
// Registered with the peer as the Renren app's key, with an empty secret, in initTestCase.
const QString kApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// A passing test expects exactly one of the two counts to be 1. Both counts are -1 when the wait
// ran out, and errorCode stays -1 unless didFail arrived.
struct Outcome {
    int loads = 0, failures = 0;
    QJsonValue result;
    int errorCode = -1;
    QString errorText;
};

// Waits for the request object to be destroyed rather than for a signal, so it returns only once
// the request has gone away. It gives up after 15 s, and then a QCOMPARE of either count against 1
// fails.
Outcome await(RenrenRequest *request)
{
    Outcome out;
    QObject scope; // a late answer after the wait has given up must not reach `out`
    QObject::connect(request, &RenrenRequest::didLoad, &scope, [&](RenrenRequest *, const QJsonValue &r) {
        ++out.loads;
        out.result = r;
    });
    QObject::connect(request, &RenrenRequest::didFail, &scope,
                     [&](RenrenRequest *, int code, const QString &t) {
                         ++out.failures;
                         out.errorCode = code;
                         out.errorText = t;
                     });
    // QPointer turns null when the request is deleted. Any signals sent before that have already
    // been counted, so a second emission would show up as a count of 2.
    QPointer<RenrenRequest> alive = request;
    // qWaitFor keeps the event loop running, so the network reply is handled while the test waits.
    if (!QTest::qWaitFor([&] { return !alive; }, 15000))
        out.loads = out.failures = -1;
    return out;
}
} // namespace

// The Renren session against its peer, which checks "sig" with Python's hashlib.
class TestRenren : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"renren_peer.py"};
    AppDelegate m_delegate;

    // Walks the web login without a browser. It builds the authorization URL with a fresh state,
    // posts the fields the page would send (allow or refuse, account, password) to the peer's
    // /oauth/authorize, and passes the Location the peer answers with, together with the same
    // state, to renrenLogInWithRedirect. The login outlives the local session, because it is kept
    // in shared storage.
    SignedRequest::Reply logIn(bool allow = true)
    {
        Renren session;
        const QString state = OAuth2Redirect::newState();
        const QUrl page =
            session.authorizationUrl({"photo_upload publish_feed status_update operate_like"}, state);
        QUrlQuery form(page);
        form.addQueryItem(allow ? "allow" : "refuse", "1");
        form.addQueryItem("account", "rrtester");
        // The password is percent-encoded first, so its space and the UTF-8 bytes of its non-Latin
        // characters travel as escapes in the Latin-1 form body.
        form.addQueryItem("password", QString::fromLatin1(QUrl::toPercentEncoding("secret 密码")));
        QByteArray location;
        // The fully encoded query is the form body; location receives the redirect the peer
        // answers with.
        m_peer.submitForm("/oauth/authorize", form.query(QUrl::FullyEncoded).toLatin1(), &location);
        return logintest::renrenLogInWithRedirect(QUrl::fromEncoded(location), state);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        m_peer.useAs(NetworkConfig::Network::Renren, kApiKey, QString());
        auto &env = mirvotest::TestEnv::instance();
        // apiBase is the REST endpoint on the peer and graphBase the peer's root. Both are set
        // once for the whole run, before any test builds a URL.
        env.setConfig(NetworkConfig::settingName(NetworkConfig::Network::Renren, "apiBase"),
                      m_peer.baseUrl() + "restserver.do");
        env.setConfig(NetworkConfig::settingName(NetworkConfig::Network::Renren, "graphBase"),
                      m_peer.baseUrl());
        env.setConfig(NetworkConfig::settingName(NetworkConfig::Network::Renren, "appId"), "123456");
    }
    void init()
    {
        // Clears the peer's state and recorded requests, so counts such as
        // requests("/restserver.do") only see this test.
        m_peer.reset();
        Renren().logout();
        // The logout's keyring work has to be finished before the test starts, or a slow removal
        // could still be running during its checks.
        QVERIFY(mirvotest::keyringWorkDone());
    }

    // Each row gives parameters, a secret and the expected hex digest. The row names state the
    // rule checked: key order ignoring case, UTF-8 values, stable order for keys that are equal
    // ignoring case, and no data value or old sig in the digest.
    void sig_data()
    {
        QTest::addColumn<P>("params");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        // Vectors from Python's hashlib over the same rule.
        QTest::newRow("case-insensitive key order")
            << P{{"method", "users.getInfo"}, {"fields", "uid,name,sex"}, {"Api_key", "K"}, {"v", "1.0"}}
            << "sec"
            << "f2f0118021263150a3a94afc36b6dccd";
        QTest::newRow("UTF-8 values, secret appended") << P{{"caption", "开心 a&b=c"}, {"aid", "0"}} << "秘密"
                                                       << "3969c450dd66e4fdc7aa82dad293060c";
        // An empty secret is allowed and still yields a digest; "A" and "a" compare equal ignoring
        // case, so this row also pins their relative order.
        QTest::newRow("equal keys keep their order") << P{{"b", "2"}, {"A", "1"}, {"a", "0"}} << ""
                                                     << "c87ae11a3c897e89f23bc63798705ab2";
        QTest::newRow("data and sig left out") << P{{"upload", QByteArray("GIF")}, {"sig", "old"}} << "s"
                                               << "03c7c0ace395d80182db07ae2c30f034";
    }
    void sig()
    {
        QFETCH(P, params);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        // sig is static, so no session or login is needed to check it.
        QCOMPARE(Renren::sig(params, secret), expected);
    }

    // Checks the authorization URL, the stored login after the redirect, that no file under the
    // test home holds the secrets, one signed call, and logout.
    void loginRoad()
    {
        Renren session;
        QVERIFY(!session.isSessionValid());
        const QUrl page =
            session.authorizationUrl({"photo_upload publish_feed status_update operate_like"}, "st4te");
        QCOMPARE(QUrlQuery(page).queryItemValue("state"), QStringLiteral("st4te"));
        QCOMPARE(QUrlQuery(page).queryItemValue("scope", QUrl::FullyDecoded),
                 QStringLiteral("photo_upload publish_feed status_update operate_like"));
        // With response_type "token" the access token comes back in the redirect itself.
        QCOMPARE(QUrlQuery(page).queryItemValue("response_type"), QStringLiteral("token"));
        const SignedRequest::Reply reply = logIn();
        QVERIFY2(reply.ok, qPrintable(reply.error + reply.text));
        // Every session sees the one stored login; its secrets are in the keyring, not in a plain file.
        Renren other;
        QVERIFY(other.isSessionValid());
        const Renren::Login login = Renren::storedLogin();
        QVERIFY(login.accessToken.startsWith("rrtoken-"));
        QCOMPARE(login.userId, QStringLiteral("4001"));
        // Reads every file under the test home, recursively. A file holding either the session
        // secret or the access token as UTF-8 fails the check and names itself.
        QDirIterator files(mirvotest::TestEnv::instance().home(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray content = f.readAll();
            QVERIFY2(!content.contains(login.sessionSecret.toUtf8()) &&
                         !content.contains(login.accessToken.toUtf8()),
                     qPrintable(f.fileName()));
        }

        // params is not const: the name check below expects requestWithParams to have appended the
        // session and signing fields to it, with sig last.
        P params{{"method", "users.getInfo"}, {"fields", "uid,name,sex"}};
        const Outcome out = await(other.requestWithParams(params));
        QCOMPARE(out.loads, 1);
        QCOMPARE(out.result[0]["name"].toString(), QStringLiteral("人人测试"));
        // sig_valid is the peer's own verdict on the signature it received.
        QVERIFY(m_peer.lastRequest("/restserver.do").value("sig_valid").toBool());
        QStringList names;
        for (const auto &p : params)
            names << p.first;
        QCOMPARE(names, QStringList({"method", "fields", "session_key", "call_id", "api_key", "v", "format",
                                     "xn_ss", "sig"}));

        // logout takes a completion callback; answered passes only if that callback is called.
        QVERIFY(mirvotest::answered([&](std::function<void()> done) { other.logout(done); }));
        // A different object from the one that logged out, yet it also sees the logout, because
        // the login is shared.
        QVERIFY(!session.isSessionValid());
        QVERIFY(Renren::storedLogin().sessionSecret.isEmpty());
    }

    // A refused login returns not ok and stores nothing. With expires_in set to 0 in the peer's
    // state, the login succeeds but the session already counts as expired.
    void refusedOrExpiredLoginIsNotValid()
    {
        QVERIFY(!logIn(false).ok);
        QVERIFY(!Renren().isSessionValid());
        m_peer.mergeState({{"expires_in", 0}});
        QVERIFY(logIn().ok);
        QVERIFY(!Renren().isSessionValid());
    }

    // requestWithParams returns null both without a valid login and without a "method". The 100 ms
    // wait gives a request that did go out time to reach the peer before the check that none
    // arrived.
    void nothingSentWithoutValidLoginOrMethod()
    {
        Renren session;
        P params{{"method", "users.getInfo"}};
        QCOMPARE(session.requestWithParams(params), nullptr);
        QVERIFY(logIn().ok);
        P noMethod{{"fields", "uid"}};
        QCOMPARE(session.requestWithParams(noMethod), nullptr);
        QTest::qWait(100);
        QVERIFY(m_peer.requests("/restserver.do").isEmpty());
    }

    void uploadIsMultipartWithTheGif()
    {
        QVERIFY(logIn().ok);
        // The trailing bytes hold CR LF, two dashes and a NUL; the explicit length of 6 keeps the
        // NUL. The base64 comparison at the end shows none of them cut or changed the uploaded
        // body.
        const QByteArray gif = QByteArray("GIF89a") + QByteArray(1500, '\x03') + QByteArray("\r\n--\x00;", 6);
        // Leading spaces, an emoji, "&" and "=" must all reach the peer unchanged.
        const QString caption = QStringLiteral("  分享图片#MirvoGIF# 😀 a&b=c");
        P params{{"method", "photos.upload"}, {"upload", gif}, {"aid", "0"}, {"caption", caption}};
        Renren session;
        const Outcome out = await(session.requestWithParams(params));
        QCOMPARE(out.loads, 1);
        QVERIFY(out.result["pid"].toInt() >= 60000);
        const QJsonObject seen = m_peer.lastRequest("/restserver.do");
        QVERIFY(seen.value("sig_valid").toBool());
        QVERIFY(seen.value("headers")["content-type"].toString().startsWith("multipart/form-data"));
        const QJsonObject photo = m_peer.state().value("photos")[0].toObject();
        QCOMPARE(photo["caption"].toString(), caption);
        QCOMPARE(photo["aid"].toString(), QStringLiteral("0"));
        // The peer records the file name and content type the upload gave the GIF part.
        QCOMPARE(photo["pic_name"].toString(), QStringLiteral("no.gif"));
        QCOMPARE(photo["pic_content_type"].toString(), QStringLiteral("image/gif"));
        QCOMPARE(QByteArray::fromBase64(photo["pic_base64"].toString().toLatin1()), gif);

        // Without a binary value the same session sends a url-encoded body, so the body type
        // follows the parameters.
        P search{{"method", "friends.search"}, {"name", "张"}};
        const Outcome found = await(session.requestWithParams(search));
        QCOMPARE(found.result["friends"][0]["name"].toString(), QStringLiteral("张三"));
        QVERIFY(m_peer.lastRequest("/restserver.do")
                    .value("headers")["content-type"]
                    .toString()
                    .startsWith("application/x-www-form-urlencoded"));
    }

    // Each non-empty rule is scripted into the peer for /restserver.do; the empty rule leaves the
    // peer's default answer. A bare true loads as {"result":"true"}, while false, "error",
    // non-JSON, HTTP 500 and a dropped connection all fail with code 0 and a fixed text.
    void replies_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("array") << QJsonObject() << true << "[{\"name\":\"人人测试\",\"sex\":1,\"uid\":4001}]"
                               << -1 << "";
        QTest::newRow("true") << QJsonObject{{"body", "true"}} << true << "{\"result\":\"true\"}" << -1 << "";
        QTest::newRow("false") << QJsonObject{{"body", "false"}} << false << "" << 0
                               << "Renren refused the request.";
        QTest::newRow("error_code")
            << QJsonObject{{"json", QJsonObject{{"error_code", 450}, {"error_msg", "Session key expired."}}}}
            << false << "" << 450 << "Session key expired.";
        QTest::newRow("error") << QJsonObject{{"json", QJsonObject{{"error", "invalid_request"}}}} << false
                               << "" << 0 << "invalid_request";
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>busy</html>"}} << false << "" << 0
                                  << "The server's answer could not be read.";
        QTest::newRow("500") << QJsonObject{{"status", 500}, {"body", "[]"}} << false << "" << 0
                             << "Server responded with an error (500 internal server error)";
        QTest::newRow("no connection")
            << QJsonObject{{"drop", true}} << false << "" << 0 << "A connection failure occurred";
    }
    void replies()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, loads);
        QFETCH(QString, result);
        QFETCH(int, errorCode);
        QFETCH(QString, errorText);
        QVERIFY(logIn().ok);
        if (!rule.isEmpty()) {
            rule["path"] = "/restserver.do";
            m_peer.script(rule);
        }
        Renren session;
        P params{{"method", "users.getInfo"}, {"fields", "uid,name,sex"}};
        const Outcome out = await(session.requestWithParams(params));
        // Exactly one signal must come; a timeout would give -1 + -1 = -2 here.
        QCOMPARE(out.loads + out.failures, 1);
        QCOMPARE(out.loads == 1, loads);
        if (loads) {
            // QJsonDocument takes only an array or an object. Compact output with QJsonObject's
            // sorted keys makes the string compare stable, as in {"name","sex","uid"}.
            const QJsonDocument doc = out.result.isArray() ? QJsonDocument(out.result.toArray())
                                                           : QJsonDocument(out.result.toObject());
            QCOMPARE(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)), result);
        } else {
            QCOMPARE(out.errorCode, errorCode);
            QCOMPARE(out.errorText, errorText);
        }
    }

    void friendsPageByPage()
    {
        QVERIFY(logIn().ok);
        Renren session;
        QStringList names;
        // Four pages of 40 can hold up to 160 friends. 131 names that are all distinct shows the
        // pages neither overlap nor leave gaps: 40 + 40 + 40 + 11.
        for (int page = 1; page <= 4; ++page) {
            P params{{"method", "friends.getFriends"}, {"page", QString::number(page)}, {"count", "40"}};
            const Outcome out = await(session.requestWithParams(params));
            for (const QJsonValue &f : out.result.toArray())
                names << QString::number(f["id"].toInt());
        }
        QCOMPARE(names.size(), 131);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 131);
    }

    void keyringRefusalIsReportedAndBindsNothing()
    {
        // The test runs itself again in a child process without a keyring. The child checks that
        // the login fails with a reason naming the keyring and leaves neither a session nor an
        // expiration date. The parent only reports the child's output.
        if (mirvotest::isChildWithoutKeyring()) {
            const SignedRequest::Reply reply = logIn();
            QVERIFY(!reply.ok);
            QVERIFY2(reply.error.contains("keyring"), qPrintable(reply.error));
            QVERIFY(!Renren().isSessionValid());
            QVERIFY(!platform::UserDefaults::standard().contains("renren_expiration_date"));
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithoutKeyring("keyringRefusalIsReportedAndBindsNothing", &output),
                 output.constData());
    }

    // A disk that refuses the login's record: its secrets come back out of the keyring and the login says
    // why; nothing is left that looks like a login.
    void fullDiskKeepsNoHalfLogin()
    {
        SignedRequest::Reply reply;
        {
            // The size limit holds only inside this block, so the checks below can read and write
            // files again.
            const mirvotest::FileSizeLimit full(0);
            reply = logIn();
        }
        QVERIFY(!reply.ok);
        QVERIFY2(reply.error.startsWith("Your Renren login could not be kept: "), qPrintable(reply.error));
        QCOMPARE(m_peer.requests("/renren_api/session_key").size(), 1); // the login itself went through
        // Drops cached keyring values, so the reads below go to the keyring itself and show that
        // the secrets were removed again.
        platform::Keychain::forgetCache();
        QVERIFY(platform::Keychain::readAll(Renren::keyringEntries()).ok);
        const Renren::Login login = Renren::storedLogin();
        QVERIFY(login.accessToken.isEmpty() && login.sessionKey.isEmpty() && login.sessionSecret.isEmpty());
        QVERIFY(!Renren().isSessionValid());
        platform::UserDefaults::reset();
        QVERIFY(!platform::UserDefaults::standard().contains("renren_expiration_date"));
    }

    // A session that goes away takes its call with it: no callback reaches anyone.
    void sessionGoneMidway()
    {
        QVERIFY(logIn().ok);
        // Every REST reply is delayed. The session is destroyed 200 ms after sending, and the 1500
        // ms wait is meant to outlast the delay, so a late signal would be seen.
        m_peer.script({{"path", "/restserver.do"}, {"delay", 1}});
        auto session = std::make_unique<Renren>();
        P params{{"method", "users.getInfo"}};
        bool called = false;
        QObject scope;
        RenrenRequest *request = session->requestWithParams(params);
        connect(request, &RenrenRequest::didLoad, &scope, [&] { called = true; });
        connect(request, &RenrenRequest::didFail, &scope, [&] { called = true; });
        QTest::qWait(200);
        session.reset();
        QTest::qWait(1500);
        QVERIFY(!called);
    }
};

MIRVO_TEST_MAIN(TestRenren)
#include "tst_renren.moc"
