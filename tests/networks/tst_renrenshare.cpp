/*
 * Tests the Renren screens against the same peer process: the share screen's row, the web login
 * dialog, the compose screen, the friend picker with its recent, search and friends tabs, and the
 * settings row. Before each test, init clears the home folder, the peer and any login and builds a
 * new Stage; cleanup destroys the stage first and then logs out. Helpers either store a login
 * directly or fill in the real login page with JavaScript, open the compose sheet with kGif, and
 * open the picker from it. The flows are asynchronous, so tests wait with QTRY macros and then
 * check both the screens and the peer's recorded requests and state.
 */
#include "networks/LoginSteps.h"
#include "networks/PageKeys.h"
#include "share/ListFixtures.h"
#include "share/ShareFixtures.h"
#include "support/LoggedEvents.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "networks/renren/ChooseRRFriendsVC.h"
#include "networks/renren/RRAtListTableVC.h"
#include "networks/renren/RRFriendsListTVC.h"
#include "networks/renren/RRRecentATItem.h"
#include "networks/renren/RRSentViewController.h"
#include "networks/renren/Renren.h"
#include "networks/renren/RenrenLoginDialog.h"
#include "platform/store/Keychain.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebPageView.h"
#include "share/compose/ComposeDraft.h"
#include "share/hub/SettingsViewController.h"
#include "share/lists/LoadMoreView.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sharetest;
using listtest::rowNames;
using mirvotest::PeerProcess;
using platform::Alert;
using platform::Sheet;
using platform::TableView;

namespace {
// The GIF bytes every compose screen here uploads; the upload tests compare the peer's base64 copy
// with it.
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(600, '\x05') + QByteArray("\x00;", 2);

// Returns null at once when there is no sheet or the top sheet's content is not a T; it never
// waits.
template <typename T> T *topContent()
{
    Sheet *top = Sheet::topSheet();
    return top ? qobject_cast<T *>(top->content()) : nullptr;
}

// The top sheet's content once it is a T: a row reads the stored login before it opens anything.
template <typename T> T *shownContent()
{
    // The wait's result is ignored. After 10 s the second lookup just returns null, and callers
    // check that with QVERIFY.
    QTest::qWaitFor([] { return topContent<T>() != nullptr; }, 10000);
    return topContent<T>();
}

using mirvotest::loggedEvents;

// The peer records the form as [name, value] pairs and the first pair with this name wins. A
// missing field and an empty one both give an empty string.
QString field(const QJsonObject &record, const QString &name)
{
    for (const QJsonValue &p : record["form"].toArray())
        if (p[0].toString() == name)
            return p[1].toString();
    return {};
}

// Scrolls to the end of the list and drags it up past the end.
void dragPastEnd(TableView *table)
{
    // Clamped at 0, so a list shorter than its viewport is not given a negative offset. The drag
    // of 200 then goes past the end, which is how the lists are asked for their next page.
    table->setContentOffsetY(std::max(0, table->contentHeight() - table->viewport()->height()));
    listtest::dragUp(table, 200);
}

// Commits a text in one go, as an input method does.
void typeText(QWidget *w, const QString &text)
{
    w->setFocus();
    // Key_unknown with the whole string sends one event carrying all its text, so "好友001" arrives
    // as a single edit rather than as separate keys.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// What the Renren row shows.
QString rowDetail(platform::GroupedTable *table)
{
    // Cell (0, 2) is the Renren row in both the share and settings tables; its accessible
    // description holds the detail text. A missing cell gives an empty string.
    QAbstractButton *cell = table->cellWidget(0, 2);
    return cell ? cell->accessibleDescription() : QString();
}

// A Users with only screen_name set, enough for the recent files and the search filter.
Users user(const QString &name)
{
    Users u;
    u.screen_name = name;
    return u;
}

// Does nothing unless MIRVO_SHOTS names a folder. When it does, the whole window is saved there as
// name.png.
void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("MIRVO_SHOTS");
    if (!dir.isEmpty())
        w->window()->grab().save(dir + "/" + name + ".png");
}
} // namespace

// Renren through the share screen, the web login page, the compose screen and the friend picker, against
// the Renren peer.
class TestRenrenShare : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"renren_peer.py"};
    // Built in init and destroyed in cleanup, so no sheet or controller carries over between
    // tests.
    std::unique_ptr<Stage> stage;

    // The login page of the dialog: the account filled in, then Allow or Refuse.
    void answerLoginPage(RenrenLoginDialog *dialog, bool allow)
    {
        // The spy waits for the page load before the script runs, because the element ids only
        // exist once the page has loaded. A failed QVERIFY here returns only from this helper.
        QSignalSpy loaded(dialog->webView(), &platform::WebPageView::loadFinished);
        QVERIFY(loaded.wait(mirvotest::kFirstWebPageMs));
        shot(dialog, "renren-login");
        dialog->webView()->webView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('account').value = 'rrtester';"
                           "document.getElementById('password').value = 'secret 密码';"
                           "document.getElementById('%1').click();")
                .arg(allow ? "allow" : "refuse"));
    }
    // A login stored without the web page.
    void logInDirectly() { QVERIFY(logintest::renrenLogIn(m_peer).ok); }
    // loadViewIfNeeded makes mTextView and the buttons exist before a test sets text or clicks
    // Send.
    RRSentViewController *openCompose()
    {
        auto *compose = new RRSentViewController;
        compose->setGifData(kGif);
        stage->root->presentModalViewController(compose, platform::SheetStyle::PageSheet);
        compose->loadViewIfNeeded();
        return compose;
    }
    // mButton4 opens the picker. The result is null if the picker is not on top right after the
    // click.
    ChooseRRFriendsVC *openPicker(RRSentViewController *compose)
    {
        QTest::mouseClick(compose->mButton4, Qt::LeftButton);
        return topContent<ChooseRRFriendsVC>();
    }
    // reloading() turns false when the current page request ends, whether it succeeded or failed.
    void waitForFriends(RRFriendsListTVC *friends) { QTRY_VERIFY_WITH_TIMEOUT(!friends->reloading(), 15000); }

    // The login page that the share screen's Renren row opens, once loaded; null when it does not load.
    RenrenLoginDialog *loadedLoginPage(ShareGifViewController *share)
    {
        QTest::mouseClick(share->shareTableView->cellWidget(0, 2), Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        if (!dialog)
            return nullptr;
        QSignalSpy loaded(dialog->webView(), &platform::WebPageView::loadFinished);
        return loaded.wait(mirvotest::kFirstWebPageMs) ? dialog : nullptr;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        // Points the Renren settings at the peer once for the whole run.
        logintest::useRenrenPeer(m_peer);
    }
    void init()
    {
        // A fresh home removes recent files, drafts and defaults left by the previous test.
        mirvotest::TestEnv::instance().resetHome();
        m_peer.reset();
        Renren().logout();
        QVERIFY(mirvotest::keyringWorkDone());
        registerNetworks();
        stage = std::make_unique<Stage>();
        stage->app->loadTheme();
    }
    void cleanup()
    {
        // The stage goes first, so its screens are gone before the logout they might react to.
        stage.reset();
        Renren().logout();
        QVERIFY(mirvotest::keyringWorkDone());
    }

    // The whole road: login on the web page, the name in both tables, compose, the picker, the upload.
    void shareRowLogsInPicksAFriendAndUploads()
    {
        ShareGifViewController *share = stage->openShare(kGif);
        // QTRY, because the row fills its detail only after reading the stored login.
        QTRY_COMPARE(rowDetail(share->shareTableView), QStringLiteral("Not Connected"));
        QTest::mouseClick(share->shareTableView->cellWidget(0, 2), Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        QVERIFY(dialog);
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kSheetFrame);
        answerLoginPage(dialog, true);
        // The scope the page asked for is read back from the first authorize request the peer
        // recorded.
        QUrlQuery page(m_peer.requests("/oauth/authorize").at(0)["query"].toString());
        QCOMPARE(page.queryItemValue("scope", QUrl::FullyDecoded), RenrenLoginDialog::kPermissions);

        QTRY_VERIFY_WITH_TIMEOUT(Renren().isSessionValid(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(platform::UserDefaults::standard().string("rr_user_name"),
                                  QStringLiteral("人人测试"), 15000);
        // The callback page is never requested: the dialog handles the redirect itself, and
        // exactly one session-key exchange follows.
        QVERIFY(m_peer.requests("/oauth/login_success.html").isEmpty());
        QCOMPARE(m_peer.requests("/renren_api/session_key").size(), 1);
        QTRY_VERIFY(rowDetail(share->shareTableView) == QStringLiteral("人人测试"));
        {
            // A new settings screen reads the same stored name. The block destroys it before the
            // flow goes on.
            auto settings = std::make_unique<SettingsViewController>();
            QCOMPARE(rowDetail(settings->settingsTableView), QStringLiteral("人人测试"));
        }
        // After the login the compose sheet opens by itself, without another tap on the row.
        QTRY_VERIFY_WITH_TIMEOUT(topContent<RRSentViewController>(), 5000);
        auto *compose = topContent<RRSentViewController>();
        QCOMPARE(Sheet::topSheet()->containerFrame(), Sheet::kSheetFrame);
        QTRY_VERIFY(compose->mTextView);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("   分享图片#MirvoGIF#"));
        QCOMPARE(compose->mTitleLabel->text(), QStringLiteral("Add Description"));
        // "hi " goes in front of the default text, which starts with three spaces.
        compose->mTextView->setSelectedLocation(0);
        QTest::keyClicks(compose->mTextView, "hi ");

        ChooseRRFriendsVC *picker = openPicker(compose);
        QVERIFY(picker);
        RRFriendsListTVC *friends = picker->rrFriendsTableVC();
        waitForFriends(friends);
        const QJsonObject first = m_peer.lastRequest("/restserver.do");
        QCOMPARE(field(first, "method"), QStringLiteral("friends.getFriends"));
        QCOMPARE(field(first, "page"), QStringLiteral("1"));
        QCOMPARE(friends->mArrayUsers().size(), 40);
        QCOMPARE(friends->mArrayUsers().at(39).screen_name, QStringLiteral("未知用户"));
        // Switches the picker to the friends list before dragging it.
        QTest::mouseClick(picker->foItem(), Qt::LeftButton);
        shot(picker, "renren-friends");
        dragPastEnd(friends->tableView());
        // The drag itself starts the request for page 2, so the list is already reloading when the
        // call returns.
        QVERIFY(friends->reloading());
        waitForFriends(friends);
        QCOMPARE(field(m_peer.lastRequest("/restserver.do"), "page"), QStringLiteral("2"));
        QStringList seen;
        for (const Users &u : friends->mArrayUsers())
            seen << u.profile_image_url;
        // Two pages give 80 distinct head images. Index 40 is the first friend of page 2, whose
        // image is 41.jpg.
        QCOMPARE(seen.size(), 80);
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 80);
        QCOMPARE(seen.at(40), QStringLiteral("http://hdn.example/head/41.jpg"));
        // A friend found by a search, then picked from the tab: one file with count 2.
        friends->tableView()->setContentOffsetY(0); // back up to the search bar
        typeText(picker->searchBar()->field(), "好友001");
        RRAtListTableVC *recent = picker->rrTableVC();
        QTRY_VERIFY_WITH_TIMEOUT(!recent->isLoadingResult(), 15000);
        QCOMPARE(field(m_peer.lastRequest("/restserver.do"), "method"), QStringLiteral("friends.search"));
        // The search tab lists an "@" row for the typed text, then the matching friend, then
        // "Search All Users".
        QCOMPARE(rowNames(recent->resultsTable()), (QStringList{"@好友001", "好友001", "Search All Users"}));
        shot(picker, "renren-search");
        // Row 1 is the friend. Choosing it inserts the mention at the cursor after "hi ", closes
        // the picker and saves the friend's recent file with count 1.
        recent->resultsTable()->selectRow(1);
        QTRY_COMPARE(Sheet::topSheet()->content(), compose);
        // "hi " + "@好友001 " + the default "   分享图片#MirvoGIF#" gives the four spaces before the
        // tag.
        QCOMPARE(compose->mTextView->text(), QStringLiteral("hi @好友001    分享图片#MirvoGIF#"));
        QCOMPARE(RecentATItem::unarchiveFromFile(RRRecentATItem::filePath("好友001"))->count, 1);

        picker = openPicker(compose);
        QVERIFY(picker);
        // The reopened picker's recent tab lists the friend that was just chosen.
        QCOMPARE(rowNames(picker->rrTableVC()->tableView()), QStringList{"好友001"});
        friends = picker->rrFriendsTableVC();
        waitForFriends(friends);
        QTest::mouseClick(picker->foItem(), Qt::LeftButton);
        // Row 0 of the friends list is the same friend. Choosing it adds a second mention and
        // raises the same recent file's count to 2, rather than writing a second file.
        friends->tableView()->selectRow(0);
        QTRY_COMPARE(Sheet::topSheet()->content(), compose);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("hi @好友001 @好友001    分享图片#MirvoGIF#"));
        QCOMPARE(RecentATItem::unarchiveFromFile(RRRecentATItem::filePath("好友001"))->count, 2);

        shot(compose, "renren-compose");
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last() && Alert::last()->message() == "Share GIF successfully!",
                                 15000);
        const QJsonObject photo = m_peer.state()["photos"][0].toObject();
        QCOMPARE(photo["caption"].toString(), QStringLiteral("hi @好友001 @好友001    分享图片#MirvoGIF#"));
        QCOMPARE(QByteArray::fromBase64(photo["pic_base64"].toString().toLatin1()), kGif);
        QVERIFY(m_peer.lastRequest("/restserver.do")["sig_valid"].toBool());
        // The last two logged events must be the total and the Renren send, in that order.
        QCOMPARE(loggedEvents().mid(loggedEvents().size() - 2),
                 (QStringList{"MirvoGIF_HD Sent Total", "MirvoGIF_HD Sent to Renren"}));
        QTRY_VERIFY(!topContent<RRSentViewController>());
        QVERIFY(ComposeDraft::read()); // left for the next compose screen
    }

    // Typing a, then ab quickly: only the reply of the latest search counts.
    void onlyTheLatestSearchCounts()
    {
        logInDirectly();
        RRSentViewController *compose = openCompose();
        ChooseRRFriendsVC *picker = openPicker(compose);
        RRAtListTableVC *recent = picker->rrTableVC();
        // Only the first REST request is delayed ("times" 1), so the searches typed after it
        // answer first.
        m_peer.script({{"path", "/restserver.do"}, {"delay", 1}, {"times", 1}});
        // Four committed pieces give four edits and so up to four searches, ending with "好友001".
        for (const QString &piece : {"好友", "0", "0", "1"})
            typeText(picker->searchBar()->field(), piece);
        QVERIFY(recent->isLoadingResult());
        QTRY_VERIFY_WITH_TIMEOUT(!recent->isLoadingResult(), 15000);
        QCOMPARE(rowNames(recent->resultsTable()), (QStringList{"@好友001", "好友001", "Search All Users"}));
        // The delayed first reply arrives during this wait and must not replace the results.
        QTest::qWait(1200); // the slow first reply comes last and is ignored
        QCOMPARE(rowNames(recent->resultsTable()), (QStringList{"@好友001", "好友001", "Search All Users"}));
    }

    // The first search after a start reads the stored login from a keyring that is slow to answer; typing
    // goes on meanwhile, and every key reaches the search.
    void typingWhileTheStoredLoginIsReadReachesTheSearch()
    {
        // The test runs itself again in a child process with its own keyring; the parent only
        // reports the child's output.
        if (!mirvotest::isChildWithOwnKeyring()) {
            QByteArray output;
            QVERIFY2(mirvotest::runWithOwnKeyring("typingWhileTheStoredLoginIsReadReachesTheSearch", &output),
                     output.constData());
            return;
        }
        logInDirectly();
        RRSentViewController *compose = openCompose();
        ChooseRRFriendsVC *picker = openPicker(compose);
        waitForFriends(picker->rrFriendsTableVC());
        platform::Keychain::forgetCache(); // as after a restart: stored, not yet read
        m_peer.clearRequests();
        QLineEdit *search = picker->searchBar()->field();
        search->setFocus();

        // While paused, the keyring answers nothing, so the search's read of the stored login is
        // held up.
        mirvotest::KeyringPause pause;
        QVERIFY(pause.isPaused());
        const QString name = "friend 05";
        // "friend 05" has 9 characters, so keys go out at 30 ms to 270 ms and the keyring resumes
        // at 30 × 14 = 420 ms, after the last key.
        for (int i = 0; i < name.size(); ++i)
            QTimer::singleShot(30 * (i + 1), search,
                               [search, c = name[i]] { QTest::keyClick(search, c.toLatin1()); });
        QTimer::singleShot(30 * (name.size() + 5), search, [&pause] { pause.resume(); });
        QTRY_COMPARE_WITH_TIMEOUT(search->text(), name, 10000);
        RRAtListTableVC *recent = picker->rrTableVC();
        QTRY_VERIFY_WITH_TIMEOUT(!recent->isLoadingResult(), 15000);
        // Searches for the first letters may still be on their way: they can reach the server in any order.
        QStringList searched;
        for (const QJsonValue &r : m_peer.requests("/restserver.do"))
            searched << field(r.toObject(), "name");
        // Only the search for the whole name must have arrived; the earlier partial searches may
        // be missing or in any order.
        QVERIFY2(searched.contains(name), qPrintable(searched.join('|')));
    }

    // From the settings: the login, the name from users.getInfo (its failure in the Renren alert), then
    // Disconnect forgets the login.
    void settingsLogInAndDisconnect()
    {
        auto *settings = new SettingsViewController;
        stage->root->presentModalViewController(new platform::NavigationController(settings),
                                                platform::SheetStyle::PageSheet);
        QTRY_COMPARE(rowDetail(settings->settingsTableView), QStringLiteral("Not Connected"));
        // The first REST call after the login, users.getInfo for the name, answers an error once.
        // The login stays valid while the alert shows the message.
        m_peer.script({{"path", "/restserver.do"},
                       {"json", QJsonObject{{"error_code", 10600}, {"error_msg", "user busy"}}},
                       {"times", 1}});
        QTest::mouseClick(settings->settingsTableView->cellWidget(0, 2), Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        QVERIFY(dialog);
        answerLoginPage(dialog, true);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 15000);
        QCOMPARE(Alert::last()->title(), QStringLiteral("返回json数据信息"));
        QCOMPARE(Alert::last()->message(), QStringLiteral("user busy"));
        QVERIFY(Renren().isSessionValid());
        QTRY_COMPARE(rowDetail(settings->settingsTableView), QString()); // bound, no name yet

        QTest::mouseClick(settings->settingsTableView->cellWidget(0, 2), Qt::LeftButton);
        QVERIFY(platform::ActionSheet::last());
        // Button 0 of the row's action sheet is Disconnect. The session is invalid at once, while
        // the keyring removal is awaited with QTRY.
        platform::ActionSheet::last()->clickButton(0); // Disconnect
        QVERIFY(!Renren().isSessionValid());
        QTRY_VERIFY(Renren::storedLogin().sessionSecret.isEmpty());
        QTRY_COMPARE(rowDetail(settings->settingsTableView), QStringLiteral("Not Connected"));
    }

    // A picker closed while its requests run: their replies reach nobody.
    void repliesNeverReachAClosedPicker()
    {
        logInDirectly();
        RRSentViewController *compose = openCompose();
        // Every REST reply is delayed, so the picker's friends and search requests are still
        // running when it is dismissed.
        m_peer.script({{"path", "/restserver.do"}, {"delay", 1}});
        QPointer<ChooseRRFriendsVC> picker = openPicker(compose);
        typeText(picker->searchBar()->field(), "好友");
        QVERIFY(picker->rrTableVC()->isLoadingResult());
        picker->dismiss();
        QTRY_VERIFY(!picker);
        // The wait lets the delayed replies arrive after the picker is gone; none may show an
        // alert.
        QTest::qWait(1500);
        QVERIFY(Alert::openAlerts().isEmpty());
        QCOMPARE(Sheet::topSheet()->content(), compose);
    }

    // The login page's own fields by keys, from the sheet's Cancel and back; Escape cancels the login.
    void pageByKeys_data() { logintest::addKeyWalkRows(); }
    void pageByKeys()
    {
        // Rows may run in another process; when the row ran elsewhere (ranElsewhere), this process
        // just returns.
        const logintest::KeyWalkRow row = logintest::startKeyWalkRow(*stage);
        if (row.ranElsewhere)
            return;
        ShareGifViewController *share = stage->openShare(kGif);
        RenrenLoginDialog *dialog = loadedLoginPage(share);
        QVERIFY(dialog);
        // Moves by keys through the page's four elements by id and the sheet's Cancel; a non-empty
        // string says where the walk went wrong.
        const QString error =
            logintest::walkPageByKeys(dialog->webView(), {"account", "password", "allow", "refuse"},
                                      platform::L("Cancel"), row.heard.get());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(!topContent<RenrenLoginDialog>());
        QVERIFY(!Renren().isSessionValid());
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
    }

    // A screen reader is told where the page's first field and its button are drawn once the sheets have
    // slid in, in the window at full size and shrunk.
    void pageReportedWhereDrawn_data() { logintest::addWindowSizeRows(); }
    void pageReportedWhereDrawn()
    {
        QFETCH(double, shrink);
        // Animations stay on while this value lives, so the check runs after the sheets have
        // really slid in.
        const auto animations = mirvotest::animationsOn();
        stage->shrink(shrink);
        ShareGifViewController *share = stage->openShare(kGif);
        RenrenLoginDialog *dialog = loadedLoginPage(share);
        QVERIFY(dialog);
        // In a shrunk window the web view is its own native window; at full size it is not.
        QCOMPARE(dialog->webView()->webView()->isWindow(), shrink < 1);
        const QString error = logintest::reportedWhereDrawn(
            dialog->webView(),
            {{"account", "Account", QAccessible::EditableText}, {"allow", "Allow", QAccessible::Button}});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // A refused login and Cancel tell nobody and bind nothing.
    void refusedLoginBindsNothing()
    {
        ShareGifViewController *share = stage->openShare(kGif);
        QTest::mouseClick(share->shareTableView->cellWidget(0, 2), Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        QVERIFY(dialog);
        answerLoginPage(dialog, false);
        QTRY_VERIFY_WITH_TIMEOUT(!topContent<RenrenLoginDialog>(), 15000);
        // The 700 ms gives a late alert or error view time to appear before the checks that there
        // is none.
        QTest::qWait(700);
        QVERIFY(!Renren().isSessionValid());
        QVERIFY(!stage->app->errorMsgView);
        QVERIFY(Alert::openAlerts().isEmpty());
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
        QTRY_COMPARE(rowDetail(share->shareTableView), QStringLiteral("Not Connected"));
    }

    void loginRedirect_data()
    {
        // %1 is filled with the dialog's own state. The outcome "login" expects a stored login,
        // "quiet" a silent close, and any other value the alert's exact message.
        QTest::addColumn<QString>("redirect"); // after the callback address; %1: the login's state
        QTest::addColumn<QString>("outcome");  // "login", "quiet" or the message shown
        const QString unverified = QStringLiteral("The login could not be verified. Please try again.");
        QTest::newRow("token, this login's state") << "#access_token=rrtoken-given&expires_in=600&state=%1"
                                                   << "login";
        QTest::newRow("token, state missing") << "#access_token=rrtoken-given&expires_in=600" << unverified;
        QTest::newRow("token, another state")
            << "#access_token=rrtoken-given&expires_in=600&state=0123456789abcdef" << unverified;
        QTest::newRow("refusal in the fragment") << "#error=access_denied&state=%1"
                                                 << "quiet";
        QTest::newRow("refusal in the query") << "?error=access_denied&state=%1"
                                              << "quiet";
        QTest::newRow("refusal in the query, older code") << "?error=login_denied&state=%1"
                                                          << "quiet";
        QTest::newRow("refusal, another state") << "#error=access_denied&state=0123" << unverified;
        QTest::newRow("other error") << "#error=server_error&error_description=Busy%20now&state=%1"
                                     << "Busy now";
        // In the form-encoded description "+" is a space and %2B a plus, so it reads "1+1 logins
        // at once? Try later".
        QTest::newRow("other error, form-encoded")
            << "?error=server_error&error_description=1%2B1+logins+at+once%3F+Try+later&state=%1"
            << "1+1 logins at once? Try later";
        QTest::newRow("neither token nor error") << "#state=%1"
                                                 << "The login was not completed.";
    }
    // What the page's redirect does: only a token with this login's state logs in; a refusal, wherever the
    // server puts it, closes the dialog quietly; anything else stores nothing and says why.
    void loginRedirect()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, outcome);
        // The peer knows rrtoken-given as user 4001, so the session-key exchange can succeed for
        // the "login" row.
        m_peer.mergeState({{"tokens", QJsonObject{{"rrtoken-given", 4001}}}});
        ShareGifViewController *share = stage->openShare(kGif);
        QTest::mouseClick(share->shareTableView->cellWidget(0, 2), Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        QVERIFY(dialog);
        // Calls the dialog's redirect handling directly with the callback address and the row's
        // suffix, skipping the web page.
        dialog->redirected(QUrl(Renren::redirectUri() + redirect.arg(dialog->state())));
        if (outcome == "login") {
            QTRY_VERIFY_WITH_TIMEOUT(Renren().isSessionValid(), 15000);
            QCOMPARE(Renren::storedLogin().accessToken, QStringLiteral("rrtoken-given"));
            QTRY_VERIFY_WITH_TIMEOUT(topContent<RRSentViewController>(), 5000);
            return;
        }
        QTRY_VERIFY(!topContent<RenrenLoginDialog>());
        if (outcome == "quiet") {
            QTest::qWait(300);
            QVERIFY(Alert::openAlerts().isEmpty());
            QVERIFY(!stage->app->errorMsgView);
        } else {
            QTRY_VERIFY(Alert::last());
            QCOMPARE(Alert::last()->message(), outcome);
        }
        // Only the "login" row may reach the session-key call; every other outcome stops before
        // it.
        QVERIFY(m_peer.requests("/renren_api/session_key").isEmpty());
        QVERIFY(!Renren().isSessionValid());
        QTest::qWait(700);
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
    }

    void sessionKeyThatNeverComes_data()
    {
        QTest::addColumn<bool>("cancel"); // else the deadline ends it
        QTest::newRow("Cancel") << true;
        QTest::newRow("deadline") << false;
    }
    // The session-key call waits behind a busy box while the window answers; Cancel ends the login at
    // once, the deadline with a message, and nothing is stored either way.
    void sessionKeyThatNeverComes()
    {
        QFETCH(bool, cancel);
        // Shortens the login step's deadline for this test; the deadline row waits for it to run
        // out.
        logintest::ShortStepDeadline deadline(3);
        m_peer.script(logintest::neverAnswers("/renren_api/session_key"));
        ShareGifViewController *share = stage->openShare(kGif);
        QTest::mouseClick(share->shareTableView->cellWidget(0, 2), Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        QVERIFY(dialog);
        answerLoginPage(dialog, true);
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests("/renren_api/session_key").isEmpty(), 15000);
        // The dialog is showing its busy state while the exchange is pending, yet the window still
        // takes input, so Cancel can be clicked.
        QVERIFY(dialog->isExchanging());
        shot(dialog, "renren-login-busy");
        QVERIFY(logintest::windowTakesInput(dialog));
        if (cancel) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!topContent<RenrenLoginDialog>(), logintest::kCancelClosesMs);
            QTest::qWait(3500); // past the deadline: nothing comes back to life
            QVERIFY(Alert::openAlerts().isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 10000);
            QCOMPARE(Alert::last()->message(), QStringLiteral("The request timed out"));
            QTRY_VERIFY(!topContent<RenrenLoginDialog>());
        }
        QVERIFY(!Renren().isSessionValid());
        QVERIFY(Renren::storedLogin().accessToken.isEmpty());
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
        QTRY_COMPARE(rowDetail(share->shareTableView), QStringLiteral("Not Connected"));
    }

    void sendSteps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loggedIn");
        // Each row sets the text, whether a login is stored, the caption the peer should record
        // ("-" means no upload) and the expected alert.
        QTest::addColumn<QString>("caption"); // "-": nothing uploaded
        QTest::addColumn<QString>("alert");   // the alert's message, or the login dialog
        const QString ok = "Share GIF successfully!";
        QTest::newRow("initial text trimmed")
            << RRSentViewController::defaultText() << true << "分享图片#MirvoGIF#" << ok;
        QTest::newRow("empty text uploads an empty caption") << "" << true << "" << ok;
        QTest::newRow("emoji as typed") << "a😀b" << true << "a😀b" << ok;
        // 140 characters of U+4E00 are accepted, while 141 are refused locally with nothing
        // uploaded.
        QTest::newRow("140 units") << QString(140, QChar(0x4E00)) << true << QString(140, QChar(0x4E00))
                                   << ok;
        QTest::newRow("141 units") << QString(141, QChar(0x4E00)) << true << "-"
                                   << "Weibo text must be no more than 140 characters";
        QTest::newRow("expired login opens the dialog") << "abc" << false << "-"
                                                        << "login dialog";
    }
    void sendSteps()
    {
        QFETCH(QString, text);
        QFETCH(bool, loggedIn);
        QFETCH(QString, caption);
        QFETCH(QString, alert);
        if (loggedIn)
            logInDirectly();
        QPointer<RRSentViewController> compose = openCompose();
        compose->mTextView->setText(text);
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        if (alert == "login dialog") {
            QVERIFY(shownContent<RenrenLoginDialog>());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 15000);
            QCOMPARE(Alert::last()->message(), alert);
        }
        QTest::qWait(200);
        const QJsonArray photos = m_peer.state()["photos"].toArray();
        QCOMPARE(photos.size(), caption == "-" ? 0 : 1);
        if (caption != "-")
            QCOMPARE(photos[0]["caption"].toString(), caption);
        // autoRotateEnabled must be true after every outcome, success or not.
        QVERIFY(stage->app->autoRotateEnabled);
        // A successful send closes the compose screen; otherwise it stays open and is no longer
        // sending.
        if (alert == "Share GIF successfully!")
            QTRY_VERIFY(!compose);
        else
            QVERIFY(compose && !compose->isSending());
    }

    // A refused upload is not tried again: the Renren alert with the reason, and Send works again.
    void failedUploadShowsTheReasonAndSendWorksAgain()
    {
        logInDirectly();
        RRSentViewController *compose = openCompose();
        // The first upload answers an error once, and the single recorded request shows it was not
        // retried.
        m_peer.script({{"path", "/restserver.do"},
                       {"json", QJsonObject{{"error_code", 20201}, {"error_msg", "photo too large"}}},
                       {"times", 1}});
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 15000);
        QCOMPARE(Alert::last()->title(), QStringLiteral("返回json数据信息"));
        QCOMPARE(Alert::last()->message(), QStringLiteral("photo too large"));
        QCOMPARE(Alert::last()->buttonTitles(), QStringList{"ok"});
        QCOMPARE(m_peer.requests("/restserver.do").size(), 1);
        QVERIFY(!compose->isSending());
        Alert::last()->clickButton(0);
        // After the alert is closed Send works again, and the second upload, answered normally, is
        // stored.
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state()["photos"].toArray().size(), 1, 15000);
    }

    // Renren says the session key has expired: the login is forgotten, the row says so, the next Send opens
    // the login dialog and after it the same caption uploads.
    void rejectedSessionIsForgottenAndTheTextPostsAfterTheNextLogin()
    {
        logInDirectly();
        platform::UserDefaults::standard().setValue("rr_user_name", "人人测试");
        ShareGifViewController *share = stage->openShare(kGif);
        QTest::mouseClick(share->shareTableView->cellWidget(0, 2), Qt::LeftButton);
        QTRY_VERIFY(topContent<RRSentViewController>());
        QPointer<RRSentViewController> compose = topContent<RRSentViewController>();
        QTRY_VERIFY(compose->mTextView);
        compose->mTextView->setSelectedLocation(0);
        QTest::keyClicks(compose->mTextView, "kept ");
        const QString text = compose->mTextView->text().trimmed();
        // Error 450 once marks the session key as rejected. The login is then dropped, and the row
        // reads Not Connected again.
        m_peer.script({{"path", "/restserver.do"},
                       {"json", QJsonObject{{"error_code", 450}, {"error_msg", "Session key expired"}}},
                       {"times", 1}});

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Alert::last(), 15000);
        QCOMPARE(Alert::last()->message(),
                 QStringLiteral("Authorization failed, please rebind your account"));
        Alert::last()->clickButton(0);
        QVERIFY(!Renren().isSessionValid());
        QTRY_COMPARE(rowDetail(share->shareTableView), QStringLiteral("Not Connected"));
        QCOMPARE(topContent<RRSentViewController>(), compose.data());
        // The typed text survives both in the open compose screen and in the saved draft.
        QCOMPARE(compose->mTextView->text(), text);
        QCOMPARE(ComposeDraft::read().value_or(QString()), text);

        // Without a login, Send opens the login dialog. After logging in, the same compose screen
        // is back on top and the next Send uploads the kept text.
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        auto *dialog = shownContent<RenrenLoginDialog>();
        QVERIFY(dialog);
        answerLoginPage(dialog, true);
        QTRY_VERIFY_WITH_TIMEOUT(Renren().isSessionValid(), 15000);
        QTRY_COMPARE(topContent<RRSentViewController>(), compose.data());

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state()["photos"].toArray().size(), 1, 15000);
        QCOMPARE(m_peer.state()["photos"][0]["caption"].toString(), text);
        QTRY_VERIFY(!compose);
    }

    // Back during an upload: the upload goes on and nothing is reported afterwards.
    void backDuringUploadDetachesIt()
    {
        logInDirectly();
        QPointer<RRSentViewController> compose = openCompose();
        // The upload is delayed, so it is still running when Back is pressed.
        m_peer.script({{"path", "/restserver.do"}, {"delay", 1}});
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QVERIFY(compose->isSending());
        QTest::mouseClick(compose->mBackBtn, Qt::LeftButton);
        // The second button of the confirmation alert is Yes.
        Alert::last()->clickButton(1); // Yes
        QTRY_VERIFY(!compose);
        // The detached upload still reaches the peer, but no alert and no "Sent to Renren" event
        // follow.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.state()["photos"].toArray().size(), 1, 15000);
        QTest::qWait(300);
        QVERIFY(Alert::openAlerts().isEmpty());
        QVERIFY(!loggedEvents().contains("MirvoGIF_HD Sent to Renren"));
    }

    // Logged in, the compose screen's picker on its friends list, the first page shown.
    RRFriendsListTVC *openFriendsList()
    {
        // Returns with page 1 loaded (40 friends) and the friends list shown.
        logInDirectly();
        ChooseRRFriendsVC *picker = openPicker(openCompose());
        RRFriendsListTVC *friends = picker->rrFriendsTableVC();
        waitForFriends(friends);
        QTest::mouseClick(picker->foItem(), Qt::LeftButton);
        return friends;
    }

    // A page that fails is asked for again by the next drag; nothing is skipped or shown twice.
    void failedPageIsAskedAgain()
    {
        RRFriendsListTVC *friends = openFriendsList();
        // The next REST request, page 2, fails once. The footer goes back to its pull text and the
        // list stays at 40.
        m_peer.script({{"path", "/restserver.do"},
                       {"json", QJsonObject{{"error_code", 1}, {"error_msg", "Service busy"}}},
                       {"times", 1}});
        dragPastEnd(friends->tableView());
        waitForFriends(friends);
        QTRY_VERIFY(Alert::last());
        QCOMPARE(Alert::last()->message(), QStringLiteral("Service busy"));
        QCOMPARE(friends->loadMoreFooterView()->statusLabel()->text(),
                 QStringLiteral("Pull up to load more..."));
        QCOMPARE(friends->mArrayUsers().size(), 40);
        for (int i = 0; i < 3; ++i) {
            dragPastEnd(friends->tableView());
            waitForFriends(friends);
        }
        QStringList pages;
        for (const QJsonValue &r : m_peer.requests("/restserver.do"))
            pages << field(r.toObject(), "page") + "/" + field(r.toObject(), "count");
        // Page 2 is asked for twice, the failed try and the retry, and the pages go on to 4 with
        // nothing skipped: 131 friends in total.
        QCOMPARE(pages, (QStringList{"1/40", "2/40", "2/40", "3/40", "4/40"}));
        QCOMPARE(friends->mArrayUsers().size(), 131);
        QCOMPARE(friends->pagesLoaded(), 4);
    }

    // The wheel, one slow notch at a time, loads page after page; the page that comes back short or empty is
    // the last: the footer goes, and no pull, notch or drag asks the network again.
    void lastPageEndsTheList_data()
    {
        QTest::addColumn<int>("friendCount");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("last page short") << 131 << QStringList{"1", "2", "3", "4"};
        QTest::newRow("last page empty") << 80 << QStringList{"1", "2", "3"};
    }
    void lastPageEndsTheList()
    {
        QFETCH(int, friendCount);
        QFETCH(QStringList, pages);
        // Cuts user 4001's friends on the peer to the first friendCount. 80 fills pages 1 and 2
        // exactly, so page 3 comes back empty; 131 leaves 11 on page 4.
        const QJsonObject friends = m_peer.state()["friends"].toObject();
        const QJsonArray all = friends["4001"].toArray();
        QJsonArray some;
        for (int i = 0; i < friendCount; ++i)
            some.append(all.at(i));
        m_peer.mergeState({{"friends", QJsonObject{{"4001", some}}}});
        RRFriendsListTVC *list = openFriendsList();
        TableView *table = list->tableView();
        // Stops early once the list reports its end, so the loop asks for no more pages than the
        // row lists.
        for (int i = 1; i < pages.size() && !list->reachedEnd(); ++i) {
            QCOMPARE(list->loadMoreFooterView()->statusLabel()->text(),
                     QStringLiteral("Pull up to load more..."));
            // Scrolls to the end, then a single slow wheel notch asks for the next page.
            table->setContentOffsetY(table->contentHeight());
            listtest::slowNotchDown(table);
            QTRY_COMPARE_WITH_TIMEOUT(list->pagesLoaded(), i + 1, 15000);
            waitForFriends(list);
        }
        QVERIFY(list->reachedEnd());
        // At the end the footer is removed from both the controller and the table.
        QVERIFY(!list->loadMoreFooterView());
        QVERIFY(!table->tableFooterView());
        QCOMPARE(list->mArrayUsers().size(), friendCount);
        shot(topContent<ChooseRRFriendsVC>(), "renren-friends-end");

        // A drag and a wheel notch after the end must start no request, so the pages asked for are
        // exactly the row's list.
        dragPastEnd(table);
        listtest::slowNotchDown(table);
        QTest::qWait(300);
        QVERIFY(!list->reloading());
        QStringList asked;
        for (const QJsonValue &r : m_peer.requests("/restserver.do"))
            if (field(r.toObject(), "method") == "friends.getFriends")
                asked << field(r.toObject(), "page");
        QCOMPARE(asked, pages);
    }

    // Replies far longer than asked for, each friend in them twice: a page adds its 40 friends once each, and
    // the next page the 40 after them, none again; the table makes cells only for the rows near the screen.
    void hugePagesAddAPageOnce()
    {
        RRFriendsListTVC *friends = openFriendsList();
        QJsonArray reply;
        // 5000 entries with ids 600000 + i / 2 give 2500 distinct friends, 友0 to 友2499, each twice
        // in a row.
        for (int i = 0; i < 5000; ++i)
            reply.append(QJsonObject{{"id", 600000 + i / 2},
                                     {"name", QStringLiteral("友%1").arg(i / 2)},
                                     {"sex", 0},
                                     {"headurl", ""}});
        // The same long reply answers both drags.
        m_peer.script({{"path", "/restserver.do"}, {"json", reply}, {"times", 2}});
        for (int page = 0; page < 2; ++page) {
            dragPastEnd(friends->tableView());
            waitForFriends(friends);
        }
        QStringList expected;
        for (int i = 0; i < 80; ++i)
            expected << QStringLiteral("友%1").arg(i);
        QStringList added;
        for (const Users &u : friends->mArrayUsers().mid(40))
            added << u.screen_name;
        // After the first 40 rows, page 2 adds 友0 to 友39 and page 3 adds 友40 to 友79, so 40 + 80 =
        // 120 rows.
        QCOMPARE(added, expected);
        QCOMPARE(friends->tableView()->numberOfRows(), 120);
        // Fewer than 60 rows of the 120 have cells, so cells are made only near the visible area.
        QVERIFY(friends->tableView()->rowsWithCells().size() < 60);
    }

    // An expired login: the friends tab and the search leave their loading state and say so.
    void expiredLoginEndsLoadingWithAMessage()
    {
        // expires_in 0 makes the stored login count as expired as soon as it is stored.
        m_peer.mergeState({{"expires_in", 0}});
        logInDirectly();
        RRSentViewController *compose = openCompose();
        // The compose screen is open already; the picker finds the login expired.
        auto *picker = new ChooseRRFriendsVC;
        compose->presentModalViewController(picker, platform::SheetStyle::PageSheet);
        picker->mTableVC()->setMComposeTextView(compose->mTextView);
        QVERIFY(!picker->rrFriendsTableVC()->reloading());
        QTRY_VERIFY(Alert::last());
        QCOMPARE(Alert::last()->message(), Renren::expiredLoginText());
        picker->searchBar()->field()->setFocus();
        QTest::keyClicks(picker->searchBar()->field(), "a");
        QVERIFY(!picker->rrTableVC()->isLoadingResult());
        // Typing starts no search but adds a second alert; no REST request is made at all.
        QTRY_COMPARE(Alert::openAlerts().size(), 2);
        QVERIFY(m_peer.requests("/restserver.do").isEmpty());
    }

    // The two networks' recent files stay apart; 张三 is found by its initials.
    void recentFilesAreKeptApart()
    {
        // A recent item is saved under the other network for user 1001; loadRecentArray("1001")
        // still finds only it.
        bindSinaDefaults("1001", "sina");
        RecentATItem::saveRecentAtForUser(user("weibo友"), "1001", QDateTime::currentDateTimeUtc());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // 张三 is saved 10 s earlier than "../李四", so the list below puts the newer one first.
        RRRecentATItem::saveRecentAtForUser(user("张三"), now.addSecs(-10));
        RRRecentATItem::saveRecentAtForUser(user("../李四"), now);
        // A file that is not an archive, left in the recent folder; loading skips it.
        QFile junk(RRRecentATItem::folder() + "/broken.rr_item");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an archive");
        junk.close();
        QStringList rr;
        for (const Users &u : RRRecentATItem::loadRecentArray())
            rr << u.screen_name;
        QCOMPARE(rr, (QStringList{"../李四", "张三"}));
        QCOMPARE(RecentATItem::loadRecentArray("1001").size(), 1);
        // The "../" in the name does not take the file out of the recent folder.
        QVERIFY(QFileInfo(RRRecentATItem::filePath("../李四")).absolutePath() ==
                QDir(RRRecentATItem::folder()).absolutePath());

        RRSentViewController *compose = openCompose();
        ChooseRRFriendsVC *picker = openPicker(compose);
        QCOMPARE(rowNames(picker->rrTableVC()->tableView()), (QStringList{"../李四", "张三"}));
        picker->searchBar()->field()->setFocus();
        // "zs" matches 张三 by the initials of its name.
        QTest::keyClicks(picker->searchBar()->field(), "zs");
        QCOMPARE(picker->rrTableVC()->mArrayFiltered().size(), 1);
        QCOMPARE(picker->rrTableVC()->mArrayFiltered().first().screen_name, QStringLiteral("张三"));
    }

    void searchReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("found"); // {"-"}: not a search reply
        // uid 5000000001 does not fit in 32 bits; the last check shows it is kept whole as a
        // quint64.
        QTest::newRow("friends in order")
            << R"({"friends":[{"uid":5000000001,"name":"Bo","tinyurl":"t1"},{"uid":2,"name":"Al"}]})"
            << QStringList{"Bo", "Al"};
        QTest::newRow("remembered name dropped, case ignored")
            << R"({"friends":[{"uid":1,"name":"ZHANG"},{"uid":2,"name":"li"}]})" << QStringList{"li"};
        QTest::newRow("no friends array") << R"({"result":"true"})" << QStringList{"-"};
        QTest::newRow("an array") << R"([{"uid":1,"name":"x"}])" << QStringList{"-"};
    }
    void searchReply()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, found);
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        // The second argument holds the known users. A search reply drops any friend whose name
        // matches one of them ignoring case, so "ZHANG" goes. A reply with no friends array gives
        // no result at all.
        const auto users = RRAtListTableVC::friendsFromSearchReply(value, {user("Zhang")});
        if (found == QStringList{"-"}) {
            QVERIFY(!users);
            return;
        }
        QVERIFY(users);
        QStringList names;
        for (const Users &u : *users)
            names << u.screen_name;
        QCOMPARE(names, found);
        if (reply.contains("5000000001"))
            QCOMPARE(users->first().uid, quint64(5000000001));
    }
};

MIRVO_TEST_MAIN(TestRenrenShare)
#include "tst_renrenshare.moc"
