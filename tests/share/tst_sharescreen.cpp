/*
 * Drives the share screen from start to finish: its rows and their details, what each row opens,
 * the mail and file manager rows, the footer buttons and the ad banner. Two peer processes,
 * started once for the whole case, answer as the ad server and as every network's host; init
 * resets both, resets the home and config, clears the recorded desktop calls and builds a fresh
 * Stage, keeping the recording first network in sina. Tests open the screen through
 * stage->openShare, press rows with click, and check sheets, alerts, peer requests and the
 * xdg-open and xdg-email calls. cleanup drops the stage and removes every login entry from the
 * keyring.
 */
#include "share/ShareFixtures.h"
#include "support/DesktopStandIns.h"
#include "support/PeerProcess.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "networks/kaixin/KxEngine.h"
#include "networks/qzone/ZOQzone.h"
#include "networks/sina-weibo/AccountMgrVC.h"
#include "platform/store/Keychain.h"
#include "platform/store/Paths.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/TextView.h"
#include "share/compose/ComposeSuperVC.h"
#include "share/hub/SettingsViewController.h"
#include "share/hub/SimpleWebViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

using namespace sharetest;
using platform::Alert;
using platform::Sheet;

namespace {
// Titles in the order of kRows: five networks in section 0, mail, file manager and tutorial in
// section 1, settings in section 2.
const QStringList kTitles{"Share on Sina Weibo",
                          "Share on Tencent Weibo",
                          "Share on Renren",
                          "Share on Kaixin001",
                          "Share on Qzone",
                          "Share via Email",
                          "Find GIFs in the file manager",
                          "GIF-Making tutorial",
                          "Settings"};
// The (section, row) of each title; index i matches kTitles[i] and the details lists in
// rowsShowTitlesAndLogins.
const QList<QPair<int, int>> kRows{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};

// QVERIFY here only returns from this helper, so a missing cell marks the test failed but the
// caller keeps running.
void click(ShareGifViewController *share, int section, int row)
{
    QAbstractButton *cell = share->shareTableView->cellWidget(section, row);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
}

} // namespace

class TestShareScreen : public QObject {
    Q_OBJECT
    mirvotest::DesktopStandIns desktop;
    // Serves the banner's ad; the banner test points ads/server at its /ad path.
    mirvotest::PeerProcess adPeer{"ad_peer.py"};
    mirvotest::PeerProcess netPeer{"plain_peer.py"}; // every network's host: records whatever reaches it
    std::unique_ptr<Stage> stage;
    // Set by init from registerNetworks; tests read composeAsked and composeGif on it to see what
    // the first network was asked to compose.
    RecordingSinaWeibo *sina = nullptr;

private slots:
    // The peers start once for the whole case; a peer that fails to start fails with its error
    // text.
    void initTestCase()
    {
        QString error;
        QVERIFY2(adPeer.start(&error), qPrintable(error));
        QVERIFY2(netPeer.start(&error), qPrintable(error));
    }
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        // An empty ads/unitId keeps the banner from asking for an ad unless a test sets one.
        mirvotest::TestEnv::instance().setConfig("ads/unitId", "");
        desktop.clear();
        // No URL scheme is handled by default, so the footer buttons open their web pages unless a
        // test lists a scheme.
        desktop.setHandledSchemes({});
        adPeer.reset();
        netPeer.reset();
        // Every network points at netPeer, so any request that goes out is recorded there.
        setUpNetworks(netPeer.baseUrl());
        sina = registerNetworks();
        stage = std::make_unique<Stage>();
    }
    void cleanup()
    {
        stage.reset();
        for (const auto &[service, account] : loginEntries())
            platform::Keychain::remove(service, account);
    }

    void rowsShowTitlesAndLogins_data()
    {
        QTest::addColumn<bool>("sinaBound");
        QTest::addColumn<QStringList>("details");
        const QString nc = "Not Connected";
        // One detail per kRows entry; the four rows after the networks never show one.
        QTest::newRow("nothing bound") << false << QStringList{nc, nc, nc, nc, nc, "", "", "", ""};
        QTest::newRow("Sina Weibo bound") << true << QStringList{"微博用户", nc, nc, nc, nc, "", "", "", ""};
    }
    void rowsShowTitlesAndLogins()
    {
        QFETCH(bool, sinaBound);
        QFETCH(QStringList, details);
        if (sinaBound)
            bindSinaDefaults("share@example.com", "微博用户");
        platform::Keychain::forgetCache(); // as after a start: the logins in the keyring are not read yet
        ShareGifViewController *share = stage->openShare();
        QCOMPARE(share->shareTableView->cellWidget(3, 0), nullptr); // the fourth section is empty
        // A row whose login is being read says nothing yet; the others show at once.
        for (int i = 0; i < kRows.size(); ++i) {
            const auto [title, detail] = row(share->shareTableView, kRows[i].first, kRows[i].second);
            QCOMPARE(title, kTitles[i]);
            // Rows (0, 1) to (0, 4) read their logins from the keyring and show an empty detail
            // until that read ends, while (0, 0) takes its name from the defaults and shows it at
            // once.
            const bool inKeyring = kRows[i].first == 0 && kRows[i].second > 0;
            QCOMPARE(detail, inKeyring ? QString() : details[i]);
        }
        mirvotest::shot(share, QStringLiteral("share-rows-being-read-") + QTest::currentDataTag());
        // Then every row must settle on its expected detail.
        for (int i = 0; i < kRows.size(); ++i)
            QTRY_COMPARE(row(share->shareTableView, kRows[i].first, kRows[i].second).second, details[i]);
    }

    // A network without its settings, with a stored login or not: its row says so, and the row and Send
    // name what is missing; nothing reaches the network.
    void notSetUpNetworkNamesItsSettings_data()
    {
        // Ten rows: each network with its own keys emptied, with and without a stored login; the
        // key names are what the alerts must show.
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<bool>("loggedIn");
        const struct {
            const char *name;
            QStringList missing;
        } networks[] = {{"Sina Weibo", {"sinaweibo/appKey", "sinaweibo/appSecret"}},
                        {"Tencent Weibo", {"tencentweibo/appSecret"}},
                        {"Renren", {"renren/appKey", "renren/appId"}},
                        {"Kaixin001", {"kaixin001/appKey"}},
                        {"Qzone", {"qzone/appId"}}};
        for (int i = 0; i < 5; ++i)
            for (bool loggedIn : {false, true})
                QTest::addRow("%s, %s", networks[i].name, loggedIn ? "stored login" : "no login")
                    << i << networks[i].missing << loggedIn;
    }
    void notSetUpNetworkNamesItsSettings()
    {
        QFETCH(int, index);
        QFETCH(QStringList, missing);
        QFETCH(bool, loggedIn);
        // The keys are emptied before the login is stored, so the network has both a login and
        // missing settings.
        for (const QString &key : missing)
            mirvotest::TestEnv::instance().setConfig(key, "");
        if (loggedIn)
            storeLogin(stage->app.get(), index);
        // Stops here if anything above already marked the test failed.
        if (QTest::currentTestFailed())
            return;
        stage->app->loadTheme();
        // Turned on here and off before Send, so the check after the refused Send can see it come
        // back on.
        stage->app->autoRotateEnabled = true;
        sina->realCompose = true;
        NetworkService *service = NetworkRegistry::services().at(index).get();
        // A stored login must still count as bound while the row says Not Set Up.
        QCOMPARE(service->isBound(), loggedIn);
        ShareGifViewController *share = stage->openShare();
        QCOMPARE(row(share->shareTableView, 0, index).second, QStringLiteral("Not Set Up"));
        for (int other = 0; other < 5; ++other)
            if (other != index)
                QCOMPARE(row(share->shareTableView, 0, other).second, QStringLiteral("Not Connected"));

        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(", ", "-");
        mirvotest::shot(share, "not-set-up-row-" + tag);
        // Checks the newest alert is visible, titled with the network, and names each missing key
        // and the config file path, then closes it with its first button.
        auto namesTheSettings = [&](const char *where) {
            Alert *alert = Alert::last();
            QVERIFY2(alert && alert->isVisible(), where);
            mirvotest::shot(alert, QStringLiteral("not-set-up-%1-%2").arg(where, tag));
            QCOMPARE(alert->title(), service->name());
            for (const QString &key : missing)
                QVERIFY2(alert->message().contains(key), qPrintable(alert->message()));
            QVERIFY2(alert->message().contains(mirvotest::TestEnv::instance().configPath()),
                     qPrintable(alert->message()));
            alert->clickButton(0);
        };
        click(share, 0, index);
        namesTheSettings("row");
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController()); // no login, no compose

        // A compose screen open already (the settings went while it was up): Send names them too.
        auto *compose = qobject_cast<ComposeSuperVC *>(service->makeComposeVC("GIF89a"));
        QVERIFY(compose);
        ::presentFrom(share, compose, service->composePresentation(false));
        QTRY_VERIFY(compose->isAppeared());
        compose->mTextView->setText(QStringLiteral("kept"));
        stage->app->autoRotateEnabled = false;
        // Send must raise the same alert, start no sending, keep the typed text and leave the
        // compose screen on top.
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        namesTheSettings("Send");
        QVERIFY(!compose->isSending());
        QVERIFY(stage->app->autoRotateEnabled); // nothing sent: the screen turns again
        QCOMPARE(compose->mTextView->text(), QStringLiteral("kept"));
        QCOMPARE(Sheet::topSheet()->content(), compose);
        // Gives any stray request 300 ms to reach netPeer before checking that none came.
        QTest::qWait(300);
        QCOMPARE(netPeer.requests().size(), 0);
    }

    // QCOMPARE does not retry, so posting Reload_ShareTable must make the row show the newly bound
    // name at once.
    void reloadsOnNotification()
    {
        ShareGifViewController *share = stage->openShare();
        QCOMPARE(row(share->shareTableView, 0, 0).second, QStringLiteral("Not Connected"));
        bindSinaDefaults("share@example.com", "Mirvo");
        platform::NotificationCenter::defaultCenter().post("Reload_ShareTable");
        QCOMPARE(row(share->shareTableView, 0, 0).second, QStringLiteral("Mirvo"));
    }

    void sinaRowOpensLoginOrComposeAtThePlatformPlace_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("no account: login") << false;
        QTest::newRow("account: compose") << true;
    }
    // Both cases present a form sheet over the navigation controller at the platform frame; bound,
    // the first network gets one compose request with the GIF bytes, unbound, the login view gets
    // share as superVC and no compose is asked.
    void sinaRowOpensLoginOrComposeAtThePlatformPlace()
    {
        QFETCH(bool, bound);
        if (bound)
            bindSinaDefaults("share@example.com", "Mirvo");
        ShareGifViewController *share = stage->openShare("GIF89a-bytes");
        click(share, 0, 0);
        Sheet *top = Sheet::topSheet();
        QVERIFY(top);
        QCOMPARE(top->presenter(), share->navigationController());
        QCOMPARE(top->style(), platform::SheetStyle::FormSheet);
        QCOMPARE(top->containerFrame(), Sheet::kPlatformFrame);
        if (bound) {
            QCOMPARE(sina->composeAsked, 1);
            QCOMPARE(sina->composeGif, QByteArray("GIF89a-bytes"));
        } else {
            auto *login = qobject_cast<AccountMgrVC *>(top->content());
            QVERIFY(login);
            QCOMPARE(login->superVC(), share);
            QCOMPARE(sina->composeAsked, 0);
        }
    }

    // After a login the row runs again 0.5 s later; a run that comes due after the screen closed does
    // nothing.
    void rerunAfterLogin_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("screen open") << false;
        QTest::newRow("screen closed") << true;
    }
    void rerunAfterLogin()
    {
        QFETCH(bool, closeFirst);
        ShareGifViewController *share = stage->openShare();
        QPointer<ShareGifViewController> guard(share);
        bindSinaDefaults("share@example.com", "Mirvo");
        // One rerun is scheduled and counted by pendingReruns before anything else happens.
        share->presentComposeVCAfterDelay();
        QCOMPARE(share->pendingReruns(), 1);
        // The screen is deleted when closed, so guard turns null; 700 ms, past the rerun's due
        // time, must pass with no compose asked and no sheet.
        if (closeFirst) {
            QTest::mouseClick(share->cancelBtn, Qt::LeftButton);
            QTRY_VERIFY(!guard);
            QTest::qWait(700);
            QCOMPARE(sina->composeAsked, 0);
            QVERIFY(!Sheet::topSheet());
            return;
        }
        // At 300 ms the rerun is not due yet, then QTRY waits for it; the compose sheet uses the
        // sheet frame, not the platform frame the row uses.
        QTest::qWait(300);
        QCOMPARE(sina->composeAsked, 0);
        QTRY_COMPARE(sina->composeAsked, 1);
        Sheet *top = Sheet::topSheet();
        QCOMPARE(top->presenter(), share); // presented by the screen itself after a login
        QCOMPARE(top->containerFrame(), Sheet::kSheetFrame);
        QCOMPARE(top->content()->objectName(), QStringLiteral("composeWeibo"));
    }

    void mailRowHandsTheGifToTheMailProgram()
    {
        const char raw[] = "GIF89a\x01\x00\x01\x00 mail test";
        // sizeof raw - 1 drops only the closing zero and keeps the zero bytes inside, which a
        // constructor taking a plain C string would stop at.
        const QByteArray gif(raw, sizeof raw - 1);
        ShareGifViewController *share = stage->openShare(gif);
        click(share, 1, 0);
        QVERIFY(desktop.waitForCalls("xdg-email", 1));
        const QStringList args = desktop.calls("xdg-email").first();
        // xdg-email gets subject, body and attachment as three flag and value pairs; the
        // attachment is a file with a fixed name holding exactly the GIF bytes.
        QCOMPARE(args.size(), 6);
        QCOMPARE(args[0], QStringLiteral("--subject"));
        QCOMPARE(args[1], QStringLiteral("分享个我刚拍的GIF动画"));
        QCOMPARE(args[2], QStringLiteral("--body"));
        QCOMPARE(args[3], QStringLiteral("Hi～ 这是我刚制作的GIF动画，是用MirvoGIF制作的推荐你试试 "
                                         "https://www.mirvo.com/apps/mirvogif-hd  "));
        QCOMPARE(args[4], QStringLiteral("--attach"));
        QVERIFY(args[5].endsWith("/picFromMirvoGifDemo.gif"));
        QFile attached(args[5]);
        QVERIFY(attached.open(QIODevice::ReadOnly));
        QCOMPARE(attached.readAll(), gif);
    }

    // A GIF several pages long, on a disk with room for none to three pages or room enough: the mail program
    // gets the whole GIF, or is not started and the user is told, with nothing left behind.
    void mailAttachmentOnANearlyFullDisk_data()
    {
        // Room for 0 to 3 pages is too little for a GIF longer than five pages; 64 pages is room
        // enough.
        QTest::addColumn<int>("pages");
        for (int pages : {0, 1, 2, 3})
            QTest::addRow("room for %d pages", pages) << pages;
        QTest::newRow("room enough") << 64;
    }
    void mailAttachmentOnANearlyFullDisk()
    {
        QFETCH(int, pages);
        const bool roomEnough = pages > 3;
        const mirvotest::SmallDisk disk;
        // The header plus five pages of filler, so the attachment needs more than five pages on
        // disk.
        const QByteArray gif = "GIF89a" + QByteArray(5 * int(disk.pageSize()), 'g');
        ShareGifViewController *share = stage->openShare(gif);
        {
            // The room lasts only while the click's attachment is written.
            const auto room = disk.leaveRoom(pages);
            click(share, 1, 0);
        }
        if (roomEnough) {
            QVERIFY(desktop.waitForCalls("xdg-email", 1));
            QFile attached(desktop.calls("xdg-email").first().at(5));
            QVERIFY(attached.open(QIODevice::ReadOnly));
            QCOMPARE(attached.readAll(), gif);
            return;
        }
        // Without room an alert gives the reason after a fixed prefix, xdg-email is never called,
        // and the temp folder holds nothing at all.
        QTRY_VERIFY(platform::Alert::last());
        mirvotest::shot(platform::Alert::last(), QStringLiteral("mail-not-attached-%1").arg(pages));
        QVERIFY2(platform::Alert::last()->message().startsWith("The GIF could not be attached: "),
                 qPrintable(platform::Alert::last()->message()));
        QCOMPARE(desktop.calls("xdg-email").size(), 0);
        QCOMPARE(
            QDir(platform::Paths::tmp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // The row and its message say what is done here, in every language (through the English texts when
    // a language has none of its own).
    void filesRowSaysWhereTheGifsAre_data() { mirvotest::TestEnv::addLanguageRows(); }
    void filesRowSaysWhereTheGifsAre()
    {
        QFETCH(QString, language);
        const auto english = mirvotest::TestEnv::speaking(language);
        ShareGifViewController *share = stage->openShare();
        // The row at (1, 1) opens a Notice alert naming the documents folder with the platform's
        // own separators.
        QCOMPARE(row(share->shareTableView, 1, 1).first, QStringLiteral("Find GIFs in the file manager"));
        click(share, 1, 1);
        platform::Alert *alert = platform::Alert::last();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Notice"));
        QCOMPARE(alert->message(),
                 QStringLiteral("Your GIFs are in the folder %1: open it in your file manager to "
                                "find your GIF.")
                     .arg(QDir::toNativeSeparators(platform::Paths::documents())));
    }

    // The settings row opens a form sheet presented by share itself at the sheet frame, holding a
    // navigation controller rooted at a SettingsViewController.
    void tutorialAndSettingsRows()
    {
        ShareGifViewController *share = stage->openShare();
        click(share, 2, 0);
        Sheet *settingsSheet = Sheet::topSheet();
        QCOMPARE(settingsSheet->presenter(), share);
        QCOMPARE(settingsSheet->style(), platform::SheetStyle::FormSheet);
        QCOMPARE(settingsSheet->containerFrame(), Sheet::kSheetFrame);
        auto *nav = qobject_cast<platform::NavigationController *>(settingsSheet->content());
        QVERIFY(nav && qobject_cast<SettingsViewController *>(nav->rootViewController()));
    }

    // index picks the footer button; installed registers its scheme so the app's start address
    // opens, otherwise its web page does.
    void footerButtonsOpenTheAppOrItsStorePage_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("first, installed") << 0 << true << "mirvolomo://start";
        QTest::newRow("first, missing") << 0 << false << "https://www.mirvo.com/apps/mirvolomo";
        QTest::newRow("second, missing") << 1 << false << "https://www.mirvo.com/apps/mirvocam";
    }
    void footerButtonsOpenTheAppOrItsStorePage()
    {
        QFETCH(int, index);
        QFETCH(bool, installed);
        QFETCH(QString, opened);
        // Only the clicked button's scheme is registered.
        if (installed)
            desktop.setHandledSchemes({index == 0 ? "mirvolomo" : "mirvocam"});
        ShareGifViewController *share = stage->openShare();
        QVERIFY(share->otherAppBtn[index]);
        QTest::mouseClick(share->otherAppBtn[index], Qt::LeftButton);
        QVERIFY(desktop.waitForCalls("xdg-open", 1));
        QCOMPARE(desktop.calls("xdg-open").first(), QStringList{opened});
    }

    // The banner belongs to the app: it is made when the first screen opens, parented to that
    // screen, and sends one request carrying the unit id.
    void bannerIsMadeOnceAndAttachedToTheNextScreen()
    {
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig("ads/server", adPeer.url("/ad").toString());
        env.setConfig("ads/unitId", "banner-test-unit");
        ShareGifViewController *first = stage->openShare();
        auto *banner = qobject_cast<platform::AdBanner *>(stage->app->mAdBannerView.data());
        QVERIFY(banner);
        QCOMPARE(banner->parent(), first);
        QCOMPARE(banner->geometry(), QRect(36, 560, 468, 60));
        QTRY_VERIFY(banner->hasAd());
        QVERIFY(banner->isVisible());
        QCOMPARE(adPeer.requests("/ad").size(), 1);
        QCOMPARE(adPeer.lastRequest("/ad")["query"].toString(), QStringLiteral("unit=banner-test-unit"));

        // Clicking the banner opens the ad's landing address through xdg-open.
        QTest::mouseClick(banner, Qt::LeftButton);
        QVERIFY(desktop.waitForCalls("xdg-open", 1));
        QCOMPARE(desktop.calls("xdg-open").first(), QStringList{"https://ads.example.com/landing?id=1"});

        // Closing the first screen clears the banner's delegate; the next screen takes the same
        // banner as parent and delegate, and it is shown again.
        QTest::mouseClick(first->cancelBtn, Qt::LeftButton);
        QTRY_VERIFY(!Sheet::topSheet());
        QVERIFY(banner->delegate() == nullptr);
        ShareGifViewController *second = stage->openShare();
        QCOMPARE(stage->app->mAdBannerView.data(), banner);
        QCOMPARE(banner->parent(), second);
        QCOMPARE(banner->delegate(), second);
        QVERIFY(banner->isVisible());
        QCOMPARE(adPeer.requests("/ad").size(), 1); // an ad is showing: no new request
    }

    // With a server set but no unit id, the banner stays hidden and asks for nothing, as counted
    // both by the banner and by the peer.
    void bannerWithoutAdUnitAsksNothing()
    {
        mirvotest::TestEnv::instance().setConfig("ads/server", adPeer.url("/ad").toString());
        stage->openShare();
        auto *banner = qobject_cast<platform::AdBanner *>(stage->app->mAdBannerView.data());
        QVERIFY(banner);
        QTest::qWait(300);
        QVERIFY(!banner->isVisible());
        QCOMPARE(banner->requestCount(), 0);
        QVERIFY(adPeer.requests().isEmpty());
    }
};

MIRVO_TEST_MAIN(TestShareScreen)
#include "tst_sharescreen.moc"
