#include "support/KeyWalk.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "networks/NetworkServices.h"
#include "networks/renren/RRRecentATItem.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/TextView.h"
#include "share/NetworkService.h"
#include "share/compose/ComposeRules.h"
#include "share/compose/ComposeSuperVC.h"
#include "share/compose/EmotionInputView.h"
#include "share/mentions/AtFriendsTableVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"
#include "share/mentions/RecentATItem.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace mirvotest;
using platform::Alert;
using platform::L;
using platform::Sheet;

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

// What the keyboard's emoticon key puts into the text for a picture emoticon.
QString pictureInsert(const QString &code)
{
    const QVariant value = AppDelegate::shared()->mDictSinaToEmoji.value(code);
    const qint64 unit = value.toLongLong();
    return value.canConvert<qint64>() && unit > 0 && unit <= 0xFFFF ? QString(QChar(char16_t(unit))) : code;
}

} // namespace

// The share side with the keyboard alone: each network's compose screen, the emoticon keyboard and the
// mention pickers, reached, used and left by keys as a user without a mouse would.
class TestShareWalk : public QObject {
    Q_OBJECT
    std::unique_ptr<Stage> m_stage;

    // A network's compose screen as the share screen presents it, shown with the keyboard in its text.
    ComposeSuperVC *openCompose(int network)
    {
        auto *compose = qobject_cast<ComposeSuperVC *>(
            NetworkRegistry::services().at(network)->makeComposeVC(mirvotest::tinyGif()));
        if (!compose)
            return nullptr;
        Sheet *sheet =
            m_stage->root->presentModalViewController(compose, platform::SheetStyle::PageSheet, false);
        sheet->setContainerFrame(Sheet::kSheetFrame);
        return QTest::qWaitFor([&] { return compose->isAppeared() && focused() == compose->mTextView; })
                   ? compose
                   : nullptr;
    }

private slots:
    void initTestCase()
    {
        auto &env = TestEnv::instance();
        // Nothing leaves the machine, whatever a screen asks for.
        for (const char *network : {"sinaweibo", "tencentweibo", "renren", "kaixin001", "qzone"})
            env.setConfig(QLatin1String(network) + QStringLiteral("/apiBase"),
                          QStringLiteral("http://127.0.0.1:9/"));
        registerNetworkServices();
    }
    void init()
    {
        TestEnv::instance().resetHome();
        m_stage = std::make_unique<Stage>();
        m_stage->app->loadTheme();
        m_stage->app->loadEmotions();
        m_stage->app->autoRotateEnabled = true;
        QVERIFY(m_stage->activate());
    }
    void cleanup()
    {
        for (Sheet *s : Sheet::openSheets())
            s->dismiss(false);
        m_stage.reset();
    }

    // Typing goes into the text and the counter follows; Send answers Enter; Escape asks before the text
    // goes, and Escape on that question keeps the text and the keyboard in it.
    void composeByKeys_data()
    {
        QTest::addColumn<int>("network");
        for (int i = 0; i < 5; ++i)
            QTest::newRow(qPrintable(NetworkRegistry::services().at(i)->name())) << i;
    }
    void composeByKeys()
    {
        QFETCH(int, network);
        ComposeSuperVC *compose = openCompose(network);
        QVERIFY(compose);
        Sheet *sheet = Sheet::topSheet();
        const QString initial = compose->mTextView->text();

        type(QStringLiteral("Hi all"));
        QCOMPARE(compose->mTextView->text(), QStringLiteral("Hi all") + initial);
        QCOMPARE(compose->mTextCount->text(),
                 QString::number(ComposeRules::counter(compose->mTextView->text()).remaining));

        // Escape asks first; Escape on the question keeps the text, and typing goes on where it stood.
        press(Qt::Key_Escape);
        QTRY_VERIFY(Alert::last());
        QCOMPARE(Alert::last()->title(), L("Are you sure to discard?"));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!Alert::last());
        QVERIFY(Sheet::openSheets().contains(sheet));
        QCOMPARE(focused(), compose->mTextView);
        type(QStringLiteral("!"));
        QCOMPARE(compose->mTextView->text(), QStringLiteral("Hi all!") + initial);

        // Send takes Enter as it takes a click: here the network has no login or no keys, and says so.
        QVERIFY(tabTo(L("Send")));
        shot(compose, QStringLiteral("compose-send-") + QString::number(network));
        press(Qt::Key_Return);
        QTRY_VERIFY(Alert::last() || Sheet::topSheet() != sheet);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!Alert::last() && Sheet::topSheet() == sheet);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("Hi all!") + initial);

        // Escape, then Yes, closes the screen.
        press(Qt::Key_Escape);
        QTRY_VERIFY(Alert::last());
        QVERIFY(tabTo(L("Yes")));
        press(Qt::Key_Space);
        QTRY_VERIFY(!Sheet::openSheets().contains(sheet));
    }

    // Both pages of the emoticon keyboard by keys: Tab and the arrows move along the emoticons, Enter and
    // Space insert at the caret, Delete takes the last character back, and the keyboard key returns to the
    // text.
    void emoticonKeyboardByKeys()
    {
        ComposeSuperVC *compose = openCompose(0);
        QVERIFY(compose);
        const QString initial = compose->mTextView->text();
        type(QStringLiteral("x"));
        QVERIFY(tabTo(L("Emoticons")));
        press(Qt::Key_Return);
        EmotionInputView *keyboard = compose->mEmotionView;
        QVERIFY(keyboard->isVisible());
        QCOMPARE(keyboard->currentType(), 0);

        const QStringList codes = keyboard->laidOutCodes();
        QVERIFY(codes.size() > EmotionGrid::kColumns);
        QVERIFY(tabTo(EmotionGrid::popupLabel(codes.at(0))));
        press(Qt::Key_Return);
        QString expected = QStringLiteral("x") + pictureInsert(codes.at(0));
        QCOMPARE(compose->mTextView->text(), expected + initial);
        press(Qt::Key_Right);
        QCOMPARE(focusedName(), EmotionGrid::popupLabel(codes.at(1)));
        press(Qt::Key_Down);
        QCOMPARE(focusedName(), EmotionGrid::popupLabel(codes.at(1 + EmotionGrid::kColumns)));
        shot(compose, QStringLiteral("emoticon-picture"));
        press(Qt::Key_Space);
        expected += pictureInsert(codes.at(1 + EmotionGrid::kColumns));
        QCOMPARE(compose->mTextView->text(), expected + initial);

        QVERIFY(tabTo(L("Text emoticons"), true));
        press(Qt::Key_Return);
        QCOMPARE(keyboard->currentType(), 3);
        const QStringList texts = keyboard->textEmoticons();
        QVERIFY(texts.size() > EmotionGrid::kTextColumns);
        QVERIFY(tabTo(texts.at(0)));
        press(Qt::Key_Down);
        QCOMPARE(focusedName(), texts.at(EmotionGrid::kTextColumns));
        shot(compose, QStringLiteral("emoticon-text"));
        press(Qt::Key_Return);
        expected += texts.at(EmotionGrid::kTextColumns);
        QCOMPARE(compose->mTextView->text(), expected + initial);

        QVERIFY(tabTo(L("Delete"), true));
        press(Qt::Key_Return);
        expected.chop(1);
        QCOMPARE(compose->mTextView->text(), expected + initial);

        QVERIFY(tabTo(L("Keyboard"), true));
        press(Qt::Key_Space);
        QVERIFY(!keyboard->isVisible());
        QCOMPARE(focused(), compose->mTextView);
        type(QStringLiteral("y"));
        QCOMPARE(compose->mTextView->text(), expected + QStringLiteral("y") + initial);
    }

    // A mention picker by keys: its search takes the typing, Down and Up move between the search and the
    // results (the list under them is out of reach), Enter picks, and the mention lands at the caret.
    void mentionPickerByKeys_data()
    {
        QTest::addColumn<int>("network");
        QTest::newRow("Sina Weibo") << 0;
        QTest::newRow("Renren") << 2;
    }
    void mentionPickerByKeys()
    {
        QFETCH(int, network);
        Users friendUser;
        friendUser.screen_name = QStringLiteral("张三");
        friendUser.uid = 42;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(network == 2 ? RRRecentATItem::saveRecentAtForUser(friendUser, now)
                             : RecentATItem::saveRecentAtForUser(friendUser, AtListTableVC::loginID(), now));

        ComposeSuperVC *compose = openCompose(network);
        QVERIFY(compose);
        const QString initial = compose->mTextView->text();
        type(QStringLiteral("to "));
        QVERIFY(tabTo(L("Mention someone")));
        press(Qt::Key_Return);
        QTRY_VERIFY(Sheet::topSheet() && qobject_cast<AtListVC *>(Sheet::topSheet()->content()));
        Sheet *pickerSheet = Sheet::topSheet();
        auto *picker = qobject_cast<AtListVC *>(pickerSheet->content());

        QVERIFY(tabTo(L("Search")));
        QCOMPARE(focused(), picker->searchBar()->field());
        type(QStringLiteral("zs"));
        platform::TableView *results = picker->searchDisplay()->searchResultsTableView();
        QTRY_VERIFY(results->isVisible() && results->numberOfRows() >= 2);
        // What lies under the results is neither reached nor read.
        const QList<QWidget *> chain =
            platform::KeyboardNavigation::focusChain(platform::KeyboardNavigation::scope());
        QVERIFY(!chain.contains(picker->recentItem()));
        QVERIFY(!chain.contains(picker->shownTable()->cellForRow(0)));

        press(Qt::Key_Down);
        QCOMPARE(focused(), results->cellForRow(0));
        QCOMPARE(focusedName(), QStringLiteral("@zs"));
        press(Qt::Key_Up);
        QCOMPARE(focused(), picker->searchBar()->field());
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(focused(), results->cellForRow(1));
        // The searches and the list under them end while the keyboard is in the results (Renren says each
        // time that no login is stored): the keyboard stays on its row, and comes back to it from what they
        // said.
        QTRY_VERIFY_WITH_TIMEOUT(results->cellForRow(results->numberOfRows() - 2)->accessibleName() !=
                                         L("Searching...") &&
                                     !picker->friendsTableVC()->reloading(),
                                 15000);
        QCoreApplication::processEvents(); // what they say comes after
        for (int i = 0; i < 5 && Alert::last(); ++i)
            press(Qt::Key_Escape);
        QVERIFY(!Alert::last());
        QCOMPARE(focused(), results->cellForRow(1));
        shot(picker, network ? QStringLiteral("picker-renren") : QStringLiteral("picker-sina"));
        press(Qt::Key_Return);
        QTRY_VERIFY(!Sheet::openSheets().contains(pickerSheet));
        QCOMPARE(compose->mTextView->text(), QStringLiteral("to @张三 ") + initial);
        QTRY_COMPARE(focused(), compose->mTextView);
    }
};

MIRVO_TEST_MAIN(TestShareWalk)
#include "tst_sharewalk.moc"
