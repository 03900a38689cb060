/*
 * Checks that requests signed by XAuthAISHttp and XAuthAISHttpPost pass the OAuth 1 check of a
 * peer process acting as Sina Weibo. For each request the peer records its path, form, headers,
 * the parameters it signed and its verdict, and it keeps state such as stored statuses and
 * follows. Each case builds a request, calls addAuthentication, sends it through run(), then
 * compares what the client sent with m_peer.lastRequest() or m_peer.state(). init() resets the
 * peer and binds a fresh default account before every case. Some cases change the peer's unsigned
 * fields with mergeState, so the same client request can be shown both passing and failing.
 */
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"
#include "platform/net/OAuth1.h"
#include "share/XAuthAISHttp.h"
#include "share/XAuthAISHttpPost.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using mirvotest::PeerProcess;
using platform::HttpRequest;
using platform::NetworkConfig;

namespace {
QUrl sina(const QString &pathAndQuery)
{
    // Resolves a relative path and query, such as "users/show.json?user_id=1004", against the Sina
    // Weibo API base held by NetworkConfig.
    return NetworkConfig::apiUrl(NetworkConfig::Network::SinaWeibo, pathAndQuery);
}

bool run(HttpRequest &request)
{
    // The spies are connected before the request starts, so a signal that fires at once is still
    // caught.
    QSignalSpy finished(&request, &HttpRequest::requestFinished);
    QSignalSpy failed(&request, &HttpRequest::requestFailed);
    request.startAsynchronous();
    // Waits up to 15 seconds for either signal. The wait's own result is ignored, because the
    // spies alone decide the outcome.
    QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, 15000);
    // True only when requestFinished fired exactly once. A finished request may still carry a 401
    // or 403, so callers check the status code separately. A timeout or a requestFailed gives
    // false.
    return finished.size() == 1;
}

QJsonObject oauth(const QJsonObject &record)
{
    return record["oauth"].toObject();
}

QStringList signedNames(const QJsonObject &record)
{
    // The names of the parameters the peer put into its signature base string. If the peer
    // recorded none, this is an empty list.
    return record["oauth"]["signed"].toVariant().toStringList();
}

// `pairs` is the peer's list of [name, value] arrays in the order they were sent. Returns the
// first match's value, or a null string when no pair has that name.
QString fieldValue(const QJsonArray &pairs, const QString &name)
{
    for (const QJsonValue &p : pairs)
        if (p[0].toString() == name)
            return p[1].toString();
    return {};
}
} // namespace

// Every case is checked by the Sina Weibo peer, which verifies the signature with python3-oauthlib on its
// non-default port and answers 401 with an error body when it does not hold.
class TestSinaSigning : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"sina_weibo_peer.py"};
    AppDelegate m_delegate;

    // A new Accounts object replaces any earlier one. It carries the login, token and token secret
    // the peer knows, which are the ones addAuthentication is expected to sign with.
    void bindAccount()
    {
        m_delegate.mDefaultAccount = std::make_unique<Accounts>();
        m_delegate.mDefaultAccount->mLoginID = PeerProcess::kSinaLogin;
        m_delegate.mDefaultAccount->mAccessToken = PeerProcess::kSinaToken;
        m_delegate.mDefaultAccount->mAccessTokenSecret = PeerProcess::kSinaTokenSecret;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        m_peer.useAsSinaWeibo();
        // The base string must keep a non-default port in its URL. If the peer ran on port 80, a
        // client that dropped the port would still pass.
        QVERIFY(m_peer.port() != 80);
    }
    void init()
    {
        // Some cases change the peer's unsigned fields or drop the account. Resetting here keeps
        // those changes from leaking into the next case.
        m_peer.reset();
        bindAccount();
    }

    void signedGetRequests_data()
    {
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<QStringList>("signedParams");
        QTest::addColumn<QString>("expectInReply");
        // The empty piece before the first "&" is skipped; the others are signed.
        QTest::newRow("following list")
            << "statuses/friends.json?&user_id=1001&count=400" << QStringList{"count", "user_id"} << "张三";
        // The value of q is percent-encoded before it goes into the URL. The signature must cover
        // that value as the peer decodes it.
        QTest::newRow("suggestions") << "search/suggestions/at_users.json?q=" +
                                            XAuthAISHttp::encodeURL("张") + "&type=0&count=50&range=0"
                                     << QStringList{"count", "q", "range", "type"}
                                     << "\"nickname\": \"张三\"";
        QTest::newRow("user show") << "users/show.json?user_id=1004" << QStringList{"user_id"} << "Tom";
        // "tom~ " mixes a tilde, which OAuth leaves unescaped, with a trailing space, which it
        // escapes. An empty JSON array is the expected reply.
        QTest::newRow("user search") << "users/search.json?count=50&q=" + XAuthAISHttp::encodeURL("tom~ ")
                                     << QStringList{"count", "q"} << "[]";
    }
    void signedGetRequests()
    {
        QFETCH(QString, pathAndQuery);
        QFETCH(QStringList, signedParams);
        QFETCH(QString, expectInReply);
        XAuthAISHttp request(sina(pathAndQuery));
        request.addAuthentication();
        // A 401 from the peer still counts as finished, so the status code is checked next and its
        // body is shown on failure.
        QVERIFY(run(request));
        QVERIFY2(request.responseStatusCode() == 200, request.responseData().constData());
        QVERIFY2(request.responseString().contains(expectInReply), qPrintable(request.responseString()));
        const QJsonObject seen = m_peer.lastRequest();
        QVERIFY(seen["oauth"]["valid"].toBool());
        for (const QString &name : signedParams)
            QVERIFY2(signedNames(seen).contains(name), qPrintable(name));
        // In "?&user_id=…" the empty piece must not be signed as a parameter with an empty name.
        QVERIFY(!signedNames(seen).contains(QString()));
    }

    // The peer computes the base string from the path it received, escapes and all.
    void pathSignedAsItGoesOnTheWire()
    {
        XAuthAISHttp request(sina("users/%7Eshow%41.json?user_id=1004"));
        request.addAuthentication();
        // run's result is not checked here; the test rests only on the peer's verdict. On failure
        // it prints the received path and the base string the peer built.
        run(request);
        const QJsonObject seen = m_peer.lastRequest();
        QVERIFY2(seen["oauth"]["valid"].toBool(),
                 qPrintable(seen["path"].toString() + " " + seen["oauth"]["base_string"].toString()));
    }

    void formValuesSignedExactlyAsSent_data()
    {
        QTest::addColumn<QString>("value");
        // Each value holds characters that form encoding or percent encoding treat specially.
        // Examples are "&" and "=" as separators, "+" as a space, and "%41" as an escape. The
        // value must reach the server and the signature unchanged.
        QTest::newRow("ampersand") << "fish & chips";
        QTest::newRow("equals") << "a=b";
        QTest::newRow("percent") << "100% %41";
        QTest::newRow("tilde") << "~home";
        QTest::newRow("chinese") << "你好，微博！";
        QTest::newRow("plus and encoded") << "1+1 %E4%B8%AD";
        QTest::newRow("empty") << "";
    }
    void formValuesSignedExactlyAsSent()
    {
        QFETCH(QString, value);
        XAuthAISHttpPost request(sina("statuses/update.json"));
        request.setPostValueForKey(value, "status");
        request.setPostValueForKey(PeerProcess::kSinaAppKey, "source");
        request.addAuthentication();
        QVERIFY(run(request));
        QVERIFY2(request.responseStatusCode() == 200, request.responseData().constData());
        const QJsonObject seen = m_peer.lastRequest("/statuses/update.json");
        QVERIFY(seen["oauth"]["valid"].toBool());
        // The decoded form field and the stored status must both equal the original value, byte
        // for byte.
        QCOMPARE(fieldValue(seen["form"].toArray(), "status"), value);
        QCOMPARE(m_peer.state()["statuses"][0]["status"].toString(), value);
    }

    void sourceIsSentButNotSigned()
    {
        const auto post = [&] {
            XAuthAISHttpPost request(sina("statuses/update.json"));
            request.setPostValueForKey("hello", "status");
            request.setPostValueForKey(PeerProcess::kSinaAppKey, "source");
            request.addAuthentication();
            run(request);
            return request.responseStatusCode();
        };
        // The peer's default setting leaves "source" out of its base string, so the client must
        // leave it out too.
        QCOMPARE(post(), 200);
        const QJsonObject seen = m_peer.lastRequest();
        QCOMPARE(fieldValue(seen["form"].toArray(), "source"), PeerProcess::kSinaAppKey);
        QVERIFY(signedNames(seen).contains("status"));
        QVERIFY(!signedNames(seen).contains("source"));
        // A server that signs "source" too refuses the same request.
        m_peer.mergeState({{"unsigned_fields", QJsonArray()}});
        // The reason is pinned to invalid_signature so the 401 cannot come from some other check.
        QCOMPARE(post(), 401);
        QCOMPARE(oauth(m_peer.lastRequest())["reason"].toString(), QStringLiteral("invalid_signature"));
    }

    void multipartTextFieldSignedFileNot()
    {
        // The body is "GIF89a", then 300 bytes of 0x7f, then ";", which makes 307 bytes. The
        // peer's stored pic_size must match that length.
        const QByteArray gif = QByteArray("GIF89a") + QByteArray(300, '\x7f') + ";";
        XAuthAISHttpPost request(sina("statuses/upload.json"));
        // The literal "%26" must come back unchanged, which shows the value is not decoded a
        // second time on its way.
        request.setPostValueForKey("图 %26 gif", "status");
        request.addAuthentication();
        request.addDataWithFileNameAndContentTypeForKey(gif, "mirvogif.gif", "image/gif", "pic");
        request.setTimeOutSeconds(30);
        QVERIFY(run(request));
        QVERIFY2(request.responseStatusCode() == 200, request.responseData().constData());
        const QJsonObject seen = m_peer.lastRequest("/statuses/upload.json");
        QVERIFY(seen["headers"]["content-type"].toString().startsWith("multipart/form-data"));
        QVERIFY(signedNames(seen).contains("status"));
        // In a multipart body only the text fields are signed. The file part "pic" stays out of
        // the base string.
        QVERIFY(!signedNames(seen).contains("pic"));
        const QJsonObject status = m_peer.state()["statuses"][0].toObject();
        QCOMPARE(status["status"].toString(), QStringLiteral("图 %26 gif"));
        QCOMPARE(status["pic_size"].toInt(), gif.size());
    }

    void fieldSetAfterSigningIsSentButNotCovered()
    {
        const auto post = [&] {
            XAuthAISHttpPost request(sina("friendships/create/1007.json"));
            request.setPostValueForKey("1007", "user_id");
            request.addAuthentication();
            // This field is added after addAuthentication has computed the signature. It is still
            // sent, but the signature does not cover it, so the default peer refuses the request.
            request.setPostValueForKey("late", "note");
            run(request);
            return request.responseStatusCode();
        };
        QCOMPARE(post(), 401);
        const QJsonObject seen = m_peer.lastRequest();
        QCOMPARE(fieldValue(seen["form"].toArray(), "note"), QStringLiteral("late"));
        QCOMPARE(seen["oauth"]["reason"].toString(), QStringLiteral("invalid_signature"));
        // Leaving that field out, the signature holds.
        m_peer.mergeState({{"unsigned_fields", QJsonArray{"source", "note"}}});
        // "source" is kept in the list so that the peer's default unsigned field stays unsigned
        // while "note" is added.
        QCOMPARE(post(), 200);
        QCOMPARE(m_peer.state()["follows"][0]["target"].toInt(), 1007);
    }

    void twoRequestsInOneSecondHaveDifferentNonces()
    {
        QSet<QString> nonces;
        qint64 firstStamp = 0;
        for (int i = 0; i < 2; ++i) {
            XAuthAISHttp request(sina("users/show.json?user_id=1002"));
            request.addAuthentication();
            QVERIFY(run(request));
            // Two back-to-back requests usually share one timestamp second, so only the nonce can
            // tell them apart. A repeated nonce would make the peer refuse the second request.
            QCOMPARE(request.responseStatusCode(), 200); // the peer refuses a nonce used before
            const QJsonObject params = oauth(m_peer.lastRequest())["params"].toObject();
            const QString nonce = params["oauth_nonce"].toString();
            // The nonce must be 8-4-4-4-12 uppercase hex groups.
            QVERIFY(
                QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(nonce).hasMatch());
            QCOMPARE(params["oauth_version"].toString(), QStringLiteral("1.0"));
            const qint64 stamp = params["oauth_timestamp"].toString().toLongLong();
            // The timestamp is in seconds since the epoch and may be off from this machine's clock
            // by at most 2 seconds.
            QVERIFY(qAbs(stamp - QDateTime::currentSecsSinceEpoch()) <= 2);
            if (i == 0)
                firstStamp = stamp;
            nonces.insert(nonce);
        }
        QCOMPARE(nonces.size(), 2);
        Q_UNUSED(firstStamp);
    }

    void noTokenWithoutAnAccount()
    {
        m_delegate.mDefaultAccount.reset();
        XAuthAISHttp request(sina("users/show.json?user_id=1002"));
        request.addAuthentication();
        // The Authorization header can be read before sending because addAuthentication has
        // already set it.
        QVERIFY(!request.requestHeader("Authorization").contains("oauth_token"));
        QVERIFY(run(request));
        // The signature is valid but carries no token, so the peer answers 401 with a nonzero
        // error_code.
        QCOMPARE(request.responseStatusCode(), 401);
        QVERIFY(QJsonDocument::fromJson(request.responseData())["error_code"].toInt() != 0);
        const QJsonObject check = oauth(m_peer.lastRequest());
        QVERIFY(check["valid"].toBool()); // signed correctly, with the key ending in "&"
        QVERIFY(!check["params"].toObject().contains("oauth_token"));
    }

    // The login's two requests, built from the pieces this module offers.
    void xAuthTokenThenCredentialsCheck()
    {
        const QUrl tokenUrl = sina("/oauth/access_token");
        // Builds the xAuth token request by hand. The signing key is the escaped app secret plus
        // "&", since there is no token secret yet. The fields and the signature then go out as
        // ordinary form fields. The request is returned, so its reply can be read after the lambda
        // ends.
        const auto requestToken = [&](const QString &password) {
            platform::OAuth1::Params fields{
                {"x_auth_username", PeerProcess::kSinaLogin},
                {"x_auth_password", password},
                {"x_auth_mode", "client_auth"},
                {"oauth_consumer_key", PeerProcess::kSinaAppKey},
                {"oauth_signature_method", "HMAC-SHA1"},
                {"oauth_timestamp", QString::number(QDateTime::currentSecsSinceEpoch())},
                {"oauth_version", "1.0"},
                {"source", PeerProcess::kSinaAppKey},
                {"oauth_nonce", XAuthAISHttp::createNonce()}};
            const QString base = platform::OAuth1::signatureBaseString("POST", tokenUrl, fields);
            const QString signature = XAuthAISHttp::rawHMAC_SHA1EncodeStringUsingKey(
                base, platform::OAuth1::percentEncode(PeerProcess::kSinaAppSecret) + "&");
            auto request = std::make_unique<platform::HttpFormRequest>(tokenUrl);
            for (const auto &[name, value] : fields)
                request->setPostValueForKey(value, name);
            request->setPostValueForKey(signature, "oauth_signature");
            request->setTimeOutSeconds(20);
            run(*request);
            return request;
        };

        const auto tokenRequest = requestToken(PeerProcess::kSinaPassword);
        QVERIFY2(tokenRequest->responseStatusCode() == 200, tokenRequest->responseData().constData());
        // The reply is taken in the form "name=value&name=value", with the token first and the
        // secret second. section keeps everything after the first "=".
        const QStringList pairs = tokenRequest->responseString().split('&');
        QVERIFY(pairs.size() >= 2);
        const QString token = pairs[0].section('=', 1);
        const QString secret = pairs[1].section('=', 1);

        XAuthAISHttp check(sina("/account/verify_credentials.json"));
        // Signs the GET with the new token and secret. std::nullopt stands for no form body to
        // include in the signature.
        check.addRequestHeader("Authorization", platform::OAuth1::authorizationHeader(
                                                    check.url(), "GET", std::nullopt,
                                                    XAuthAISHttp::credentialsWithToken(token, secret)));
        QVERIFY(run(check));
        QVERIFY2(check.responseStatusCode() == 200, check.responseData().constData());
        QCOMPARE(QJsonDocument::fromJson(check.responseData())["screen_name"].toString(),
                 QStringLiteral("MirvoTester"));

        // A wrong password, correctly signed, gets no token.
        const auto refused = requestToken("wrong");
        // The peer found this request correctly signed, so the 403 can only come from the wrong
        // password.
        QVERIFY(oauth(m_peer.lastRequest())["valid"].toBool());
        QCOMPARE(refused->responseStatusCode(), 403);
        QVERIFY(!refused->responseString().contains("oauth_token"));
    }
};

MIRVO_TEST_MAIN(TestSinaSigning)
#include "tst_sinasigning.moc"
