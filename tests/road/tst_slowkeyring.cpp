#include "support/FakeLevelMeter.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "capture/ImagesPickerVC.h"
#include "capture/TakePictureViewController.h"
#include "editor/GifEditViewController.h"
#include "effects/ChooseLomoViewController.h"
#include "library/LibraryFixtures.h"
#include "networks/NetworkServices.h"
#include "networks/renren/ChooseRRFriendsVC.h"
#include "networks/renren/RRAtListTableVC.h"
#include "networks/renren/RRFriendsListTVC.h"
#include "networks/renren/RRSentViewController.h"
#include "platform/store/Keychain.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/GroupedTable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/Sheet.h"
#include "share/NetworkService.h"
#include "share/hub/SettingsViewController.h"
#include "share/hub/ShareGifViewController.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>

using namespace platform;

namespace {

// Each round trip to the keyring waits up to this long, as on a loaded machine.
constexpr int kKeyringStallMs = 300;
constexpr int kRenrenRow = 2, kQzoneRow = 4;

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// Renren, Qzone and Sina Weibo have their keys; nothing leaves the machine.
void setUpThreeNetworks()
{
    auto &env = mirvotest::TestEnv::instance();
    const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
    for (const char *network : {"sinaweibo", "tencentweibo", "renren", "kaixin001", "qzone"})
        env.setConfig(QLatin1String(network) + QStringLiteral("/apiBase"), nowhere);
    env.setConfig(QStringLiteral("renren/graphBase"), nowhere);
    env.setConfig(QStringLiteral("sinaweibo/appKey"), QStringLiteral("1234567890"));
    env.setConfig(QStringLiteral("sinaweibo/appSecret"), QStringLiteral("s"));
    env.setConfig(QStringLiteral("renren/appKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    env.setConfig(QStringLiteral("renren/appId"), QStringLiteral("123456"));
    env.setConfig(QStringLiteral("qzone/appId"), QStringLiteral("100123456"));
}

// A Renren login left by an earlier run: in the keyring and the defaults, not yet read by this one.
bool renrenLoginFromBefore()
{
    const QString service = AppDelegate::keychainService();
    for (const char *name : {"renren_access_token", "renren_session_key", "renren_session_secret"})
        if (!mirvotest::storeAsAnEarlierRun(service, QString::fromLatin1(name), QStringLiteral("rr-1")))
            return false;
    auto &d = UserDefaults::standard();
    d.setValue(QStringLiteral("renren_expiration_date"),
               QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate));
    d.setValue(QStringLiteral("rr_user_name"), QStringLiteral("人人用户"));
    return d.synchronize();
}

QString rowDetail(GroupedTable *table, int row)
{
    QAbstractButton *cell = table->cellWidget(0, row);
    return cell ? cell->accessibleDescription() : QString();
}

// Runs the calling test function again in a child with a keyring of its own; true inside that child.
bool inChild(const char *testFunction)
{
    if (mirvotest::isChildWithOwnKeyring())
        return true;
    QByteArray output;
    [&] { QVERIFY2(mirvotest::runWithOwnKeyring(QString::fromLatin1(testFunction), &output), output); }();
    return false;
}

// The capture screen in the main window, as the program starts.
struct CaptureStage {
    mirvotest::FakeLevelMeter meter; // a quiet room
    AppDelegate app;
    TakePictureViewController *capture = nullptr;
    std::unique_ptr<mirvotest::Stage> stage;
    CaptureStage()
    {
        app.loadTheme();
        app.loadEmotions();
        capture = new TakePictureViewController;
        stage = std::make_unique<mirvotest::Stage>(capture);
    }
};

// What a road runs under: the screens' animations, a slow keyring, and a watch for event loops started
// under a caller.
struct SlowRoad {
    decltype(mirvotest::animationsOn()) animated = mirvotest::animationsOn();
    mirvotest::SlowKeyring keyring{kKeyringStallMs};
    mirvotest::NestedLoopWatch nested;
};

// A Renren compose screen over the stage's root, shown, with a login from before; null when it does not show.
RRSentViewController *openRenrenCompose(mirvotest::Stage &stage)
{
    if (!renrenLoginFromBefore())
        return nullptr;
    stage.app->loadTheme();
    stage.app->loadEmotions();
    if (!stage.activate())
        return nullptr;
    auto *compose = new RRSentViewController;
    compose->setGifData(mirvotest::tinyGif());
    stage.root->presentModalViewController(compose, SheetStyle::PageSheet, false);
    return QTest::qWaitFor([compose] { return compose->isAppeared(); }) ? compose : nullptr;
}

} // namespace

// Every road that asks the keyring from a screen, with a keyring that takes its time over each call (a
// loaded machine, just after login, a keyring on a network home) and the screens' animations running:
// nothing runs an event loop under the control the user pressed, and nothing is deleted under its caller.
class TestSlowKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpThreeNetworks();
        registerNetworkServices();
    }

    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        touch(Paths::library() + QStringLiteral("/seenhelphome.cache"));
        touch(Paths::library() + QStringLiteral("/seenhelpedit.cache"));
    }

    void cleanup()
    {
        for (Sheet *s : Sheet::openSheets())
            s->dismiss(false);
    }

    // Album, chooser, editor, Done: the share screen opens over the editor once the GIF is written and its
    // network rows fill in from the keyring, each of three times (the logins not yet read each time), the
    // last time for the same GIF.
    void albumToShareScreen()
    {
        if (!inChild("albumToShareScreen"))
            return;
        QDir pictures(Paths::pictures());
        QVERIFY(pictures.mkpath(QStringLiteral(".")));
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < colours.size(); ++i)
            QVERIFY(libfix::solid({60, 60}, colours.at(i))
                        .save(pictures.filePath(QStringLiteral("f%1.png").arg(i))));
        CaptureStage on;
        QVERIFY(on.stage->activate());
        NavigationController *nav = on.stage->nav;
        const SlowRoad road;
        QVERIFY(road.keyring.isSlow());

        QTest::mouseClick(on.stage->button(QStringLiteral("imagePickerBtn")), Qt::LeftButton);
        QTRY_COMPARE(Popover::openPopovers().size(), 1);
        auto *picker = qobject_cast<ImagesPickerVC *>(Popover::openPopovers().first()->content());
        QVERIFY(picker);
        QTRY_COMPARE(picker->loadedThumbnailCount(), colours.size());
        for (int i = 0; i < colours.size(); ++i)
            picker->toggleItem(picker->grid()->item(i));
        QTest::mouseClick(picker->nextButton(), Qt::LeftButton);

        QTRY_VERIFY(qobject_cast<ChooseLomoViewController *>(nav->topViewController()));
        auto *chooser = qobject_cast<ChooseLomoViewController *>(nav->topViewController());
        QTRY_VERIFY(!nav->isTransitioning());
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GifEditViewController *>(nav->topViewController()), 30000);
        auto *editor = qobject_cast<GifEditViewController *>(nav->topViewController());
        QTRY_VERIFY(editor->isAppeared());
        QTRY_COMPARE(editor->showImagesArray.size(), colours.size());

        for (int round = 0; round < 3; ++round) {
            Keychain::forgetCache(); // the logins are asked of the keyring again
            if (round < 2) {         // made again, behind the progress display
                on.app.gifChanged = true;
                QSignalSpy encoded(editor, &GifEditViewController::encodingFinished);
                QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(!encoded.isEmpty(), 30000);
                QVERIFY2(encoded.first().at(1).toString().isEmpty(),
                         qPrintable(encoded.first().at(1).toString()));
            } else { // the same GIF: the share screen opens from Done itself
                QVERIFY(
                    !mirvotest::runsEventLoop([&] { QTest::mouseClick(editor->doneBtn, Qt::LeftButton); }));
            }
            QTRY_VERIFY(Sheet::topSheet());
            auto *share = Sheet::topSheet()->findChild<ShareGifViewController *>();
            QVERIFY(share);
            QCOMPARE(share->gifData(), editor->gifData);
            QTRY_VERIFY(!editor->HUD);
            QTRY_COMPARE_WITH_TIMEOUT(rowDetail(share->shareTableView, kRenrenRow),
                                      QStringLiteral("Not Connected"), 15000);
            QCOMPARE(rowDetail(share->shareTableView, kQzoneRow), QStringLiteral("Not Connected"));
            QTest::qWait(600); // the sheet has come up
            mirvotest::shot(share, QStringLiteral("slow-keyring-share"));
            QTest::mouseClick(share->cancelBtn, Qt::LeftButton);
            QTRY_VERIFY(!Sheet::topSheet());
        }
        QVERIFY(!road.nested.seen());
    }

    // The settings from the capture screen: its rows fill in from the keyring, and a row asks for the login
    // before it offers Disconnect, which forgets it; the window stays in the user's hands all along.
    void settingsRows()
    {
        if (!inChild("settingsRows"))
            return;
        QVERIFY(renrenLoginFromBefore());
        CaptureStage on;
        QVERIFY(on.stage->activate());
        const SlowRoad road;

        QVERIFY(!mirvotest::runsEventLoop(
            [&] { QTest::mouseClick(on.stage->button(QStringLiteral("leftBtn")), Qt::LeftButton); }));
        QTRY_VERIFY(Sheet::topSheet() && Sheet::topSheet()->findChild<SettingsViewController *>());
        auto *settings = Sheet::topSheet()->findChild<SettingsViewController *>();
        QTRY_COMPARE_WITH_TIMEOUT(rowDetail(settings->settingsTableView, kRenrenRow),
                                  QStringLiteral("人人用户"), 15000);
        QCOMPARE(rowDetail(settings->settingsTableView, kQzoneRow), QStringLiteral("Not Connected"));
        mirvotest::shot(settings, QStringLiteral("slow-keyring-settings"));

        Keychain::forgetCache(); // the row itself asks the keyring before it decides
        QVERIFY(!mirvotest::runsEventLoop([&] {
            QTest::mouseClick(settings->settingsTableView->cellWidget(0, kRenrenRow), Qt::LeftButton);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(ActionSheet::last(), 15000);
        QVERIFY(!mirvotest::runsEventLoop([] { ActionSheet::last()->clickButton(0); })); // Disconnect
        QTRY_COMPARE_WITH_TIMEOUT(rowDetail(settings->settingsTableView, kRenrenRow),
                                  QStringLiteral("Not Connected"), 15000);
        QVERIFY(!road.nested.seen());
        QVERIFY(mirvotest::keyringWorkDone());
        Keychain::forgetCache();
        QVERIFY(Keychain::readAll(Renren::keyringEntries()).ok);
        QVERIFY(Renren::storedLogin().accessToken.isEmpty());
    }

    // Send on a compose screen asks the keyring for the login before anything leaves; the post goes out
    // once it is read, and ends as a post to nowhere does.
    void composeLoginCheck()
    {
        if (!inChild("composeLoginCheck"))
            return;
        mirvotest::Stage stage;
        RRSentViewController *compose = openRenrenCompose(stage);
        QVERIFY(compose);
        const SlowRoad road;
        compose->mTextView->setText(QStringLiteral("slow"));

        QVERIFY(!mirvotest::runsEventLoop([&] { QTest::mouseClick(compose->mSendBtn, Qt::LeftButton); }));
        QVERIFY(!compose->isSending()); // the login is still being read
        // The post went out and failed; with no login read, the login would have opened instead.
        QTRY_VERIFY_WITH_TIMEOUT(stage.app->errorMsgView || !Alert::openAlerts().isEmpty(), 30000);
        QVERIFY(!compose->isSending());
        QCOMPARE(Sheet::topSheet()->content(), static_cast<ViewController *>(compose));
        QVERIFY(!road.nested.seen());
    }

    // The Renren picker's lists read the stored login before their requests, and typing goes on meanwhile.
    void mentionList()
    {
        if (!inChild("mentionList"))
            return;
        mirvotest::Stage stage;
        RRSentViewController *compose = openRenrenCompose(stage);
        QVERIFY(compose);
        const SlowRoad road;

        QVERIFY(!mirvotest::runsEventLoop([&] { QTest::mouseClick(compose->mButton4, Qt::LeftButton); }));
        QTRY_VERIFY(Sheet::topSheet() && qobject_cast<ChooseRRFriendsVC *>(Sheet::topSheet()->content()));
        auto *picker = qobject_cast<ChooseRRFriendsVC *>(Sheet::topSheet()->content());
        // The friends' first page: asked once the login is read, and it fails, as nothing listens there.
        QTRY_VERIFY_WITH_TIMEOUT(stage.app->errorMsgView, 15000);

        QLineEdit *search = picker->searchBar()->field();
        search->setFocus();
        QVERIFY(!mirvotest::runsEventLoop([&] { QTest::keyClicks(search, QStringLiteral("fr")); }));
        QCOMPARE(search->text(), QStringLiteral("fr"));
        RRAtListTableVC *recent = picker->rrTableVC();
        QTRY_VERIFY(recent->isLoadingResult());
        QTRY_VERIFY_WITH_TIMEOUT(!recent->isLoadingResult(), 15000);
        QVERIFY(!road.nested.seen());
    }

    // The share screen asks the keyring once per service for the logins it shows, found or not, and then
    // never again; logins read at the program's start cost the screen nothing.
    void shareScreenAsksOncePerService()
    {
        if (!inChild("shareScreenAsksOncePerService"))
            return;
        mirvotest::Stage stage;
        QVERIFY(stage.activate());
        mirvotest::KeyringSearches searches;
        QVERIFY(searches.isCounting());
        const int before = searches.count();
        const auto open = [&] {
            ShareGifViewController *share = ShareGifViewController::presentFrom(stage.root, "GIF89a");
            QTRY_VERIFY(NetworkRegistry::areLoginsRead());
            QTRY_COMPARE(rowDetail(share->shareTableView, kRenrenRow), QStringLiteral("Not Connected"));
            share->backBtnAction();
            QTRY_VERIFY(!Sheet::topSheet());
        };
        // Tencent Weibo, Renren and Kaixin001 keep their entries under one service, Qzone under another.
        open();
        QCOMPARE(searches.count() - before, 2);
        open();
        open();
        QCOMPARE(searches.count() - before, 2);

        Keychain::forgetCache();
        NetworkRegistry::readLoginsAtStart();
        QCOMPARE(searches.count() - before, 4);
        open();
        QCOMPARE(searches.count() - before, 4);
    }
};

MIRVO_TEST_MAIN(TestSlowKeyring)
#include "tst_slowkeyring.moc"
