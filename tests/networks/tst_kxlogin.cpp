#include "networks/KxFixtures.h"
#include "networks/LoginSteps.h"
#include "networks/PageKeys.h"
#include "share/ShareFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/LoggedEvents.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "networks/kaixin/KxEngine.h"
#include "networks/kaixin/KxSentViewController.h"
#include "networks/kaixin/OAuthController.h"
#include "platform/store/Keychain.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebPageView.h"
#include "share/hub/SettingsViewController.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sharetest;
using mirvotest::PeerProcess;
using platform::Keychain;
using platform::Sheet;

namespace {
const int kKaixinRow = 3;

template <typename T> T *topContent()
{
    Sheet *top = Sheet::topSheet();
    return top && !top->isDismissing() ? qobject_cast<T *>(top->content()) : nullptr;
}

// Runs a script in the login page's own world and waits for its value.
QVariant runJs(OAuthController *login, const QString &code)
{
    return logintest::runScript(login->webView(), code);
}

bool pageShows(OAuthController *login, const QString &elementId)
{
    return QTest::qWaitFor(
        [&] {
            return runJs(login, QStringLiteral("!!document.getElementById('%1')").arg(elementId)).toBool();
        },
        mirvotest::kFirstWebPageMs);
}

// Signs in on the peer's page and presses one of its two buttons.
void press(OAuthController *login, const QString &button)
{
    runJs(login, QStringLiteral("document.getElementById('account').value = 'kxtester';"
                                "document.getElementById('password').value = 'secret 密码';"
                                "document.getElementById('%1').click();")
                     .arg(button));
}

using mirvotest::loggedEvents;
} // namespace

// The Kaixin001 login, name lookup and post through the real widgets and the real web page, against the
// peer, which checks every signature with python3-oauthlib.
class TestKxLogin : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"kaixin_peer.py"};
    std::unique_ptr<Stage> m_stage;
    QStringList m_posted;
    QElapsedTimer m_sincePop;

    ShareGifViewController *openShare()
    {
        ShareGifViewController *share = m_stage->openShare(mirvotest::tinyGif());
        (void)QTest::qWaitFor([share] { return share->isAppeared(); });
        return share;
    }
    OAuthController *openLoginFrom(platform::GroupedTable *table)
    {
        QTest::mouseClick(table->cellWidget(0, kKaixinRow), Qt::LeftButton);
        OAuthController *login = topContent<OAuthController>();
        if (!login || !pageShows(login, "allow"))
            return nullptr;
        return login;
    }
    int count(const QString &path) const { return int(m_peer.requests(path).size()); }
    QString storedAuthData() const
    {
        return Keychain::read(AppDelegate::keychainService(), "authData").value;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(kxtest::startPeer(m_peer, &error), qPrintable(error));
        auto &center = platform::NotificationCenter::defaultCenter();
        for (const QString name : {"SaveKXName", "POPKXSEND"})
            center.addObserver(this, name, [this](const platform::Notification &n) {
                m_posted << n.name;
                if (n.name == "POPKXSEND")
                    m_sincePop.start();
            });
    }
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        QVERIFY(Keychain::remove(AppDelegate::keychainService(), "authData").ok);
        m_peer.reset();
        m_peer.mergeState({{"code_page", false}});
        registerNetworks();
        m_stage = std::make_unique<Stage>();
        m_stage->app->_engine = kxtest::newEngine(m_stage->app.get());
        m_posted.clear();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { m_stage.reset(); }

    // Allow on the page: the token is stored, the name looked up once for both screens and shown in both
    // tables, the compose screen opens 1.5 s later and its Send posts the record that the peer checks.
    void allowLogsInAndPosts()
    {
        ShareGifViewController *share = openShare();
        auto *settings = new SettingsViewController; // a second screen that also hears "SaveKXName"
        QScopedPointer<SettingsViewController> settingsOwner(settings);
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        QCOMPARE(Sheet::topSheet()->presenter(), share->navigationController());
        QCOMPARE(Sheet::topSheet()->style(), platform::SheetStyle::PageSheet);
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kSheetFrame);
        QCOMPARE(m_peer.lastRequest("/oauth/request_token").value("query_params")[0][1].toString(),
                 QStringLiteral("basic create_records"));
        QTRY_COMPARE(login->blockerAlpha(), 0.0);

        press(login, "allow");
        QTRY_COMPARE_WITH_TIMEOUT(m_posted, QStringList({"SaveKXName", "POPKXSEND"}), 15000);
        QVERIFY(storedAuthData().contains("oauth_token="));
        QTRY_COMPARE(platform::UserDefaults::standard().string("kaixin_name"), QStringLiteral("开心测试"));
        QCOMPARE(count("/users/me.json"), 1); // one lookup for both screens
        QVERIFY(m_peer.lastRequest("/users/me.json").value("oauth")["valid"].toBool());
        QTRY_COMPARE(row(share->shareTableView, 0, kKaixinRow).second, QStringLiteral("开心测试"));
        QTRY_COMPARE(row(settings->settingsTableView, 0, kKaixinRow).second, QStringLiteral("开心测试"));

        QTRY_VERIFY_WITH_TIMEOUT(topContent<KxSentViewController>(), 5000);
        QVERIFY(m_sincePop.elapsed() >= 1400);
        auto *compose = topContent<KxSentViewController>();
        QCOMPARE(Sheet::topSheet()->presenter(), share->navigationController());
        QTRY_VERIFY(compose->isAppeared());
        QCOMPARE(compose->mTitleLabel->text(), QStringLiteral("Add Description"));
        QCOMPARE(compose->mTextView->text(), QStringLiteral("   分享图片#MirvoGIF#"));
        compose->mTextView->setText(QStringLiteral("看 😀 @a&b"));
        compose->mTextView->setSelectedLocation(1);
        QTest::mouseClick(compose->mButton4, Qt::LeftButton);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("看@ 😀 @a&b"));

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton); // a second Send while posting does nothing
        QTRY_VERIFY_WITH_TIMEOUT(!topContent<KxSentViewController>(), 15000);
        QTRY_VERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("Share GIF successfully!"));
        QCOMPARE(count("/records/add.json"), 1);
        const QJsonObject record = m_peer.state().value("records")[0].toObject();
        QCOMPARE(record["content"].toString(), QStringLiteral("看@ 😀 @a&b"));
        QCOMPARE(record["save_to_album"].toString(), QStringLiteral("0"));
        QCOMPARE(QByteArray::fromBase64(record["pic_base64"].toString().toLatin1()), mirvotest::tinyGif());
        QVERIFY(m_peer.lastRequest("/records/add.json").value("oauth")["valid"].toBool());
        const QStringList events = loggedEvents();
        QCOMPARE(events.mid(events.size() - 2),
                 QStringList({"MirvoGIF_HD Sent Total", "MirvoGIF_HD Sent to Kaixin"}));
    }

    // A disk that refuses the name the login looks up: the token data comes back out of the keyring, the
    // user is told until they answer, the row reads "Not Connected", and nothing opens by itself: the row
    // is not run again for a login that was not kept.
    void fullDiskKeepsNoHalfLogin()
    {
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        QTRY_COMPARE(login->blockerAlpha(), 0.0);
        QVERIFY(mirvotest::onFullDisk([&] { press(login, "allow"); },
                                      [] { return platform::Alert::last() != nullptr; }));
        platform::Alert *alert = platform::Alert::last();
        QCOMPARE(alert->title(), QStringLiteral("Error"));
        QVERIFY2(alert->message().startsWith("Your Kaixin001 login could not be kept: "),
                 qPrintable(alert->message()));
        QCOMPARE(m_posted, QStringList({"SaveKXName", "POPKXSEND"}));
        QCOMPARE(count("/users/me.json"), 1);

        // Well past the row's 1.5 s and a toast's 3 s: the alert is still the top layer.
        QTest::qWait(4000);
        QCOMPARE(platform::Alert::openAlerts(), QList<platform::Alert *>({alert}));
        QVERIFY(alert->isVisible());
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
        mirvotest::shot(alert->window(), "kaixin001-login-not-kept");
        QCOMPARE(count("/oauth/request_token"), 1);
        alert->clickButton(0);
        QTest::qWait(1700);
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
        QCOMPARE(count("/oauth/request_token"), 1);

        Keychain::forgetCache();
        QCOMPARE(storedAuthData(), QString());
        QVERIFY(!m_stage->app->engine()->isAuthorized());
        QTRY_COMPARE(row(share->shareTableView, 0, kKaixinRow).second, QStringLiteral("Not Connected"));
        platform::UserDefaults::reset();
        QVERIFY(!platform::UserDefaults::standard().contains("kaixin_name"));
    }

    // The refuse button's form post is held back in the page: the screen closes a second later, nothing
    // is announced and the refusal never reaches the network.
    void refuseClosesWithoutAnnouncing()
    {
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        QSignalSpy failed(login, &OAuthController::failed);
        press(login, "refuse");
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(topContent<OAuthController>()); // still up for a moment
        QTRY_VERIFY_WITH_TIMEOUT(!topContent<OAuthController>(), 3000);
        QTest::qWait(1700);
        QVERIFY(m_posted.isEmpty());
        QCOMPARE(m_peer.state().value("refusals").toArray().size(), 0);
        QCOMPARE(count("/oauth/access_token"), 0);
        QVERIFY(Sheet::topSheet()->content() == share->navigationController());
    }

    // The login page's own fields by keys, from the sheet's Cancel and back; Escape cancels the login.
    void pageByKeys_data() { logintest::addKeyWalkRows(); }
    void pageByKeys()
    {
        const logintest::KeyWalkRow row = logintest::startKeyWalkRow(*m_stage);
        if (row.ranElsewhere)
            return;
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        const QString error =
            logintest::walkPageByKeys(login->webView(), {"account", "password", "allow", "refuse", "deny"},
                                      platform::L("Cancel"), row.heard.get());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(!topContent<OAuthController>());
        QVERIFY(m_posted.isEmpty());
        QVERIFY(storedAuthData().isEmpty());
    }

    // A screen reader is told where the page's first field and its button are drawn once the sheets have
    // slid in, in the window at full size and shrunk.
    void pageReportedWhereDrawn_data() { logintest::addWindowSizeRows(); }
    void pageReportedWhereDrawn()
    {
        QFETCH(double, shrink);
        const auto animations = mirvotest::animationsOn();
        m_stage->shrink(shrink);
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        QCOMPARE(login->webView()->webView()->isWindow(), shrink < 1);
        const QString error = logintest::reportedWhereDrawn(
            login->webView(),
            {{"account", "Account", QAccessible::EditableText}, {"allow", "Allow", QAccessible::Button}});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void answerAtTheCallback_data() { logintest::addCallbackAnswerRows(); }
    // Nothing is ever loaded from the callback address (the peer's here, to show it): a refusal sent there
    // closes the screen quietly a second later, another error with its text, and an answer without either
    // leaves the page where it was. Nothing is stored or announced.
    void answerAtTheCallback()
    {
        QFETCH(QString, query);
        QFETCH(bool, closes);
        QFETCH(QString, alert);
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig("kaixin001/callback", m_peer.url("/callback").toString());
        const auto restore =
            qScopeGuard([&] { env.setConfig("kaixin001/callback", "mirvogifhd://kaixin001/callback"); });
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        QSignalSpy failed(login, &OAuthController::failed);
        if (query.isEmpty())
            runJs(login, "document.getElementById('deny').click();");
        else
            runJs(login, QStringLiteral("location.assign('/oauth/authorize/deny?oauth_token=%1&%2');")
                             .arg(m_stage->app->engine()->requestToken(), query));
        QTRY_VERIFY_WITH_TIMEOUT(count("/oauth/authorize/deny") == 1, 15000);
        if (closes) {
            QTRY_COMPARE(failed.size(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(!topContent<OAuthController>(), 3000);
        } else {
            QTest::qWait(1500);
            QCOMPARE(topContent<OAuthController>(), login);
            QVERIFY(failed.isEmpty());
        }
        QCoreApplication::sendPostedEvents();
        if (platform::Alert::last())
            mirvotest::shot(platform::Alert::last(),
                            QStringLiteral("kaixin001-callback-%1").arg(QTest::currentDataTag()));
        QCOMPARE(platform::Alert::last() ? platform::Alert::last()->message() : QString(), alert);
        QCOMPARE(count("/callback"), 0);
        QCOMPARE(count("/oauth/access_token"), 0);
        QVERIFY(m_posted.isEmpty());
        QVERIFY(storedAuthData().isEmpty());
    }

    // Cancel closes at once; the next login screen asks for a new request token.
    void cancelThenNewLoginGetsAFreshToken()
    {
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        const QString first = m_peer.lastRequest("/oauth/authorize").value("query_params")[0][1].toString();
        QTest::mouseClick(login->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!topContent<OAuthController>(), logintest::kCancelClosesMs);
        QVERIFY(m_posted.isEmpty());
        QVERIFY(openLoginFrom(share->shareTableView));
        QCOMPARE(count("/oauth/request_token"), 2);
        QVERIFY(m_peer.lastRequest("/oauth/authorize").value("query_params")[0][1].toString() != first);
    }

    void stepThatNeverAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cancel"); // else the deadline ends it
        for (const char *path : {"/oauth/request_token", "/oauth/access_token"}) {
            QTest::addRow("%s, Cancel", path) << path << true;
            QTest::addRow("%s, deadline", path) << path << false;
        }
    }
    // The window answers while a token call waits; Cancel ends the login at once, the deadline with a
    // message, and nothing is stored or announced either way.
    void stepThatNeverAnswers()
    {
        QFETCH(QString, path);
        QFETCH(bool, cancel);
        logintest::ShortStepDeadline deadline(3);
        m_peer.script(logintest::neverAnswers(path));
        ShareGifViewController *share = openShare();
        OAuthController *login = nullptr;
        if (path == "/oauth/access_token") {
            login = openLoginFrom(share->shareTableView);
            QVERIFY(login);
            press(login, "allow");
        } else {
            QTest::mouseClick(share->shareTableView->cellWidget(0, kKaixinRow), Qt::LeftButton);
            login = topContent<OAuthController>();
            QVERIFY(login);
        }
        QTRY_COMPARE_WITH_TIMEOUT(count(path), 1, 20000);
        QVERIFY(logintest::windowTakesInput(login));
        if (cancel) {
            QTest::mouseClick(login->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!topContent<OAuthController>(), logintest::kCancelClosesMs);
            QTest::qWait(3500); // past the deadline: nothing comes back to life
            QVERIFY(!platform::Alert::last());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 10000);
            QCOMPARE(platform::Alert::last()->message(), QStringLiteral("The request timed out"));
            QTRY_VERIFY(!topContent<OAuthController>());
        }
        QVERIFY(m_posted.isEmpty());
        QVERIFY(storedAuthData().isEmpty());
        QVERIFY(!m_stage->app->engine()->isAuthorized());
    }

    void verifierRedirect_data()
    {
        QTest::addColumn<QString>("query"); // %1: this screen's request token
        QTest::addColumn<bool>("exchanged");
        QTest::newRow("this screen's token") << "oauth_token=%1&oauth_verifier=424242" << true;
        QTest::newRow("no token") << "oauth_verifier=424242" << false;
        QTest::newRow("another token") << "oauth_token=rt-forged&oauth_verifier=424242" << false;
    }
    // Only the request token this screen fetched may bring a verifier; any other ends the login with a
    // message and nothing is exchanged.
    void verifierRedirect()
    {
        QFETCH(QString, query);
        QFETCH(bool, exchanged);
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        const QString requestToken = m_stage->app->engine()->requestToken();
        QVERIFY(!requestToken.isEmpty());
        const QString target = KxEngine::callbackUrl() + "?" + query.arg(requestToken);
        runJs(login, "location.href = '" + target + "'");
        if (exchanged) {
            QTRY_COMPARE_WITH_TIMEOUT(count("/oauth/access_token"), 1, 15000);
            const QJsonObject seen = m_peer.lastRequest("/oauth/access_token");
            const QJsonObject params = seen["oauth"]["params"].toObject();
            QCOMPARE(params["oauth_token"].toString(), requestToken);
            QCOMPARE(params["oauth_verifier"].toString(), QStringLiteral("424242"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 10000);
            QCOMPARE(platform::Alert::last()->message(),
                     QStringLiteral("The login could not be verified. Please try again."));
            QTRY_VERIFY(!topContent<OAuthController>());
            QTest::qWait(300);
            QCOMPARE(count("/oauth/access_token"), 0);
            QVERIFY(m_posted.isEmpty());
        }
    }

    void isPin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pin");
        QTest::newRow("six digits") << "123456" << true;
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("a letter") << "12a456" << false;
        QTest::newRow("full-width digits") << "１２３４５６" << false;
        QTest::newRow("spaces around") << " 12345" << false;
    }
    void isPin()
    {
        QFETCH(QString, text);
        QFETCH(bool, pin);
        QCOMPARE(OAuthController::isPin(text), pin);
    }

    // Only a code of six digits copied while the screen is shown starts the exchange, and only once.
    void clipboardCodeLogsInOnce()
    {
        m_peer.mergeState({{"code_page", true}, {"next_verifier", "123456"}});
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        press(login, "allow");
        QVERIFY(pageShows(login, "code"));
        for (const QString text : {"12345", "1234567", "12a456", "１２３４５６"})
            QGuiApplication::clipboard()->setText(text);
        QTest::qWait(300);
        QVERIFY(m_posted.isEmpty());
        QCOMPARE(count("/oauth/access_token"), 0);
        QGuiApplication::clipboard()->setText("123456");
        QGuiApplication::clipboard()->setText("123456");
        QTRY_COMPARE_WITH_TIMEOUT(m_posted, QStringList({"SaveKXName", "POPKXSEND"}), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(topContent<KxSentViewController>(), 5000);
        QCOMPARE(count("/oauth/access_token"), 1);
        QCOMPARE(m_posted.size(), 2);
    }

    // A failed exchange is told and announces nothing; the screen offers a new page and the next try works.
    void failedExchangeAnnouncesNothing()
    {
        m_peer.script({{"path", "/oauth/access_token"}, {"status", 500}, {"times", 1}});
        ShareGifViewController *share = openShare();
        OAuthController *login = openLoginFrom(share->shareTableView);
        QVERIFY(login);
        press(login, "allow");
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Error"));
        platform::Alert::last()->clickButton(0);
        QVERIFY(m_posted.isEmpty());
        QVERIFY(storedAuthData().isEmpty());
        QCOMPARE(topContent<OAuthController>(), login);
        QCOMPARE(count("/oauth/request_token"), 2);
        const QString fresh = m_stage->app->engine()->requestToken();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return runJs(login, "document.querySelector('input[name=oauth_token]').value").toString() ==
                       fresh;
            },
            20000));
        press(login, "allow");
        QTRY_COMPARE_WITH_TIMEOUT(m_posted, QStringList({"SaveKXName", "POPKXSEND"}), 15000);
    }

    // A login from the settings sheet above the share screen opens no compose screen under it; Disconnect
    // then signs out and empties the token cache.
    void settingsLoginAndDisconnect()
    {
        ShareGifViewController *share = openShare();
        share->setBtnAction();
        auto *settings = topContent<platform::NavigationController>()
                             ? Sheet::topSheet()->findChild<SettingsViewController *>()
                             : nullptr;
        QVERIFY(settings);
        QTRY_VERIFY(settings->isAppeared());
        OAuthController *login = openLoginFrom(settings->settingsTableView);
        QVERIFY(login);
        QCOMPARE(Sheet::topSheet()->presenter(), settings);
        QCOMPARE(Sheet::topSheet()->style(), platform::SheetStyle::FormSheet);
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kPlatformFrame);
        press(login, "allow");
        QTRY_COMPARE_WITH_TIMEOUT(row(settings->settingsTableView, 0, kKaixinRow).second,
                                  QStringLiteral("开心测试"), 15000);
        QTest::qWait(2500);
        QCOMPARE(Sheet::topSheet()->findChild<SettingsViewController *>(), settings);
        QVERIFY(!Sheet::topSheet()->findChild<KxSentViewController *>());

        QTest::mouseClick(settings->settingsTableView->cellWidget(0, kKaixinRow), Qt::LeftButton);
        QTRY_VERIFY(!platform::ActionSheet::openSheets().isEmpty());
        platform::ActionSheet::openSheets().last()->clickButton(0);
        QTRY_COMPARE(row(settings->settingsTableView, 0, kKaixinRow).second, QStringLiteral("Not Connected"));
        QVERIFY(Keychain::read(AppDelegate::keychainService(), "authData").found);
        QCOMPARE(storedAuthData(), QString());
        QVERIFY(!m_stage->app->engine()->isAuthorized());
        QTRY_COMPARE(row(share->shareTableView, 0, kKaixinRow).second, QStringLiteral("Not Connected"));
    }

    void emptyGifIsNotPosted()
    {
        QVERIFY(kxtest::logIn(m_peer, *m_stage->app->_engine).ok);
        openShare();
        auto *compose = new KxSentViewController;
        presentFrom(Sheet::topSheet()->content(), compose, {});
        QTRY_VERIFY(compose->isAppeared());
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(),
                 QStringLiteral("Your GIF Image is broken.Please try again."));
        QVERIFY(!compose->isSending());
        QCOMPARE(count("/records/add.json"), 0);
    }

    void failedPostKeepsTheScreen_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button"); // "Close": the client's alert; "OK": it may have been published
        QTest::newRow("200 with error")
            << QJsonObject{{"json", QJsonObject{{"error", "too often"}}}} << "kaixin Server Error"
            << "Close";
        QTest::newRow("500") << QJsonObject{{"status", 500}, {"body", ""}}
                             << "Server responded with an error (500 internal server error)"
                             << "OK";
        QTest::newRow("200 busy page")
            << QJsonObject{{"body", "<html><body>Service busy</body></html>"}, {"content_type", "text/html"}}
            << "The server's answer could not be read."
            << "OK";
    }
    // Any failure keeps the screen and its text, with the client's alert for a refusal, or the alert that the
    // post may have been published when nothing says whether it was; Send then works again.
    void failedPostKeepsTheScreen()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QVERIFY(kxtest::logIn(m_peer, *m_stage->app->_engine).ok);
        QVERIFY(!OAuthController::controllerToEnterCredentialsWithEngine(m_stage->app->_engine));
        ShareGifViewController *share = openShare();
        QTest::mouseClick(share->shareTableView->cellWidget(0, kKaixinRow), Qt::LeftButton);
        auto *compose = topContent<KxSentViewController>(); // logged in: the row opens it at once
        QVERIFY(compose);
        QCOMPARE(compose->gifData(), mirvotest::tinyGif());
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kSheetFrame);
        QTRY_VERIFY(compose->isAppeared());
        compose->mTextView->setText("kept");
        rule["path"] = "/records/add.json";
        rule["times"] = 1;
        m_peer.script(rule);
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last() && platform::Alert::last()->title() == title, 15000);
        QCOMPARE(platform::Alert::last()->buttonTitles(), QStringList{button});
        if (button == "OK")
            QCOMPARE(
                platform::Alert::last()->message(),
                QStringLiteral("The post may have been published. Please check before sending it again."));
        platform::Alert::last()->clickButton(0);
        QCOMPARE(topContent<KxSentViewController>(), compose);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("kept"));
        QVERIFY(!compose->isSending());
        QVERIFY(!compose->kaixinClient());

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!topContent<KxSentViewController>(), 15000);
        QCOMPARE(m_peer.state().value("records").toArray().size(), 1);
    }

    // The network refuses the stored token: it is forgotten, the row says so, the next Send opens the login
    // and after it the same text posts once, and the screen closes. The first login came through the share
    // screen's row, which runs again after its own login only: not after the one started from the compose
    // screen, which would open a second compose screen over the posted one.
    void rejectedTokenIsForgottenAndTheTextPostsAfterTheNextLogin()
    {
        ShareGifViewController *share = openShare();
        OAuthController *first = openLoginFrom(share->shareTableView);
        QVERIFY(first);
        press(first, "allow");
        QTRY_VERIFY_WITH_TIMEOUT(topContent<KxSentViewController>(), 15000); // the row, run again
        QPointer<KxSentViewController> compose = topContent<KxSentViewController>();
        QVERIFY(compose);
        QTRY_VERIFY(compose->isAppeared());
        QTRY_COMPARE(row(share->shareTableView, 0, kKaixinRow).second, QStringLiteral("开心测试"));
        compose->mTextView->setText("kept after the login");
        m_peer.script({{"path", "/records/add.json"},
                       {"status", 401},
                       {"json", QJsonObject{{"error", "token expired"}}},
                       {"times", 1}});

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Authentication Failed"));
        platform::Alert::last()->clickButton(0);
        QVERIFY(!m_stage->app->engine()->isAuthorized());
        QTRY_COMPARE(row(share->shareTableView, 0, kKaixinRow).second, QStringLiteral("Not Connected"));
        QCOMPARE(topContent<KxSentViewController>(), compose.data());
        QCOMPARE(compose->mTextView->text(), QStringLiteral("kept after the login"));

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        OAuthController *login = topContent<OAuthController>();
        QVERIFY(login);
        QCOMPARE(Sheet::topSheet()->presenter(), compose.data());
        QVERIFY(pageShows(login, "allow"));
        press(login, "allow");
        QTRY_VERIFY_WITH_TIMEOUT(topContent<KxSentViewController>() == compose, 15000);
        QVERIFY(m_stage->app->engine()->isAuthorized());

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!compose, 15000);
        QTRY_VERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("Share GIF successfully!"));
        platform::Alert::last()->clickButton(0);
        QTest::qWait(2500); // past the share screen's pause before running its row again
        for (Sheet *sheet : Sheet::openSheets())
            QVERIFY(!sheet->findChild<KxSentViewController *>());
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
        QCOMPARE(m_peer.state().value("records").toArray().size(), 1);
        QCOMPARE(m_peer.state().value("records")[0]["content"].toString(),
                 QStringLiteral("kept after the login"));
    }
};

MIRVO_TEST_MAIN(TestKxLogin)
#include "tst_kxlogin.moc"
