/*
 * Exercises the Tencent Weibo client against a scripted peer process: the OAuth1 login steps
 * (request token, login form, access-token exchange, user info), the query and URL helpers they
 * rely on, and the picture post together with the reading of its reply. The peer is started once
 * and registered as the Tencent Weibo endpoint with the app key and secret, and init() resets it
 * before every test so that recorded requests and scripted rules do not carry over. Each test may
 * script the answer for one path, drive the client, and then inspect what the peer recorded:
 * lastRequest, requests or state, including its verdict on the OAuth signature. Login tests carry
 * the token between steps in m_delegate, which parseTokenKeyWithResponse fills from each reply.
 */
#include "networks/LoginSteps.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "networks/tencent-weibo/QWeiboAsyncApi.h"
#include "networks/tencent-weibo/QWeiboSyncApi.h"
#include "platform/net/NetworkConfig.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using mirvotest::PeerProcess;
using platform::NetworkConfig;
using platform::OAuth1;
using platform::PostOutcome;
using Kind = PostOutcome::Kind;
// Lets the Kind enum be stored in QTest data columns, so postResult_data can add a Kind column and
// postResult can QFETCH it.
Q_DECLARE_METATYPE(PostOutcome::Kind)

namespace {
// These are the same key and secret that initTestCase registers with the peer;
// requestTokenRefusedWithWrongKeys changes only the secret to provoke a 401.
const QString kAppKey = QStringLiteral("801234567");
const QString kAppSecret = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
const QString kToken = QStringLiteral("token-2001");
const QString kTokenSecret = QStringLiteral("tokensecret-2001");

// Field order is consumer key, consumer secret, token, token secret; postResult builds the same
// braces but swaps in a bad token or secret for its failure rows.
OAuth1::Credentials accessToken()
{
    return {kAppKey, kAppSecret, kToken, kTokenSecret};
}

// Runs a post to its end; how it ended, as its reply reads.
PostOutcome run(platform::HttpRequest &post)
{
    // The wait is capped at 30 s and a timeout only warns. The outcome is still read, so the
    // test's own comparisons report the failure instead of the test hanging.
    post.startAsynchronous();
    if (!QTest::qWaitFor([&] { return !post.isExecuting(); }, 30000))
        qWarning("the post did not end");
    // Passes QWeiboAsyncApi::readPost as the reader, so the reply is classified by the same
    // function the client itself uses.
    return PostOutcome::of(post, QWeiboAsyncApi::readPost);
}
} // namespace

// The Tencent Weibo client against its peer, which checks every signature with python3-oauthlib.
class TestQWeiboApi : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"tencent_weibo_peer.py"};
    // This delegate is shared by every test, and init() does not reset it, so a field is stale
    // unless the test sets it. Tests that sign requests therefore set appKey and appSecret
    // themselves before parsing a token into it.
    AppDelegate m_delegate;

    // Signs in on the peer's login page; the address the page sends the browser back to.
    QUrl allowOnLoginPage(const QString &requestToken)
    {
        // Receives the Location header of the page's redirect, and stays empty when the page
        // answers without one.
        QByteArray location;
        m_peer.submitForm("/cgi-bin/authorize",
                          "oauth_token=" + requestToken.toUtf8() +
                              "&account=qqtester&password=secret%20%E5%AF%86%E7%A0%81&allow=1",
                          &location);
        // fromEncoded keeps percent-escapes as sent, so the verifier read from this URL's query
        // has not been decoded.
        return QUrl::fromEncoded(location);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        m_peer.useAs(NetworkConfig::Network::TencentWeibo, kAppKey, kAppSecret);
    }
    void init() { m_peer.reset(); }

    // The rows fix the rules: the key must match exactly, case included. A pair whose value holds
    // a second '=' does not count, and the search goes on past it. The first good pair wins, and
    // its value comes back still percent-encoded. When nothing is found the result is a null
    // string, not an empty one.
    void valueForKeyOfQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("found");
        QTest::newRow("verifier") << "oauth_token=rt&oauth_verifier=123456"
                                  << "123456" << true;
        QTest::newRow("empty value") << "oauth_verifier="
                                     << "" << true;
        QTest::newRow("capital key") << "OAUTH_VERIFIER=123456"
                                     << "" << false;
        QTest::newRow("second =") << "oauth_verifier=12=34"
                                  << "" << false;
        QTest::newRow("two verifiers") << "oauth_verifier=first&oauth_verifier=second"
                                       << "first" << true;
        QTest::newRow("malformed first") << "oauth_verifier=a=b&oauth_verifier=good"
                                         << "good" << true;
        QTest::newRow("percent-encoded") << "oauth_verifier=ab%3Dc%20d"
                                         << "ab%3Dc%20d" << true;
        QTest::newRow("key without =") << "oauth_verifier&x=1"
                                       << "" << false;
        QTest::newRow("longer key") << "oauth_verifier2=1"
                                    << "" << false;
        QTest::newRow("empty query") << ""
                                     << "" << false;
    }
    void valueForKeyOfQuery()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QFETCH(bool, found);
        const QString value = QWeiboSyncApi::valueForKeyOfQuery("oauth_verifier", query);
        // Comparing isNull rather than isEmpty tells "oauth_verifier=" (found, empty) apart from a
        // missing key.
        QCOMPARE(!value.isNull(), found);
        QCOMPARE(value, expected);
    }

    void authorizeUrlEncodesTheToken()
    {
        // Spaces, '&', '=', '/' and '+' in a token must all be escaped. Otherwise the token would
        // split the query or be read back wrongly; the decoded value checks that it round-trips.
        const QUrl url = QWeiboSyncApi::authorizeUrl("a b&c=d/+");
        QCOMPARE(url.path(), QStringLiteral("/cgi-bin/authorize"));
        QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("oauth_token=a%20b%26c%3Dd%2F%2B"));
        QCOMPARE(QUrlQuery(url).queryItemValue("oauth_token", QUrl::FullyDecoded),
                 QStringLiteral("a b&c=d/+"));
    }

    // The whole road: request token, the login page, the exchange, the user's nickname.
    void loginRoad()
    {
        const QWeiboSyncApi::Reply requestToken = logintest::getRequestToken(kAppKey, kAppSecret);
        QVERIFY2(requestToken.ok, qPrintable(requestToken.error + requestToken.text));
        QJsonObject seen = m_peer.lastRequest("/cgi-bin/request_token");
        // The request-token call must be signed with the callback URL and must carry no
        // oauth_token, since there is no token yet.
        QVERIFY(seen.value("oauth")["valid"].toBool());
        QCOMPARE(seen.value("oauth")["params"]["oauth_callback"].toString(), QWeiboSyncApi::callbackUrl());
        QVERIFY(!seen.value("oauth")["params"].toObject().contains("oauth_token"));

        m_delegate.appKey = kAppKey;
        m_delegate.appSecret = kAppSecret;
        m_delegate.parseTokenKeyWithResponse(requestToken.text);
        // The peer prefixes request tokens with "rt-" and access tokens with "at-". The prefix
        // shows which reply the delegate last parsed.
        QVERIFY(m_delegate.tokenKey.startsWith("rt-"));

        const QUrl back = allowOnLoginPage(m_delegate.tokenKey);
        QVERIFY2(back.toString().startsWith(QWeiboSyncApi::callbackUrl()), qPrintable(back.toString()));
        const QString verifier =
            QWeiboSyncApi::valueForKeyOfQuery("oauth_verifier", back.query(QUrl::FullyEncoded));
        // The peer issues six-character verifiers by default;
        // percentEncodedVerifierPassedAsWritten overrides this through next_verifier.
        QCOMPARE(verifier.size(), 6);

        const QWeiboSyncApi::Reply access =
            logintest::getAccessToken(QWeiboSyncApi::credentials(m_delegate), verifier);
        QVERIFY2(access.ok, qPrintable(access.error + access.text));
        seen = m_peer.lastRequest("/cgi-bin/access_token");
        QVERIFY(seen.value("oauth")["valid"].toBool());
        // The exchange must sign the verifier exactly as it was read from the callback URL.
        QCOMPARE(seen.value("oauth")["params"]["oauth_verifier"].toString(), verifier);
        m_delegate.parseTokenKeyWithResponse(access.text);
        QVERIFY(m_delegate.tokenKey.startsWith("at-"));

        const QWeiboSyncApi::Reply info = logintest::getUserInfo(QWeiboSyncApi::credentials(m_delegate));
        QVERIFY2(info.ok, qPrintable(info.error + info.text));
        QCOMPARE(QWeiboSyncApi::nickFromUserInfo(info.text), QStringLiteral("腾讯测试"));
        seen = m_peer.lastRequest("/api/user/info");
        QVERIFY(seen.value("oauth")["valid"].toBool());
        // The user-info query string holds exactly format=json, so no OAuth parameter travels in
        // it.
        QCOMPARE(seen.value("query").toString(), QStringLiteral("format=json"));
    }

    void loginPageRefusalAndWrongPassword()
    {
        const QWeiboSyncApi::Reply requestToken = logintest::getRequestToken(kAppKey, kAppSecret);
        QVERIFY(requestToken.ok);
        m_delegate.parseTokenKeyWithResponse(requestToken.text);
        QByteArray location;
        const QByteArray page = m_peer.submitForm("/cgi-bin/authorize",
                                                  "oauth_token=" + m_delegate.tokenKey.toUtf8() +
                                                      "&account=qqtester&password=no&allow=1",
                                                  &location);
        // A wrong password yields no redirect, only the form again with its error text. Cancelling
        // redirects to /cgi-bin/refused, not to the app's callback.
        QVERIFY(location.isEmpty());
        QVERIFY(page.contains("Wrong account or password."));
        m_peer.submitForm("/cgi-bin/authorize", "oauth_token=" + m_delegate.tokenKey.toUtf8() + "&cancel=1",
                          &location);
        QCOMPARE(location, QByteArray("/cgi-bin/refused"));
    }

    // The verifier is sent as the address wrote it, percent signs and all.
    void percentEncodedVerifierPassedAsWritten()
    {
        // Makes the peer hand out this verifier next, so the test can check that "%3D" reaches the
        // signature undecoded.
        m_peer.mergeState({{"next_verifier", "ab%3Dc"}});
        const QWeiboSyncApi::Reply requestToken = logintest::getRequestToken(kAppKey, kAppSecret);
        m_delegate.appKey = kAppKey;
        m_delegate.appSecret = kAppSecret;
        m_delegate.parseTokenKeyWithResponse(requestToken.text);
        const QUrl back = allowOnLoginPage(m_delegate.tokenKey);
        const QString verifier =
            QWeiboSyncApi::valueForKeyOfQuery("oauth_verifier", back.query(QUrl::FullyEncoded));
        QCOMPARE(verifier, QStringLiteral("ab%3Dc"));
        const QWeiboSyncApi::Reply access =
            logintest::getAccessToken(QWeiboSyncApi::credentials(m_delegate), verifier);
        QVERIFY2(access.ok, qPrintable(access.error + access.text));
        QCOMPARE(
            m_peer.lastRequest("/cgi-bin/access_token").value("oauth")["params"]["oauth_verifier"].toString(),
            QStringLiteral("ab%3Dc"));
    }

    // An empty rule leaves the peer's own check to answer; here a wrong verifier gets 401. A
    // dropped connection has no HTTP status, hence 0. Rows with status 200 but no oauth_token, or
    // an empty body, must still fail, and a 500 fails even though its body looks like a token.
    void failedExchange_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong verifier") << QJsonObject() << "000000" << 401;
        QTest::newRow("no oauth_token") << QJsonObject{{"body", "oauth_token_secret=s&name=x"}} << "" << 200;
        QTest::newRow("empty reply") << QJsonObject{{"body", ""}} << "" << 200;
        QTest::newRow("server error")
            << QJsonObject{{"status", 500}, {"body", "oauth_token=a&oauth_token_secret=b"}} << "" << 500;
        QTest::newRow("no connection") << QJsonObject{{"drop", true}} << "" << 0;
    }
    void failedExchange()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, verifier);
        QFETCH(int, status);
        const QWeiboSyncApi::Reply requestToken = logintest::getRequestToken(kAppKey, kAppSecret);
        m_delegate.appKey = kAppKey;
        m_delegate.appSecret = kAppSecret;
        m_delegate.parseTokenKeyWithResponse(requestToken.text);
        // An empty verifier column means "fetch a real one from the login page", so the failure
        // comes only from the scripted rule.
        if (verifier.isEmpty())
            verifier = QWeiboSyncApi::valueForKeyOfQuery(
                "oauth_verifier", allowOnLoginPage(m_delegate.tokenKey).query(QUrl::FullyEncoded));
        if (!rule.isEmpty()) {
            rule["path"] = "/cgi-bin/access_token";
            m_peer.script(rule);
        }
        const QWeiboSyncApi::Reply access =
            logintest::getAccessToken(QWeiboSyncApi::credentials(m_delegate), verifier);
        QVERIFY(!access.ok);
        QCOMPARE(access.status, status);
        QVERIFY(!access.error.isEmpty());
    }

    void requestTokenRefusedWithWrongKeys()
    {
        // Only the consumer secret is wrong, so the peer rejects the signature itself rather than
        // the key.
        const QWeiboSyncApi::Reply reply = logintest::getRequestToken(kAppKey, "not the secret");
        QVERIFY(!reply.ok);
        QCOMPARE(reply.status, 401);
        // lastRequest() without a path returns the most recent request at any route.
        QCOMPARE(m_peer.lastRequest().value("oauth")["reason"].toString(),
                 QStringLiteral("invalid_signature"));
    }

    // The nick comes from data.nick. Any other shape of reply yields an empty string, including an
    // error ret, a null data field and a body that is not JSON.
    void nickFromUserInfo_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("nick");
        QTest::newRow("nick") << R"({"ret":0,"data":{"nick":"小明","name":"xm"}})"
                              << "小明";
        QTest::newRow("no data") << R"({"ret":3,"msg":"check sign error"})"
                                 << "";
        QTest::newRow("data not an object") << R"({"ret":0,"data":null})"
                                            << "";
        QTest::newRow("not JSON") << "<html>busy</html>"
                                  << "";
    }
    void nickFromUserInfo()
    {
        QFETCH(QString, reply);
        QFETCH(QString, nick);
        QCOMPARE(QWeiboSyncApi::nickFromUserInfo(reply), nick);
    }

    void userInfoRefusedWithoutToken()
    {
        // No token at all: the peer answers 401, and the reply's body yields no nick.
        const QWeiboSyncApi::Reply info = logintest::getUserInfo({kAppKey, kAppSecret, {}, {}});
        QVERIFY(!info.ok);
        QCOMPARE(info.status, 401);
        QVERIFY(QWeiboSyncApi::nickFromUserInfo(info.text).isEmpty());
    }

    void postCarriesTextFieldsAndPicture()
    {
        // The picture holds a CR LF, "--" and a 0xff byte, and the text holds '&', '=', '%' and
        // non-ASCII characters. These are the bytes that break a multipart body or a form encoding
        // if either is built carelessly.
        const QByteArray gif =
            QByteArray("GIF89a") + QByteArray(2000, '\x01') + QByteArray("\x00\r\n--\xff;", 7);
        const QString content = QStringLiteral("分享图片 [哈哈] & a=b %41 #MirvoGIF#");
        const auto post = QWeiboAsyncApi::makeRequest(accessToken(), content, gif);
        // The request must take its timeout from the API's constant rather than the HTTP stack's
        // default.
        QCOMPARE(post->timeOutSeconds(), QWeiboAsyncApi::kTimeOutSeconds);
        const PostOutcome outcome = run(*post);
        QVERIFY2(outcome.kind == Kind::Published, qPrintable(outcome.why + post->responseString()));

        const QJsonObject seen = m_peer.lastRequest("/api/t/add_pic");
        // The post is multipart with no Authorization header, so the OAuth parameters travel as
        // form fields.
        QVERIFY(seen.value("headers")["content-type"].toString().startsWith("multipart/form-data"));
        QVERIFY(seen.value("headers")["authorization"].isUndefined());
        QVERIFY(seen.value("oauth")["valid"].toBool());
        const QStringList signedNames = seen.value("oauth")["signed"].toVariant().toStringList();
        // Every text field is covered by the signature, but the picture part must not be.
        for (const char *name : {"content", "clientip", "format", "oauth_token", "oauth_consumer_key"})
            QVERIFY2(signedNames.contains(name), name);
        QVERIFY(!signedNames.contains("pic"));
        const QJsonObject stored = m_peer.state().value("posts")[0].toObject();
        QCOMPARE(stored["content"].toString(), content);
        QCOMPARE(stored["clientip"].toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(stored["format"].toString(), QStringLiteral("json"));
        QCOMPARE(stored["pic_name"].toString(), QStringLiteral("tmp.gif"));
        QCOMPARE(stored["pic_content_type"].toString(), QStringLiteral("application/octet-stream"));
        // The peer stores the picture as base64; decoding it must give back the exact bytes sent.
        QCOMPARE(QByteArray::fromBase64(stored["pic_base64"].toString().toLatin1()), gif);
    }

    // The one reading of the post's reply: the outcome, what the user reads, and whether the network
    // rejected the token. Only the network's own words forget the login, not a bare 401 page.
    void postResult_data()
    {
        // An empty rule lets the peer answer from its own state and signature check. For "2xx ret
        // 0" that answer is a successful publish.
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tokenSecret");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("loginRejected");
        // The rows set out the classification. A 2xx with ret 0 is Published, and a non-zero ret
        // is Refused with msg, or with "(ret N)" when there is no msg. A 4xx JSON reply with ret
        // is Refused with the status text. A 2xx without ret, or not JSON, is Unknown. A 5xx is
        // Unknown even with ret 0, as are a 401 HTML page and a dropped connection.
        const QString serverError = QStringLiteral("Server responded with an error");
        const QString unreadable = QStringLiteral("The server's answer could not be read.");
        QTest::newRow("2xx ret 0") << QJsonObject() << kToken << kTokenSecret << Kind::Published << ""
                                   << false;
        QTest::newRow("201 ret 0") << QJsonObject{{"status", 201}, {"json", QJsonObject{{"ret", 0}}}}
                                   << kToken << kTokenSecret << Kind::Published << "" << false;
        QTest::newRow("2xx ret non-zero")
            << QJsonObject{{"json", QJsonObject{{"ret", 4}, {"errcode", 13}, {"msg", "repeated content"}}}}
            << kToken << kTokenSecret << Kind::Refused << "repeated content" << false;
        QTest::newRow("2xx ret non-zero, no msg")
            << QJsonObject{{"json", QJsonObject{{"ret", 1}}}} << kToken << kTokenSecret << Kind::Refused
            << serverError + " (ret 1)" << false;
        QTest::newRow("403 ret 3, no msg")
            << QJsonObject{{"status", 403}, {"json", QJsonObject{{"ret", 3}}}} << kToken << kTokenSecret
            << Kind::Refused << serverError + " (403 forbidden)" << false;
        QTest::newRow("2xx without ret") << QJsonObject{{"json", QJsonObject{{"data", "x"}}}} << kToken
                                         << kTokenSecret << Kind::Unknown << unreadable << false;
        QTest::newRow("2xx not JSON") << QJsonObject{{"body", "<html>ok</html>"}} << kToken << kTokenSecret
                                      << Kind::Unknown << unreadable << false;
        QTest::newRow("401 bad signature")
            << QJsonObject() << kToken << "wrong secret" << Kind::Refused << "invalid_signature" << false;
        // Of the two signature refusals, only token_rejected sets loginRejected. A bad secret is
        // refused without forgetting the login.
        QTest::newRow("401 unknown token")
            << QJsonObject() << "token-gone" << kTokenSecret << Kind::Refused << "token_rejected" << true;
        QTest::newRow("401 page from the way")
            << QJsonObject{{"status", 401},
                           {"content_type", "text/html"},
                           {"body", "<html><body><h1>401 Authorization Required</h1></body></html>"}}
            << kToken << kTokenSecret << Kind::Unknown << serverError + " (401 unauthorized)" << false;
        QTest::newRow("500") << QJsonObject{{"status", 500}, {"body", "oops"}} << kToken << kTokenSecret
                             << Kind::Unknown << serverError + " (500 internal server error)" << false;
        QTest::newRow("500 with ret 0")
            << QJsonObject{{"status", 500}, {"json", QJsonObject{{"ret", 0}}}} << kToken << kTokenSecret
            << Kind::Unknown << serverError + " (500 internal server error)" << false;
        QTest::newRow("closed after the body") << QJsonObject{{"drop", true}} << kToken << kTokenSecret
                                               << Kind::Unknown << "A connection failure occurred" << false;
    }
    void postResult()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, token);
        QFETCH(QString, tokenSecret);
        QFETCH(Kind, kind);
        QFETCH(QString, why);
        QFETCH(bool, loginRejected);
        if (!rule.isEmpty()) {
            rule["path"] = "/api/t/add_pic";
            m_peer.script(rule);
        }
        const auto post = QWeiboAsyncApi::makeRequest({kAppKey, kAppSecret, token, tokenSecret}, "hi",
                                                      QByteArray("GIF89a;"));
        const PostOutcome outcome = run(*post);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.why, why);
        QCOMPARE(outcome.loginRejected, loginRejected);
        // Exactly one request reaches the route in every row: no reading of the reply leads the
        // client to send the post again.
        QCOMPARE(m_peer.requests("/api/t/add_pic").size(), 1);
    }
};

// This .moc include is needed because the Q_OBJECT test class is declared in this .cpp file, not
// in a header.
MIRVO_TEST_MAIN(TestQWeiboApi)
#include "tst_qweiboapi.moc"
