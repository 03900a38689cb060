/*
 * Drives the Tencent Weibo login sheet and compose screen end to end, against a peer process that
 * plays the network's OAuth and posting endpoints. Before each test, init gives a fresh home, the
 * default callback, empty keyring entries, a reset peer and a new Stage whose app has a theme,
 * emotions and a selected image. cleanup tears the stage down and forgets the keys again. Helpers
 * open the login from the share screen's row, or open a compose screen over a bound account. Tests
 * then check the peer's recorded requests and state, the keyring and defaults, the alerts shown
 * and the account-change notifications posted. The peer's script and mergeState calls must come
 * before the step they shape, because they change the answers it gives to later requests.
 */
#include "networks/LoginSteps.h"
#include "networks/PageKeys.h"
#include "share/ShareFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/LoggedEvents.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "networks/tencent-weibo/QVerifyWebViewController.h"
#include "networks/tencent-weibo/QWeiboSentViewController.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Keychain.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebPageView.h"
#include "share/compose/ComposeDraft.h"
#include "share/compose/EmotionInputView.h"
#include "share/hub/SettingsViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sharetest;
using mirvotest::PeerProcess;
using platform::Alert;
using platform::Keychain;
using platform::Sheet;

namespace {
// The key pair handed to the peer in initTestCase, so requests signed with it validate there.
// Tests also compare the stored keyring entries against these two values.
const QString kAppKey = QStringLiteral("801234567");
const QString kAppSecret = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
// The nickname the peer's account comes back with after a login. Rows and the defaults entry are
// compared against it.
const QString kNick = QStringLiteral("腾讯测试");
// Sent as oauth_callback in the request-token call. init restores it before every test, because
// tests that must show nothing is loaded from the callback replace it with a peer address.
const QString kDefaultCallback = QStringLiteral("https://www.mirvo.com/oauth/tencent-weibo/callback");
// The four keyring entries a login writes. forgetStoredKeys and every nothing-stored check loop
// over all of them.
const QStringList kEntries = {"appKey", "appSecret", "tokenKey", "tokenSecret"};

// Returns only the value of the read. Where a test must tell a missing entry from an empty one, it
// uses Keychain::read's found flag directly.
QString stored(const QString &name)
{
    return Keychain::read(AppDelegate::keychainService(), name).value;
}

// Removes each kEntries item and the nickname default. It runs in both init and cleanup, so every
// test starts with no login even if the previous one failed midway.
void forgetStoredKeys()
{
    for (const QString &name : kEntries)
        Keychain::remove(AppDelegate::keychainService(), name);
    platform::UserDefaults::standard().remove("qq_user_nick");
}

// The login controller when it is the content of the topmost sheet, otherwise null. Tests poll
// this to see the login open and close.
QVerifyWebViewController *topLogin()
{
    Sheet *top = Sheet::topSheet();
    return top ? qobject_cast<QVerifyWebViewController *>(top->content()) : nullptr;
}

// Uses findChild rather than content because openCompose wraps the compose screen in a navigation
// controller, so it is not the sheet's direct content.
QWeiboSentViewController *topCompose()
{
    Sheet *top = Sheet::topSheet();
    return top ? top->findChild<QWeiboSentViewController *>() : nullptr;
}

// Runs a script in the login's web view and returns its result. It is used both to probe the page
// and to drive it.
QVariant js(QVerifyWebViewController *login, const QString &script)
{
    return logintest::runScript(login->mWebView, script);
}

// Waits for the peer's sign-in form, fills it in and allows.
bool signInOnPage(QVerifyWebViewController *login, const QString &password = QStringLiteral("secret 密码"))
{
    // Polls until the page's allow button exists, up to the first-page timeout. A false return
    // means the page never rendered and nothing was filled in.
    if (!QTest::qWaitFor([&] { return js(login, "!!document.getElementById('allow')").toBool(); },
                         mirvotest::kFirstWebPageMs))
        return false;
    // Fills both fields and clicks allow in one script. A true return only means the click was
    // sent, not that the sign-in or exchange succeeded.
    js(login, QStringLiteral("document.getElementById('account').value = 'qqtester';"
                             "document.getElementById('password').value = '%1';"
                             "document.getElementById('allow').click();")
                  .arg(password));
    return true;
}

using mirvotest::loggedEvents;

// The account-change notifications, in the order they were posted.
struct Announcements {
    // Context object passed to addObserver for both registrations.
    QObject context;
    QStringList names;
    // Registers one observer per notification name, and each observer appends its name. names
    // therefore records both the order and any repeats of posts made after construction, which is
    // why each test builds this before starting the login.
    Announcements()
    {
        for (const QString name : {"Reload_SettingsTable", "Reload_ShareTable"})
            platform::NotificationCenter::defaultCenter().addObserver(
                &context, name, [this, name](const platform::Notification &) { names << name; });
    }
};
} // namespace

// The Tencent Weibo login page and compose screen through real widgets, the real web page and the peer.
class TestQWeiboScreens : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"tencent_weibo_peer.py"};
    // Recreated in init and reset in cleanup, so each test gets its own app, window and root
    // controller.
    std::unique_ptr<Stage> m_stage;

    // Points the callback config back at kDefaultCallback. Some tests swap in a peer address, so
    // init calls this to undo that.
    void useDefaultCallback()
    {
        mirvotest::TestEnv::instance().setConfig("tencentweibo/callback", kDefaultCallback);
    }

    // The share screen's Tencent Weibo row with nothing stored: the request token, then the login page.
    QVerifyWebViewController *loginFromShare(ShareGifViewController **share = nullptr)
    {
        // Opens the share screen with the tiny GIF and clicks cell (0, 1). With nothing stored,
        // that fetches a request token before any login sheet appears.
        ShareGifViewController *s = m_stage->openShare(mirvotest::tinyGif());
        if (share)
            *share = s;
        QTest::mouseClick(s->shareTableView->cellWidget(0, 1), Qt::LeftButton);
        (void)QTest::qWaitFor([] { return topLogin(); },
                              mirvotest::kFirstWebPageMs); // after the request token
        return topLogin();
    }

    // The peer's bound account, stored as a login stores it.
    void bindPeerAccount()
    {
        // Sets the four credential fields directly on the app, then waits for saveDefaultKey's
        // callback to report true. Posts in later tests succeed with these token values, so the
        // peer accepts them.
        AppDelegate *app = m_stage->app.get();
        app->appKey = kAppKey;
        app->appSecret = kAppSecret;
        app->tokenKey = "token-2001";
        app->tokenSecret = "tokensecret-2001";
        QVERIFY(mirvotest::answerOf<bool>(
                    [&](std::function<void(bool)> done) { app->saveDefaultKey(done); }) == true);
        // The nickname goes into the defaults, so the share row shows kNick just as it would after
        // a real login.
        platform::UserDefaults::standard().setValue("qq_user_nick", kNick);
    }

    // A compose screen as the share screen opens it, with the peer's bound account.
    QWeiboSentViewController *openCompose(const QByteArray &gif = mirvotest::tinyGif(),
                                          QWeiboSentViewController *compose = nullptr)
    {
        // Binds the account first, so the screen opens logged in. A caller may pass its own
        // subclass instance, which is how postTimedOut shortens the request timeout.
        bindPeerAccount();
        if (!compose)
            compose = new QWeiboSentViewController;
        compose->setGifData(gif);
        // The compose screen is wrapped in a navigation controller and presented as a page sheet
        // from the root. The function returns null if the screen never reports that it has
        // appeared.
        auto *nav = new platform::NavigationController(compose);
        m_stage->root->presentModalViewController(nav, platform::SheetStyle::PageSheet, true);
        return QTest::qWaitFor([&] { return compose->isAppeared(); }) ? compose : nullptr;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // If the peer fails to start, the whole test case fails with the peer's error text.
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        // Points the Tencent Weibo network at the peer with the test key pair, which kAppKey and
        // kAppSecret must match.
        m_peer.useAs(platform::NetworkConfig::Network::TencentWeibo, kAppKey, kAppSecret);
        // Apart from other programs using the same keyring.
        mirvotest::TestEnv::instance().setConfig("keychain/service", "MirvoGif_HD-tst_qweiboscreens");
    }
    void init()
    {
        // Resets home before anything reads config, then restores the callback and empties the
        // keyring. No earlier test's login or callback setting can leak in.
        mirvotest::TestEnv::instance().resetHome();
        useDefaultCallback();
        forgetStoredKeys();
        // Resets the peer, because tests assert exact request counts and empty request lists on
        // it.
        m_peer.reset();
        registerNetworks();
        m_stage = std::make_unique<Stage>();
        m_stage->app->loadTheme();
        m_stage->app->loadEmotions();
        m_stage->app->autoRotateEnabled = true;
        // Gives the app a selected image, a 240 by 240 solid fill, before the stage is activated.
        QImage thumb(240, 240, QImage::Format_RGB32);
        thumb.fill(QColor(40, 120, 200));
        m_stage->app->mOrgSelectedImage = thumb;
        // The whole test stops here if the stage's window cannot be activated.
        QVERIFY(m_stage->activate());
    }
    void cleanup()
    {
        // Destroys the stage first, then forgets the keys and nickname. The next test gets an
        // empty start however this one ended.
        m_stage.reset();
        forgetStoredKeys();
    }

    // From the share screen's row with nothing stored, through the peer's page, to a post the peer accepts.
    void loginFromTheShareScreenThenPost()
    {
        // Built before the login starts, so it catches both reload notifications the login posts.
        Announcements announced;
        ShareGifViewController *share = nullptr;
        QVerifyWebViewController *login = loginFromShare(&share);
        QVERIFY(login);
        // The login sheet's presenter is the share controller itself, and it sits at the standard
        // sheet frame.
        QCOMPARE(Sheet::topSheet()->presenter(), share);
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kSheetFrame);
        // The request-token call must be validly signed and carry the configured callback.
        const QJsonObject tokenRequest = m_peer.lastRequest("/cgi-bin/request_token");
        QVERIFY(tokenRequest["oauth"]["valid"].toBool());
        QCOMPARE(tokenRequest["oauth"]["params"]["oauth_callback"].toString(), kDefaultCallback);
        // While the login is in progress, the app's tokenKey holds the request token, which has
        // the peer's rt- prefix. After the exchange, the keyring holds an at- access token
        // instead.
        const QString requestToken = m_stage->app->tokenKey;
        QVERIFY(requestToken.startsWith("rt-"));

        QVERIFY(signInOnPage(login));
        // The spy is attached to the login sheet before it can close. The sheet's dismissed signal
        // marks the end of the exchange, and the timer started right after it measures the delay
        // before the compose screen opens.
        QSignalSpy closed(Sheet::topSheet(), &Sheet::dismissed);
        QVERIFY(closed.wait(30000));
        QElapsedTimer sinceLogin;
        sinceLogin.start();

        // The access token and the key pair are in the keyring, the nickname in the defaults.
        const QJsonObject exchange = m_peer.lastRequest("/cgi-bin/access_token");
        QVERIFY(exchange["oauth"]["valid"].toBool());
        QCOMPARE(exchange["oauth"]["params"]["oauth_token"].toString(), requestToken);
        QVERIFY(m_peer.lastRequest("/api/user/info").value("oauth")["valid"].toBool());
        const QString accessToken = stored("tokenKey");
        QVERIFY(accessToken.startsWith("at-"));
        // The stored secret must be the one the peer issued for that access token.
        QCOMPARE(m_peer.state().value("tokens")[accessToken]["secret"].toString(), stored("tokenSecret"));
        QCOMPARE(stored("appKey"), kAppKey);
        QCOMPARE(stored("appSecret"), kAppSecret);
        QCOMPARE(platform::UserDefaults::standard().string("qq_user_nick"), kNick);
        // Exactly two notifications, with the settings table before the share table.
        QCOMPARE(announced.names, QStringList({"Reload_SettingsTable", "Reload_ShareTable"}));
        QCOMPARE(row(share->shareTableView, 0, 1).second, kNick);

        // 1.0 s later the row runs again and opens the compose screen from the navigation controller.
        QTRY_VERIFY_WITH_TIMEOUT(topCompose(), 5000);
        // Requires at least 900 ms, leaving 100 ms of slack against the 1.0 s delay for timer
        // granularity.
        QVERIFY(sinceLogin.elapsed() >= 900);
        QWeiboSentViewController *compose = topCompose();
        // This time the presenter is the share screen's navigation controller, not the share
        // controller that presented the login.
        QCOMPARE(Sheet::topSheet()->presenter(), share->navigationController());
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kSheetFrame);
        // The compose screen gets the share screen's GIF bytes unchanged and opens with the
        // default text.
        QCOMPARE(compose->gifData(), mirvotest::tinyGif());
        QTRY_VERIFY(compose->isAppeared());
        QCOMPARE(compose->mTextView->text(), QWeiboSentViewController::defaultText());

        // An emoji from the keyboard goes out as its Sina code.
        const auto table = compose->mEmotionView->dictEmotionToReplace();
        QVERIFY(!table.isEmpty());
        const QString emoji = table.firstKey();
        QTest::keyClicks(compose->mTextView, "hi ");
        // A key event with key 0 that carries only text types the emoji the way a keyboard would.
        // The expected text puts "hi " and the emoji before the default text, so the caret starts
        // at the beginning of the text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, emoji);
        QApplication::sendEvent(compose->mTextView, &press);
        const QString text = compose->mTextView->text();
        QCOMPARE(text, "hi " + emoji + QWeiboSentViewController::defaultText());

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 15000);
        QCOMPARE(Alert::last()->message(), QStringLiteral("Share GIF successfully!"));
        // The post's content is the typed text with the emoji replaced by its code, then trimmed.
        // For example, "hi " + emoji + default text becomes "hi " + code + default text, without
        // leading or trailing whitespace.
        const QJsonObject post = m_peer.state().value("posts")[0].toObject();
        QCOMPARE(post["content"].toString(), QString(text).replace(emoji, table.first()).trimmed());
        // The GIF travels base64-encoded under the name tmp.gif and must decode back to the exact
        // bytes.
        QCOMPARE(QByteArray::fromBase64(post["pic_base64"].toString().toLatin1()), mirvotest::tinyGif());
        QCOMPARE(post["pic_name"].toString(), QStringLiteral("tmp.gif"));
        // Two logged events, in this order: the total first, then the Tencent Weibo one.
        QCOMPARE(loggedEvents(),
                 QStringList({"MirvoGIF_HD Sent Total", "MirvoGIF_HD Sent to Tencent Weibo"}));
        // After success, the compose screen closes, the draft holds the trimmed text, and
        // auto-rotation is still enabled.
        QTRY_VERIFY(!topCompose());
        QCOMPARE(ComposeDraft::read().value_or(QString()), text.trimmed());
        QVERIFY(m_stage->app->autoRotateEnabled);
    }

    // From the settings, the same login refreshes both tables and opens no compose screen. The callback is
    // an address of the peer here, to show that nothing is loaded from it.
    void loginFromTheSettings()
    {
        // The callback is moved to a peer address, so any load of it would show up in the peer's
        // /callback requests. That list is checked empty further down.
        const QString callback = m_peer.url("/callback").toString();
        mirvotest::TestEnv::instance().setConfig("tencentweibo/callback", callback);
        ShareGifViewController *share = m_stage->openShare(mirvotest::tinyGif());
        // setBtnAction opens the settings. Its row reads Not Connected because init left nothing
        // stored.
        share->setBtnAction();
        SettingsViewController *settings = nullptr;
        QTRY_VERIFY(settings = Sheet::topSheet()->findChild<SettingsViewController *>());
        QCOMPARE(row(settings->settingsTableView, 0, 1).second, QStringLiteral("Not Connected"));

        QTest::mouseClick(settings->settingsTableView->cellWidget(0, 1), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topLogin(), 30000);
        QVerifyWebViewController *login = topLogin();
        QVERIFY(login);
        // When the login starts from the settings, its superVC is the settings controller.
        QCOMPARE(login->superVC(), settings);
        m_peer.mergeState({{"next_verifier", "ab%3Dc"}}); // reaches the exchange as written
        QVERIFY(signInOnPage(login));
        QTRY_VERIFY_WITH_TIMEOUT(!topLogin(), 30000);
        QCOMPARE(
            m_peer.lastRequest("/cgi-bin/access_token").value("oauth")["params"]["oauth_verifier"].toString(),
            QStringLiteral("ab%3Dc"));
        // Both the settings row and the share row show the nickname, so both tables were reloaded.
        QCOMPARE(row(settings->settingsTableView, 0, 1).second, kNick);
        QCOMPARE(row(share->shareTableView, 0, 1).second, kNick);
        QVERIFY(stored("tokenKey").startsWith("at-"));
        // Waits past the 1.0 s compose delay from the share flow. Then no compose screen may be
        // open, and the settings must still be on top.
        QTest::qWait(1500);
        QVERIFY(!topCompose());
        QCOMPARE(Sheet::topSheet()->content()->findChild<SettingsViewController *>(), settings);
        QVERIFY(m_peer.requests("/callback").isEmpty());

        // Disconnect forgets the token and the nickname.
        QTest::mouseClick(settings->settingsTableView->cellWidget(0, 1), Qt::LeftButton);
        // For a connected account, the row opens an action sheet. Clicking its button 0
        // disconnects the account.
        QTRY_VERIFY(!platform::ActionSheet::openSheets().isEmpty());
        platform::ActionSheet::openSheets().first()->clickButton(0);
        QTRY_COMPARE(row(settings->settingsTableView, 0, 1).second, QStringLiteral("Not Connected"));
        QTRY_COMPARE(row(share->shareTableView, 0, 1).second, QStringLiteral("Not Connected"));
        // The token reads empty and the nickname key is removed outright, not just blanked.
        QVERIFY(stored("tokenKey").isEmpty());
        QVERIFY(!platform::UserDefaults::standard().contains("qq_user_nick"));
    }

    void failedExchange_data()
    {
        // Each row is a peer rule for the access-token call, paired with the alert text it must
        // produce. The rules cover a 401, a body without oauth_token, an empty body and a dropped
        // connection.
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("The server's answer could not be read.");
        QTest::newRow("refused") << QJsonObject{{"status", 401}, {"json", QJsonObject{{"ret", 3}}}}
                                 << "Server responded with an error (401 unauthorized)";
        QTest::newRow("no oauth_token") << QJsonObject{{"body", "oauth_token_secret=s&name=x"}} << unreadable;
        QTest::newRow("empty reply") << QJsonObject{{"body", ""}} << unreadable;
        QTest::newRow("no connection") << QJsonObject{{"drop", true}} << "A connection failure occurred";
    }
    // Not a login: nothing stored, the user told, no account change announced, no compose screen.
    void failedExchange()
    {
        // The exchange path is added to the rule here, so the data rows need not repeat it.
        QFETCH(QJsonObject, rule);
        QFETCH(QString, message);
        rule["path"] = "/cgi-bin/access_token";
        m_peer.script(rule);
        // An earlier nickname is seeded to show that a failed exchange leaves it untouched, unlike
        // a failed user-info call.
        platform::UserDefaults::standard().setValue("qq_user_nick", "earlier nick");
        Announcements announced;
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        QVERIFY(signInOnPage(login));
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 30000);
        QCOMPARE(Alert::last()->title(), QStringLiteral("Error"));
        QCOMPARE(Alert::last()->message(), message);
        QTRY_VERIFY(!topLogin());
        // Waits past the compose delay before checking that no compose screen opened.
        QTest::qWait(1500);
        QVERIFY(!topCompose());
        QVERIFY(announced.names.isEmpty());
        for (const QString &name : kEntries)
            QVERIFY2(stored(name).isEmpty(), qPrintable(name));
        QCOMPARE(platform::UserDefaults::standard().string("qq_user_nick"), QStringLiteral("earlier nick"));
        // The failure stops the login before the user-info step, so that call is never made.
        QVERIFY(m_peer.requests("/api/user/info").isEmpty());
    }

    // The token is kept and the old nickname goes; the account counts as connected.
    void failedUserInfoKeepsTheToken()
    {
        // User info answers 500, so the exchange succeeds but no nickname arrives.
        m_peer.script({{"path", "/api/user/info"}, {"status", 500}, {"body", "busy"}});
        platform::UserDefaults::standard().setValue("qq_user_nick", "earlier nick");
        ShareGifViewController *share = nullptr;
        QVerifyWebViewController *login = loginFromShare(&share);
        QVERIFY(signInOnPage(login));
        // The compose screen still opens, so the login counts even without a nickname.
        QTRY_VERIFY_WITH_TIMEOUT(topCompose(), 30000);
        QVERIFY(stored("tokenKey").startsWith("at-"));
        QVERIFY(!platform::UserDefaults::standard().contains("qq_user_nick"));
        // The row's second value is empty, which is neither the earlier nickname nor Not
        // Connected.
        QVERIFY(row(share->shareTableView, 0, 1).second.isEmpty());
    }

    // A disk that refuses the nickname: the token pair comes back out of the keyring, the user is told, and
    // no compose screen follows.
    void fullDiskKeepsNoHalfLogin()
    {
        // The peer delays the user-info reply, leaving a window in which the disk can be filled.
        m_peer.script({{"path", "/api/user/info"}, {"delay", 1}});
        ShareGifViewController *share = nullptr;
        QVerifyWebViewController *login = loginFromShare(&share);
        QVERIFY(login);
        QVERIFY(signInOnPage(login));
        // The page has handed over its verifier: the disk fills while the nickname is on its way.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.requests("/api/user/info").size(), 1, 30000);
        // onFullDisk keeps the disk full until an alert appears. The nickname write that happens
        // in that window is the one that fails.
        QVERIFY(mirvotest::onFullDisk([] {}, [] { return Alert::last() != nullptr; }));
        mirvotest::shot(Alert::last(), "tencent-weibo-login-not-kept");
        QCOMPARE(Alert::last()->title(), QStringLiteral("Error"));
        QVERIFY2(Alert::last()->message().startsWith("Your Tencent Weibo login could not be kept: "),
                 qPrintable(Alert::last()->message()));
        QTRY_VERIFY(!topLogin());
        QTest::qWait(1500);
        QVERIFY(!topCompose());
        // The cache is cleared first, so the empty token reads below are not served from a cache.
        Keychain::forgetCache();
        QVERIFY(stored("tokenKey").isEmpty());
        QVERIFY(stored("tokenSecret").isEmpty());
        QCOMPARE(row(share->shareTableView, 0, 1).second, QStringLiteral("Not Connected"));
        // The defaults are reset before the last check, so it reads a fresh defaults object rather
        // than the one in memory.
        platform::UserDefaults::reset();
        QVERIFY(!platform::UserDefaults::standard().contains("qq_user_nick"));
    }

    void cancelStoresNothing_data()
    {
        QTest::addColumn<bool>("tokenRefused");
        QTest::newRow("page shown") << false;
        QTest::newRow("request token refused") << true; // the page shows the network's answer
    }
    void cancelStoresNothing()
    {
        QFETCH(bool, tokenRefused);
        // Only the refused row makes the request-token call answer 500.
        if (tokenRefused)
            m_peer.script({{"path", "/cgi-bin/request_token"}, {"status", 500}, {"body", "busy"}});
        Announcements announced;
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        // In both rows the page reaches the authorize address. Only when a request token was
        // granted does its query begin with an rt- token.
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests("/cgi-bin/authorize").isEmpty(), 30000);
        QCOMPARE(
            m_peer.lastRequest("/cgi-bin/authorize").value("query").toString().startsWith("oauth_token=rt-"),
            !tokenRefused);
        QTest::mouseClick(login->cancelBtn, Qt::LeftButton);
        QTRY_VERIFY(!topLogin());
        // 1.2 s covers the 1.0 s compose delay, so a compose screen that was wrongly scheduled
        // would already be showing.
        QTest::qWait(1200);
        QVERIFY(!topCompose());
        QVERIFY(announced.names.isEmpty());
        QVERIFY(stored("tokenKey").isEmpty());
    }

    // The page's own fields by keys, from the sheet's Cancel and back; Escape cancels the login. Also
    // with the window drawn scaled down, where the page lies in a window of its own over it.
    void pageByKeys_data() { logintest::addKeyWalkRows(); }
    void pageByKeys()
    {
        // startKeyWalkRow may report that the row ran elsewhere, and then this process has nothing
        // left to check.
        const logintest::KeyWalkRow row = logintest::startKeyWalkRow(*m_stage);
        if (row.ranElsewhere)
            return;
        QFETCH(double, shrink);
        Announcements announced;
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        // When shrunk below full size, the web view is a window of its own; at full size it is
        // embedded.
        QCOMPARE(login->mWebView->webView()->isWindow(), shrink < 1);
        QVERIFY(
            QTest::qWaitFor([&] { return js(login, "!!document.getElementById('allow')").toBool(); }, 30000));
        // Walks the listed page fields by keys, returning an error string that is empty when every
        // step passed.
        const QString error =
            logintest::walkPageByKeys(login->mWebView, {"account", "password", "allow", "refuse", "deny"},
                                      platform::L("Cancel"), row.heard.get());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(!topLogin());
        QVERIFY(announced.names.isEmpty());
        QVERIFY(stored("tokenKey").isEmpty());
        // The keyboard is back in the window under the page.
        QTRY_VERIFY(m_stage->window->isActiveWindow());
    }

    // A screen reader is told where the page's first field and its button are drawn once the sheets have
    // slid in, in the window at full size and shrunk.
    void pageReportedWhereDrawn_data() { logintest::addWindowSizeRows(); }
    void pageReportedWhereDrawn()
    {
        QFETCH(double, shrink);
        // Animations are turned on, so the reported positions are the ones after the sheets have
        // slid in.
        const auto animations = mirvotest::animationsOn();
        m_stage->shrink(shrink);
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        QVERIFY(
            QTest::qWaitFor([&] { return js(login, "!!document.getElementById('allow')").toBool(); }, 30000));
        QCOMPARE(login->mWebView->webView()->isWindow(), shrink < 1);
        const QString error =
            logintest::reportedWhereDrawn(login->mWebView, {{"account", "Account", QAccessible::EditableText},
                                                            {"allow", "Allow", QAccessible::Button}});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void stepThatNeverAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cancel"); // else the deadline ends it
        QTest::newRow("access token, Cancel") << "/cgi-bin/access_token" << true;
        QTest::newRow("access token, deadline") << "/cgi-bin/access_token" << false;
        // A user-info call that fails keeps the token (failedUserInfoKeepsTheToken); a cancelled one does
        // not.
        QTest::newRow("user info, Cancel") << "/api/user/info" << true;
    }
    // The window answers while a step waits; Cancel ends the login at once, the deadline with a message, and
    // nothing is stored either way.
    void stepThatNeverAnswers()
    {
        QFETCH(QString, path);
        QFETCH(bool, cancel);
        // The step deadline is shortened to 3 s. That is why the Cancel branch waits 3.5 s: long
        // enough for a deadline that was not stopped to fire.
        logintest::ShortStepDeadline deadline(3);
        m_peer.script(logintest::neverAnswers(path));
        Announcements announced;
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        QVERIFY(signInOnPage(login));
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests(path).isEmpty(), 30000);
        // The login is still mid-exchange, and the window must keep taking input while it waits.
        QVERIFY(login->isExchanging());
        QVERIFY(logintest::windowTakesInput(login));
        if (cancel) {
            QTest::mouseClick(login->cancelBtn, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!topLogin(), logintest::kCancelClosesMs);
            QTest::qWait(3500); // past the deadline: nothing comes back to life
            QVERIFY(!Alert::last());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 10000);
            QCOMPARE(Alert::last()->message(), QStringLiteral("The request timed out"));
            QTRY_VERIFY(!topLogin());
        }
        QVERIFY(announced.names.isEmpty());
        for (const QString &name : kEntries)
            QVERIFY2(stored(name).isEmpty(), qPrintable(name));
        QVERIFY(!platform::UserDefaults::standard().contains("qq_user_nick"));
        QVERIFY(!topCompose());
    }

    // The request token that never comes: the busy box shows, the window answers, the deadline tells the user
    // and no page opens.
    void requestTokenThatNeverComes()
    {
        logintest::ShortStepDeadline deadline(3);
        m_peer.script(logintest::neverAnswers("/cgi-bin/request_token"));
        ShareGifViewController *share = m_stage->openShare(mirvotest::tinyGif());
        QTest::mouseClick(share->shareTableView->cellWidget(0, 1), Qt::LeftButton);
        // The busy box shows while the request token is awaited.
        QTRY_VERIFY(m_stage->app->activityView && m_stage->app->activityView->isVisible());
        QVERIFY(logintest::windowTakesInput(share));
        QTest::mouseClick(share->shareTableView->cellWidget(0, 1),
                          Qt::LeftButton); // chosen again: no second call
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 10000);
        QCOMPARE(Alert::last()->message(), QStringLiteral("The request timed out"));
        // Once the deadline ends, the busy box is removed, and the peer saw exactly one
        // request-token call despite the second click.
        QTRY_VERIFY(!m_stage->app->activityView);
        QCOMPARE(m_peer.requests("/cgi-bin/request_token").size(), 1);
        QVERIFY(!topLogin());
        QVERIFY(m_peer.requests("/cgi-bin/authorize").isEmpty());
    }

    void verifierRedirect_data()
    {
        QTest::addColumn<QString>("query"); // %1: this login's request token
        QTest::addColumn<bool>("exchanged");
        QTest::newRow("this login's token") << "oauth_token=%1&oauth_verifier=424242" << true;
        QTest::newRow("no token") << "oauth_verifier=424242" << false;
        QTest::newRow("another token") << "oauth_token=rt-forged&oauth_verifier=424242" << false;
    }
    // Only the request token this login fetched may bring a verifier; any other ends the login with a
    // message.
    void verifierRedirect()
    {
        QFETCH(QString, query);
        QFETCH(bool, exchanged);
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        const QString requestToken = m_stage->app->tokenKey;
        // Calls redirectReached directly with a callback URL instead of loading a page. Rows
        // containing %1 get this login's request token in its place, next to verifier 424242.
        login->redirectReached(
            QUrl(kDefaultCallback + "?" + (query.contains("%1") ? query.arg(requestToken) : query)));
        if (exchanged) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests("/cgi-bin/access_token").isEmpty(), 15000);
            const QJsonObject seen = m_peer.lastRequest("/cgi-bin/access_token");
            const QJsonObject params = seen["oauth"]["params"].toObject();
            QCOMPARE(params["oauth_token"].toString(), requestToken);
            QCOMPARE(params["oauth_verifier"].toString(), QStringLiteral("424242"));
        } else {
            QTRY_VERIFY(Alert::last());
            QCOMPARE(Alert::last()->message(),
                     QStringLiteral("The login could not be verified. Please try again."));
            QTRY_VERIFY(!topLogin());
            // A short pause, so that a late exchange would have had time to reach the peer before
            // the check that none did.
            QTest::qWait(300);
            QVERIFY(m_peer.requests("/cgi-bin/access_token").isEmpty());
        }
    }

    void answerAtTheCallback_data() { logintest::addCallbackAnswerRows(); }
    // Nothing is ever loaded from the callback address: a refusal sent there closes the login quietly,
    // another error with its text, and an answer without either leaves the page where it was. Nothing is
    // stored and no account change is announced.
    void answerAtTheCallback()
    {
        QFETCH(QString, query);
        QFETCH(bool, closes);
        QFETCH(QString, alert);
        // The callback becomes a peer address, so any load of it would be recorded.
        mirvotest::TestEnv::instance().setConfig("tencentweibo/callback", m_peer.url("/callback").toString());
        Announcements announced;
        QVerifyWebViewController *login = loginFromShare();
        QVERIFY(login);
        QVERIFY(
            QTest::qWaitFor([&] { return js(login, "!!document.getElementById('deny')").toBool(); }, 30000));
        // An empty query clicks the page's own deny button. Otherwise the page is sent to the deny
        // path with this login's token and the row's query.
        if (query.isEmpty())
            js(login, "document.getElementById('deny').click();");
        else
            js(login, QStringLiteral("location.assign('/cgi-bin/authorize/deny?oauth_token=%1&%2');")
                          .arg(m_stage->app->tokenKey, query));
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests("/cgi-bin/authorize/deny").isEmpty(), 15000);
        if (closes) {
            QTRY_VERIFY_WITH_TIMEOUT(!topLogin(), 5000);
        } else {
            QTest::qWait(1000);
            QCOMPARE(topLogin(), login);
        }
        // Posted events are delivered first, so a queued alert exists before it is compared. An
        // empty expected alert means that no alert may appear.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Alert::last() ? Alert::last()->message() : QString(), alert);
        // Saves a screenshot only when the environment variable names a directory.
        if (const QString dir = qEnvironmentVariable("MIRVO_SHOTS"); !dir.isEmpty())
            m_stage->window->grab().save(dir + "/tencent-callback-" + QTest::currentDataTag() + ".png");
        QVERIFY(m_peer.requests("/callback").isEmpty());
        QVERIFY(m_peer.requests("/cgi-bin/access_token").isEmpty());
        QVERIFY(announced.names.isEmpty());
        for (const QString &name : kEntries)
            QVERIFY2(stored(name).isEmpty(), qPrintable(name));
        QTest::qWait(1200);
        QVERIFY(!topCompose());
    }

    // Without the application's key pair the row says which settings are missing, and logs in nowhere.
    void noKeyPairNoLogin()
    {
        // An empty secret makes the row refuse. The secret is restored right after the click, so
        // only that click sees it missing.
        mirvotest::TestEnv::instance().setConfig("tencentweibo/appSecret", "");
        ShareGifViewController *share = m_stage->openShare(mirvotest::tinyGif());
        QTest::mouseClick(share->shareTableView->cellWidget(0, 1), Qt::LeftButton);
        QTest::qWait(200);
        mirvotest::TestEnv::instance().setConfig("tencentweibo/appSecret", kAppSecret);
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
        // No request of any kind reached the peer.
        QVERIFY(m_peer.requests().isEmpty());
        QVERIFY(Alert::last());
        QCOMPARE(Alert::last()->title(), QStringLiteral("Tencent Weibo"));
        QVERIFY2(Alert::last()->message().contains("tencentweibo/appSecret"),
                 qPrintable(Alert::last()->message()));
        // The message names only the missing setting, not the app key that is present.
        QVERIFY(!Alert::last()->message().contains("tencentweibo/appKey"));
    }

    // The gate stops exactly the addresses whose query gives a verifier.
    void loadGate_data()
    {
        // Only a lowercase oauth_verifier with a non-empty value and a single '=' is stopped. For
        // example, oauth_verifier=123456 is stopped, while oauth_verifier=, OAUTH_VERIFIER=1 and
        // oauth_verifier=1=2 all load.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("authorisation page") << "https://h/cgi-bin/authorize?oauth_token=rt" << true;
        QTest::newRow("verifier") << "https://www.mirvo.com/cb?oauth_token=rt&oauth_verifier=123456" << false;
        QTest::newRow("empty verifier") << "https://www.mirvo.com/cb?oauth_verifier=" << true;
        QTest::newRow("capital key") << "https://www.mirvo.com/cb?OAUTH_VERIFIER=1" << true;
        QTest::newRow("second =") << "https://www.mirvo.com/cb?oauth_verifier=1=2" << true;
        QTest::newRow("no query") << "https://h/page" << true;
    }
    void loadGate()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        // shouldStartLoad is static, so the gate is checked without any login screen.
        QCOMPARE(QVerifyWebViewController::shouldStartLoad(QUrl(url)), loads);
    }

    void postResult_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("message"); // empty: a success
        const QString serverError = QStringLiteral("Server responded with an error");
        // An empty rule leaves the peer's normal success reply in place.
        QTest::newRow("2xx ret 0") << QJsonObject() << "";
        QTest::newRow("2xx ret non-zero")
            << QJsonObject{{"json", QJsonObject{{"ret", 4}, {"msg", "repeated content"}}}}
            << "repeated content";
        QTest::newRow("403") << QJsonObject{{"status", 403}, {"json", QJsonObject{{"ret", 3}}}}
                             << serverError + " (403 forbidden)";
        // A 500 or a dropped connection leaves the outcome unknown, so the user is warned the post
        // may be out rather than shown a server error.
        QTest::newRow("500") << QJsonObject{{"status", 500}, {"body", "oops"}}
                             << "The post may have been published. Please check before sending it again.";
        QTest::newRow("closed after the body")
            << QJsonObject{{"drop", true}}
            << "The post may have been published. Please check before sending it again.";
    }
    // Only a whole 2xx reply saying "ret" 0 is a post; anything else keeps the screen and its text.
    void postResult()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, message);
        // Only non-empty rules are sent to the peer, with the post path added here.
        if (!rule.isEmpty()) {
            rule["path"] = "/api/t/add_pic";
            m_peer.script(rule);
        }
        QPointer<QWeiboSentViewController> compose = openCompose();
        QVERIFY(compose);
        const QString text = compose->mTextView->text().trimmed();
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        // isSending is already true right after the click, before any reply has come.
        QVERIFY(compose->isSending());
        // Success may delete the screen, so a null QPointer also ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!compose || !compose->isSending(), 15000);
        QTest::qWait(300);
        QCOMPARE(m_peer.requests("/api/t/add_pic").size(), 1); // no second attempt
        // The busy box is hidden by a queued call.
        QTRY_VERIFY(!m_stage->app->activityView || !m_stage->app->activityView->isVisible());
        QVERIFY(m_stage->app->autoRotateEnabled);
        if (message.isEmpty()) {
            QTRY_COMPARE(Alert::last()->message(), QStringLiteral("Share GIF successfully!"));
            QTRY_VERIFY(!compose);
            return;
        }
        // Queued alerts are delivered before the comparison.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Alert::last() ? Alert::last()->message() : QString(), message);
        // On failure nothing is logged, the compose screen stays on top and its text is kept.
        QVERIFY(loggedEvents().isEmpty());
        QCOMPARE(topCompose(), compose.data());
        QCOMPARE(compose->mTextView->text(), text);
    }

    // A post whose screen has gone is not cancelled, and ends without reaching the screen.
    void screenGoneDuringAPost()
    {
        m_peer.script({{"path", "/api/t/add_pic"}, {"delay", 1}});
        QPointer<QWeiboSentViewController> compose = openCompose();
        QVERIFY(compose);
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        // The sheet is dismissed 300 ms into the peer's delay, so the request is still pending
        // when the screen goes.
        QTest::qWait(300);
        Sheet::topSheet()->dismiss(false);
        QTRY_VERIFY(!compose);
        // The peer still records exactly one post.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state().value("posts").toArray().size(), 1, 5000);
        QTest::qWait(300);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!Alert::last());
        QVERIFY(loggedEvents().isEmpty());
    }

    // The server publishes the post after the screen has stopped waiting: the user is told it may have
    // gone out, and the text stays for a check before sending again.
    void postTimedOut()
    {
        // Subclass that overrides makeRequest to cut the timeout to 0.5 s. The peer's 1.5 delay
        // outlasts it, so the screen gives up before the post is published.
        class QuickTimeOut : public QWeiboSentViewController {
            std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override
            {
                auto request = QWeiboSentViewController::makeRequest(text);
                request->setTimeOutSeconds(0.5);
                return request;
            }
        };
        m_peer.script({{"path", "/api/t/add_pic"}, {"delay", 1.5}});
        QPointer<QWeiboSentViewController> compose = openCompose(mirvotest::tinyGif(), new QuickTimeOut);
        QVERIFY(compose);
        QTest::keyClicks(compose->mTextView, "late ");
        const QString text = compose->mTextView->text();
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 5000);
        QCOMPARE(Alert::last()->title(), QStringLiteral("The request timed out"));
        QCOMPARE(Alert::last()->message(),
                 QStringLiteral("The post may have been published. Please check before sending it again."));
        QVERIFY(!compose->isSending());
        QCOMPARE(topCompose(), compose.data());
        // The screen shows the trimmed text, while the saved draft keeps the untrimmed text.
        QCOMPARE(compose->mTextView->text(), text.trimmed());
        QCOMPARE(ComposeDraft::read().value_or(QString()), text);
        // The peer publishes later, still only once, and no second alert opens.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state().value("posts").toArray().size(), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(m_peer.requests("/api/t/add_pic").size(), 1);
        QCOMPARE(Alert::openAlerts().size(), 1);
        QVERIFY(loggedEvents().isEmpty());
    }

    // The network rejects the stored token: it is forgotten, the row says so, the next Send opens the login
    // and after it the same text posts.
    void rejectedLoginIsForgottenAndTheTextPostsAfterTheNextLogin()
    {
        bindPeerAccount();
        ShareGifViewController *share = m_stage->openShare(mirvotest::tinyGif());
        QCOMPARE(row(share->shareTableView, 0, 1).second, kNick);
        QTest::mouseClick(share->shareTableView->cellWidget(0, 1), Qt::LeftButton);
        QTRY_VERIFY(topCompose() && topCompose()->isAppeared());
        QPointer<QWeiboSentViewController> compose = topCompose();
        m_peer.mergeState({{"tokens", QJsonObject()}}); // revoked on the network's side
        QTest::keyClicks(compose->mTextView, "again ");
        const QString text = compose->mTextView->text();

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 15000);
        QCOMPARE(Alert::last()->message(),
                 QStringLiteral("Authorization failed, please rebind your account"));
        // Dismissing the alert with button 0. By then the tokenKey entry is gone from the keyring
        // entirely, not just empty.
        Alert::last()->clickButton(0);
        QVERIFY(!Keychain::read(AppDelegate::keychainService(), "tokenKey").found);
        QTRY_COMPARE(row(share->shareTableView, 0, 1).second, QStringLiteral("Not Connected"));
        QCOMPARE(topCompose(), compose.data());
        QCOMPARE(compose->mTextView->text(), text.trimmed());
        QCOMPARE(ComposeDraft::read().value_or(QString()), text.trimmed());

        // Send without a token starts a login instead of a post. Its sheet is presented by the
        // compose screen itself.
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topLogin(), 30000); // after the request token
        QVerifyWebViewController *login = topLogin();
        QCOMPARE(Sheet::topSheet()->presenter(), compose.data());
        QVERIFY(signInOnPage(login));
        QSignalSpy closed(Sheet::topSheet(), &Sheet::dismissed);
        QVERIFY(closed.wait(30000));
        // After the login, the same compose screen is back on top and the row shows the nickname.
        // The next Send posts the kept text.
        QCOMPARE(topCompose(), compose.data());
        QCOMPARE(row(share->shareTableView, 0, 1).second, kNick);

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state().value("posts").toArray().size(), 1, 15000);
        QCOMPARE(m_peer.state().value("posts")[0]["content"].toString(), text.trimmed());
        QTRY_VERIFY(!compose);
    }

    void emptyTextPostsSharingGif()
    {
        QWeiboSentViewController *compose = openCompose();
        QVERIFY(compose);
        // Text that is only whitespace goes out as Sharing Gif.
        compose->mTextView->setText("  \n ");
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state().value("posts").toArray().size(), 1, 15000);
        QCOMPARE(m_peer.state().value("posts")[0]["content"].toString(), QStringLiteral("Sharing Gif"));
    }

    void atInsertsAPlainAtAtTheCaret()
    {
        QWeiboSentViewController *compose = openCompose();
        QVERIFY(compose);
        compose->mTextView->setText("abcd");
        // The caret sits after "ab" at 2, so the @ goes in there, giving ab@cd with the caret
        // moved to 3. The text view keeps focus, and no picker sheet opens.
        compose->mTextView->setSelectedLocation(2);
        QTest::mouseClick(compose->mButton4, Qt::LeftButton);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("ab@cd"));
        QCOMPARE(compose->mTextView->selectedLocation(), 3);
        QVERIFY(compose->mTextView->hasFocus());
        QVERIFY(!compose->presentedSheet()); // no mention picker
    }
};

MIRVO_TEST_MAIN(TestQWeiboScreens)
#include "tst_qweiboscreens.moc"
