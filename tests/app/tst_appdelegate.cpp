/*
 * Checks AppDelegate's start-up sequence, the app and token keys kept in the keyring, parsing of
 * token replies, cached OAuth data and the emoticon table. RecordingDelegate overrides each
 * start-up step to log the state earlier steps left behind before it calls the base step, so one
 * string list shows both the call order and the state at each step. Before each test, init removes
 * the keyring entries named in kEntries, deletes the home directory, reloads the defaults and
 * restores the terminate handler saved in initTestCase. Tests that need no keyring run their body
 * only in a child process and are skipped by init's reset.
 */
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "app/UncaughtExceptionHandler.h"
#include "capture/TakePictureViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Analytics.h"
#include "platform/store/Bundle.h"
#include "platform/store/Keychain.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>

using platform::Keychain;

namespace {

// The entry names a test may leave under the delegate's keyring service. init removes all of them
// before each test.
const QStringList kEntries{"appKey", "appSecret", "tokenKey", "tokenSecret", "authData"};

// Each start-up step notes what the steps before it have left behind.
class RecordingDelegate : public AppDelegate {
public:
    QStringList log;

    void loadDefaultKey() override
    {
        // Logs whether the main window already exists at 768 by 1024 and whether the uncaught
        // exception handler is installed. The bools print as 1 or 0.
        log << QString("loadDefaultKey window=%1 handler=%2")
                   .arg(mMainWin && mMainWin->size() == QSize(768, 1024))
                   .arg(UncaughtExceptionHandlerInstalled());
        AppDelegate::loadDefaultKey();
    }
    void loadTheme() override
    {
        // Flushing first puts any recorded session event into the log file before the file is
        // searched for it.
        platform::Analytics::flush();
        QFile f(platform::Analytics::logFilePath());
        const bool session = f.open(QIODevice::ReadOnly) && f.readAll().contains("\"type\":\"session\"");
        log << QString("loadTheme handler=%1 session=%2")
                   .arg(UncaughtExceptionHandlerInstalled())
                   .arg(session);
        AppDelegate::loadTheme();
    }
    void loadDefaultWeiboAccount() override
    {
        // True only when both the theme and its font are loaded before the account step runs.
        log << QString("loadDefaultWeiboAccount theme=%1").arg(mDefaultTheme && mThemeFont);
        AppDelegate::loadDefaultWeiboAccount();
    }
    void createDirIfNotExists() override
    {
        log << QString("createDirIfNotExists queue=%1").arg(mDownloadQueue != nullptr);
        AppDelegate::createDirIfNotExists();
    }
    void loadEmotions() override
    {
        // Records whether the download queue exists, whether the Cache folder was made, and
        // whether auto-rotation is already on when emoticons load.
        log << QString("loadEmotions queue=%1 cache=%2 rotate=%3")
                   .arg(mDownloadQueue != nullptr)
                   .arg(QDir(platform::Paths::library() + "/Cache").exists())
                   .arg(autoRotateEnabled);
        AppDelegate::loadEmotions();
    }
};

QString service()
{
    return AppDelegate::keychainService();
}

// "<missing>" tells an absent entry apart from one that holds an empty string, which the sign-out
// check relies on.
QString stored(const QString &name)
{
    const Keychain::Result r = Keychain::read(service(), name);
    return r.found ? r.value : QStringLiteral("<missing>");
}

// name -> last-modified time of everything under `dir`
QMap<QString, QDateTime> snapshot(const QString &dir)
{
    QMap<QString, QDateTime> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The keys are full paths rather than bare names, because the lookups below use full
        // paths.
        out.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return out;
}

} // namespace

namespace {
std::optional<bool> savedKeys(AppDelegate &app)
{
    return mirvotest::answerOf<bool>([&](std::function<void(bool)> done) { app.saveDefaultKey(done); });
}
std::optional<bool> clearedQQ(AppDelegate &app)
{
    return mirvotest::answerOf<bool>(
        [&](std::function<void(bool)> done) { app.clearDefaultQQWeiboAccount(done); });
}
bool storedAuth(AppDelegate &app, const QString &data)
{
    // The username is always "u". The cache test shows that a lookup under another name returns
    // the same data.
    return mirvotest::answered(
        [&](std::function<void()> done) { app.storeCachedOAuthDataForUsername(data, "u", done); });
}
} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT
    std::terminate_handler m_originalTerminate = nullptr;

private slots:
    // Saves the handler in place at start so init and cleanup can put it back after a test
    // installs its own.
    void initTestCase() { m_originalTerminate = std::get_terminate(); }
    void init()
    {
        // In the child without a keyring, the entries cannot be removed, so the reset is skipped.
        if (mirvotest::isChildWithoutKeyring())
            return;
        for (const QString &e : kEntries)
            QVERIFY(Keychain::remove(service(), e).ok);
        std::set_terminate(m_originalTerminate);
        mirvotest::TestEnv::instance().setConfig("analytics/key", "ABCDEFGHIJ0123456789");
        // Deleting the home lets the first-launch test see it absent.
        QDir(mirvotest::TestEnv::instance().home()).removeRecursively();
        platform::UserDefaults::reset();
    }
    void cleanup()
    {
        for (platform::Alert *a : platform::Alert::openAlerts())
            a->clickButton(0);
        std::set_terminate(m_originalTerminate);
    }

    void startUpRunsItsStepsInOrder()
    {
        RecordingDelegate app;
        app.applicationDidFinishLaunching();
        // Expected states: no handler while keys load, a handler and a logged session by the time
        // the theme loads, the theme before the account, and the download queue created between
        // the folder step and the emoticon step. Auto-rotation is still off while emoticons load.
        QCOMPARE(app.log, QStringList({"loadDefaultKey window=1 handler=0", "loadTheme handler=1 session=1",
                                       "loadDefaultWeiboAccount theme=1", "createDirIfNotExists queue=0",
                                       "loadEmotions queue=1 cache=1 rotate=0"}));
        // Auto-rotation is turned on only after every logged step has run.
        QVERIFY(app.autoRotateEnabled);
        QCOMPARE(app.mMainWin->windowTitle(), QString("MirvoGIF HD"));
        QCOMPARE(app.mMainWin->size(), QSize(768, 1024));
        QVERIFY(app.mMainWin->isVisible());
        QVERIFY(app.navigationController);
        QCOMPARE(app.navigationController->geometry(), QRect(0, 0, 768, 1024));
        QVERIFY(qobject_cast<TakePictureViewController *>(app.navigationController->rootViewController()));
        QVERIFY(app.navigationController->rootViewController()->isVisible());
        QCOMPARE(AppDelegate::shared(), &app);
        QCOMPARE(app.engine(), nullptr);
    }

    void firstLaunchFindsNothingAndMakesTheFolders()
    {
        const QString home = mirvotest::TestEnv::instance().home();
        // init deleted the home, so this launch starts from nothing.
        QVERIFY(!QDir(home).exists());
        AppDelegate app;
        app.applicationDidFinishLaunching();
        for (const QString &dir : {"/Documents", "/tmp", "/Library/RecentAT", "/Library/Cache"})
            QVERIFY2(QDir(home + dir).exists(), qPrintable(dir));
        QVERIFY(app.appKey.isEmpty() && app.appSecret.isEmpty());
        QVERIFY(app.tokenKey.isEmpty() && app.tokenSecret.isEmpty());
        QVERIFY(!app.mDefaultAccount);
        QVERIFY(app.cachedOAuthDataForUsername("anyone").isEmpty());
    }

    void secondLaunchRestoresAndChangesNothing()
    {
        const QString home = mirvotest::TestEnv::instance().home();
        {
            AppDelegate first;
            first.applicationDidFinishLaunching();
            first.appKey = "ak";
            first.appSecret = "as";
            first.tokenKey = "tk";
            first.tokenSecret = "ts";
            QVERIFY(savedKeys(first) == true);
            platform::UserDefaults::standard().setValue("mLoginID", "someone@example.com");
            // Synchronizing writes the login id to disk, so the second delegate can find it.
            platform::UserDefaults::standard().synchronize();
        }
        // A file placed in RecentAT must survive the second launch unchanged.
        QFile f(home + "/Library/RecentAT/someone.rr_item");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.close();
        QTest::qWait(20); // a changed folder would show a later time
        const auto before = snapshot(home + "/Library");

        AppDelegate second;
        second.applicationDidFinishLaunching();
        QCOMPARE(QStringList({second.appKey, second.appSecret, second.tokenKey, second.tokenSecret}),
                 QStringList({"ak", "as", "tk", "ts"}));
        QVERIFY(second.mDefaultAccount);
        QCOMPARE(second.mDefaultAccount->mLoginID, QString("someone@example.com"));
        const QString kept = home + "/Library/RecentAT/someone.rr_item";
        // The second launch adds and removes nothing in RecentAT and leaves the times of both
        // folders and the kept file as they were.
        QCOMPARE(snapshot(home + "/Library/RecentAT").keys(), QStringList({kept}));
        QCOMPARE(QFileInfo(kept).lastModified(), before.value(kept));
        QCOMPARE(QFileInfo(home + "/Library/RecentAT").lastModified(),
                 before.value(home + "/Library/RecentAT"));
        QCOMPARE(QFileInfo(home + "/Library/Cache").lastModified(), before.value(home + "/Library/Cache"));
    }

    void emoticonTableComesFromTheBundle()
    {
        QTemporaryDir bundle;
        QVERIFY(platform::Plist::write(bundle.filePath("face.plist"),
                                       QVariantMap{{"[微笑]", "smile.png"}, {"[哈哈]", "laugh.png"}}));
        // The old value is saved so the bundle path can be restored at the end.
        const QByteArray previous = qgetenv("MIRVOGIF_BUNDLE");
        qputenv("MIRVOGIF_BUNDLE", bundle.path().toUtf8());
        // Resetting makes Bundle read the new environment variable.
        platform::Bundle::reset();
        AppDelegate app;
        app.loadEmotions();
        QCOMPARE(app.mDictSinaToEmoji.value("[微笑]").toString(), QString("smile.png"));
        QCOMPARE(app.mDictSinaToEmoji.size(), 2);
        // Once the plist is gone, a reload leaves the table empty instead of keeping the old
        // entries.
        QFile::remove(bundle.filePath("face.plist"));
        app.loadEmotions();
        QVERIFY(app.mDictSinaToEmoji.isEmpty());
        qputenv("MIRVOGIF_BUNDLE", previous);
        platform::Bundle::reset();
    }

    void parseTokenKeyWithResponse_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("secret");
        QTest::newRow("both") << "oauth_token=abc&oauth_token_secret=def&name=x"
                              << "abc"
                              << "def";
        QTest::newRow("no secret") << "oauth_token=abc&oauth_callback_confirmed=true"
                                   << "abc"
                                   << "";
        QTest::newRow("percent-encoded UTF-8") << "oauth_token_secret=%E4%B8%AD%2F%3D&oauth_token=a%20b"
                                               << "a b" << QString::fromUtf8("中/=");
        // Only the first = splits the key from its value, so "a=b" is kept whole.
        QTest::newRow("value holding =") << "oauth_token=a=b&oauth_token_secret="
                                         << "a=b"
                                         << "";
        // A reply with no oauth fields gives empty values for both.
        QTest::newRow("empty reply") << ""
                                     << ""
                                     << "";
        QTest::newRow("error page") << "<html>error</html>"
                                    << ""
                                    << "";
    }
    void parseTokenKeyWithResponse()
    {
        QFETCH(QString, reply);
        QFETCH(QString, token);
        QFETCH(QString, secret);
        AppDelegate app;
        // Starting from "old" shows that parsing replaces both fields, even with empty values.
        app.tokenKey = "old";
        app.tokenSecret = "old";
        app.parseTokenKeyWithResponse(reply);
        QCOMPARE(app.tokenKey, token);
        QCOMPARE(app.tokenSecret, secret);
        QCOMPARE(stored("tokenKey"), QString("<missing>")); // nothing is stored
    }

    void saveDefaultKeyAndClearAgainstTheKeyring()
    {
        AppDelegate app;
        app.appKey = "key";
        app.appSecret = "secret";
        app.tokenKey = "token";
        app.tokenSecret = "tsecret";
        QVERIFY(savedKeys(app) == true);
        QCOMPARE(
            QStringList({stored("appKey"), stored("appSecret"), stored("tokenKey"), stored("tokenSecret")}),
            QStringList({"key", "secret", "token", "tsecret"}));

        app.tokenKey.clear(); // an empty holder takes its entry out
        QVERIFY(savedKeys(app) == true);
        QCOMPARE(stored("tokenKey"), QString("<missing>"));
        // The token secret is stored on its own, so clearing only the token key leaves it in
        // place.
        QCOMPARE(stored("tokenSecret"), QString("tsecret"));

        app.tokenKey = "token2";
        QVERIFY(savedKeys(app) == true);
        platform::UserDefaults::standard().setValue("qq_user_nick", "nick");
        // The QQ clear empties both token fields, removes their entries and the qq_user_nick
        // default, and leaves the app key and secret.
        QVERIFY(clearedQQ(app) == true);
        QVERIFY(app.tokenKey.isEmpty() && app.tokenSecret.isEmpty());
        QCOMPARE(
            QStringList({stored("appKey"), stored("appSecret"), stored("tokenKey"), stored("tokenSecret")}),
            QStringList({"key", "secret", "<missing>", "<missing>"}));
        QVERIFY(!platform::UserDefaults::standard().contains("qq_user_nick"));

        // A fresh delegate loading from the keyring sees what the clear left.
        AppDelegate relaunched;
        relaunched.loadDefaultKey();
        QCOMPARE(QStringList(
                     {relaunched.appKey, relaunched.appSecret, relaunched.tokenKey, relaunched.tokenSecret}),
                 QStringList({"key", "secret", "", ""}));
    }

    void kaixinTokenCacheAndSignOut()
    {
        AppDelegate app;
        QObject observer;
        QStringList posted;
        auto &center = platform::NotificationCenter::defaultCenter();
        for (const QString name : {"Reload_ShareTable", "Reload_SettingsTable"})
            center.addObserver(&observer, name, [&](const platform::Notification &n) {
                posted << n.name;
                // Both notifications are posted with no object attached.
                QVERIFY(!n.object.isValid());
            });

        // Before anything is stored, the cache returns a null string, not merely an empty one.
        QVERIFY(app.cachedOAuthDataForUsername("u").isNull());
        QVERIFY(storedAuth(app, "oauth_token=t&oauth_token_secret=s"));
        QCOMPARE(app.cachedOAuthDataForUsername("other"), QString("oauth_token=t&oauth_token_secret=s"));
        // A store posts the settings reload before the share reload.
        QCOMPARE(posted, QStringList({"Reload_SettingsTable", "Reload_ShareTable"}));

        posted.clear();
        QVERIFY(storedAuth(app, QString())); // the engine's sign-out
        // A sign-out stores an empty string instead of removing the entry.
        QCOMPARE(stored("authData"), QString(""));
        QVERIFY(app.cachedOAuthDataForUsername("u").isEmpty());
        QCOMPARE(posted, QStringList({"Reload_SettingsTable", "Reload_ShareTable"}));

        app.removeCachedOAuthDataForUsername("u");
        // QTRY waits because the removal may finish after the call returns.
        QTRY_COMPARE(stored("authData"), QString("<missing>"));
    }

    void keyringFailuresReachTheUser()
    {
        if (mirvotest::isChildWithoutKeyring()) {
            AppDelegate app;
            app.appKey = "key";
            app.tokenKey = "token";
            // Without a keyring the save answers false and the user sees an alert titled Error.
            QVERIFY(savedKeys(app) == false);
            QTRY_VERIFY(platform::Alert::last());
            QCOMPARE(platform::Alert::last()->title(), QString("Error"));
            QVERIFY(platform::Alert::last()->message().contains("keyring"));
            platform::Alert::last()->clickButton(0);

            QObject observer;
            QStringList posted;
            platform::NotificationCenter::defaultCenter().addObserver(
                &observer, "Reload_ShareTable", [&](const platform::Notification &n) { posted << n.name; });
            // Storing OAuth data still completes and posts the share reload, and an alert follows.
            QVERIFY(storedAuth(app, "oauth_token=t"));
            QCOMPARE(posted, QStringList({"Reload_ShareTable"}));
            QTRY_VERIFY(platform::Alert::last());
            QVERIFY(clearedQQ(app) == false);
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithoutKeyring("keyringFailuresReachTheUser", &output), output.constData());
    }

    void platformIsTheConfiguredModel()
    {
        mirvotest::TestEnv::instance().setConfig("device/model", "iPad1,1");
        AppDelegate app;
        // platform() returns the configured model as is.
        QCOMPARE(app.platform(), QString("iPad1,1"));
        mirvotest::TestEnv::instance().setConfig("device/model", QString());
        // With no model configured, platform() still returns a non-empty value.
        QVERIFY(!app.platform().isEmpty());
    }
};

MIRVO_TEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
