/*
 * Drives the engine's OAuth 1.0 login and the API client against a scripted peer process, then
 * checks what the peer recorded of each request. Each test starts from init, which resets the
 * peer, builds a fresh AppDelegate and removes the stored authData, so every test begins logged
 * out. Engines come from the fixture factory bound to that delegate, and the delegate's cache is
 * where a finished login lands and where later engines rebuild it. runClient wraps one kxClient
 * request: it copies the client's error fields and reply at report time, then waits for the client
 * to delete itself. Peer scripts keyed by path replace a single endpoint's answer to force each
 * failure branch.
 */
#include "networks/KxFixtures.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "networks/kaixin/KxEngine.h"
#include "networks/kaixin/kxClient.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Keychain.h"
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

using kxtest::kAppKey;
using mirvotest::PeerProcess;
using platform::Keychain;

namespace {
// A compose screen that records being told of a taken post.
class RecordingScreen : public QObject, public kxClientSuperVC {
public:
    // Filled by recordTaken in call order; tests expect exactly {"taken"} after a successful post
    // and an empty list after any failure.
    QStringList steps;
    void recordTaken() override { steps << "taken"; }
};

// What runClient's callback saw: calls counts reports, and is -1 when the client did not delete
// itself within 15 s; reply stays undefined unless the callback delivered a value.
struct Outcome {
    int calls = 0;
    bool hasError = false;
    QString errorMessage, errorDetail;
    QJsonValue reply;
};
} // namespace

// The Kaixin001 engine and API client against the peer, which checks every signature with python3-oauthlib.
class TestKxClient : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"kaixin_peer.py"};
    // Recreated in each init, so the token cache and its notifications never carry over between
    // tests; engines from newEngine get its raw pointer.
    std::unique_ptr<AppDelegate> m_delegate;
    // Notification names seen since init cleared it; the observers are added once in initTestCase,
    // so without that clear the names would pile up across tests.
    QStringList m_posted;

    std::shared_ptr<KxEngine> newEngine() { return kxtest::newEngine(m_delegate.get()); }
    SignedRequest::Reply logIn(KxEngine &engine) { return kxtest::logIn(m_peer, engine); }

    // Runs one request through a client and waits for its report.
    template <typename Send> Outcome runClient(Send send, QObject *screen = nullptr)
    {
        // Filled by reference from the callback, so it must outlive the wait below.
        Outcome out;
        QObject target;
        auto engine = newEngine();
        // The result is discarded; the call is made only for its effect on the engine before the
        // client is built on it.
        engine->isAuthorized();
        // The error fields are copied inside the callback because the client deletes itself after
        // reporting, so they cannot be read afterwards.
        kxClient *client =
            kxClient::initWithTargetEngineAction(&target, engine, [&](kxClient *c, const QJsonValue &r) {
                ++out.calls;
                out.hasError = c->hasError;
                out.errorMessage = c->errorMessage;
                out.errorDetail = c->errorDetail;
                out.reply = r;
            });
        // Becomes null when the client is destroyed, which is how the wait below sees the client
        // end itself.
        QPointer<kxClient> alive = client;
        client->setSuperVC(screen);
        send(client);
        // It ends its own life after reporting.
        if (!QTest::qWaitFor([&] { return !alive; }, 15000))
            out.calls = -1;
        // A short pause so events queued around the deletion are processed before the outcome is
        // returned and compared.
        QTest::qWait(20);
        return out;
    }

private slots:
    // The peer is started once for the whole class; a failure is reported with the peer's own
    // error text.
    void initTestCase()
    {
        QString error;
        QVERIFY2(kxtest::startPeer(m_peer, &error), qPrintable(error));
        auto &center = platform::NotificationCenter::defaultCenter();
        // The observers stay registered for the whole run, feeding m_posted in every test.
        for (const QString name : {"Reload_SettingsTable", "Reload_ShareTable"})
            center.addObserver(this, name, [this](const platform::Notification &n) { m_posted << n.name; });
    }
    // The keychain removal must succeed, or a login left from an earlier test would make engines
    // start authorized.
    void init()
    {
        m_peer.reset();
        m_delegate = std::make_unique<AppDelegate>();
        QVERIFY(Keychain::remove(AppDelegate::keychainService(), "authData").ok);
        m_posted.clear();
    }
    // Clicks the first button of every alert still open, so an alert from a failing test does not
    // carry into the next one.
    void cleanup()
    {
        for (platform::Alert *a : platform::Alert::openAlerts())
            a->clickButton(0);
    }

    // The rows show the rules: QByteArray and QImage values are dropped, "?" is added only when
    // prefixed and at least one text value remains, and values are percent-encoded except letters,
    // digits and -._~!*'().
    void queryString_data()
    {
        using P = KxURLConnection::Parameters;
        QTest::addColumn<P>("parameters");
        QTest::addColumn<bool>("prefixed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pic first") << P{{"pic", QByteArray("GIF89a")},
                                        {"content", "hi"},
                                        {"save_to_album", "0"}}
                                   << true << "B?content=hi&save_to_album=0";
        QTest::newRow("not prefixed")
            << P{{"content", "hi"}, {"save_to_album", "0"}} << false << "Bcontent=hi&save_to_album=0";
        QTest::newRow("data between")
            << P{{"a", "1"}, {"pic", QByteArray("x")}, {"b", "2"}} << true << "B?a=1&b=2";
        QTest::newRow("image left out")
            << P{{"img", QImage(1, 1, QImage::Format_RGB32)}, {"a", "1"}} << true << "B?a=1";
        // Only binary data, so nothing is left to list and not even the "?" is written.
        QTest::newRow("only data") << P{{"pic", QByteArray("x")}} << true << "B";
        QTest::newRow("empty") << P{} << true << "B";
        // Each reserved character becomes its %XX form, e.g. ";" gives %3B and "&" gives %26.
        QTest::newRow("reserved characters")
            << P{{"c", ";/?:@&=$+{}<>,"}} << true << "B?c=%3B%2F%3F%3A%40%26%3D%24%2B%7B%7D%3C%3E%2C";
        // The space gives %20, not "+", and 中 is encoded as its three UTF-8 bytes %E4%B8%AD.
        QTest::newRow("space, percent, hash, chinese")
            << P{{"c", "a b%#中"}} << true << "B?c=a%20b%25%23%E4%B8%AD";
        QTest::newRow("kept as they are") << P{{"c", "Az09-._~!*'()"}} << true << "B?c=Az09-._~!*'()";
        // An empty value still writes its name and "=".
        QTest::newRow("empty value") << P{{"content", ""}} << true << "B?content=";
    }
    void queryString()
    {
        QFETCH(KxURLConnection::Parameters, parameters);
        QFETCH(bool, prefixed);
        QFETCH(QString, expected);
        QCOMPARE(kxClient::_queryStringWithBaseParametersPrefixed("B", parameters, prefixed), expected);
    }

    // Prefixes the peer's base URL, drops the binary pic as the query builder does, and adds no
    // "?" when no parameters are given.
    void address()
    {
        KxURLConnection::Parameters p{{"pic", QByteArray("GIF")}, {"content", "a b"}, {"save_to_album", "0"}};
        QCOMPARE(kxClient::getURLQueryParameters("records/add.json", &p),
                 m_peer.baseUrl() + "records/add.json?content=a%20b&save_to_album=0");
        QCOMPARE(kxClient::getURLQueryParameters("users/me.json", nullptr),
                 m_peer.baseUrl() + "users/me.json");
    }

    // Request token with the scope, the login page, the exchange, the token cache.
    void loginRoad()
    {
        auto engine = newEngine();
        // OAuthSetup is false until a request token is held and turns true right after it arrives.
        QVERIFY(!engine->OAuthSetup());
        QVERIFY(!engine->isAuthorized());
        const SignedRequest::Reply requestToken = logintest::requestRequestToken(*engine);
        QVERIFY2(requestToken.ok, qPrintable(requestToken.error + requestToken.text));
        QVERIFY(engine->OAuthSetup());
        QJsonObject seen = m_peer.lastRequest("/oauth/request_token");
        QVERIFY(seen.value("oauth")["valid"].toBool());
        // The first query parameter of the request-token call carries the scope.
        QCOMPARE(seen.value("query_params")[0][1].toString(), QStringLiteral("basic create_records"));
        QCOMPARE(seen.value("oauth")["params"]["oauth_callback"].toString(), KxEngine::callbackUrl());

        const QUrl page = engine->authorizeURLRequest();
        QCOMPARE(page.path(), QStringLiteral("/oauth/authorize"));
        QCOMPARE(QUrlQuery(page).queryItemValue("oauth_token"), engine->requestToken());
        QCOMPARE(QUrlQuery(page).queryItemValue("oauth_client"), QStringLiteral("1"));

        QByteArray location;
        // Posts the login form as a browser would; the peer's redirect target is written to
        // location.
        m_peer.submitForm(page.path() + "?" + page.query(QUrl::FullyEncoded),
                          "oauth_token=" + engine->requestToken().toUtf8() +
                              "&account=kxtester&password=secret%20%E5%AF%86%E7%A0%81&allow=1",
                          &location);
        // Allow redirects to the callback URL, whose oauth_verifier becomes the PIN for the
        // exchange.
        QVERIFY2(location.startsWith(KxEngine::callbackUrl().toUtf8()), location.constData());
        const QString verifier = QUrlQuery(QUrl::fromEncoded(location)).queryItemValue("oauth_verifier");
        engine->setPin(verifier);
        const SignedRequest::Reply access = logintest::requestAccessToken(*engine);
        QVERIFY2(access.ok, qPrintable(access.error + access.text));
        seen = m_peer.lastRequest("/oauth/access_token");
        QVERIFY(seen.value("oauth")["valid"].toBool());
        QCOMPARE(seen.value("oauth")["params"]["oauth_verifier"].toString(), verifier);

        QVERIFY(engine->isAuthorized());
        QCOMPARE(engine->username(), QStringLiteral("kxtester"));
        // The raw access-token reply text is cached under the empty username.
        QCOMPARE(m_delegate->cachedOAuthDataForUsername({}), access.text);
        // One login announces both reloads, each once and in this order.
        QCOMPARE(m_posted, QStringList({"Reload_SettingsTable", "Reload_ShareTable"}));
        QVERIFY(engine->requestToken().isEmpty()); // good for one exchange

        // A later run rebuilds the login from the cache.
        auto later = newEngine();
        QVERIFY(later->isAuthorized());
        QCOMPARE(later->username(), QStringLiteral("kxtester"));
        const Outcome me = runClient([](kxClient *c) { c->getUserInfo(); });
        QVERIFY(!me.hasError);
        QCOMPARE(me.reply["name"].toString(), QStringLiteral("开心测试"));
        // The GET is signed in an Authorization header, unlike the record post, which signs in its
        // body.
        QVERIFY(m_peer.lastRequest("/users/me.json").value("oauth")["valid"].toBool());
        QVERIFY(m_peer.lastRequest("/users/me.json")
                    .value("headers")["authorization"]
                    .toString()
                    .startsWith("OAuth "));
    }

    // The peer's access_reply_names picks which name field its access reply carries; with neither,
    // the username falls back to "kaixin001_user".
    void userName_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("screen_name") << "screen_name"
                                     << "kxtester";
        QTest::newRow("user_id") << "user_id"
                                 << "3001";
        QTest::newRow("neither") << "none"
                                 << "kaixin001_user";
    }
    void userName()
    {
        QFETCH(QString, names);
        QFETCH(QString, expected);
        m_peer.mergeState({{"access_reply_names", names}});
        auto engine = newEngine();
        QVERIFY(logIn(*engine).ok);
        QCOMPARE(engine->username(), expected);
    }

    // Two request-token calls on one engine must hit the peer twice and give different tokens, so
    // an old token is never reused.
    void everyLoginGetsAFreshRequestToken()
    {
        auto engine = newEngine();
        QVERIFY(logintest::requestRequestToken(*engine).ok);
        const QString first = engine->requestToken();
        QVERIFY(logintest::requestRequestToken(*engine).ok);
        QVERIFY(engine->requestToken() != first);
        QCOMPARE(m_peer.requests("/oauth/request_token").size(), 2);
    }

    // "wrong verifier" skips the login page and sets a made-up PIN; the other rows log in for real
    // and script the access-token endpoint to fail.
    void failedExchangeAnnouncesNothing_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("wrongVerifier");
        QTest::newRow("wrong verifier") << QJsonObject() << true;
        QTest::newRow("no token in reply") << QJsonObject{{"body", "user_id=3001"}} << false;
        QTest::newRow("server error")
            << QJsonObject{{"status", 503}, {"body", "oauth_token=a&oauth_token_secret=b"}} << false;
        QTest::newRow("no connection") << QJsonObject{{"drop", true}} << false;
    }
    void failedExchangeAnnouncesNothing()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, wrongVerifier);
        auto engine = newEngine();
        QVERIFY(logintest::requestRequestToken(*engine).ok);
        if (!wrongVerifier) {
            QByteArray location;
            m_peer.submitForm("/oauth/authorize",
                              "oauth_token=" + engine->requestToken().toUtf8() +
                                  "&account=kxtester&password=secret%20%E5%AF%86%E7%A0%81&allow=1",
                              &location);
            engine->setPin(QUrlQuery(QUrl::fromEncoded(location)).queryItemValue("oauth_verifier"));
        } else {
            engine->setPin("999999");
        }
        // The path is added here, so data rows need not repeat it.
        if (!rule.isEmpty()) {
            rule["path"] = "/oauth/access_token";
            m_peer.script(rule);
        }
        const SignedRequest::Reply access = logintest::requestAccessToken(*engine);
        QVERIFY(!access.ok);
        QVERIFY(!access.error.isEmpty());
        // Every failed exchange must leave the engine logged out, post no reload and write no
        // authData.
        QVERIFY(!engine->isAuthorized());
        QVERIFY(m_posted.isEmpty());
        QVERIFY(!Keychain::read(AppDelegate::keychainService(), "authData").found);
    }

    // Sign-out is asynchronous; answered waits until the engine calls done.
    void signOutEmptiesAndAnnouncesTheCache()
    {
        auto engine = newEngine();
        QVERIFY(logIn(*engine).ok);
        m_posted.clear();
        QVERIFY(mirvotest::answered([&](std::function<void()> done) { engine->clearAccessToken(done); }));
        QVERIFY(!engine->isAuthorized());
        QVERIFY(!engine->OAuthSetup());
        const Keychain::Result stored = Keychain::read(AppDelegate::keychainService(), "authData");
        // Sign-out overwrites authData with an empty value rather than removing the item, so found
        // stays true.
        QVERIFY(stored.found);
        QCOMPARE(stored.value, QString());
        QCOMPARE(m_posted, QStringList({"Reload_SettingsTable", "Reload_ShareTable"}));
    }

    void loginPageRefusalAndCodePage()
    {
        auto engine = newEngine();
        QVERIFY(logintest::requestRequestToken(*engine).ok);
        QByteArray location;
        // Cancel redirects to /oauth/denied instead of the callback, so no verifier is handed out.
        const QByteArray refused = m_peer.submitForm(
            "/oauth/authorize", "oauth_token=" + engine->requestToken().toUtf8() + "&cancel=1", &location);
        QCOMPARE(location, QByteArray("/oauth/denied"));
        // With code_page the peer shows the verifier in the page instead of redirecting, and the
        // user types it in as the PIN.
        m_peer.mergeState({{"code_page", true}, {"next_verifier", "123456"}});
        const QByteArray page =
            m_peer.submitForm("/oauth/authorize",
                              "oauth_token=" + engine->requestToken().toUtf8() +
                                  "&account=kxtester&password=secret%20%E5%AF%86%E7%A0%81&allow=1",
                              &location);
        QVERIFY(location.isEmpty());
        QVERIFY2(page.contains("<p id='code'>123456</p>"), page.constData());
        engine->setPin("123456");
        QVERIFY(logintest::requestAccessToken(*engine).ok);
    }

    void recordCarriesFieldsSignatureAndPicture()
    {
        QVERIFY(logIn(*newEngine()).ok);
        // The bytes include CRLF, "--" and a NUL to test multipart framing; the explicit size 6 is
        // needed because the literal contains \x00, which would otherwise end the copy.
        const QByteArray gif = QByteArray("GIF89a") + QByteArray(3000, '\x02') + QByteArray("\r\n--\x00;", 6);
        // Leading spaces, an emoji and reserved characters must reach the peer unchanged.
        const QString content = QStringLiteral("   分享图片#MirvoGIF# 😀 a&b=c;/?:@$+{}<>, 100%");
        RecordingScreen screen;
        const Outcome out = runClient(
            [&](kxClient *c) {
                KxURLConnection::Parameters p{{"content", content}, {"save_to_album", "0"}, {"pic", gif}};
                c->sendRecord(p);
                QVERIFY(p.size() > 3); // the OAuth fields were added to the caller's dictionary
            },
            &screen);
        QCOMPARE(out.calls, 1);
        QVERIFY2(!out.hasError, qPrintable(out.errorMessage + out.errorDetail));
        QCOMPARE(screen.steps, QStringList({"taken"}));
        QVERIFY(out.reply["rid"].toInt() >= 90000);

        const QJsonObject seen = m_peer.lastRequest("/records/add.json");
        // The record goes in a multipart body with no query and no Authorization header, the OAuth
        // fields travelling in the body.
        QVERIFY(seen.value("query").toString().isEmpty());
        QVERIFY(seen.value("headers")["authorization"].isUndefined());
        QVERIFY(seen.value("headers")["content-type"].toString().startsWith("multipart/form-data"));
        QVERIFY(seen.value("oauth")["valid"].toBool());
        const QStringList signedNames = seen.value("oauth")["signed"].toVariant().toStringList();
        for (const char *name : {"content", "save_to_album", "oauth_token", "oauth_nonce"})
            QVERIFY2(signedNames.contains(name), name);
        // The picture is sent but left out of the signature base.
        QVERIFY(!signedNames.contains("pic"));
        // init reset the peer, so the first stored record is this test's.
        const QJsonObject record = m_peer.state().value("records")[0].toObject();
        QCOMPARE(record["content"].toString(), content);
        QCOMPARE(record["save_to_album"].toString(), QStringLiteral("0"));
        QCOMPARE(record["pic_name"].toString(), QStringLiteral("pic"));
        QCOMPARE(record["pic_content_type"].toString(), QStringLiteral("image/gif"));
        QCOMPARE(QByteArray::fromBase64(record["pic_base64"].toString().toLatin1()), gif);
    }

    // The rows set the precedence: 401 always means Authentication Failed; 304, 500, and 400 or
    // 403 bodies without "error" give the generic server message; 2xx or 400/403 bodies with
    // "error" give the service error; and an unreadable 200 body gives its own detail.
    void replyTable_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        // Only 2xx bodies without an error field tell the screen the post was taken.
        QTest::addColumn<bool>("successSteps");
        // A reply reaches the callback only when a JSON object with an "error" field came back on
        // 200, 400 or 403, or on success.
        QTest::addColumn<bool>("replyGiven");
        const QString server = QStringLiteral("Server responded with an error");
        const QString kaixin = QStringLiteral("kaixin Server Error");
        const QString auth = QStringLiteral("Authentication Failed");
        const QString authDetail = QStringLiteral("Wrong username/Email and password combination.");
        const QJsonObject errorBody{{"error_code", "40001"}, {"error", "content too long"}};
        QTest::newRow("200") << QJsonObject() << false << ""
                             << "" << true << true;
        QTest::newRow("201") << QJsonObject{{"status", 201}, {"json", QJsonObject{{"rid", 1}}}} << false << ""
                             << "" << true << true;
        QTest::newRow("200 with error")
            << QJsonObject{{"json", errorBody}} << true << kaixin << "content too long" << false << true;
        const QString unreadable = QStringLiteral("The server's answer could not be read.");
        QTest::newRow("200 busy page")
            << QJsonObject{{"body", "<html><body>Service busy, try later</body></html>"},
                           {"content_type", "text/html; charset=utf-8"}}
            << true << kaixin << unreadable << false << false;
        QTest::newRow("200 JSON array")
            << QJsonObject{{"json", QJsonArray{1}}} << true << kaixin << unreadable << false << false;
        QTest::newRow("400 with error") << QJsonObject{{"status", 400}, {"json", errorBody}} << true << kaixin
                                        << "content too long" << false << true;
        QTest::newRow("400 without error") << QJsonObject{{"status", 400}, {"json", QJsonObject{{"x", 1}}}}
                                           << true << server << "bad request" << false << false;
        QTest::newRow("403 with error") << QJsonObject{{"status", 403}, {"json", errorBody}} << true << kaixin
                                        << "content too long" << false << true;
        QTest::newRow("403 without error")
            << QJsonObject{{"status", 403}, {"body", ""}} << true << server << "forbidden" << false << false;
        QTest::newRow("401") << QJsonObject{{"status", 401}, {"json", errorBody}} << true << auth
                             << authDetail << false << false;
        QTest::newRow("401 challenge")
            << QJsonObject{{"status", 401},
                           {"body", ""},
                           {"headers", QJsonObject{{"WWW-Authenticate", "Basic realm=\"kx\""}}}}
            << true << auth << authDetail << false << false;
        QTest::newRow("304") << QJsonObject{{"status", 304}, {"body", ""}} << true << server << "not modified"
                             << false << false;
        QTest::newRow("500") << QJsonObject{{"status", 500}, {"json", errorBody}} << true << server
                             << "internal server error" << false << false;
        QTest::newRow("no connection") << QJsonObject{{"drop", true}} << true << "Connection Failed"
                                       << "A connection failure occurred" << false << false;
    }
    void replyTable()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, hasError);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(bool, successSteps);
        QFETCH(bool, replyGiven);
        QVERIFY(logIn(*newEngine()).ok);
        if (!rule.isEmpty()) {
            rule["path"] = "/records/add.json";
            m_peer.script(rule);
        }
        RecordingScreen screen;
        const Outcome out = runClient(
            [](kxClient *c) {
                KxURLConnection::Parameters p{
                    {"content", "hi"}, {"save_to_album", "0"}, {"pic", QByteArray("GIF89a;")}};
                c->sendRecord(p);
            },
            &screen);
        QCOMPARE(out.calls, 1);
        QCOMPARE(out.hasError, hasError);
        QCOMPARE(out.errorMessage, message);
        QCOMPARE(out.errorDetail, detail);
        QCOMPARE(screen.steps, successSteps ? QStringList({"taken"}) : QStringList());
        QCOMPARE(!out.reply.isUndefined(), replyGiven);
        QVERIFY(
            !m_peer.lastRequest("/records/add.json").value("headers").toObject().contains("authorization"));
    }

    void unsignedSessionIsAnAuthenticationFailure()
    {
        // init removed the stored login, so the request goes out with no oauth_token and is
        // answered as a 401.
        const Outcome out = runClient([](kxClient *c) { c->getUserInfo(); }); // nothing stored: no token
        QCOMPARE(out.errorMessage, QStringLiteral("Authentication Failed"));
        QVERIFY(!m_peer.lastRequest("/users/me.json")
                     .value("oauth")["params"]
                     .toObject()
                     .contains("oauth_token"));
    }

    // The lookup's screen is gone before the reply: nothing is touched and the client still ends.
    void targetAndScreenGoneMidway()
    {
        QVERIFY(logIn(*newEngine()).ok);
        // The delay holds the reply back long enough for the target and screen to be destroyed
        // before it arrives.
        m_peer.script({{"path", "/records/add.json"}, {"delay", 1}});
        auto target = std::make_unique<QObject>();
        auto screen = std::make_unique<RecordingScreen>();
        bool called = false;
        kxClient *client = kxClient::initWithTargetEngineAction(
            target.get(), newEngine(), [&](kxClient *, const QJsonValue &) { called = true; });
        QPointer<kxClient> alive = client;
        client->setSuperVC(screen.get());
        KxURLConnection::Parameters p{{"content", "late"}, {"pic", QByteArray("GIF89a;")}};
        client->sendRecord(p);
        // Gives the request time to reach the peer before its owners are destroyed.
        QTest::qWait(200);
        target.reset();
        screen.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
        QVERIFY(!called);
        // The record was still stored once: the post completed on the peer even though nobody was
        // left to receive the reply.
        QCOMPARE(m_peer.state().value("records").toArray().size(), 1);
    }

    void alertShowsTheFailure()
    {
        // A real failure supplies the title and detail the alert is expected to show.
        const Outcome out = runClient([](kxClient *c) { c->getUserInfo(); });
        QVERIFY(out.hasError);
        QObject target;
        // An empty action is enough because this client never sends a request.
        kxClient *client = kxClient::initWithTargetEngineAction(&target, newEngine(), {});
        client->errorMessage = out.errorMessage;
        client->errorDetail = out.errorDetail;
        client->alert();
        platform::Alert *shown = platform::Alert::last();
        QVERIFY(shown);
        QCOMPARE(shown->title(), out.errorMessage);
        QCOMPARE(shown->message(), out.errorDetail);
        QCOMPARE(shown->buttonTitles(), QStringList({"Close"}));
        client->deleteLater(); // never sent, so it would not end by itself
    }

    void startUpMakesTheEngineLast()
    {
        KxEngine::installAsStartupEngine();
        // The per-test delegate is dropped first so the start-up delegate is the only one alive.
        m_delegate.reset();
        AppDelegate app;
        app.applicationDidFinishLaunching();
        QVERIFY(app.engine());
        QCOMPARE(app.engine()->scope(), QStringLiteral("basic create_records"));
        QCOMPARE(app.engine()->consumerKey(), kAppKey);
        // At start-up the engine exists with the consumer key and scope but holds neither a
        // request token nor a login.
        QVERIFY(!app.engine()->OAuthSetup());
        QVERIFY(!app.engine()->isAuthorized());
        // Clears the factory installed above so delegates built by later tests do not use it.
        AppDelegate::setKaixinEngineFactory({});
    }
};

MIRVO_TEST_MAIN(TestKxClient)
#include "tst_kxclient.moc"
