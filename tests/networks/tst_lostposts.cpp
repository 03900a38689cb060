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

using mirvotest::PeerProcess;
using platform::Alert;
using platform::NetworkConfig;

namespace {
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

using mirvotest::loggedEvents;

// With MIRVO_SHOTS set, the main window as the user sees it now.
void shoot(const QString &name)
{
    const QString dir = qEnvironmentVariable("MIRVO_SHOTS");
    if (!dir.isEmpty())
        platform::Window::main()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
} // namespace

// Every way a post can end, on every network, as the user meets it: how many requests the server sees for
// one Send, and what the user reads. A post the server cannot have whole follows the network's own retry rule
// and texts, as does the network's own refusal; once the whole body went out and nothing says whether it was
// published (no answer, the time ran out, a reply cut off, a gateway's error page, a reply that cannot be
// read), the server sees it once and the user is told that it may have been published, with the text and
// draft kept.
class TestLostPosts : public QObject {
    Q_OBJECT
    PeerProcess m_sina{"sina_weibo_peer.py"};
    PeerProcess m_tencent{"tencent_weibo_peer.py"};
    PeerProcess m_renren{"renren_peer.py"};
    PeerProcess m_kaixin{"kaixin_peer.py"};
    PeerProcess m_qzone{"qzone_peer.py"};
    std::unique_ptr<sharetest::Stage> m_stage;

    struct Network {
        PeerProcess *peer;
        QString path; // the post's route
        NetworkConfig::Network id;
        QString apiBase; // the API address, pointed at a closed port for a refused connection
    };
    Network network(const QString &name)
    {
        if (name == "Sina Weibo")
            return {&m_sina, "/statuses/upload.json", NetworkConfig::Network::SinaWeibo, m_sina.baseUrl()};
        if (name == "Tencent Weibo")
            return {&m_tencent, "/api/t/add_pic", NetworkConfig::Network::TencentWeibo, m_tencent.baseUrl()};
        if (name == "Renren")
            return {&m_renren, "/restserver.do", NetworkConfig::Network::Renren,
                    m_renren.baseUrl() + "restserver.do"};
        if (name == "Kaixin001")
            return {&m_kaixin, "/records/add.json", NetworkConfig::Network::Kaixin001, m_kaixin.baseUrl()};
        return {&m_qzone, "/photo/upload_pic", NetworkConfig::Network::Qzone, m_qzone.baseUrl()};
    }

    // Each network's own refusal of a post.
    static QJsonObject networkRefusal(const QString &name)
    {
        if (name == "Sina Weibo")
            return {{"error_code", 20019},
                    {"error", "repeated weibo text"},
                    {"request", "/statuses/upload.json"}};
        if (name == "Tencent Weibo")
            return {{"ret", 4}, {"errcode", 13}, {"msg", "repeated content"}};
        if (name == "Renren")
            return {{"error_code", 20302}, {"error_msg", "photo upload failed"}};
        if (name == "Kaixin001")
            return {{"error", "system busy"}};
        return {{"ret", -5}, {"msg", "system busy"}};
    }

    // What the network tells of a post that did not reach the server whole: how, the title, the message.
    static QStringList notSentTexts(const QString &name)
    {
        if (name == "Sina Weibo" || name == "Tencent Weibo")
            return {"toast", "", kConnectionFailure};
        if (name == "Renren")
            return {"alert", "返回json数据信息", kConnectionFailure};
        if (name == "Kaixin001")
            return {"alert", "Connection Failed", kConnectionFailure};
        return {"alert", "Error", "Error occurred when sharing GIF"};
    }
    // The alert's title and message for the network's refusal.
    static QStringList refusalTexts(const QString &name)
    {
        if (name == "Sina Weibo")
            return {"Error", "Error occurred when parsing data"};
        if (name == "Tencent Weibo")
            return {"Error", "repeated content"};
        if (name == "Renren")
            return {"返回json数据信息", "photo upload failed"};
        if (name == "Kaixin001")
            return {"Server responded with an error", "internal server error"};
        return {"Error", "Error occurred when sharing GIF"};
    }

    // Logs in as each network's login would store it; the compose screen, counting its attempts.
    ComposeSuperVC *openCompose(const QString &name, int *attempts)
    {
        AppDelegate *app = m_stage->app.get();
        ComposeSuperVC *compose = nullptr;
        const auto keep = [&](auto *screen) {
            screen->attempts = attempts;
            compose = screen;
        };
        if (name == "Sina Weibo") {
            app->mDefaultAccount = std::make_unique<Accounts>();
            app->mDefaultAccount->mLoginID = PeerProcess::kSinaLogin;
            app->mDefaultAccount->mAccessToken = PeerProcess::kSinaToken;
            app->mDefaultAccount->mAccessTokenSecret = PeerProcess::kSinaTokenSecret;
            keep(new Counted<ComposeWeiboVC>);
        } else if (name == "Tencent Weibo") {
            app->appKey = "801234567";
            app->appSecret = "c0ffee00c0ffee00c0ffee00c0ffee00";
            app->tokenKey = "token-2001";
            app->tokenSecret = "tokensecret-2001";
            keep(new Counted<QWeiboSentViewController>);
        } else if (name == "Renren") {
            if (!logintest::renrenLogIn(m_renren).ok)
                return nullptr;
            keep(new Counted<RRSentViewController>);
        } else if (name == "Kaixin001") {
            app->_engine = kxtest::newEngine(app);
            if (!kxtest::logIn(m_kaixin, *app->_engine).ok)
                return nullptr;
            keep(new Counted<KxSentViewController>);
        } else {
            if (qzonetest::logIn(m_qzone) != ZOQzone::kSuccess)
                return nullptr;
            keep(new Counted<ZOQzoneShareViewController>);
        }
        compose->setGifData(kGif);
        m_stage->root->presentModalViewController(compose, platform::SheetStyle::PageSheet);
        return QTest::qWaitFor([&] { return compose->isAppeared(); }) ? compose : nullptr;
    }

private slots:
    void initTestCase()
    {
        QString error;
        for (PeerProcess *peer : {&m_sina, &m_tencent, &m_renren, &m_kaixin, &m_qzone})
            QVERIFY2(peer->start(&error), qPrintable(error));
    }
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        m_sina.useAsSinaWeibo();
        m_tencent.useAs(NetworkConfig::Network::TencentWeibo, "801234567",
                        "c0ffee00c0ffee00c0ffee00c0ffee00");
        logintest::useRenrenPeer(m_renren);
        m_kaixin.useAs(NetworkConfig::Network::Kaixin001, kxtest::kAppKey, kxtest::kAppSecret);
        qzonetest::useQzonePeer(m_qzone);
        for (PeerProcess *peer : {&m_sina, &m_tencent, &m_renren, &m_kaixin, &m_qzone})
            peer->reset();
        Renren().logout();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
        NetworkRegistry::clear(); // the logins are made here; no Send opens one
        m_stage = std::make_unique<sharetest::Stage>();
        m_stage->app->loadTheme();
        m_stage->app->loadEmotions();
    }
    void cleanup()
    {
        m_stage.reset();
        Renren().logout();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
    }

    void everyEnding_data()
    {
        QTest::addColumn<QString>("network");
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
        for (const QString network : {"Sina Weibo", "Tencent Weibo", "Renren", "Kaixin001", "Qzone"}) {
            const QByteArray utf8 = network.toUtf8();
            const char *name = utf8.constData();
            const int retried = network == "Sina Weibo" ? 4 : 1;
            const auto lost = [&](const char *shape, const QJsonObject &rule, const QString &why) {
                QTest::addRow("%s, %s", name, shape)
                    << network << rule << kGif.size() << 1 << "alert" << why << kMayHaveBeenPublished;
            };
            // Not sent: the network's rule and texts.
            const QStringList notSent = notSentTexts(network);
            QTest::addRow("%s, refused connection", name)
                << network << nobody << kGif.size() << retried << notSent[0] << notSent[1] << notSent[2];
            QTest::addRow("%s, reset before the body's end", name)
                << network << resetInBody << big << retried << notSent[0] << notSent[1] << notSent[2];
            lost("closed after the body", {{"drop", true}}, kConnectionFailure);
            lost("reset after the body", {{"reset", true}}, kConnectionFailure);
            lost("trickle past the deadline", {{"trickle", 1}}, "The request timed out");
            lost("502 html", withHtml(502, "<html><body><h1>502 Bad Gateway</h1></body></html>"),
                 "Server responded with an error (502 bad gateway)");
            lost("503 html", withHtml(503, "<html><body><h1>503 Service Unavailable</h1></body></html>"),
                 "Server responded with an error (503 service unavailable)");
            lost("200 cut off after its headers", {{"cut_after_bytes", 5}}, kConnectionFailure);
            lost("200 unreadable", withHtml(200, "<html><body>upstream busy</body></html>"),
                 "The server's answer could not be read.");
            // The network's own refusal, though its status is 500: known not to be published.
            const QStringList refused = refusalTexts(network);
            QTest::addRow("%s, 500 with the network's refusal", name)
                << network << QJsonObject{{"status", 500}, {"json", networkRefusal(network)}} << kGif.size()
                << retried << "alert" << refused[0] << refused[1];
            QTest::addRow("%s, 200 late but within the deadline", name)
                << network << QJsonObject{{"delay", 3}} << kGif.size() << 1 << "published"
                << ""
                << "Share GIF successfully!";
        }
    }
    void everyEnding()
    {
        QFETCH(QString, network);
        QFETCH(QJsonObject, rule);
        QFETCH(int, gifBytes);
        QFETCH(int, attempts);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const Network net = this->network(network);
        int started = 0;
        QPointer<ComposeSuperVC> compose = openCompose(network, &started);
        QVERIFY(compose);
        if (gifBytes != kGif.size())
            compose->setGifData(kGif + QByteArray(gifBytes - kGif.size(), '\x05'));
        compose->mTextView->setFocus();
        QTest::keyClicks(compose->mTextView, "once ");
        const QString text = compose->mTextView->text();
        if (rule.isEmpty()) { // nothing listens on port 1 of this machine
            mirvotest::TestEnv::instance().setConfig(
                NetworkConfig::settingName(net.id, "apiBase"),
                QString(net.apiBase).replace(QString::number(net.peer->port()), "1"));
        } else {
            rule["path"] = net.path;
            net.peer->script(rule);
        }
        const QStringList eventsBefore = loggedEvents();

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        // The longest: a reply that trickles until the upload's deadline.
        QTRY_VERIFY_WITH_TIMEOUT(!compose || !compose->isSending(), 60000);
        QTest::qWait(500); // the HTTP stack would resend within milliseconds
        QCOMPARE(started, attempts);
        QCOMPARE(net.peer->requests(net.path).size(), rule.isEmpty() ? 0 : attempts);

        QCoreApplication::sendPostedEvents(); // the delegate's messages are queued
        if (shown == "toast") {
            QTRY_VERIFY(m_stage->app->errorMsgView);
            QCOMPARE(m_stage->app->errorMsgView->findChild<QLabel *>("errorMsgLabel")->text(), message);
            QVERIFY(Alert::openAlerts().isEmpty());
        } else {
            QCOMPARE(Alert::openAlerts().size(), 1);
            QCOMPARE(Alert::last()->title(), title);
            QCOMPARE(Alert::last()->message(), message);
        }
        shoot(QStringLiteral("ending-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(m_stage->app->autoRotateEnabled);
        if (shown == "published") {
            QTRY_VERIFY(!compose);
            QCOMPARE(loggedEvents().mid(eventsBefore.size()).value(0),
                     QStringLiteral("MirvoGIF_HD Sent Total"));
            return;
        }
        QCOMPARE(platform::Sheet::topSheet()->content(), compose.data());
        QCOMPARE(compose->mTextView->text(), text.trimmed());
        QCOMPARE(ComposeDraft::read().value_or(QString()), text);
        QCOMPARE(loggedEvents(), eventsBefore);
        QVERIFY(compose->mBackBtn->isEnabled());
    }
};

MIRVO_TEST_MAIN(TestLostPosts)
#include "tst_lostposts.moc"
