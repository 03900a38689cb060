/*
 * Table-driven Qt tests of the list and mention rules. They cover the load-more decision and a
 * real list's drag, wheel and last-page handling against a fetch that only counts, pinyin initials
 * and mention filtering, page de-duplication, result-row layout, mention insertion, request
 * ordering, progress-pill geometry, and recent-mention files on disk. Each `_data` slot feeds
 * named rows that its test fetches and checks with QTEST against the matching column. `init`
 * resets the home before every test function, so files saved by one test never show in another.
 */
#include "share/ListFixtures.h"
#include "support/TestEnv.h"

#include "platform/store/Paths.h"
#include "platform/ui/NetworkActivity.h"
#include "platform/ui/Spinner.h"
#include "share/hub/NUIProgressBar.h"
#include "share/lists/LoadMoreRule.h"
#include "share/lists/LoadMoreView.h"
#include "share/lists/PullToReloadTableVC.h"
#include "share/lists/UserListParsing.h"
#include "share/mentions/AtFriendsTableVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/MentionSearch.h"
#include "share/mentions/PinyinInitials.h"
#include "share/mentions/RecentATItem.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

using Action = LoadMoreRule::Action;
using listtest::wheel;
using Kind = NUIProgressBar::Pill::Kind;
// Registering these enum types lets QTest::addColumn hold them as row values, as it does for
// Action in loadMoreBoundary_data and Kind in progressPill_data.
Q_DECLARE_METATYPE(LoadMoreRule::Action)
Q_DECLARE_METATYPE(NUIProgressBar::Pill::Kind)

namespace {
// uid defaults to 0; tests that only match on names leave it there, and the recent-mention tests
// pass distinct ids where ordering or identity is checked.
Users named(const QString &name, quint64 uid = 0)
{
    Users u;
    u.screen_name = name;
    u.uid = uid;
    return u;
}

// Reducing users to their names in order lets QCOMPARE show both a wrong member and a wrong order
// in one readable list.
QStringList names(const QList<Users> &users)
{
    QStringList out;
    for (const Users &u : users)
        out << u.screen_name;
    return out;
}

// One letter per row of the results list: @ the typed text, r remembered, s suggestion, . searching,
// A "Search All Users".
QString trace(const MentionSearch::Rows &rows)
{
    QString s;
    for (int i = 0; i < rows.count(); ++i) {
        switch (rows.kind(i)) {
        case MentionSearch::Row::AtText:
            s += QLatin1Char('@');
            break;
        case MentionSearch::Row::Remembered:
            s += QLatin1Char('r');
            break;
        case MentionSearch::Row::Suggestion:
            s += QLatin1Char('s');
            break;
        case MentionSearch::Row::Searching:
            s += QLatin1Char('.');
            break;
        case MentionSearch::Row::SearchAll:
            s += QLatin1Char('A');
            break;
        // None maps to '?', so a None row turning up inside count() shows in the trace instead of
        // being dropped.
        case MentionSearch::Row::None:
            s += QLatin1Char('?');
            break;
        }
    }
    return s;
}

// A list whose fetch only counts.
class CountingList : public PullToReloadTableVC {
public:
    using PullToReloadTableVC::PullToReloadTableVC;
    // The tests read this counter to tell whether a drag, wheel or notch asked for a page.
    int fetches = 0;
    // Overriding the fetch means a triggered load only increments the counter; the busy state is
    // left to the base class, which dragEndBusyRule shows staying set until stopLoadingAnimation.
    void loadMoreTableViewDataSource() override { ++fetches; }
};

// A first page of 40 friends, 1800 points high with its footer.
class FortyRows : public CountingList {
public:
    using CountingList::CountingList;
    // 40 rows of 44 points make 1760; lastPageTakesTheFooterAway sees 1760 once the footer is
    // gone, so the 1800 here includes a 40-point footer.
    int numberOfRows(platform::TableView *) override { return 40; }
    // Each call makes a fresh cell named by its row index.
    QWidget *cellForRow(platform::TableView *, int row) override
    {
        auto *cell = new QWidget;
        cell->setAccessibleName(QString::number(row));
        return cell;
    }
    // Its table on screen at the friends tab's size; null when it does not show.
    platform::TableView *shown()
    {
        platform::TableView *table = tableView();
        // With 1800 points of content in this viewport, the bottom offset is 1800 minus the
        // viewport height, which wheelReachesLoadMore uses to place the list near its end.
        table->resize(540, 575);
        table->reloadData();
        table->show();
        // If the window is never exposed, callers get null and stop at their QVERIFY instead of
        // scrolling a table that is not on screen.
        return QTest::qWaitForWindowExposed(table) ? table : nullptr;
    }
};

// One account address shared by the recent-mention tests, so their saves land in the same
// per-login set that loadRecentArray reads back.
QString login()
{
    return QStringLiteral("me@example.com");
}
} // namespace

class TestListRules : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before each test function, so files and global state from an earlier test
    // start fresh here.
    void init() { mirvotest::TestEnv::instance().resetHome(); }

    void loadMoreBoundary_data()
    {
        QTest::addColumn<bool>("reloading");
        QTest::addColumn<bool>("refreshMode");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<Action>("expected");
        // The load-more line is 420 points from the end: 1000 − 580 = 420 fetches.
        QTest::newRow("exactly 420 from the end fetches")
            << false << false << 580 << 1000 << Action::LoadMore;
        // 1000 − 579 = 421 is one point too far from the end, so nothing happens.
        QTest::newRow("one point less does not") << false << false << 579 << 1000 << Action::None;
        QTest::newRow("past the end") << false << false << 900 << 1000 << Action::LoadMore;
        // A 300-point list is already within 420 of its end at offset 0, so any drag fetches; the
        // same holds for an empty list.
        QTest::newRow("short list: any drag") << false << false << 0 << 300 << Action::LoadMore;
        QTest::newRow("empty list") << false << false << 0 << 0 << Action::LoadMore;
        // A fetch in progress blocks another, even past the end.
        QTest::newRow("while fetching nothing") << true << false << 900 << 1000 << Action::None;
        // In refresh mode the pull threshold is −65: one point less, −64, gives nothing.
        QTest::newRow("refresh mode pulled to -65") << false << true << -65 << 1000 << Action::Refresh;
        QTest::newRow("refresh mode -64 is not a refresh") << false << true << -64 << 1000 << Action::None;
        // Without refresh mode a pull above the top is ignored, however far.
        QTest::newRow("load-more-only ignores the pull") << false << false << -80 << 1000 << Action::None;
    }
    void loadMoreBoundary()
    {
        QFETCH(bool, reloading);
        QFETCH(bool, refreshMode);
        QFETCH(int, offset);
        QFETCH(int, contentHeight);
        // The rule takes plain numbers, so each row checks the decision without any widget.
        QTEST(LoadMoreRule::dragEnded(reloading, refreshMode, offset, contentHeight), "expected");
    }

    // The drag-end entry point of a real list: fetch, busy, stop, fetch again; the footer follows.
    void dragEndBusyRule()
    {
        // OnlyLoadMore builds the footer but no refresh header, which the last check confirms.
        CountingList list(PullToReloadTableVC::Mode::OnlyLoadMore);
        platform::TableView *table = list.tableView();
        table->resize(540, 400);
        LoadMoreView *footer = list.loadMoreFooterView();
        QCOMPARE(footer->statusLabel()->text(), QStringLiteral("Pull up to load more..."));

        // The first drag-end fetches once and switches the footer to its loading text and spinner.
        list.scrollViewDidEndDragging(table);
        QCOMPARE(list.fetches, 1);
        QVERIFY(list.reloading());
        QCOMPARE(footer->statusLabel()->text(), QStringLiteral("Loading ..."));
        QVERIFY(footer->activityView()->isAnimating());

        list.scrollViewDidEndDragging(table); // busy: nothing
        QCOMPARE(list.fetches, 1);

        // Stopping clears the busy state and restores the idle footer, so the next drag-end
        // fetches again and the count reaches 2.
        list.stopLoadingAnimation();
        QVERIFY(!list.reloading());
        QCOMPARE(footer->statusLabel()->text(), QStringLiteral("Pull up to load more..."));
        QVERIFY(!footer->activityView()->isAnimating());
        list.scrollViewDidEndDragging(table);
        QCOMPARE(list.fetches, 2);

        // startLoadingAnimation twice changes nothing the second time.
        list.stopLoadingAnimation();
        // Starting the animation sets the busy state but does not itself fetch, so the count stays
        // 2.
        list.startLoadingAnimation();
        list.startLoadingAnimation();
        QVERIFY(list.reloading());
        QCOMPARE(list.fetches, 2);
        QVERIFY(!list.refreshHeaderView());
    }

    // A list taller than the load-more distance: the wheel or a touchpad, turned on to the end, loads more
    // as a drag past the end does, fast or one slow notch at a time; stopped before it, nothing.
    void wheelReachesLoadMore_data()
    {
        QTest::addColumn<QString>("how"); // "wheel", "touchpad" or "slow notches"
        QTest::addColumn<int>("fromEnd"); // where the list starts, in points above its end; -1: at the top
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("fetches");
        // Each wheel step is one −120 notch downward; 30 reach the end of the 1800-point list from
        // the top, 6 stop short of the load-more line.
        QTest::newRow("wheel to the end") << "wheel" << -1 << 30 << 1;
        QTest::newRow("wheel stopped half way") << "wheel" << -1 << 6 << 0;
        QTest::newRow("touchpad to the end") << "touchpad" << -1 << 30 << 1;
        QTest::newRow("touchpad stopped half way") << "touchpad" << -1 << 6 << 0;
        // Starting 30 points above the end, three slow notches move onto it and fetch once.
        QTest::newRow("slow notches onto the end") << "slow notches" << 30 << 3 << 1;
        // A single notch already at the end is enough to fetch.
        QTest::newRow("slow notch at the end") << "slow notches" << 0 << 1 << 1;
        // One notch from the top stays far from the end, so nothing is fetched.
        QTest::newRow("slow notch far from the end") << "slow notches" << -1 << 1 << 0;
    }
    void wheelReachesLoadMore()
    {
        QFETCH(QString, how);
        QFETCH(int, fromEnd);
        QFETCH(int, steps);
        FortyRows list(PullToReloadTableVC::Mode::OnlyLoadMore);
        platform::TableView *table = list.shown();
        QVERIFY(table);
        QCOMPARE(table->contentHeight(), 1800);
        // The offset is content height − viewport height − fromEnd, so fromEnd 0 puts the
        // viewport's bottom on the content's end; rows with −1 leave the list at the top.
        if (fromEnd >= 0)
            table->setContentOffsetY(table->contentHeight() - table->viewport()->height() - fromEnd);

        // Slow notches are checked right after the loop, without the rest wait the fast wheel
        // needs below.
        if (how == "slow notches") {
            for (int i = 0; i < steps; ++i)
                listtest::slowNotchDown(table);
            QTEST(list.fetches, "fetches");
            // The busy state must match the fetch: busy exactly when a page was asked for.
            QCOMPARE(list.reloading(), list.fetches > 0);
            return;
        }
        const bool touchpad = how == "touchpad";
        // A touchpad gesture is framed by ScrollBegin and ScrollEnd phases; the fetch comes only
        // once the end phase arrives.
        if (touchpad)
            wheel(table, {0, -60}, {0, -60}, Qt::ScrollBegin);
        for (int i = 0; i < steps; ++i) {
            if (touchpad)
                wheel(table, {0, -120}, {0, -120}, Qt::ScrollUpdate);
            else
                wheel(table, {0, -120});
        }
        QCOMPARE(list.fetches, 0); // a scroll in progress fetches nothing yet
        if (touchpad)
            wheel(table, {}, {}, Qt::ScrollEnd);
        else
            QTest::qWait(platform::TableView::kWheelRestMs * 2); // the wheel's rest, when it looks
        // On a busy machine the rest may be noticed later than that.
        QFETCH(int, fetches);
        // Rows expecting a fetch are polled for up to 5 seconds; rows expecting none pass once the
        // count still reads 0.
        QTRY_COMPARE_WITH_TIMEOUT(list.fetches, fetches, 5000);
        QCOMPARE(list.reloading(), list.fetches > 0);
    }

    // After the last page the footer goes, and no drag, notch or key asks for another.
    void lastPageTakesTheFooterAway()
    {
        FortyRows list(PullToReloadTableVC::Mode::OnlyLoadMore);
        platform::TableView *table = list.shown();
        QVERIFY(table);
        // Setting the offset to the full content height pushes the view to its end, so one notch
        // fetches.
        table->setContentOffsetY(table->contentHeight());
        listtest::slowNotchDown(table);
        QCOMPARE(list.fetches, 1);
        // Reaching the end ends the busy state and removes the footer, with no further page asked
        // for.
        list.dataSourceDidReachEnd();
        QVERIFY(!list.reloading());
        QVERIFY(list.reachedEnd());
        QVERIFY(!list.loadMoreFooterView());
        QVERIFY(!table->tableFooterView());
        // 40 × 44 = 1760: the 40 points of footer are gone from the content.
        QCOMPARE(table->contentHeight(), 40 * 44);
        // At the new end a notch, a 300-point drag and a drag-end still leave the count at 1.
        table->setContentOffsetY(table->contentHeight());
        listtest::slowNotchDown(table);
        listtest::dragUp(table, 300);
        list.scrollViewDidEndDragging(table);
        QCOMPARE(list.fetches, 1);
    }

    void followingPageCounts()
    {
        // The first page asks for 400 and each later page 200 more: 600, then 800.
        QCOMPARE(AtFriendsTableVC::countForPage(1), 400);
        QCOMPARE(AtFriendsTableVC::countForPage(2), 600);
        QCOMPARE(AtFriendsTableVC::countForPage(3), 800);
    }

    void networkActivityIsCounted()
    {
        // The activity count is global, so it is reset first; begin and end add and remove one
        // each, and it shows while above 0.
        platform::NetworkActivity::reset();
        platform::NetworkActivity::begin();
        platform::NetworkActivity::begin();
        platform::NetworkActivity::end();
        QVERIFY(platform::NetworkActivity::isVisible());
        platform::NetworkActivity::end();
        QVERIFY(!platform::NetworkActivity::isVisible());
        platform::NetworkActivity::end(); // an extra end is ignored
        QCOMPARE(platform::NetworkActivity::count(), 0);
        {
            // A token counts once however often it is started, and leaving the scope ends its
            // share, bringing the count back to 0.
            platform::NetworkActivity::Token token;
            token.start();
            token.start();
            QCOMPARE(platform::NetworkActivity::count(), 1);
        }
        QCOMPARE(platform::NetworkActivity::count(), 0);
    }

    void pinyinFixedEntries()
    {
        // These are the first twelve code points from U+4E00, checked one letter each against the
        // fixed table.
        const QString first = QStringLiteral("ydkqsxnwzssx");
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(initialLetterForHanzi(char16_t(0x4E00 + i)), first.at(i));
        const QString last = QStringLiteral("gqbgychjxy");
        for (int i = 0; i < last.size(); ++i)
            QCOMPARE(initialLetterForHanzi(char16_t(0x9F9C + i)), last.at(i));
        // 张 → z and 三 → s give the key "zs" that the filter rows below match on.
        QCOMPARE(initialLetterForHanzi(u'张'), QLatin1Char('z'));
        QCOMPARE(initialLetterForHanzi(u'三'), QLatin1Char('s'));
        // Every entry is one of the 23 initials; the table holds no '#'.
        const QString allowed = QStringLiteral("abcdefghjklmnopqrstwxyz");
        // The loop covers all 20902 code points from U+4E00 to U+9FA5 and prints the failing one
        // in hex.
        for (char32_t c = 0x4E00; c <= 0x9FA5; ++c)
            QVERIFY2(allowed.contains(initialLetterForHanzi(char16_t(c))),
                     qPrintable(QString::number(c, 16)));
    }

    void pinyinOutsideRange_data()
    {
        QTest::addColumn<int>("unit");
        // U+9FA6 is one past the table's end and U+4DFF one before its start; these, ASCII, NUL, a
        // lone high surrogate and U+FFFF all give '#'.
        QTest::newRow("U+9FA6") << 0x9FA6;
        QTest::newRow("U+4DFF") << 0x4DFF;
        QTest::newRow("latin a") << int('a');
        QTest::newRow("NUL") << 0;
        QTest::newRow("high surrogate") << 0xD840;
        QTest::newRow("U+FFFF") << 0xFFFF;
    }
    void pinyinOutsideRange()
    {
        QFETCH(int, unit);
        QCOMPARE(initialLetterForHanzi(char16_t(unit)), QLatin1Char('#'));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // The typed text is matched against each name's pinyin key ignoring case, so "zs" and "ZS"
        // both find 张三.
        QTest::newRow("zs") << "zs" << QStringList{"张三"};
        QTest::newRow("ZS") << "ZS" << QStringList{"张三"};
        // "s" is inside the keys of 张三 (zs), 李四 (ls) and Sam, and results keep the input list's
        // order.
        QTest::newRow("s: in list order") << "s" << QStringList{"张三", "李四", "Sam"};
        // The key holds initials, not characters, so typing 张 itself finds nothing.
        QTest::newRow("a Chinese character is no key") << "张" << QStringList{};
        // Matching is by substring of the key: "tommy_王" has the key "tommy_w", which contains
        // both "tom" and "_w".
        QTest::newRow("Latin inside a mixed name") << "tom" << QStringList{"tommy_王"};
        QTest::newRow("pinyin inside a mixed name") << "_w" << QStringList{"tommy_王"};
        // A character outside the table stays unchanged in the key, so typing it finds the name
        // that holds it.
        QTest::newRow("U+9FA6 stays as it is")
            << QString(QChar(0x9FA6)) << QStringList{QString(QChar(0x9FA6)) + "x"};
    }
    void filter()
    {
        QFETCH(QString, text);
        const QList<Users> users{named("张三"), named("李四"), named("Sam"), named("tommy_王"),
                                 named(QString(QChar(0x9FA6)) + "x")};
        QTEST(names(MentionSearch::filterUsingMatchWithArrayString(users, text)), "found");
    }

    void pinyinKey()
    {
        // Hanzi become their initials and other characters pass through: 张三abc → zsabc.
        QCOMPARE(MentionSearch::pinyinKey(QStringLiteral("张三abc")), QStringLiteral("zsabc"));
        // Unlike initialLetterForHanzi, which returns '#' for these, the key keeps out-of-range
        // characters as they are.
        const QString odd = QString(QChar(0x9FA6)) + QChar(0x4DFF);
        QCOMPARE(MentionSearch::pinyinKey(odd), odd);
    }

    void rememberedNamesDropSuggestions_data()
    {
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<bool>("dropped");
        // A suggestion is dropped when it equals a remembered name ignoring case and diacritics;
        // Tommy, being longer, stays.
        QTest::newRow("same name") << "Tom" << true;
        QTest::newRow("other case") << "TOM" << true;
        QTest::newRow("diacritics") << "Tóm" << true;
        QTest::newRow("longer") << "Tommy" << false;
        QTest::newRow("Chinese same") << "张三" << true;
    }
    void rememberedNamesDropSuggestions()
    {
        QFETCH(QString, suggestion);
        const QList<Users> remembered{named("tom"), named("张三")};
        // A non-empty match means the suggestion duplicates a remembered name and is dropped.
        QTEST(!MentionSearch::filterUsingPredicateWithArrayString(remembered, suggestion).isEmpty(),
              "dropped");
    }

    // A page of a user list: at most the rows asked for, one per id, ids listed by earlier pages skipped;
    // users without an id (0) cannot be told apart and each take a row.
    void pageRows_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("added");
        // Each id gets one row, at its first place in the reply: "1 2 2 1 3" gives "1 2 3".
        QTest::newRow("repeats once") << "1 2 2 1 3" << 10 << ""
                                      << "1 2 3";
        QTest::newRow("longer than asked") << "1 2 3 4 5" << 3 << ""
                                           << "1 2 3";
        // Repeats are skipped before the limit counts, so with a limit of 2, "1 1 1 2 3" still
        // gives "1 2".
        QTest::newRow("repeats do not use up the page") << "1 1 1 2 3" << 2 << ""
                                                        << "1 2";
        QTest::newRow("listed before") << "1 2 3" << 10 << "2"
                                       << "1 3";
        // Id 0 is never de-duplicated, so both zeros take a row.
        QTest::newRow("no id") << "0 0 1" << 10 << ""
                               << "0 0 1";
        // A limit of 0 admits nothing at all.
        QTest::newRow("nothing asked") << "1 2" << 0 << ""
                                       << "";
    }
    void pageRows()
    {
        QFETCH(QString, reply);
        QFETCH(int, limit);
        QFETCH(QString, listed);
        // Ids listed by earlier pages seed the page's seen set, so admit refuses them.
        QSet<quint64> before;
        for (const QString &id : listed.split(' ', Qt::SkipEmptyParts))
            before.insert(id.toULongLong());
        // admit is called once per id in reply order and returns whether the id took a row.
        UserPage page(limit, before);
        QStringList added;
        for (const QString &id : reply.split(' ', Qt::SkipEmptyParts))
            if (page.admit(id.toULongLong()))
                added << id;
        QTEST(added.join(' '), "added");
    }

    // Suggestions and the Sina Weibo lists read a long reply only as far as the page they asked for.
    void longRepliesGiveOnePage()
    {
        QJsonArray suggestions, users;
        // i runs from 3 to 299, so i / 3 gives ids 1 to 99, each three times: 3, 4 and 5 all give
        // 1.
        for (int i = 3; i < 300; ++i) {
            suggestions.append(QJsonObject{{"uid", i / 3}, {"nickname", QStringLiteral("n%1").arg(i / 3)}});
            users.append(QJsonObject{{"id", i / 3}, {"screen_name", QStringLiteral("n%1").arg(i / 3)}});
        }
        const QList<Users> found = MentionSearch::suggestionsFromArray(suggestions, {});
        QCOMPARE(found.size(), MentionSearch::kSuggestionCount);
        // The last uid equals the suggestion count, so repeats were collapsed and ids 1 up to that
        // count came in order.
        QCOMPARE(found.last().uid, quint64(MentionSearch::kSuggestionCount));
        const QList<Users> listed = usersFromSinaArray(users, 40);
        QCOMPARE(listed.size(), 40);
        // Without de-duplication the 40th entry would be i = 42, giving n14; n40 shows repeats
        // were skipped and the read stopped at 40.
        QCOMPARE(listed.last().screen_name, QStringLiteral("n40"));
    }

    void resultRows_data()
    {
        QTest::addColumn<int>("filtered");
        QTest::addColumn<int>("suggestions");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("emptyText");
        QTest::addColumn<QString>("rows");
        QTest::newRow("abc, nothing found") << 0 << 0 << false << false << "@A";
        QTest::newRow("abc while searching") << 0 << 0 << true << false << "@.A";
        // The layout is @ for the typed text, one r per filtered user, one s per suggestion, a .
        // while loading, and A last: 2 and 3 give @rrsssA.
        QTest::newRow("found both") << 2 << 3 << false << false << "@rrsssA";
        QTest::newRow("found both, searching") << 2 << 1 << true << false << "@rrs.A";
        // With empty text, no rows show even with results and a search running.
        QTest::newRow("empty text shows nothing") << 2 << 1 << true << true << "";
    }
    void resultRows()
    {
        MentionSearch::Rows rows;
        QFETCH(int, filtered);
        QFETCH(int, suggestions);
        QFETCH(bool, loading);
        QFETCH(bool, emptyText);
        rows.filtered = filtered;
        rows.suggestions = suggestions;
        rows.loading = loading;
        rows.emptyText = emptyText;
        QTEST(trace(rows), "rows");
        // One past the last row reads as None.
        QCOMPARE(rows.kind(rows.count()), MentionSearch::Row::None);
    }

    void insertMention_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        // "@tom " (five characters) goes in at place 2 and the caret lands after it at 2 + 5 = 7;
        // the double space is the inserted one plus the text's own.
        QTest::newRow("inside") << "hi there" << 2 << "hi@tom  there" << 7;
        QTest::newRow("start") << "x" << 0 << "@tom x" << 5;
        // A place beyond the end is clamped to the length, 2, so the caret lands at 7.
        QTest::newRow("beyond the end is the end") << "ab" << 9 << "ab@tom " << 7;
        // A negative place is clamped to 0, giving the caret at 5.
        QTest::newRow("negative is the start") << "ab" << -3 << "@tom ab" << 5;
    }
    void insertMention()
    {
        QFETCH(QString, text);
        QFETCH(int, place);
        int caret = -1;
        QTEST(AtListTableVC::insertMention(text, place, QStringLiteral("tom"), &caret), "expected");
        QTEST(caret, "caret");
    }

    void latestRequest()
    {
        LatestRequest latest;
        // Each start returns a new id, and only the newest counts as latest; 0 never does.
        const quint64 first = latest.start();
        QVERIFY(latest.isLatest(first));
        const quint64 second = latest.start();
        QVERIFY(!latest.isLatest(first));
        QVERIFY(latest.isLatest(second));
        QVERIFY(!latest.isLatest(0));
    }

    void progressPill_data()
    {
        QTest::addColumn<double>("minValue");
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<double>("value");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("right");
        // A 200 x 20 bar: c = 10, the inner length ends at 196.
        QTest::newRow("fresh bar: nothing") << 0.0 << 1.0 << 0.0 << Kind::None << 0.0 << 0.0;
        // The rows show length = value / (max − min) × 200, without subtracting min: −0.5 gives
        // −100, and anything not above 0 gives None.
        QTest::newRow("negative: nothing") << 0.0 << 1.0 << -0.5 << Kind::None << -100.0 << 0.0;
        // A length below c = 10 draws only the left end, which still reaches c.
        QTest::newRow("below c: left end only") << 0.0 << 1.0 << 0.02 << Kind::LeftEnd << 4.0 << 10.0;
        QTest::newRow("l = c: a round dot") << 0.0 << 1.0 << 0.05 << Kind::Partial << 10.0 << 16.0;
        // 25 / (100 − 50) × 200 = 100, and a partial pill ends 6 past its length at 106.
        QTest::newRow("range 50..100 with 25 is half")
            << 50.0 << 100.0 << 25.0 << Kind::Partial << 100.0 << 106.0;
        QTest::newRow("l = w - c reaches the inner end")
            << 0.0 << 1.0 << 0.95 << Kind::Partial << 190.0 << 196.0;
        QTest::newRow("full") << 0.0 << 1.0 << 1.0 << Kind::Full << 200.0 << 196.0;
        // With min = max the division by zero gives inf for a positive value, drawn full, and NaN
        // for 0, drawn as nothing.
        QTest::newRow("min = max, value above 0: full") << 3.0 << 3.0 << 0.5 << Kind::Full << qInf() << 196.0;
        QTest::newRow("min = max, value 0: nothing") << 3.0 << 3.0 << 0.0 << Kind::None << qQNaN() << 0.0;
    }
    void progressPill()
    {
        QFETCH(double, minValue);
        QFETCH(double, maxValue);
        QFETCH(double, value);
        QFETCH(double, length);
        QFETCH(double, right);
        const NUIProgressBar::Pill pill = NUIProgressBar::pillFor(200, 20, minValue, maxValue, value);
        QTEST(pill.kind, "kind");
        // NaN never equals itself, so it is checked with qIsNaN; inf compares normally.
        if (qIsNaN(length))
            QVERIFY(qIsNaN(pill.length));
        else
            QCOMPARE(pill.length, length);
        QCOMPARE(pill.right, right);
    }

    // A fresh bar draws its outline and nothing inside; a full one fills to the inner end.
    void progressBarDrawing()
    {
        // A new bar's range is 0 to 1, as the next checks confirm.
        NUIProgressBar bar(QRect(0, 0, 200, 20));
        QCOMPARE(bar.minValue(), 0.f);
        QCOMPARE(bar.maxValue(), 1.f);
        bar.setProgressColor(Qt::blue);
        QImage fresh = bar.grab().toImage();
        // A pixel near the top edge darker than near-white shows the outline was drawn.
        QVERIFY(QColor(fresh.pixel(100, 2)).lightness() < 240); // the outline
        // At progress 0 the inside row stays unfilled.
        QVERIFY(QColor(fresh.pixel(100, 13)) != QColor(Qt::blue));
        bar.setProgress(1);
        const QImage full = bar.grab().toImage();
        // Full progress fills from near the left end to near the inner end.
        QCOMPARE(QColor(full.pixel(190, 13)), QColor(Qt::blue));
        QCOMPARE(QColor(full.pixel(10, 13)), QColor(Qt::blue));
    }

    // --- Recent-mention files ---

    void newestFirstWith31()
    {
        // Each of the 31 saves is 60 seconds after the previous one, so user30 is newest and user0
        // oldest.
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        for (int i = 0; i < 31; ++i)
            QVERIFY(RecentATItem::saveRecentAtForUser(named(QStringLiteral("user%1").arg(i), i), login(),
                                                      base.addSecs(i * 60)));
        // Another login's file is not listed.
        QVERIFY(RecentATItem::saveRecentAtForUser(named("other"), QStringLiteral("other@example.com"), base));
        const QList<Users> users = RecentATItem::loadRecentArray(login());
        // All 31 load, one more than the rows shown, and the other login's file is left out.
        QCOMPARE(users.size(), 31);
        QCOMPARE(users.first().screen_name, QStringLiteral("user30"));
        QCOMPARE(users.last().screen_name, QStringLiteral("user0"));
        // The filter sees all of them, not only the 30 rows shown.
        QCOMPARE(names(MentionSearch::filterUsingMatchWithArrayString(users, "user0")), QStringList{"user0"});
    }

    void secondPickCountsAndDates()
    {
        const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        Users first = named("张三", 1002);
        first.profile_image_url = "http://example.com/a.png";
        QVERIFY(RecentATItem::saveRecentAtForUser(first, login(), t1));
        QVERIFY(RecentATItem::saveRecentAtForUser(named("李四", 1003), login(), t1.addSecs(10)));
        Users changed = named("张三", 9999);
        // Picking the same name again with another uid updates the existing file, since the path
        // comes from the name.
        QVERIFY(RecentATItem::saveRecentAtForUser(changed, login(), t1.addSecs(20)));
        const auto item = RecentATItem::unarchiveFromFile(RecentATItem::filePath("张三", login()));
        QVERIFY(item);
        // The second pick raises the count to 2 and moves the date to the latest pick.
        QCOMPARE(item->count, 2);
        QCOMPARE(item->date, t1.addSecs(20));
        QCOMPARE(item->user->uid, quint64(1002)); // the record first stored stays
        // 张三's latest pick (t1 + 20) is now newer than 李四's (t1 + 10), so it lists first.
        QCOMPARE(names(RecentATItem::loadRecentArray(login())), (QStringList{"张三", "李四"}));
    }

    void datelessItemsLast()
    {
        RecentATItem a, b, c;
        a.date = QDateTime::fromSecsSinceEpoch(10, Qt::UTC);
        b.date = QDateTime::fromSecsSinceEpoch(20, Qt::UTC);
        // The comparison is true when the first item goes first, so the newer date leads.
        QVERIFY(RecentATItem::compareRecentAtItemsByDate(b, a));
        QVERIFY(!RecentATItem::compareRecentAtItemsByDate(a, b));
        // A dated item goes before one without a date, and never the reverse.
        QVERIFY(RecentATItem::compareRecentAtItemsByDate(a, c));
        QVERIFY(!RecentATItem::compareRecentAtItemsByDate(c, a));
        // Two dateless items compare false both ways, keeping the ordering strict for sorting.
        QVERIFY(!RecentATItem::compareRecentAtItemsByDate(c, RecentATItem()));
    }

    void unreadableFileIsSkipped()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(RecentATItem::saveRecentAtForUser(named("good"), login(), now));
        QFile bad(RecentATItem::filePath("bad", login()));
        // Bytes that are not an archive stand in the file's place.
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\x01\x02 not an archive");
        bad.close();
        QDir().mkpath(RecentATItem::filePath("dir", login())); // a folder under an item's name
        // Both the unreadable file and the folder are skipped, leaving only the good item.
        QCOMPARE(names(RecentATItem::loadRecentArray(login())), QStringList{"good"});
        // A pick of the unreadable one starts it afresh.
        QVERIFY(RecentATItem::saveRecentAtForUser(named("bad"), login(), now.addSecs(5)));
        // Saving over the unreadable file starts a new item with count 1 rather than failing.
        QCOMPARE(RecentATItem::unarchiveFromFile(RecentATItem::filePath("bad", login()))->count, 1);
    }

    void hostileNamesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Each name here could leave the folder or collide if used as a path unchanged:
        // separators, "..", a NUL, an overlong name, or a suffix that looks like a login.
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("climb") << "../../etc/passwd";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
        QTest::newRow("300 characters") << QString(300, QLatin1Char('n'));
        QTest::newRow("login-like dot") << "x.me@example.com";
    }
    void hostileNamesStayInsideTheFolder()
    {
        QFETCH(QString, name);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(RecentATItem::saveRecentAtForUser(named("plain"), login(), now));
        // The hostile name is saved one second later, so it lists before "plain".
        QVERIFY(RecentATItem::saveRecentAtForUser(named(name), login(), now.addSecs(1)));
        const QString path = RecentATItem::filePath(name, login());
        // The item's file must sit directly in the recent-mention folder, not above it or in a
        // subfolder.
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(RecentATItem::folder()).absolutePath());
        QVERIFY(QFile::exists(path));
        // Both items are found again, newest first, so the mapped name still reads back to the
        // same user.
        QCOMPARE(names(RecentATItem::loadRecentArray(login())), (QStringList{name, "plain"}));
        // "a" + NUL + "b" must not meet "a"; a long name must not meet another with the same start.
        QVERIFY(path != RecentATItem::filePath(name.left(name.size() - 1), login()));
    }
};

MIRVO_TEST_MAIN(TestListRules)
#include "tst_listrules.moc"
