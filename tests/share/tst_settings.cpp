/*
 * Drives the settings screen and checks what its rows show, what its action sheets and alerts do,
 * and what they store. Each test starts from a reset home and freshly registered networks, and
 * init builds a new Stage that cleanup drops, so the defaults, config and rating files written by
 * one test do not reach the next. openSettings presents the screen in a page sheet and click
 * presses a table row. Most tests write the defaults, config or plist they need first and open the
 * screen after. The rating tests use two plist paths, one under the library folder and one under
 * the documents folder.
 */
#include "share/ShareFixtures.h"
#include "support/DesktopStandIns.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include "networks/sina-weibo/AccountMgrVC.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "share/hub/RatePrompt.h"
#include "share/hub/SettingsViewController.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>

using namespace sharetest;
using platform::Sheet;

namespace {
// Rating file that holds the install time; ratingPrompt writes it in each state and compares its
// bytes before and after the screen opens.
QString libraryPlist()
{
    return platform::Paths::library() + QStringLiteral("/rated.plist");
}
// Rating file that must hold the Rated answer after Rate is pressed, and must stay absent after
// No,Thanks.
QString documentsPlist()
{
    return platform::Paths::documents() + QStringLiteral("/rated.plist");
}
// Current time in seconds as a double, the unit of the InstallTime values written to the plist;
// for example now() - 259200 is an install time three days back.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
    mirvotest::DesktopStandIns desktop;
    // Rebuilt by init and dropped by cleanup; the restart in gifSizeOnANearlyFullDisk also
    // replaces it in the middle of a test.
    std::unique_ptr<Stage> stage;

    // Wraps a new SettingsViewController in a navigation controller and presents it as a page
    // sheet over the stage's root, with a fixed container frame so every click and screenshot sees
    // the same layout.
    SettingsViewController *openSettings()
    {
        auto *settings = new SettingsViewController;
        Sheet *sheet = stage->root->presentModalViewController(new platform::NavigationController(settings),
                                                               platform::SheetStyle::PageSheet, true);
        sheet->setContainerFrame(QRect(114, 202, 540, 620));
        return settings;
    }
    // QVERIFY here only returns from this helper, so a missing cell marks the test failed but the
    // caller keeps running.
    void click(SettingsViewController *settings, int section, int r)
    {
        QAbstractButton *cell = settings->settingsTableView->cellWidget(section, r);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
    }

private slots:
    // The home is reset before the networks read their config and before the Stage is built, and
    // the test fails at once if keyring work from an earlier test has not finished.
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        QVERIFY(mirvotest::keyringWorkDone());
        desktop.clear();
        setUpNetworks(QStringLiteral("http://127.0.0.1:9/")); // nothing here reaches a network
        registerNetworks();
        stage = std::make_unique<Stage>();
    }
    void cleanup() { stage.reset(); }

    // Each row gives the state before the screen opens and the seven details expected under the
    // titles in rows(); an empty missing leaves every setting in place.
    void rows_data()
    {
        QTest::addColumn<bool>("sinaBound");
        QTest::addColumn<int>("gifSize");
        QTest::addColumn<QString>("missing"); // a setting left out
        QTest::addColumn<QStringList>("details");
        const QString nc = "Not Connected", ns = "Not Set Up";
        // With gifSize 0 nothing is written to the defaults, and the GIF row falls back to 240 x
        // 240.
        QTest::newRow("nothing set") << false << 0 << "" << QStringList{nc, nc, nc, nc, nc, "240 x 240", ""};
        QTest::newRow("bound, 120") << true << 120 << ""
                                    << QStringList{"Mirvo", nc, nc, nc, nc, "120 x 120", ""};
        // Emptying one key of the bound network turns its row from the bound name into Not Set Up,
        // so a missing setting outranks a stored login.
        QTest::newRow("bound, not set up")
            << true << 0 << "sinaweibo/appSecret" << QStringList{ns, nc, nc, nc, nc, "240 x 240", ""};
        QTest::newRow("Kaixin001 not set up")
            << false << 0 << "kaixin001/appKey" << QStringList{nc, nc, nc, ns, nc, "240 x 240", ""};
    }
    // QTRY_COMPARE retries each pair, so a detail that fills in after the screen opens still
    // passes; the screenshot is named after the data tag.
    void rows()
    {
        QFETCH(bool, sinaBound);
        QFETCH(int, gifSize);
        QFETCH(QString, missing);
        QFETCH(QStringList, details);
        if (!missing.isEmpty())
            mirvotest::TestEnv::instance().setConfig(missing, "");
        if (sinaBound)
            bindSinaDefaults("settings@example.com", "Mirvo");
        if (gifSize)
            platform::UserDefaults::standard().setValue("gifSize", gifSize);
        SettingsViewController *settings = openSettings();
        const QStringList titles{"Sina Weibo", "Tencent Weibo",      "Renren", "Kaixin001", "Qzone",
                                 "GIF Size",   "GIF-Making tutorial"};
        // Five network rows in section 0, the GIF size in section 1 and the tutorial in section 2,
        // in the same order as titles and details.
        const QList<QPair<int, int>> at{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {2, 0}};
        for (int i = 0; i < at.size(); ++i)
            QTRY_COMPARE(row(settings->settingsTableView, at[i].first, at[i].second),
                         qMakePair(titles[i], details[i]));
        mirvotest::shot(settings, QStringLiteral("settings-rows-") + QTest::currentDataTag());
    }

    // button indexes the sheet's four buttons, 3 being Cancel; stored is the gifSize expected
    // afterwards, starting from 200.
    void sizeSheet_data()
    {
        QTest::addColumn<int>("button"); // -1: a click outside the sheet
        QTest::addColumn<int>("stored");
        QTest::newRow("240") << 0 << 240;
        QTest::newRow("200") << 1 << 200;
        QTest::newRow("120") << 2 << 120;
        QTest::newRow("Cancel keeps it") << 3 << 200;
        QTest::newRow("outside keeps it") << -1 << 200;
    }
    void sizeSheet()
    {
        QFETCH(int, button);
        QFETCH(int, stored);
        // Starting from 200 rather than the 240 fallback lets Cancel and the outside click show
        // that the value was kept, not reset.
        platform::UserDefaults::standard().setValue("gifSize", 200);
        SettingsViewController *settings = openSettings();
        click(settings, 1, 0);
        platform::ActionSheet *sheet = platform::ActionSheet::last();
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitles(), (QStringList{"240 x 240", "200 x 200", "120 x 120", "Cancel"}));
        QCOMPARE(sheet->cancelButtonIndex(), 3);
        // A click at the sheet's top-left corner is the outside click; in every case the sheet
        // must close and leave no sheet open.
        if (button < 0)
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        else
            sheet->clickButton(button);
        QVERIFY(platform::ActionSheet::openSheets().isEmpty());
        QCOMPARE(platform::UserDefaults::standard().value("gifSize").toInt(), stored);
        // The row text must equal gifSizeText of the stored value, so 120 shows the same text as
        // the third button.
        QCOMPARE(row(settings->settingsTableView, 1, 0).second, SettingsViewController::gifSizeText(stored));
    }

    // On a nearly full laptop, with Renren and Qzone logged in: a size chosen on a disk with no room is not
    // kept and the user is told, while with room for a page it is kept; the row shows what is kept, and a
    // restart shows the logins and that size.
    void gifSizeOnANearlyFullDisk_data()
    {
        // pages is the room SmallDisk leaves while the 120 choice is saved; size is what the row
        // must show after the save and again after a restart.
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("size");
        QTest::newRow("no room") << 0 << "200 x 200";
        QTest::newRow("room for a page") << 1 << "120 x 120";
    }
    void gifSizeOnANearlyFullDisk()
    {
        QFETCH(int, pages);
        QFETCH(QString, size);
        // Removes every login entry however the test ends, since cleanup here only drops the
        // stage.
        const auto forget = qScopeGuard([] {
            for (const auto &[service, account] : loginEntries())
                platform::Keychain::remove(service, account);
        });
        // The disk stays small for the whole test; room is granted only inside the block around
        // the click below.
        const mirvotest::SmallDisk disk;
        // Networks 2 and 4 are the rows at (0, 2) and (0, 4) that shown() reads.
        for (int network : {2, 4})
            storeLogin(stage->app.get(), network);
        auto &defaults = platform::UserDefaults::standard();
        defaults.setValue("gifSize", 200);
        // The 200 is written before the disk gets tight, so after a failed save the old value is
        // still there to be shown.
        QVERIFY(defaults.synchronize());
        const auto shown = [](SettingsViewController *settings) {
            return QStringList{row(settings->settingsTableView, 0, 2).second,
                               row(settings->settingsTableView, 0, 4).second,
                               row(settings->settingsTableView, 1, 0).second};
        };
        SettingsViewController *settings = openSettings();
        QCOMPARE(shown(settings), (QStringList{"人人用户", "空间用户", "200 x 200"}));
        click(settings, 1, 0);
        {
            // The room lives only as long as this block, so only the save started by the click
            // sees it; 0 pages leaves none.
            const auto room = disk.leaveRoom(pages);
            platform::ActionSheet::last()->clickButton(2); // "120 x 120"
        }
        QCOMPARE(shown(settings), (QStringList{"人人用户", "空间用户", size}));
        // Without room the 200 stays and an Error alert gives the reason after a fixed prefix;
        // with room no alert may appear at all.
        if (size == "200 x 200") {
            QTRY_VERIFY(platform::Alert::last());
            mirvotest::shot(platform::Alert::last(), "gif-size-not-kept");
            QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Error"));
            QVERIFY2(platform::Alert::last()->message().startsWith("The GIF size could not be kept: "),
                     qPrintable(platform::Alert::last()->message()));
        } else {
            QVERIFY(!platform::Alert::last());
        }

        // A restart: the defaults and the keyring read afresh, the screens made anew.
        stage.reset();
        // Dropping the cached defaults and keyring makes the next screen read only what reached
        // the disk and the keyring.
        platform::UserDefaults::reset();
        platform::Keychain::forgetCache();
        registerNetworks();
        // Logins are read once here, as at start, before the new Stage and screen are made.
        NetworkRegistry::readLoginsAtStart();
        stage = std::make_unique<Stage>();
        settings = openSettings();
        // The screen after the restart must match the one before: a size that failed to save must
        // not come back, a saved one must.
        QCOMPARE(shown(settings), (QStringList{"人人用户", "空间用户", size}));
        mirvotest::shot(settings, QStringLiteral("gif-size-after-restart-") + QTest::currentDataTag());
    }

    void disconnectKeepsTheScreenName_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Disconnect") << true;
        QTest::newRow("Cancel") << false;
    }
    // Cancel must change nothing; Disconnect removes mLoginID but keeps sina_screen_name, the row
    // falls back to Not Connected though the name is still stored, and exactly one
    // Reload_ShareTable is posted.
    void disconnectKeepsTheScreenName()
    {
        QFETCH(bool, confirm);
        bindSinaDefaults("settings@example.com", "Mirvo");
        int shareReloads = 0;
        QObject listener;
        platform::NotificationCenter::defaultCenter().addObserver(
            &listener, "Reload_ShareTable", [&](const platform::Notification &) { ++shareReloads; });
        SettingsViewController *settings = openSettings();
        click(settings, 0, 0);
        platform::ActionSheet *sheet = platform::ActionSheet::last();
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitles(), (QStringList{"Disconnect", "Cancel"}));
        // Index 0 is both the destructive button and Disconnect.
        QCOMPARE(sheet->destructiveButtonIndex(), 0);
        sheet->clickButton(confirm ? 0 : 1);
        // Checked before the defaults are read, so they are compared only after the keyring work
        // started by the click.
        QVERIFY(mirvotest::keyringWorkDone());
        auto &d = platform::UserDefaults::standard();
        QCOMPARE(d.contains("mLoginID"), !confirm);
        QCOMPARE(d.string("sina_screen_name"), QStringLiteral("Mirvo"));
        QCOMPARE(row(settings->settingsTableView, 0, 0).second,
                 confirm ? QStringLiteral("Not Connected") : "Mirvo");
        QCOMPARE(shareReloads, confirm ? 1 : 0);
    }

    // Not set up: the row names the missing settings and opens no login.
    void notSetUpRowNamesTheSettings()
    {
        // Emptying one key is enough: the alert is titled with the network and names the key, and
        // the settings navigation controller stays on top, so no login was presented.
        mirvotest::TestEnv::instance().setConfig("tencentweibo/appKey", "");
        SettingsViewController *settings = openSettings();
        click(settings, 0, 1);
        QTRY_VERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Tencent Weibo"));
        QVERIFY2(platform::Alert::last()->message().contains("tencentweibo/appKey"),
                 qPrintable(platform::Alert::last()->message()));
        QCOMPARE(Sheet::topSheet()->content(), settings->navigationController());
    }

    // Opened from settings, the login view gets no superVC, is presented by the settings
    // controller itself, and uses the form sheet style at the platform frame.
    void unboundSinaRowOpensTheLoginWithoutSuperVC()
    {
        SettingsViewController *settings = openSettings();
        click(settings, 0, 0);
        Sheet *top = Sheet::topSheet();
        auto *login = qobject_cast<AccountMgrVC *>(top->content());
        QVERIFY(login);
        QCOMPARE(login->superVC(), nullptr);
        QCOMPARE(top->presenter(), settings);
        QCOMPARE(top->style(), platform::SheetStyle::FormSheet);
        QCOMPARE(top->containerFrame(), Sheet::kPlatformFrame);
    }

    // The three states of the rating file, and files the prompt must leave alone.
    void ratingPrompt_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file; "install:<age>" writes an install time
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("no file") << QByteArray() << false << false;
        QTest::newRow("installed just now") << QByteArray("install:60") << false << false;
        // 259200 seconds is three days; only this row is old enough to prompt, and then the file
        // becomes an empty map.
        QTest::newRow("installed 3 days ago") << QByteArray("install:259200") << true << true;
        // An empty map with no InstallTime is the already prompted state.
        QTest::newRow("already prompted") << QByteArray("install:none") << false << false;
        // Bytes that are no plist must be left exactly as they were.
        QTest::newRow("unreadable") << QByteArray("\x00\xff garbage") << false << false;
    }
    void ratingPrompt()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, prompt);
        QFETCH(bool, emptied);
        if (file == "install:none") {
            QVERIFY(platform::Plist::write(libraryPlist(), QVariantMap()));
        } else if (file.startsWith("install:")) {
            // mid(8) skips the "install:" prefix; "install:60" writes an InstallTime 60 seconds
            // before now.
            const double age = file.mid(8).toDouble();
            QVERIFY(platform::Plist::write(libraryPlist(), QVariantMap{{"InstallTime", now() - age}}));
        } else if (!file.isEmpty()) {
            QFile f(libraryPlist());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        QFile before(libraryPlist());
        // A missing file reads as empty, so the "no file" row also fails if opening the screen
        // creates the file with any content.
        const QByteArray original = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        before.close();

        openSettings();
        if (prompt) {
            QTRY_VERIFY(platform::Alert::last());
            QCOMPARE(platform::Alert::last()->buttonTitles(), (QStringList{"No,Thanks", "Rate"}));
        } else {
            // An alert that must not come cannot be awaited, so the test waits a fixed 300 ms
            // before checking that none came.
            QTest::qWait(300);
            QVERIFY(!platform::Alert::last());
        }
        QFile after(libraryPlist());
        const QByteArray now = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
        if (emptied)
            QCOMPARE(platform::Plist::read(libraryPlist()), QVariant(QVariantMap()));
        else
            QCOMPARE(now, original);
        if (!prompt)
            return;

        // Never again, whatever the answer.
        platform::Alert::last()->clickButton(0);
        stage->root->dismissModalViewControllerAnimated(false);
        QTRY_VERIFY(!Sheet::topSheet());
        openSettings();
        QTest::qWait(300);
        QVERIFY(!platform::Alert::last());
        QVERIFY(!QFile::exists(documentsPlist()));
    }

    // The prompt says what Rate does here, in every language (through the English texts when a language
    // has none of its own).
    void ratePromptSaysWhatRateDoes_data() { mirvotest::TestEnv::addLanguageRows(); }
    // english keeps the language switched for the rest of the test; each language row is compared
    // with the English message.
    void ratePromptSaysWhatRateDoes()
    {
        QFETCH(QString, language);
        const auto english = mirvotest::TestEnv::speaking(language);
        // 300000 seconds, a little under three and a half days, is older than the three days that
        // prompt in ratingPrompt.
        QVERIFY(platform::Plist::write(libraryPlist(), QVariantMap{{"InstallTime", now() - 300000}}));
        openSettings();
        QTRY_VERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(),
                 QStringLiteral("If you like MirvoGIF, please rate it on its web page :)"));
    }

    void rateRecordsItAndOpensTheReviewPage()
    {
        // The store id from config ends the address opened; Rate writes Rated Yes to the documents
        // file and calls xdg-open once.
        mirvotest::TestEnv::instance().setConfig("maker/storeId", "4242");
        QVERIFY(platform::Plist::write(libraryPlist(), QVariantMap{{"InstallTime", now() - 300000}}));
        openSettings();
        QTRY_VERIFY(platform::Alert::last());
        platform::Alert::last()->clickButton(1);
        QCOMPARE(platform::Plist::read(documentsPlist()), QVariant(QVariantMap{{"Rated", "Yes"}}));
        QVERIFY(desktop.waitForCalls("xdg-open", 1));
        QCOMPARE(desktop.calls("xdg-open").first(),
                 QStringList{"https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?"
                             "type=Purple+Software&id=4242"});
    }

    // 400 ms after closing gives the rating check time to answer; no alert may appear for a screen
    // that is gone.
    void ratingAlertNeverReachesAClosedScreen()
    {
        QVERIFY(platform::Plist::write(libraryPlist(), QVariantMap{{"InstallTime", now() - 300000}}));
        openSettings();
        stage->root->dismissModalViewControllerAnimated(false); // before the work thread answers
        QTest::qWait(400);
        QVERIFY(!platform::Alert::last());
    }

    // The Done button must dismiss the whole sheet, leaving none on top.
    void doneCloses()
    {
        SettingsViewController *settings = openSettings();
        QTest::mouseClick(settings->doneBtn, Qt::LeftButton);
        QTRY_VERIFY(!Sheet::topSheet());
    }
};

MIRVO_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
