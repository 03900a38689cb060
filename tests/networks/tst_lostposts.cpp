#include "networks/KxFixtures.h"
#include "networks/LoginSteps.h"
#include "networks/QzoneFixtures.h"
#include "share/ShareFixtures.h"
#include "support/LoggedEvents.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "networks/kaixin/KxSentViewController.h"
#include "networks/qzone/ZOQzoneShareViewController.h"
#include "networks/renren/RRSentViewController.h"
#include "networks/renren/Renren.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"
#include "networks/tencent-weibo/QWeiboSentViewController.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "share/compose/ComposeDraft.h"

#include <QApplication>
#include <QLabel>

// Built once per network (the build names it), so that the networks' programs run side by side.
#ifndef MIRVO_LOST_POSTS_NETWORK
#error "MIRVO_LOST_POSTS_NETWORK names the network"
#endif

using mirvotest::PeerProcess;
using platform::Alert;
using platform::NetworkConfig;

namespace {
const QString kNetwork = QStringLiteral(MIRVO_LOST_POSTS_NETWORK);
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(40000, '\x05') + QByteArray("\x00;", 2);
const QString kMayHaveBeenPublished =
    QStringLiteral("The post may have been published. Please check before sending it again.");
const QString kConnectionFailure = QStringLiteral("A connection failure occurred");

// A network's compose screen that counts the attempts it starts, whichever way it posts, in a counter that
// outlives it.
template <typename Screen> class Counted : public Screen {
public:
    int *attempts = nullptr;

protected:
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override
    {
        ++*attempts;
        return Screen::makeRequest(text);
    }
    bool startClientPost(const QString &text) override
    {
        const bool started = Screen::startClientPost(text);
        *attempts += started;
        return started;
    }
};

// The network's stored login as the compose screen sees it: there, and counting what forgets it.
class RecordedLogin : public NetworkService {
public:
    RecordedLogin(NetworkConfig::Network settings, int *forgotten)
        : NetworkService(kNetwork, {}, 0, settings), m_forgotten(forgotten)
    {
    }
    bool isBound() const override { return true; }
    QString boundName() const override { return {}; }
    void startLogin(const LoginContext &) override {}
    void unbind(std::function<void()> done) override
    {
        ++*m_forgotten;
        if (done)
            done();
    }
    platform::ViewController *makeComposeVC(const QByteArray &) override { return nullptr; }

private:
    int *m_forgotten;
};

using mirvotest::loggedEvents;

// With MIRVO_SHOTS set, the main window as the user sees it now.
void shoot(const QString &name)
{
    const QString dir = qEnvironmentVariable("MIRVO_SHOTS");
    if (!dir.isEmpty())
        platform::Window::main()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
} // namespace

// Every way a post can end, on one network, as the user meets it: how many requests the server sees for one
// Send, and what the user reads. A post the server cannot have whole follows the network's own retry rule
// and texts, as does the network's own refusal; once the whole body went out and nothing says whether it was
// published (no answer, the time ran out, a reply cut off, a gateway's error page, a redirect, a reply that
// cannot be read), the server sees it once and the user is told that it may have been published, with the
// text, the draft and the login kept.
class TestLostPosts : public QObject {
    Q_OBJECT
    std::unique_ptr<PeerProcess> m_peer;
    std::unique_ptr<sharetest::Stage> m_stage;
    int m_forgotten = 0; // logins the compose screen forgot

    struct Network {
        const char *script;
        QString path; // the post's route
        NetworkConfig::Network id;
        const char *published; // the peer's state list of what it published
    };
    static Network network()
    {
        if (kNetwork == "Sina Weibo")
            return {"sina_weibo_peer.py", "/statuses/upload.json", NetworkConfig::Network::SinaWeibo,
                    "statuses"};
        if (kNetwork == "Tencent Weibo")
            return {"tencent_weibo_peer.py", "/api/t/add_pic", NetworkConfig::Network::TencentWeibo, "posts"};
        if (kNetwork == "Renren")
            return {"renren_peer.py", "/restserver.do", NetworkConfig::Network::Renren, "photos"};
        if (kNetwork == "Kaixin001")
            return {"kaixin_peer.py", "/records/add.json", NetworkConfig::Network::Kaixin001, "records"};
        return {"qzone_peer.py", "/photo/upload_pic", NetworkConfig::Network::Qzone, "photos"};
    }
    // The API address, pointed at a closed port for a refused connection.
    QString apiBase() const
    {
        return kNetwork == "Renren" ? m_peer->baseUrl() + "restserver.do" : m_peer->baseUrl();
    }

    // The network's own refusal of a post.
    static QJsonObject networkRefusal()
    {
        if (kNetwork == "Sina Weibo")
            return {{"error_code", 20019},
                    {"error", "repeated weibo text"},
                    {"request", "/statuses/upload.json"}};
        if (kNetwork == "Tencent Weibo")
            return {{"ret", 4}, {"errcode", 13}, {"msg", "repeated content"}};
        if (kNetwork == "Renren")
            return {{"error_code", 20302}, {"error_msg", "photo upload failed"}};
        if (kNetwork == "Kaixin001")
            return {{"error", "system busy"}};
        return {{"ret", -5}, {"msg", "system busy"}};
    }
    // The network rejecting the stored login, in its own words: what a followed redirect would read.
    static QJsonObject loginRejection()
    {
        QJsonObject rule{{"status", 401}};
        if (kNetwork == "Sina Weibo")
            rule["json"] = QJsonObject{{"error_code", 21327}, {"error", "expired_token"}};
        else if (kNetwork == "Tencent Weibo")
            rule["json"] = QJsonObject{{"ret", 3}, {"errcode", 3}, {"msg", "access token does not exist"}};
        else if (kNetwork == "Renren")
            rule = {{"json", QJsonObject{{"error_code", 450}, {"error_msg", "session key expired"}}}};
        else if (kNetwork == "Kaixin001")
            rule["json"] = QJsonObject{{"error_code", "40113"}, {"error", "token_rejected"}};
        else
            rule = {{"json", QJsonObject{{"ret", 100015}, {"msg", "access token revoked"}}}};
        return rule;
    }

    // What the network tells of a post that did not reach the server whole: how, the title, the message.
    static QStringList notSentTexts()
    {
        if (kNetwork == "Sina Weibo" || kNetwork == "Tencent Weibo")
            return {"toast", "", kConnectionFailure};
        if (kNetwork == "Renren")
            return {"alert", "返回json数据信息", kConnectionFailure};
        if (kNetwork == "Kaixin001")
            return {"alert", "Connection Failed", kConnectionFailure};
        return {"alert", "Error", "Error occurred when sharing GIF"};
    }
    // The alert's title and message for the network's refusal.
    static QStringList refusalTexts()
    {
        if (kNetwork == "Sina Weibo")
            return {"Error", "Error occurred when parsing data"};
        if (kNetwork == "Tencent Weibo")
            return {"Error", "repeated content"};
        if (kNetwork == "Renren")
            return {"返回json数据信息", "photo upload failed"};
        if (kNetwork == "Kaixin001")
            return {"Server responded with an error", "internal server error"};
        return {"Error", "Error occurred when sharing GIF"};
    }

    // Logs in as the network's login would store it; the compose screen, counting its attempts.
    ComposeSuperVC *openCompose(int *attempts)
    {
        AppDelegate *app = m_stage->app.get();
        ComposeSuperVC *compose = nullptr;
        const auto keep = [&](auto *screen) {
            screen->attempts = attempts;
            compose = screen;
        };
        if (kNetwork == "Sina Weibo") {
            app->mDefaultAccount = std::make_unique<Accounts>();
            app->mDefaultAccount->mLoginID = PeerProcess::kSinaLogin;
            app->mDefaultAccount->mAccessToken = PeerProcess::kSinaToken;
            app->mDefaultAccount->mAccessTokenSecret = PeerProcess::kSinaTokenSecret;
            keep(new Counted<ComposeWeiboVC>);
        } else if (kNetwork == "Tencent Weibo") {
            app->appKey = "801234567";
            app->appSecret = "c0ffee00c0ffee00c0ffee00c0ffee00";
            app->tokenKey = "token-2001";
            app->tokenSecret = "tokensecret-2001";
            keep(new Counted<QWeiboSentViewController>);
        } else if (kNetwork == "Renren") {
            if (!logintest::renrenLogIn(*m_peer).ok)
                return nullptr;
            keep(new Counted<RRSentViewController>);
        } else if (kNetwork == "Kaixin001") {
            app->_engine = kxtest::newEngine(app);
            if (!kxtest::logIn(*m_peer, *app->_engine).ok)
                return nullptr;
            keep(new Counted<KxSentViewController>);
        } else {
            if (qzonetest::logIn(*m_peer) != ZOQzone::kSuccess)
                return nullptr;
            keep(new Counted<ZOQzoneShareViewController>);
        }
        compose->setGifData(kGif);
        m_stage->root->presentModalViewController(compose, platform::SheetStyle::PageSheet);
        return QTest::qWaitFor([&] { return compose->isAppeared(); }) ? compose : nullptr;
    }

    // Whether the stored login is still there: the compose screen forgot none, nor did the Qzone client.
    bool loginKept() const { return m_forgotten == 0 && (kNetwork != "Qzone" || ZOQzone().isConnected()); }

    // A post on its way: the compose screen with its text typed, and the attempts it started.
    struct Sent {
        QPointer<ComposeSuperVC> compose;
        QString text;
        QStringList eventsBefore;
        int attempts = 0;
    };
    bool open(Sent *sent, int gifBytes = kGif.size())
    {
        sent->compose = openCompose(&sent->attempts);
        if (!sent->compose)
            return false;
        if (gifBytes != kGif.size())
            sent->compose->setGifData(kGif + QByteArray(gifBytes - kGif.size(), '\x05'));
        sent->compose->mTextView->setFocus();
        QTest::keyClicks(sent->compose->mTextView, "once ");
        sent->text = sent->compose->mTextView->text();
        return true;
    }
    // Send, once; waits for the post to end.
    bool send(Sent *sent)
    {
        sent->eventsBefore = loggedEvents();
        QTest::mouseClick(sent->compose->mSendBtn, Qt::LeftButton);
        // The longest: a reply that trickles until the upload's deadline.
        if (!QTest::qWaitFor([&] { return !sent->compose || !sent->compose->isSending(); }, 60000))
            return false;
        QTest::qWait(500);                    // the HTTP stack would resend within milliseconds
        QCoreApplication::sendPostedEvents(); // the delegate's messages are queued
        return true;
    }

    // What the user sees once the post has ended, and that a post that did not go kept everything.
    void verifyEnding(const Sent &sent, const QString &shown, const QString &title, const QString &message)
    {
        if (shown == "toast") {
            QTRY_VERIFY(m_stage->app->errorMsgView);
            QCOMPARE(m_stage->app->errorMsgView->findChild<QLabel *>("errorMsgLabel")->text(), message);
            QVERIFY(Alert::openAlerts().isEmpty());
        } else {
            QCOMPARE(Alert::openAlerts().size(), 1);
            QCOMPARE(Alert::last()->title(), title);
            QCOMPARE(Alert::last()->message(), message);
        }
        shoot(QStringLiteral("ending-%1-%2").arg(kNetwork, QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(m_stage->app->autoRotateEnabled);
        QVERIFY(loginKept());
        if (shown == "published") {
            QTRY_VERIFY(!sent.compose);
            QCOMPARE(loggedEvents().mid(sent.eventsBefore.size()).value(0),
                     QStringLiteral("MirvoGIF_HD Sent Total"));
            return;
        }
        QCOMPARE(platform::Sheet::topSheet()->content(), sent.compose.data());
        QCOMPARE(sent.compose->mTextView->text(), sent.text.trimmed());
        QCOMPARE(ComposeDraft::read().value_or(QString()), sent.text);
        QCOMPARE(loggedEvents(), sent.eventsBefore);
        QVERIFY(sent.compose->mBackBtn->isEnabled());
    }

    // The post's route answering with a redirect to `to`, on its own origin.
    static QJsonObject redirect(int status, const QString &to)
    {
        return {{"path", network().path}, {"status", status}, {"headers", QJsonObject{{"Location", to}}}};
    }

    int publishedCount() const { return m_peer->state().value(network().published).toArray().size(); }

private slots:
    void initTestCase()
    {
        m_peer = std::make_unique<PeerProcess>(network().script);
        QString error;
        QVERIFY2(m_peer->start(&error), qPrintable(error));
    }
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        if (kNetwork == "Sina Weibo")
            m_peer->useAsSinaWeibo();
        else if (kNetwork == "Tencent Weibo")
            m_peer->useAs(NetworkConfig::Network::TencentWeibo, "801234567",
                          "c0ffee00c0ffee00c0ffee00c0ffee00");
        else if (kNetwork == "Renren")
            logintest::useRenrenPeer(*m_peer);
        else if (kNetwork == "Kaixin001")
            m_peer->useAs(NetworkConfig::Network::Kaixin001, kxtest::kAppKey, kxtest::kAppSecret);
        else
            qzonetest::useQzonePeer(*m_peer);
        m_peer->reset();
        Renren().logout();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
        // The login is made here; no Send opens one, and forgetting it is counted.
        NetworkRegistry::clear();
        m_forgotten = 0;
        NetworkRegistry::add(std::make_unique<RecordedLogin>(network().id, &m_forgotten));
        m_stage = std::make_unique<sharetest::Stage>();
        m_stage->app->loadTheme();
        m_stage->app->loadEmotions();
    }
    void cleanup()
    {
        m_stage.reset();
        NetworkRegistry::clear();
        Renren().logout();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
    }

    void everyEnding_data()
    {
        QTest::addColumn<QJsonObject>("rule"); // the post's scripted answer; empty: nothing listens
        QTest::addColumn<int>("gifBytes");
        QTest::addColumn<int>("attempts");  // requests of one Send
        QTest::addColumn<QString>("shown"); // "toast", "alert" or "published"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QJsonObject nobody;
        const QJsonObject resetInBody{{"reset_after_bytes", 20000}};
        const QJsonObject html{{"content_type", "text/html"}};
        const auto withHtml = [&](int status, const char *page) {
            QJsonObject rule = html;
            rule["status"] = status;
            rule["body"] = page;
            return rule;
        };
        // Large enough that a reset partway through cannot find the whole body in the sockets' buffers.
        const int big = 32 << 20;
        const int retried = kNetwork == "Sina Weibo" ? 4 : 1;
        const auto lost = [&](const char *shape, const QJsonObject &rule, const QString &why) {
            QTest::newRow(shape) << rule << kGif.size() << 1 << "alert" << why << kMayHaveBeenPublished;
        };
        // Not sent: the network's rule and texts.
        const QStringList notSent = notSentTexts();
        QTest::newRow("refused connection")
            << nobody << kGif.size() << retried << notSent[0] << notSent[1] << notSent[2];
        QTest::newRow("reset before the body's end")
            << resetInBody << big << retried << notSent[0] << notSent[1] << notSent[2];
        lost("closed after the body", {{"drop", true}}, kConnectionFailure);
        lost("reset after the body", {{"reset", true}}, kConnectionFailure);
        lost("trickle past the deadline", {{"trickle", 1}}, "The request timed out");
        lost("502 html", withHtml(502, "<html><body><h1>502 Bad Gateway</h1></body></html>"),
             "Server responded with an error (502 bad gateway)");
        lost("503 html", withHtml(503, "<html><body><h1>503 Service Unavailable</h1></body></html>"),
             "Server responded with an error (503 service unavailable)");
        lost("200 cut off after its headers", {{"cut_after_bytes", 5}}, kConnectionFailure);
        // Sina Weibo keeps its own words for a reply it cannot read.
        lost("200 unreadable", withHtml(200, "<html><body>upstream busy</body></html>"),
             kNetwork == "Sina Weibo" ? "Error occurred when parsing data"
                                      : "The server's answer could not be read.");
        // A 401 page from something on the way is not the network rejecting the login; Kaixin001 tells
        // every 401 as a failed authentication.
        const QJsonObject page401 =
            withHtml(401, "<html><body><h1>401 Authorization Required</h1></body></html>");
        if (kNetwork == "Kaixin001")
            QTest::newRow("401 html") << page401 << kGif.size() << 1 << "alert"
                                      << "Authentication Failed"
                                      << "Wrong username/Email and password combination.";
        else
            lost("401 html", page401, "Server responded with an error (401 unauthorized)");
        // The network's own refusal, though its status is 500: known not to be published.
        const QStringList refused = refusalTexts();
        QTest::newRow("500 with the network's refusal")
            << QJsonObject{{"status", 500}, {"json", networkRefusal()}} << kGif.size() << retried << "alert"
            << refused[0] << refused[1];
        QTest::newRow("200 late but within the deadline")
            << QJsonObject{{"delay", 3}} << kGif.size() << 1 << "published"
            << ""
            << "Share GIF successfully!";
    }
    void everyEnding()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, gifBytes);
        QFETCH(int, attempts);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const Network net = network();
        Sent sent;
        QVERIFY(open(&sent, gifBytes));
        if (rule.isEmpty()) { // nothing listens on port 1 of this machine
            mirvotest::TestEnv::instance().setConfig(
                NetworkConfig::settingName(net.id, "apiBase"),
                QString(apiBase()).replace(QString::number(m_peer->port()), "1"));
        } else {
            rule["path"] = net.path;
            m_peer->script(rule);
        }
        QVERIFY(send(&sent));
        QCOMPARE(sent.attempts, attempts);
        QCOMPARE(m_peer->requests(net.path).size(), rule.isEmpty() ? 0 : attempts);
        verifyEnding(sent, shown, title, message);
    }

    // A redirect answering the whole upload. A 301, 302 or 303 says a server had it: it is not followed (the
    // GET's answer, here the network rejecting the login, would be read as the post's), and the post may
    // have been published, whether the server published it first or not. A 307 or 308 says the server did
    // not act on it: the same body goes again, once, to the same origin, and the reply to that decides.
    void redirectAnsweringThePost_data()
    {
        QTest::addColumn<QJsonObject>("first"); // the answer to the upload
        QTest::addColumn<QJsonObject>("then");  // the answer to the body sent again; empty: the route's
        QTest::addColumn<int>("uploads");       // requests at the post's route
        QTest::addColumn<int>("published");     // what the server published
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString path = network().path;
        const QList<QPair<int, const char *>> moved{
            {301, "moved permanently"}, {302, "found"}, {303, "see other"}};
        for (const auto &[status, text] : moved) {
            for (const bool first : {true, false}) {
                QJsonObject rule = redirect(status, "/see-other");
                rule["route_first"] = first;
                rule["content_type"] = "text/html";
                rule["body"] = "<html><body>Moved</body></html>";
                QTest::addRow("%d, %s", status, first ? "published first" : "not published")
                    << rule << QJsonObject() << 1 << int(first) << "alert"
                    << QStringLiteral("Server responded with an error (%1 %2)").arg(status).arg(text)
                    << kMayHaveBeenPublished;
            }
        }
        const auto once = [&](int status) {
            QJsonObject rule = redirect(status, path);
            rule["times"] = 1;
            return rule;
        };
        const QString published = QStringLiteral("Share GIF successfully!");
        QTest::newRow("307, then published") << once(307) << QJsonObject() << 2 << 1 << "published"
                                             << "" << published;
        QTest::newRow("308, then published") << once(308) << QJsonObject() << 2 << 1 << "published"
                                             << "" << published;
        QTest::newRow("307, then a 502 page")
            << once(307)
            << QJsonObject{{"status", 502},
                           {"content_type", "text/html"},
                           {"body", "<html>Bad Gateway</html>"}}
            << 2 << 0 << "alert"
            << "Server responded with an error (502 bad gateway)" << kMayHaveBeenPublished;
        QTest::newRow("308, then redirected again")
            << once(308) << redirect(307, path) << 2 << 0 << "alert"
            << "Server responded with an error (307 temporarily redirected)" << kMayHaveBeenPublished;
    }
    void redirectAnsweringThePost()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, then);
        QFETCH(int, uploads);
        QFETCH(int, published);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const Network net = network();
        Sent sent;
        QVERIFY(open(&sent));
        m_peer->script(first);
        if (!then.isEmpty()) {
            then["path"] = net.path;
            then["times"] = 1;
            m_peer->script(then);
        }
        QJsonObject rejection = loginRejection();
        rejection["path"] = "/see-other";
        m_peer->script(rejection);
        QVERIFY(send(&sent));
        QCOMPARE(sent.attempts, 1);
        const QJsonArray requests = m_peer->requests(net.path);
        QCOMPARE(requests.size(), uploads);
        QVERIFY(requests[0]["body_size"].toInt() > kGif.size());
        for (const QJsonValue &request : requests) {
            QCOMPARE(request["method"].toString(), QStringLiteral("POST"));
            QCOMPARE(request["body_size"].toInt(), requests[0]["body_size"].toInt());
        }
        QVERIFY(m_peer->requests("/see-other").isEmpty());
        QCOMPARE(publishedCount(), published);
        verifyEnding(sent, shown, title, message);
    }
};

MIRVO_TEST_MAIN(TestLostPosts)
#include "tst_lostposts.moc"
