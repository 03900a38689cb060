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

// A network's compose screen that counts the attempts it starts, whichever way it posts.
template <typename Screen> class Counted : public Screen {
public:
    int attempts = 0;

protected:
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override
    {
        ++attempts;
        return Screen::makeRequest(text);
    }
    bool startClientPost(const QString &text) override
    {
        const bool started = Screen::startClientPost(text);
        attempts += started;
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

// One Send is one post on every network: a server that takes the whole post and then closes or resets the
// connection without answering sees it once, whatever the network's retry rule, and the user is told that
// it may have been published, with the text and draft kept. A connection refused before anything went out
// still follows each network's own rule and texts.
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

    // Logs in as each network's login would store it; the compose screen, counting its attempts.
    ComposeSuperVC *openCompose(const QString &name, const int **attempts)
    {
        AppDelegate *app = m_stage->app.get();
        ComposeSuperVC *compose = nullptr;
        const auto keep = [&](auto *screen) {
            *attempts = &screen->attempts;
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
    }

    void oneSendIsOnePost_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("ending"); // how the server ends the post: "drop", "reset", or "refused"
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("title");   // empty: a toast
        QTest::addColumn<QString>("message"); // the alert's, or the toast's
        for (const QString network : {"Sina Weibo", "Tencent Weibo", "Renren", "Kaixin001", "Qzone"}) {
            for (const QString ending : {"drop", "reset"})
                QTest::addRow("%s, %s after the body", qPrintable(network), qPrintable(ending))
                    << network << ending << 1 << kConnectionFailure << kMayHaveBeenPublished;
        }
        QTest::newRow("Sina Weibo, refused") << "Sina Weibo"
                                             << "refused" << 4 << "" << kConnectionFailure;
        QTest::newRow("Tencent Weibo, refused") << "Tencent Weibo"
                                                << "refused" << 1 << "" << kConnectionFailure;
        QTest::newRow("Renren, refused") << "Renren"
                                         << "refused" << 1 << "返回json数据信息" << kConnectionFailure;
        QTest::newRow("Kaixin001, refused") << "Kaixin001"
                                            << "refused" << 1 << "Connection Failed" << kConnectionFailure;
        QTest::newRow("Qzone, refused") << "Qzone"
                                        << "refused" << 1 << "Error"
                                        << "Error occurred when sharing GIF";
    }
    void oneSendIsOnePost()
    {
        QFETCH(QString, network);
        QFETCH(QString, ending);
        QFETCH(int, attempts);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const Network net = this->network(network);
        const int *started = nullptr;
        QPointer<ComposeSuperVC> compose = openCompose(network, &started);
        QVERIFY(compose);
        compose->mTextView->setFocus();
        QTest::keyClicks(compose->mTextView, "once ");
        const QString text = compose->mTextView->text();
        if (ending == "refused") // nothing listens on port 1 of this machine
            mirvotest::TestEnv::instance().setConfig(
                NetworkConfig::settingName(net.id, "apiBase"),
                QString(net.apiBase).replace(QString::number(net.peer->port()), "1"));
        else
            net.peer->script({{"path", net.path}, {ending, true}});
        const QStringList eventsBefore = loggedEvents();

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!compose->isSending(), 30000);
        QTest::qWait(500); // the HTTP stack would resend within milliseconds
        QCOMPARE(*started, attempts);
        if (ending != "refused")
            QCOMPARE(net.peer->requests(net.path).size(), 1);

        QCoreApplication::sendPostedEvents(); // the delegate's messages are queued
        if (title.isEmpty()) {
            QTRY_VERIFY(m_stage->app->errorMsgView);
            QCOMPARE(m_stage->app->errorMsgView->findChild<QLabel *>("errorMsgLabel")->text(), message);
            QVERIFY(Alert::openAlerts().isEmpty());
        } else {
            QCOMPARE(Alert::openAlerts().size(), 1);
            QCOMPARE(Alert::last()->title(), title);
            QCOMPARE(Alert::last()->message(), message);
        }
        shoot(QStringLiteral("lost-%1-%2").arg(network, ending));
        QCOMPARE(platform::Sheet::topSheet()->content(), compose.data());
        QCOMPARE(compose->mTextView->text(), text.trimmed());
        QCOMPARE(ComposeDraft::read().value_or(QString()), text);
        QCOMPARE(loggedEvents(), eventsBefore);
        QVERIFY(m_stage->app->autoRotateEnabled);
        QVERIFY(compose->mBackBtn->isEnabled());
    }
};

MIRVO_TEST_MAIN(TestLostPosts)
#include "tst_lostposts.moc"
