/*
 * Drives the mention picker end to end against a scripted peer process that answers as the server.
 * The tests check the requests the picker sends, the rows it shows, the text it inserts into a
 * compose text view and the recent-mention files it writes. init rebuilds the home directory and
 * saves an account to the keyring, the defaults and a profile archive, then loads it through the
 * app delegate. It then builds a window with a view controller and a text view holding "hi there"
 * with the caret at 2, and openPicker presents the picker over that view. Because replies and rows
 * arrive asynchronously, each test types, clicks, drags or scrolls and then waits with QTRY macros
 * on rows, flags, request logs or files.
 */
#include "share/ListFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/PeerProcess.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "app/Users.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"
#include "platform/net/HttpQueue.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NetworkActivity.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "share/lists/LoadMoreView.h"
#include "share/mentions/AtFriendsTableVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"
#include "share/mentions/RecentATItem.h"
#include "share/mentions/SearchUserTableVC.h"
#include "share/mentions/SearchUserVC.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QUrlQuery>

using mirvotest::PeerProcess;
using platform::TableView;
using namespace listtest;

namespace {
// Scans the recorded request's "query_params" array of [name, value] pairs and returns the value
// of the first pair whose name matches, or an empty string when none does; for pairs
// [["user_id","1001"],["count","400"]] and "count" it returns "400".
QString queryValue(const QJsonObject &record, const QString &name)
{
    for (const QJsonValue &p : record["query_params"].toArray())
        if (p[0].toString() == name)
            return p[1].toString();
    return {};
}

// Keeps list order, so a comparison against a QStringList checks both which users are present and
// their order.
QStringList names(const QList<Users> &users)
{
    QStringList out;
    for (const Users &u : users)
        out << u.screen_name;
    return out;
}

// The cell comes from showRow and is clicked at its center; when no cell is found, QVERIFY returns
// from this helper only and records the failure.
void clickRow(TableView *table, int row)
{
    QWidget *cell = showRow(table, row);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
}

// Used both on the search result page and on the picker itself, which closes when its Back button
// is clicked.
platform::ImageButton *backButton(QWidget *screen)
{
    return mirvotest::findButton(screen, QStringLiteral("Back"));
}

// QStringList::indexOf gives -1 for a name not shown and a qsizetype otherwise, narrowed here to
// the int row index clickRow takes.
int rowNamed(TableView *table, const QString &name)
{
    return int(rowNames(table).indexOf(name));
}

// One login id keys the keyring entry, the defaults, the profile archive and every recent-mention
// file path, so all of them must use this same value.
QString login()
{
    return PeerProcess::kSinaLogin;
}
} // namespace

// The mention picker as the compose screen opens it: presented as a page sheet, moved to the sheet frame,
// handed the compose text view. The stand-in compose screen holds only that text view.
class TestMentionPicker : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"sina_weibo_peer.py"};
    // Holds the account loaded in init and the shared download queue whose request count the
    // avatar tests watch.
    AppDelegate m_delegate;
    // Rebuilt by every init and deleted by cleanup.
    QWidget *m_window = nullptr;
    platform::ViewController *m_compose = nullptr;
    platform::TextView *m_text = nullptr;
    // A QPointer becomes null once the picker is destroyed, which is how pickerClosed and the
    // QTRY_VERIFY(!m_picker) checks see that a pick closed it.
    QPointer<AtListVC> m_picker;

    // The recent table controller is handed m_text only after presentation, and every pick then
    // inserts into m_text at its caret, which init sets to 2.
    void openPicker()
    {
        m_picker = new AtListVC;
        platform::Sheet *sheet =
            m_compose->presentModalViewController(m_picker, platform::SheetStyle::PageSheet);
        sheet->setContainerFrame(platform::Sheet::kSheetFrame);
        m_picker->mTableVC()->setMComposeTextView(m_text);
    }
    // The recent tab's table controller also owns the search results table and the filtered and
    // suggested user lists, so the search tests read all of them through it.
    AtListTableVC *recent() const { return m_picker->mTableVC(); }
    AtFriendsTableVC *friends() const { return m_picker->friendsTableVC(); }
    TableView *results() const { return recent()->resultsTable(); }
    QLineEdit *searchField() const { return m_picker->searchBar()->field(); }
    // Focus goes to the field first so the key events land there; each character is a separate key
    // click and may start its own search.
    void type(const QString &text)
    {
        searchField()->setFocus();
        QTest::keyClicks(searchField(), text);
    }
    // Selecting all and pressing one backspace clears the field in a single edit rather than one
    // letter at a time.
    void clearSearch()
    {
        searchField()->selectAll();
        QTest::keyClick(searchField(), Qt::Key_Backspace);
    }
    // What the peer suggests for "tom", and for "zs" with 张三 remembered.
    const QStringList kTomRows{"@tom", "Tom", "tommy_王", "Search All Users"};
    // Each list starts with the typed text as its own mention row and ends with the row that opens
    // the full search page. Between them come remembered matches and then network suggestions, as
    // searchAndPickSuggestion and suggestionAlreadyRememberedIsNotListed show.
    const QStringList kZsRows{"@zs", "张三", "Search All Users"};
    // The rows come from a work thread after the reply, so the wait is on the rows themselves.
    void waitForSuggestions(const QStringList &rows)
    {
        // The loading flag is waited out first; the row comparison then retries until the rows
        // built after the reply match.
        QTRY_VERIFY_WITH_TIMEOUT(!recent()->isLoadingResult(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(results()), rows, 15000);
    }
    // Each letter typed may send its own search, and the replies may come back in any order.
    QStringList searchedFor(const QString &path) const
    {
        QStringList out;
        for (const QJsonValue &r : m_peer.requests(path))
            out << queryValue(r.toObject(), "q");
        return out;
    }
    // Reads the recent-mention archive stored for that screen name under the test login; the
    // optional is empty when unarchiveFromFile finds nothing.
    std::optional<RecentATItem> remembered(const QString &name) const
    {
        return RecentATItem::unarchiveFromFile(RecentATItem::filePath(name, login()));
    }
    // Both conditions must hold: the picker object is gone and no sheet at all remains open.
    bool pickerClosed() const { return !m_picker && platform::Sheet::openSheets().isEmpty(); }
    // Screenshots are written only when MIRVO_SHOTS names a directory and the picker still exists,
    // as <dir>/<name>.png.
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("MIRVO_SHOTS");
        if (!dir.isEmpty() && m_picker)
            m_picker->grab().save(dir + "/" + name + ".png");
    }

private slots:
    // The peer starts once for the whole run, and a start failure reports the peer's own error
    // text. The download queue is a fresh HttpQueue so its request counts start from this run.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        m_peer.useAsSinaWeibo();
        m_delegate.loadTheme();
        m_delegate.loadEmotions();
        m_delegate.mDownloadQueue = std::make_unique<platform::HttpQueue>();
    }

    // A relaunch: the login id in the defaults, the token in the keyring, the profile in its archive.
    void init()
    {
        // Home and peer are reset before anything is saved, so no remembered mentions or scripted
        // rules carry over from an earlier test; NetworkActivity is reset so its count checks
        // start at zero.
        mirvotest::TestEnv::instance().resetHome();
        m_peer.reset();
        platform::NetworkActivity::reset();
        Accounts account;
        account.mLoginID = login();
        account.mLoginPass = PeerProcess::kSinaPassword;
        account.mAccessToken = PeerProcess::kSinaToken;
        account.mAccessTokenSecret = PeerProcess::kSinaTokenSecret;
        QString error;
        // The token must be in the keyring before loadDefaultWeiboAccount below reads it.
        QVERIFY2(account.savePassToKeyChain(&error), qPrintable(error));
        platform::UserDefaults::standard().setValue("mLoginID", login());
        Users me;
        // The following-list requests must carry this uid as user_id, as the checks for "1001"
        // expect.
        me.uid = 1001;
        me.screen_name = "MirvoTester";
        QVERIFY(me.archiveToFile(Users::profileArchivePath(login())));
        // Dropping the delegate's account makes loadDefaultWeiboAccount build a new one from this
        // test's files.
        m_delegate.mDefaultAccount.reset();
        m_delegate.loadDefaultWeiboAccount();
        QVERIFY(m_delegate.mDefaultAccount && m_delegate.mDefaultAccount->mAccountUser);

        m_window = new QWidget;
        m_window->resize(platform::Window::kWidth, platform::Window::kHeight);
        platform::Window::setMain(m_window);
        m_compose = new platform::ViewController(m_window);
        m_compose->setGeometry(m_window->rect());
        m_text = new platform::TextView(m_compose);
        m_text->setGeometry(20, 20, 500, 200);
        m_text->setText("hi there");
        // Picking Tom inserts "@Tom " at 2, so "hi there" becomes "hi@Tom  there" (the inserted
        // space plus the original one) and the caret ends at 2 + 5 = 7; for 张三 it ends at 2 + 4 =
        // 6.
        m_text->setSelectedLocation(2);
        m_window->show();
        // Clicks, key events and grabs need a window that is actually exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        // Failure tests can leave alerts open; each is answered with its first button so none
        // carries into the next test.
        for (platform::Alert *a : platform::Alert::openAlerts())
            a->clickButton(0);
        delete m_window;
        m_window = nullptr;
        platform::Window::setMain(nullptr);
        // QTest::qWait also processes deferred deletions, so objects scheduled for deletion are
        // gone before the next init.
        QTest::qWait(50);
    }

    // From the Sina Weibo compose screen: "@" opens the picker over the compose sheet; the following list
    // asks for the stored account's users; zs finds the remembered 张三; a suggestion's pick inserts "@name "
    // at the caret, remembers the user and closes only the picker; "Search All Users" and a pick there close
    // the picker too.
    void fromTheComposeScreen()
    {
        // 张三 is remembered before the picker opens so that typing "zs" finds it locally.
        Users zhang;
        zhang.uid = 1002;
        zhang.screen_name = "张三";
        QVERIFY(RecentATItem::saveRecentAtForUser(zhang, login(), QDateTime::currentDateTimeUtc()));
        QPointer<ComposeWeiboVC> compose = new ComposeWeiboVC(QStringLiteral("hi there"));
        compose->setGifData(mirvotest::tinyGif());
        auto *nav = new platform::NavigationController(compose);
        m_compose->presentModalViewController(nav, platform::SheetStyle::FormSheet, true)
            ->setContainerFrame(platform::Sheet::kSheetFrame);
        QTRY_VERIFY(compose->isAppeared());
        // The compose screen's own text view gets the caret at 2, so the same insertion arithmetic
        // as m_text applies.
        compose->mTextView->setSelectedLocation(2);

        // Clicks the compose screen's mention button and returns the top sheet's content only when
        // it is an AtListVC, or null otherwise.
        auto openAt = [&]() -> AtListVC * {
            QTest::mouseClick(compose->mButton4, Qt::LeftButton);
            platform::Sheet *top = platform::Sheet::topSheet();
            return top ? qobject_cast<AtListVC *>(top->content()) : nullptr;
        };
        m_picker = openAt();
        QVERIFY(m_picker);
        QCOMPARE(platform::Sheet::topSheet()->containerFrame(), platform::Sheet::kSheetFrame);
        // The picker must be wired to the compose screen's text view, not to m_text.
        QCOMPARE(recent()->mComposeTextView(), compose->mTextView);
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests("/statuses/friends.json").isEmpty(), 15000);
        QCOMPARE(queryValue(m_peer.lastRequest("/statuses/friends.json"), "count"), QStringLiteral("400"));
        QCOMPARE(queryValue(m_peer.lastRequest("/statuses/friends.json"), "user_id"), QStringLiteral("1001"));
        // The peer's default following reply holds five users.
        QTRY_COMPARE_WITH_TIMEOUT(friends()->mArrayUsers().size(), 5, 15000);
        // On the following tab, a drag past the end asks for 400 + 200 = 600, and the list stays
        // at five because the new reply replaces it rather than being appended.
        QTest::mouseClick(m_picker->foItem(), Qt::LeftButton);
        dragUp(friends()->tableView(), 60);
        QTRY_VERIFY_WITH_TIMEOUT(!friends()->reloading(), 15000);
        QCOMPARE(queryValue(m_peer.lastRequest("/statuses/friends.json"), "count"), QStringLiteral("600"));
        QCOMPARE(friends()->mArrayUsers().size(), 5);
        // Switching back to the recent tab makes the search results belong to the recent table
        // again.
        QTest::mouseClick(m_picker->recentItem(), Qt::LeftButton);

        type("zs");
        // Local filtering of remembered users is checked right after typing with no wait, so it is
        // expected to happen synchronously.
        QCOMPARE(names(recent()->mArrayFiltered()), QStringList{"张三"});
        waitForSuggestions(kZsRows);
        clearSearch();
        type("tom");
        waitForSuggestions(kTomRows);
        clickRow(results(), rowNamed(results(), "Tom"));
        QCOMPARE(compose->mTextView->text(), QStringLiteral("hi@Tom  there"));
        QCOMPARE(compose->mTextView->selectedLocation(), 7);
        QTRY_VERIFY(remembered("Tom")); // once its profile has come
        QCOMPARE(remembered("Tom")->count, 1);
        // Only the picker closes; the compose sheet stays as the one open sheet.
        QTRY_VERIFY(!m_picker);
        QVERIFY(compose);
        QCOMPARE(platform::Sheet::openSheets().size(), 1);

        // With the caret at 0, the second "@Tom " goes in front, giving "@Tom hi@Tom  there".
        compose->mTextView->setSelectedLocation(0);
        m_picker = openAt();
        QVERIFY(m_picker);
        type("tom");
        waitForSuggestions(kTomRows);
        clickRow(results(), rowNamed(results(), "Search All Users"));
        SearchUserTableVC *page = m_picker->searchResultPage()->mTableVC();
        // The peer's search page holds two users, and row 0 is Tom.
        QTRY_COMPARE_WITH_TIMEOUT(page->tableView()->numberOfRows(), 2, 15000);
        clickRow(page->tableView(), 0);
        QTRY_VERIFY(!m_picker);
        QVERIFY(compose->mTextView->text().startsWith(QStringLiteral("@Tom hi@Tom")));
        // Picking the same user again raises the stored count from 1 to 2.
        QCOMPARE(remembered("Tom")->count, 2);
        QCOMPARE(platform::Sheet::openSheets().size(), 1);
    }

    // Opening asks for 400 of the stored account's users while the recent tab shows; each drag past the end
    // asks for 200 more and replaces the list; so does a wheel scroll that comes to rest.
    void followingListPages()
    {
        openPicker();
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests("/statuses/friends.json").isEmpty(), 15000);
        // The first request goes out while the recent tab is still shown, before the following tab
        // is ever chosen.
        QCOMPARE(m_picker->shownTable(), recent()->tableView());
        QJsonObject first = m_peer.lastRequest("/statuses/friends.json");
        QCOMPARE(queryValue(first, "user_id"), QStringLiteral("1001"));
        QCOMPARE(queryValue(first, "count"), QStringLiteral("400"));
        // The peer marks whether the request's OAuth signature checked out.
        QVERIFY(first["oauth"].toObject()["valid"].toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!friends()->reloading(), 15000);
        QTRY_COMPARE(friends()->mArrayUsers().size(), 5);

        QTest::mouseClick(m_picker->foItem(), Qt::LeftButton);
        TableView *table = friends()->tableView();
        QCOMPARE(m_picker->shownTable(), table);
        QVERIFY(table->isVisible());
        // Switching tabs moves the search bar's container into the following table's header.
        QCOMPARE(table->tableHeaderView(), m_picker->searchBar()->parentWidget());
        // The peer's fifth user is shown under Users::deletedUserName.
        QCOMPARE(rowNames(table), (QStringList{"张三", "李四", "Tom", "tommy_王", Users::deletedUserName()}));
        shot("following");

        // Each drag asks for 200 more than the request before it: 400, then 600, then 800.
        for (const QString &count : {QStringLiteral("600"), QStringLiteral("800")}) {
            dragUp(table, 60);
            // The drag sets the reloading flag at once, before any reply.
            QVERIFY(friends()->reloading());
            QCOMPARE(friends()->loadMoreFooterView()->statusLabel()->text(), QStringLiteral("Loading ..."));
            // The busy drag adds nothing, which the count check below confirms: three requests,
            // one at opening plus one for each loop pass.
            dragUp(table, 60); // busy: nothing more
            QTRY_VERIFY_WITH_TIMEOUT(!friends()->reloading(), 15000);
            QCOMPARE(queryValue(m_peer.lastRequest("/statuses/friends.json"), "count"), count);
            QCOMPARE(friends()->mArrayUsers().size(), 5);
        }
        QCOMPARE(m_peer.requests("/statuses/friends.json").size(), 3);

        // One wheel notch down (angle delta -120) with no scroll phase, so the scroll is over as
        // soon as it is handled; it brings a fourth request asking 800 + 200 = 1000.
        QWheelEvent wheel(QPointF(50, 50), table->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.requests("/statuses/friends.json").size(), 4, 15000);
        QCOMPARE(queryValue(m_peer.lastRequest("/statuses/friends.json"), "count"), QStringLiteral("1000"));
        // Every request finished, so the network activity count is back to zero.
        QTRY_COMPARE(platform::NetworkActivity::count(), 0);
    }

    // A following pick inserts "@张三 " at 2 and leaves the caret at 6; the count is checked with
    // QCOMPARE and no wait, so a pick from this list is stored before the click returns.
    void followingPickRemembersAndCloses()
    {
        openPicker();
        QTRY_COMPARE_WITH_TIMEOUT(friends()->mArrayUsers().size(), 5, 15000);
        QTest::mouseClick(m_picker->foItem(), Qt::LeftButton);
        clickRow(friends()->tableView(), 0);
        QCOMPARE(m_text->toPlainText(), QStringLiteral("hi@张三  there"));
        QCOMPARE(m_text->textCursor().position(), 6);
        QCOMPARE(remembered("张三")->count, 1);
        QTRY_VERIFY(pickerClosed());
    }

    // On a full disk the pick still goes into the text and the picker closes; the user is told that the
    // mention could not be remembered.
    void pickOnAFullDiskSaysSo()
    {
        openPicker();
        QTRY_COMPARE_WITH_TIMEOUT(friends()->mArrayUsers().size(), 5, 15000);
        QTest::mouseClick(m_picker->foItem(), Qt::LeftButton);
        {
            // The file size limit holds only inside this block, so the later remembered() read and
            // the alert check run without it.
            const mirvotest::FileSizeLimit full(8);
            clickRow(friends()->tableView(), 0);
        }
        QCOMPARE(m_text->toPlainText(), QStringLiteral("hi@张三  there"));
        // The text still changed, but no recent-mention file was stored.
        QVERIFY(!remembered("张三"));
        QTRY_VERIFY(platform::Alert::last());
        QVERIFY(platform::Alert::last()->message().startsWith(
            QStringLiteral("The mention could not be remembered")));
        QTRY_VERIFY(pickerClosed());
    }

    void followingFailures_data()
    {
        // "Error" in the alert column means no particular alert message is checked for that row.
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("alert");
        QTest::newRow("not JSON") << QJsonObject{{"path", "/statuses/friends.json"},
                                                 {"body", "<html>oops</html>"}}
                                  << "Error occurred when loading Friends";
        QTest::newRow("server error")
            << QJsonObject{{"path", "/statuses/friends.json"}, {"status", 500}, {"body", "x"}}
            << "Error occurred when loading Friends";
        // The peer drops the connection without answering.
        QTest::newRow("dropped") << QJsonObject{{"path", "/statuses/friends.json"}, {"drop", true}}
                                 << "Error";
    }
    // Whatever the failure, the list stays empty, the footer returns to its pull prompt and
    // network activity ends.
    void followingFailures()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, alert);
        m_peer.script(rule);
        openPicker();
        QTRY_VERIFY_WITH_TIMEOUT(!friends()->reloading(), 15000);
        QVERIFY(friends()->mArrayUsers().isEmpty());
        QCOMPARE(friends()->loadMoreFooterView()->statusLabel()->text(),
                 QStringLiteral("Pull up to load more..."));
        if (alert != "Error") {
            QTRY_VERIFY(platform::Alert::last());
            QCOMPARE(platform::Alert::last()->message(), alert);
        }
        QTRY_COMPARE(platform::NetworkActivity::count(), 0);
    }

    // Typing zs finds the remembered 张三; the suggestions come from the network; a pick inserts at the
    // caret, remembers the user (with its profile) and closes the picker.
    void searchAndPickSuggestion()
    {
        Users zhang;
        zhang.uid = 1002;
        zhang.screen_name = "张三";
        QVERIFY(RecentATItem::saveRecentAtForUser(zhang, login(), QDateTime::currentDateTimeUtc()));
        openPicker();
        QCOMPARE(rowNames(recent()->tableView()), QStringList{"张三"});
        type("zs");
        // Typing alone activates the search display.
        QVERIFY(m_picker->searchDisplay()->isActive());
        QCOMPARE(names(recent()->mArrayFiltered()), QStringList{"张三"});
        waitForSuggestions(kZsRows);
        QVERIFY(searchedFor("/search/suggestions/at_users.json").contains("zs"));

        clearSearch();
        type("tom");
        waitForSuggestions(kTomRows);
        // mArrayUsers holds only the network suggestions; the typed-text row and the final row are
        // not in it.
        QCOMPARE(names(recent()->mArrayUsers()), (QStringList{"Tom", "tommy_王"}));
        QVERIFY(searchedFor("/search/suggestions/at_users.json").contains("tom"));
        for (const QJsonValue &r : m_peer.requests("/search/suggestions/at_users.json"))
            QVERIFY(r["oauth"].toObject()["valid"].toBool());
        shot("results");

        // runsEventLoop is false here, so the click returns without spinning an event loop of its
        // own.
        QVERIFY(!mirvotest::runsEventLoop([&] { clickRow(results(), 1); }));
        QCOMPARE(m_text->toPlainText(), QStringLiteral("hi@Tom  there"));
        QCOMPARE(m_text->textCursor().position(), 7);
        // The pick waits for the user's profile; nothing waits under the row meanwhile.
        QTRY_VERIFY(remembered("Tom"));
        // The profile fetched for the pick is that of uid 1004, the peer's Tom.
        QCOMPARE(queryValue(m_peer.lastRequest("/users/show.json"), "user_id"), QStringLiteral("1004"));
        const auto item = remembered("Tom");
        QCOMPARE(item->count, 1);
        // The stored user keeps the picture address taken from the fetched profile.
        QVERIFY(item->user->profile_image_url.endsWith("/avatars/1004.png"));
        QTRY_VERIFY(pickerClosed());
        QTRY_COMPARE(platform::NetworkActivity::count(), 0);
    }

    void suggestionAlreadyRememberedIsNotListed()
    {
        // This remembered entry shares uid 1004 with the peer's Tom, but its name differs in case.
        Users tom;
        tom.uid = 1004;
        tom.screen_name = "TOM";
        QVERIFY(RecentATItem::saveRecentAtForUser(tom, login(), QDateTime::currentDateTimeUtc()));
        openPicker();
        type("to");
        waitForSuggestions((QStringList{"@to", "TOM", "tommy_王", "Search All Users"}));
        // Only the remembered TOM row is shown, and the suggestion list keeps just tommy_王.
        QCOMPARE(names(recent()->mArrayUsers()), QStringList{"tommy_王"});
    }

    void typedTextRowInsertsWithoutRemembering()
    {
        openPicker();
        type("abc");
        QCOMPARE(rowNames(results()).first(), QStringLiteral("@abc"));
        // A "Searching..." row is present right after typing, while the suggestion request is
        // still pending.
        QVERIFY(rowNames(results()).contains("Searching..."));
        waitForSuggestions((QStringList{"@abc", "Search All Users"}));
        clickRow(results(), 0);
        QCOMPARE(m_text->toPlainText(), QStringLiteral("hi@abc  there"));
        // A pick of the typed-text row writes no file into the recent-mention folder.
        QVERIFY(QDir(RecentATItem::folder()).entryList(QDir::Files).isEmpty());
        QTRY_VERIFY(pickerClosed());
    }

    // A profile reply that is an error object is a failure: inserted, not remembered.
    void profileErrorObjectIsNotRemembered_data()
    {
        // Four failure shapes of the profile reply: an error object sent with status 200, a 400
        // with a JSON body, a body that is not JSON, and a dropped connection.
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("error object with 200")
            << QJsonObject{{"path", "/users/show.json"},
                           {"json", QJsonObject{{"error", "20003:Error"}, {"error_code", 20003}}}};
        QTest::newRow("400") << QJsonObject{
            {"path", "/users/show.json"}, {"status", 400}, {"json", QJsonObject{{"error", "x"}}}};
        QTest::newRow("not JSON") << QJsonObject{{"path", "/users/show.json"}, {"body", "<html>"}};
        QTest::newRow("dropped") << QJsonObject{{"path", "/users/show.json"}, {"drop", true}};
    }
    void profileErrorObjectIsNotRemembered()
    {
        QFETCH(QJsonObject, rule);
        m_peer.script(rule);
        openPicker();
        type("tom");
        waitForSuggestions(kTomRows);
        // Row 1 is Tom, so his profile is fetched and hits the scripted failure.
        QVERIFY(!mirvotest::runsEventLoop([&] { clickRow(results(), 1); }));
        QCOMPARE(m_text->toPlainText(), QStringLiteral("hi@Tom  there"));
        QVERIFY(!QFile::exists(RecentATItem::filePath("Tom", login())));
        QTRY_VERIFY(pickerClosed());
    }

    // The reply to "t" arrives after the one to "to": it is ignored.
    void staleSuggestionReplyIsIgnored()
    {
        // Only the first suggestion request, the one for "t", is delayed 1.5 s and answers with
        // MirvoTester; the "to" request after it gets the normal quick reply.
        m_peer.script({{"path", "/search/suggestions/at_users.json"},
                       {"delay", 1.5},
                       {"times", 1},
                       {"json", QJsonArray{QJsonObject{{"uid", 1001}, {"nickname", "MirvoTester"}}}}});
        openPicker();
        type("t");
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.requests("/search/suggestions/at_users.json").size(), 1, 15000);
        type("o");
        QTRY_COMPARE_WITH_TIMEOUT(names(recent()->mArrayUsers()), (QStringList{"Tom", "tommy_王"}), 15000);
        // 1800 ms is longer than the 1.5 s delay, so the stale reply has surely come back before
        // the list is checked again.
        QTest::qWait(1800);
        QCOMPARE(names(recent()->mArrayUsers()), (QStringList{"Tom", "tommy_王"}));
        QVERIFY(!rowNames(results()).contains("MirvoTester"));
    }

    void suggestionFailureRemovesSearchingRow()
    {
        // The first suggestion reply is a body that is not JSON.
        m_peer.script({{"path", "/search/suggestions/at_users.json"}, {"body", "not json"}});
        openPicker();
        type("x");
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(results()), (QStringList{"@x", "Search All Users"}), 15000);
        // The second failure is a dropped connection.
        m_peer.script({{"path", "/search/suggestions/at_users.json"}, {"status", 503}, {"drop", true}});
        type("y");
        // The field still holds "x", so the typed row becomes "@xy"; both failures leave only the
        // typed row and the final row.
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(results()), (QStringList{"@xy", "Search All Users"}), 15000);
        QTRY_COMPARE(platform::NetworkActivity::count(), 0);
    }

    // "Search All Users" opens the page inside the sheet; Back returns with the search; a pick there closes
    // the whole picker.
    void searchResultPage()
    {
        openPicker();
        type("tom");
        waitForSuggestions(kTomRows);
        clickRow(results(), rowNamed(results(), "Search All Users"));
        QVERIFY(m_picker->searchResultPage());
        SearchUserTableVC *page = m_picker->searchResultPage()->mTableVC();
        QTRY_COMPARE_WITH_TIMEOUT(names(page->mArrayAllUsers()), (QStringList{"Tom", "tommy_王"}), 15000);
        // The full search sends the typed text as q and asks for 50 users.
        QCOMPARE(queryValue(m_peer.lastRequest("/users/search.json"), "q"), QStringLiteral("tom"));
        QCOMPARE(queryValue(m_peer.lastRequest("/users/search.json"), "count"), QStringLiteral("50"));
        // The loading view either was never created or is hidden again.
        QTRY_VERIFY(!m_delegate.mLoadingView || !m_delegate.mLoadingView->isVisible());
        shot("search-result");

        auto *back = backButton(m_picker->searchResultPage());
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(!m_picker->searchResultPage());
        // Back keeps the search active with its text, so the results table shows again without
        // retyping.
        QVERIFY(m_picker->searchDisplay()->isActive());
        QCOMPARE(searchField()->text(), QStringLiteral("tom"));
        QVERIFY(results()->isVisible());

        clickRow(results(), rowNamed(results(), "Search All Users"));
        page = m_picker->searchResultPage()->mTableVC();
        QTRY_COMPARE_WITH_TIMEOUT(page->tableView()->numberOfRows(), 2, 15000);
        // Row 1 is tommy_王, so the text becomes "hi@tommy_王  there".
        clickRow(page->tableView(), 1);
        QCOMPARE(m_text->toPlainText(), QStringLiteral("hi@tommy_王  there"));
        QCOMPARE(remembered("tommy_王")->count, 1);
        QTRY_VERIFY(pickerClosed());
    }

    void searchResultFailure()
    {
        // The body is valid JSON but is an error object, not a user list.
        m_peer.script({{"path", "/users/search.json"}, {"body", "{\"error\": 1}"}});
        openPicker();
        type("tom");
        waitForSuggestions(kTomRows);
        clickRow(results(), rowNamed(results(), "Search All Users"));
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("Error occurred when loading data"));
        // The page stays open with an empty list after the alert.
        QVERIFY(m_picker->searchResultPage());
        QVERIFY(m_picker->searchResultPage()->mTableVC()->mArrayAllUsers().isEmpty());
        QTRY_VERIFY(!m_delegate.mLoadingView || !m_delegate.mLoadingView->isVisible());
    }

    // 31 remembered: the newest 30 show; a second pick counts 2 and moves the user to the top.
    void recentListPick()
    {
        // Users are saved one second apart, so friend30 is the newest and friend0 the oldest.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < 31; ++i) {
            Users u;
            u.uid = 2000 + i;
            u.screen_name = QStringLiteral("friend%1").arg(i);
            QVERIFY(RecentATItem::saveRecentAtForUser(u, login(), base.addSecs(i)));
        }
        openPicker();
        TableView *table = recent()->tableView();
        // Only the newest 30 are listed, friend30 down to friend1, so friend0 has no row.
        QCOMPARE(table->numberOfRows(), 30);
        QCOMPARE(rowNames(table).first(), QStringLiteral("friend30"));
        QCOMPARE(rowNames(table).last(), QStringLiteral("friend1"));
        shot("recent");
        type("friend0");
        // The search still finds friend0, so filtering covers remembered users that have no row in
        // the table.
        QCOMPARE(names(recent()->mArrayFiltered()), QStringList{"friend0"});
        clearSearch();
        // The search display is turned off so the click lands on the recent table itself; row 29
        // is friend1.
        m_picker->searchDisplay()->setActive(false);
        clickRow(table, 29);
        QCOMPARE(remembered("friend1")->count, 2);
        QTRY_VERIFY(pickerClosed());
        // loadRecentArray now puts friend1 first because its time was renewed by the pick.
        QCOMPARE(RecentATItem::loadRecentArray(login()).first().screen_name, QStringLiteral("friend1"));
    }

    // A reply far longer than asked for (5,000 users for 400, each listed twice, all sharing three pictures):
    // the list takes the first 400 users once each in reply order; the table holds widgets only for the rows
    // near the screen; each picture address is fetched once.
    void hugeFollowingPageTakesWhatWasAskedFor()
    {
        QJsonArray reply;
        for (int i = 0; i < 5000; ++i) {
            // i / 2 gives each uid two entries in a row: i = 0 and 1 give 3000, and i = 798 and
            // 799 give 3399; so the first 400 distinct users are 3000 through 3399.
            const int uid = 3000 + i / 2;
            // uid % 3 picks one of three pictures; uid 3000 gives avatars/1002.png, 3001 gives
            // 1003 and 3002 gives 1004.
            reply.append(
                QJsonObject{{"id", uid},
                            {"screen_name", QStringLiteral("user%1").arg(uid)},
                            {"profile_image_url",
                             m_peer.baseUrl() + QStringLiteral("avatars/%1.png").arg(1002 + uid % 3)}});
        }
        m_peer.script({{"path", "/statuses/friends.json"}, {"json", reply}, {"times", 1}});
        openPicker();
        QTRY_VERIFY_WITH_TIMEOUT(!friends()->mArrayUsers().isEmpty(), 15000);
        const QList<Users> users = friends()->mArrayUsers();
        QCOMPARE(users.size(), 400);
        for (int i = 0; i < users.size(); ++i)
            QCOMPARE(users.at(i).uid, quint64(3000 + i));

        QTest::mouseClick(m_picker->foItem(), Qt::LeftButton);
        TableView *table = friends()->tableView();
        QCOMPARE(table->numberOfRows(), 400);
        // Cells exist for at most 40 rows, and the label count allows at most three labels per
        // cell.
        QVERIFY(table->rowsWithCells().size() <= 40);
        QVERIFY(table->widget()->findChildren<QLabel *>().size() <= 3 * 40);
        auto fetched = [&] {
            QStringList paths;
            for (const QJsonValue &r : m_peer.requests())
                if (r["path"].toString().startsWith("/avatars/"))
                    paths << r["path"].toString();
            return paths;
        };
        // Once the queue has drained, each of the three picture addresses has been fetched exactly
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(m_delegate.mDownloadQueue->requestsCount(), 0, 15000);
        QCOMPARE(fetched().size(), 3);
        // Rows further down showing the same pictures fetch nothing more.
        table->setContentOffsetY(table->rectForRow(200).top());
        QVERIFY(table->cellForRow(200));
        QTest::qWait(200);
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), 0);
        QCOMPARE(fetched().size(), 3);
        const QStringList paths = fetched();
        // Three distinct paths among three fetches means no path was fetched twice.
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 3);
        QVERIFY(friends()->avatarFor(200)->isLoaded());
        shot("following-huge");
    }

    // Pictures load for the rows near the screen only, a few at a time; rows scrolled far away cancel theirs,
    // and closing the picker cancels the rest. Every picture is slow to come.
    void avatarsLoadForTheRowsNearTheScreen()
    {
        QJsonArray reply;
        for (int i = 0; i < 400; ++i)
            reply.append(QJsonObject{
                {"id", 5000 + i},
                {"screen_name", QStringLiteral("user%1").arg(i)},
                {"profile_image_url", m_peer.baseUrl() + QStringLiteral("avatars/%1.png").arg(i)}});
        m_peer.script({{"path", "/statuses/friends.json"}, {"json", reply}, {"times", 1}});
        // The peer state makes each picture reply slow, so requests stay in flight while the test
        // scrolls.
        m_peer.mergeState({{"avatar_delay", 3.0}});
        openPicker();
        QTRY_COMPARE_WITH_TIMEOUT(friends()->mArrayUsers().size(), 400, 15000);
        QTest::mouseClick(m_picker->foItem(), Qt::LeftButton);
        TableView *table = friends()->tableView();
        // Gets the row from each logged picture path; "/avatars/17.png" gives section 2 "17.png",
        // and the part before the dot gives 17.
        auto requestedRows = [&] {
            QList<int> rows;
            for (const QJsonValue &r : m_peer.requests()) {
                const QString path = r["path"].toString();
                if (path.startsWith("/avatars/"))
                    rows << path.section('/', 2).section('.', 0, 0).toInt();
            }
            return rows;
        };
        const QList<int> top = table->rowsWithCells();
        QVERIFY(top.size() < 40);
        // The queue holds one request for each row that has a cell.
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), top.size());
        // The peer sees only as many picture requests as the queue runs at once, and 300 ms later
        // there are still no more.
        QTRY_COMPARE_WITH_TIMEOUT(requestedRows().size(),
                                  m_delegate.mDownloadQueue->maxConcurrentOperationCount(), 15000);
        QTest::qWait(300);
        QCOMPARE(requestedRows().size(), m_delegate.mDownloadQueue->maxConcurrentOperationCount());

        table->setContentOffsetY(table->rectForRow(300).top());
        const QList<int> far = table->rowsWithCells();
        // The far window shares no row with the top one, and the top rows' avatars are released.
        QVERIFY(far.first() > top.last());
        QVERIFY(!friends()->avatarFor(top.first()));
        QVERIFY(friends()->avatarFor(300) && friends()->avatarFor(300)->mRequest());
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), far.size());
        // More requests reach the peer once the far rows are queued, which happens only after the
        // top rows' requests are cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(
            requestedRows().size() > m_delegate.mDownloadQueue->maxConcurrentOperationCount(), 15000);
        // Every picture requested belongs to a row in one of the two windows and never to a row
        // scrolled past in between.
        for (int row : requestedRows())
            QVERIFY2(top.contains(row) || far.contains(row), qPrintable(QString::number(row)));

        // Closing the picker empties the download queue, cancelling the requests still waiting.
        QTest::mouseClick(backButton(m_picker), Qt::LeftButton);
        QTRY_VERIFY(pickerClosed());
        QTRY_COMPARE(m_delegate.mDownloadQueue->requestsCount(), 0);
    }

    // Closing with requests in flight: they are aborted, nothing reaches the gone picker.
    void closingWithRequestsInFlight()
    {
        // Both the suggestions and the following list are delayed 1 s, so both are in flight when
        // the picker closes.
        m_peer.script({{"path", "/search/suggestions/at_users.json"}, {"delay", 1.0}});
        m_peer.script({{"path", "/statuses/friends.json"}, {"delay", 1.0}});
        openPicker();
        type("tom");
        QVERIFY(platform::NetworkActivity::count() > 0);
        QTest::mouseClick(backButton(m_picker), Qt::LeftButton);
        QTRY_VERIFY(pickerClosed());
        // Activity is zero right after closing, without waiting for the delayed replies.
        QCOMPARE(platform::NetworkActivity::count(), 0);
        // The wait outlasts the 1 s delay, so any late reply would arrive while the test is still
        // running.
        QTest::qWait(1300);
    }
};

// The class is declared in this .cpp, so its Q_OBJECT meta-object code comes from the
// tst_mentionpicker.moc include that follows.
MIRVO_TEST_MAIN(TestMentionPicker)
#include "tst_mentionpicker.moc"
