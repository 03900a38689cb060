/*
 * Checks how a login's password, access token and token secret move between Accounts, the keyring
 * and the stored defaults, and how AppDelegate binds, restores and clears the default account
 * across simulated restarts. The helpers build Accounts values, read them back from the keyring,
 * and turn AppDelegate's callback-based save and clear into an optional answer. Each test uses a
 * fresh random login id, so keyring entries from different tests never share a key. The cleanup
 * slot closes open alerts and removes the two defaults keys a save writes. Tests that need a
 * locked or absent keyring pass their own name to a mirvotest runner and run their body only when
 * the matching isChild check holds.
 */
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "app/Users.h"
#include "platform/store/Keychain.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

using platform::Keychain;
using platform::UserDefaults;

namespace {

// A new UUID on each call makes every id unique, so entries saved under it never meet entries left
// by other tests or earlier runs.
QString freshLoginID()
{
    return "tester-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.com";
}

// Only the four credential fields are set; mAccountUser is left as a default-constructed Accounts
// has it.
Accounts account(const QString &id, const QString &pass, const QString &token, const QString &secret)
{
    Accounts a;
    a.mLoginID = id;
    a.mLoginPass = pass;
    a.mAccessToken = token;
    a.mAccessTokenSecret = secret;
    return a;
}

// Takes the account by value so a temporary from account() can be given a user record and handed
// back. The uid is fixed at 1001; tests tell profiles apart by screen_name alone.
Accounts withProfile(Accounts a, const QString &screenName)
{
    a.mAccountUser = std::make_unique<Users>();
    a.mAccountUser->uid = 1001;
    a.mAccountUser->screen_name = screenName;
    return a;
}

// The files in Library that a login may leave.
QStringList libraryFiles()
{
    // The pattern ends in *, so a file whose name adds a suffix after the archive name, such as a
    // staged .new file, is listed too. Sorting by name keeps list comparisons stable.
    return QDir(platform::Paths::library()).entryList({"*.userdata*"}, QDir::Files, QDir::Name);
}

// Only mLoginID is set before the read because the keyring entries are keyed by it. A read that
// reports an error is only logged, and the account is returned as it stands.
Accounts loaded(const QString &id)
{
    Accounts a;
    a.mLoginID = id;
    QString error;
    if (!a.loadPassFromKeyChain(&error))
        qWarning("keyring read failed: %s", qPrintable(error));
    return a;
}

// A login saved as the login screen saves it; nothing when no answer came.
std::optional<bool> saved(AppDelegate &d, const Accounts &a)
{
    // The optional lets tests write == true or == false, so a missing answer never counts as
    // either result.
    return mirvotest::answerOf<bool>([&](std::function<void(bool)> done) { d.saveAccountInfo(a, done); });
}

std::optional<bool> cleared(AppDelegate &d)
{
    // The answer is also true when no login id is stored, as clearForgetsAccount shows.
    return mirvotest::answerOf<bool>(
        [&](std::function<void(bool)> done) { d.clearDefaultWeiboAccount(done); });
}

} // namespace

class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Closing every open alert with its first button means an alert left by one test is not
        // still open when the next test waits on Alert::last().
        for (platform::Alert *a : platform::Alert::openAlerts())
            a->clickButton(0);
        // These are the two keys a successful save writes. Removing them lets each test start with
        // no bound login.
        UserDefaults::standard().remove("mLoginID");
        UserDefaults::standard().remove("sina_screen_name");
    }

    void keychainSaveLoadRemove()
    {
        const QString id = freshLoginID();
        QString error;
        QVERIFY2(account(id, "pw1", "tok1", "sec1").savePassToKeyChain(&error), qPrintable(error));
        Accounts a = loaded(id);
        QCOMPARE(a.mLoginPass, QString("pw1"));
        QCOMPARE(a.mAccessToken, QString("tok1"));
        QCOMPARE(a.mAccessTokenSecret, QString("sec1"));

        // A new password replaces the old one: a stale one would be filled into the next login screen.
        QVERIFY(account(id, "pw2", "tok2", "sec2").savePassToKeyChain());
        a = loaded(id);
        QCOMPARE(a.mLoginPass, QString("pw2"));
        QCOMPARE(a.mAccessToken, QString("tok2"));
        QCOMPARE(a.mAccessTokenSecret, QString("sec2"));

        // Entries are kept per login id.
        const QString other = freshLoginID();
        QVERIFY(account(other, "o", "ot", "os").savePassToKeyChain());

        QVERIFY(account(id, {}, {}, {}).removePassFromKeyChain(&error));
        // The three fields are stored under three separate service names, all keyed by the login
        // id, so each one is checked on its own.
        for (const QString &service : {"MirvoGif", "MirvoGifToken", "MirvoGifTokenSecret"})
            QVERIFY(!Keychain::read(service, id).found);
        a = loaded(id);
        QVERIFY(a.mLoginPass.isEmpty() && a.mAccessToken.isEmpty() && a.mAccessTokenSecret.isEmpty());
        // Removing one id's entries leaves the other id's password readable.
        QCOMPARE(loaded(other).mLoginPass, QString("o"));

        // Entries can be created again under an id whose entries were removed.
        QVERIFY(account(id, "pw3", "tok3", "sec3").savePassToKeyChain());
        QCOMPARE(loaded(id).mAccessTokenSecret, QString("sec3"));
        QVERIFY(account(id, {}, {}, {}).removePassFromKeyChain());
        QVERIFY(account(other, {}, {}, {}).removePassFromKeyChain());
    }

    void loadWithoutEntriesClearsFields()
    {
        Accounts a = account(freshLoginID(), "stale", "stale", "stale");
        // Missing entries are not an error. The load returns true and overwrites every field with
        // an empty value, so nothing held before the load survives it.
        QVERIFY(a.loadPassFromKeyChain());
        QVERIFY(a.mLoginPass.isEmpty() && a.mAccessToken.isEmpty() && a.mAccessTokenSecret.isEmpty());
        QVERIFY(!Accounts().savePassToKeyChain()); // nothing to key the entries by
    }

    void relaunchRestoresAccountUser()
    {
        const QString id = freshLoginID();
        Accounts login = account(id, "pw", "tok", "sec");
        login.mAccountUser = std::make_unique<Users>();
        // A large uid and a non-ASCII screen name must both come back unchanged after the relaunch
        // below.
        login.mAccountUser->uid = 9007199254740993ull;
        login.mAccountUser->screen_name = QString::fromUtf8("小明");
        // The archive is written at the id's path before the save because the relaunch restores
        // mAccountUser from that path.
        QVERIFY(login.mAccountUser->archiveToFile(Users::profileArchivePath(id)));
        {
            // The first delegate is destroyed at the brace, so the relaunched delegate has only
            // stored state to work from.
            AppDelegate first;
            QVERIFY(saved(first, login) == true);
        }
        QCOMPARE(UserDefaults::standard().string("mLoginID"), id);
        QCOMPARE(UserDefaults::standard().string("sina_screen_name"), QString::fromUtf8("小明"));

        AppDelegate relaunched;
        relaunched.loadDefaultWeiboAccount();
        QVERIFY(relaunched.mDefaultAccount);
        QCOMPARE(relaunched.mDefaultAccount->mLoginID, id);
        QCOMPARE(relaunched.mDefaultAccount->mLoginPass, QString("pw"));
        QCOMPARE(relaunched.mDefaultAccount->mAccessToken, QString("tok"));
        QCOMPARE(relaunched.mDefaultAccount->mAccessTokenSecret, QString("sec"));
        QVERIFY(relaunched.mDefaultAccount->mAccountUser);
        QCOMPARE(relaunched.mDefaultAccount->mAccountUser->uid, quint64(9007199254740993ull));

        // Without a readable archive the account still loads, with no user record; the archive is moved
        // aside so the next start does not meet it again.
        const QString path = Users::profileArchivePath(id);
        // Truncating the file and writing plain bytes gives an archive that cannot be read.
        QFile archive(path);
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archive.write("broken");
        archive.close();
        relaunched.loadDefaultWeiboAccount();
        QCOMPARE(relaunched.mDefaultAccount->mAccessToken, QString("tok"));
        QVERIFY(!relaunched.mDefaultAccount->mAccountUser);
        QVERIFY(!QFile::exists(path));
        QFile aside(path + ".unreadable");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("broken"));
        aside.close();
        // With the archive already moved aside, a further load still gives no user record.
        relaunched.loadDefaultWeiboAccount();
        QVERIFY(!relaunched.mDefaultAccount->mAccountUser);

        // Clearing removes the binding and the entries, so later tests start unbound.
        QVERIFY(cleared(relaunched) == true);
    }

    // A login the end of the program interrupted (its profile staged while the keyring asked for its
    // password) leaves nothing after the next start; the profiles that were kept stay.
    void strayStagedProfileIsGoneAfterARestart()
    {
        // A fresh home keeps the exact file list checked below down to this test's own files.
        mirvotest::TestEnv::instance().resetHome();
        const QString bound = freshLoginID();
        Accounts login = withProfile(account(bound, "pw", "tok", "sec"), "kept");
        {
            AppDelegate first;
            QVERIFY(saved(first, login) == true);
        }
        // One staged file belongs to an id that was never saved and one sits beside the bound id's
        // archive. Both use the .new suffix, and the next load must remove both.
        const QString interrupted = Users::profileArchivePath(freshLoginID()) + ".new";
        const QString rebinding = Users::profileArchivePath(bound) + ".new";
        for (const QString &staged : {interrupted, rebinding})
            QVERIFY(withProfile(account("x", {}, {}, {}), "staged").mAccountUser->archiveToFile(staged));
        AppDelegate restarted;
        restarted.loadDefaultWeiboAccount();
        QCOMPARE(libraryFiles(), QStringList({QFileInfo(Users::profileArchivePath(bound)).fileName()}));
        // The profile comes from the kept archive, not from the staged one whose screen name is
        // "staged".
        QCOMPARE(restarted.mDefaultAccount->mAccountUser->screen_name, QString("kept"));
        restarted.clearDefaultWeiboAccount();
    }

    void loadWithNothingStoredKeepsNoAccount()
    {
        AppDelegate d;
        // cleanup removed mLoginID, so no login is bound and no account is created.
        d.loadDefaultWeiboAccount();
        QVERIFY(!d.mDefaultAccount);
    }

    void loginIdWithoutEntriesGivesEmptySecrets()
    {
        const QString id = freshLoginID();
        // A bound id whose keyring entries do not exist still gives an account, with empty
        // secrets.
        UserDefaults::standard().setValue("mLoginID", id);
        AppDelegate d;
        d.loadDefaultWeiboAccount();
        QVERIFY(d.mDefaultAccount);
        QCOMPARE(d.mDefaultAccount->mLoginID, id);
        QVERIFY(d.mDefaultAccount->mLoginPass.isEmpty() && d.mDefaultAccount->mAccessToken.isEmpty());
    }

    void clearForgetsAccount()
    {
        const QString id = freshLoginID();
        AppDelegate d;
        QVERIFY(saved(d, account(id, "pw", "tok", "sec")) == true);
        d.loadDefaultWeiboAccount();
        QVERIFY(d.mDefaultAccount);
        // The screen name is set after the save so the test can show that clearing leaves this key
        // alone.
        UserDefaults::standard().setValue("sina_screen_name", "kept");

        QVERIFY(cleared(d) == true);
        QVERIFY(!d.mDefaultAccount);
        QVERIFY(!UserDefaults::standard().contains("mLoginID"));
        QCOMPARE(UserDefaults::standard().string("sina_screen_name"), QString("kept"));
        for (const QString &service : {"MirvoGif", "MirvoGifToken", "MirvoGifTokenSecret"})
            QVERIFY(!Keychain::read(service, id).found);

        // Nothing stored: nothing changes.
        d.mDefaultAccount = std::make_unique<Accounts>();
        QVERIFY(cleared(d) == true);
        QVERIFY(d.mDefaultAccount);
    }

    void lockedKeyringAtStartIsReported()
    {
        // The body runs only in the child that has its own keyring, which it locks. The parent
        // runs that child and shows the child's output if the check fails.
        if (mirvotest::isChildWithOwnKeyring()) {
            const QString id = freshLoginID();
            {
                AppDelegate first;
                QVERIFY(saved(first, account(id, "pw", "tok", "sec")) == true);
            }
            // The lock comes after the save, so the entries exist but cannot be read.
            QVERIFY(mirvotest::lockKeyring());
            platform::Keychain::forgetCache(); // the next start has nothing in memory yet
            AppDelegate d;
            d.loadDefaultWeiboAccount();
            QVERIFY(d.mDefaultAccount); // the account stays bound; its secrets just cannot be read now
            QCOMPARE(d.mDefaultAccount->mLoginID, id);
            QVERIFY(d.mDefaultAccount->mAccessToken.isEmpty());
            // Alerts go through the overlay queue, in the order they were asked for.
            QTRY_VERIFY(platform::Alert::last());
            QCOMPARE(platform::Alert::last()->message(),
                     QString("The keyring is locked. Unlock it and try again."));
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithOwnKeyring("lockedKeyringAtStartIsReported", &output), output.constData());
    }

    // A record the disk refuses: the secrets just stored come back out of the keyring, the user is told, and
    // the login stored before stays bound as it was.
    void saveOnFullDiskKeepsNothing()
    {
        const QString earlier = freshLoginID();
        AppDelegate d;
        QVERIFY(saved(d, account(earlier, "pw0", "tok0", "sec0")) == true);
        const QString id = freshLoginID();
        std::optional<bool> kept;
        {
            // The guard lives only for the scope of this one save, so the reads and checks below
            // can write again.
            const mirvotest::FileSizeLimit full(0);
            kept = saved(d, account(id, "pw", "tok", "sec"));
        }
        QVERIFY(kept == false);
        QTRY_VERIFY(platform::Alert::last());
        QVERIFY2(platform::Alert::last()->message().startsWith("Your Sina Weibo login could not be kept: "),
                 qPrintable(platform::Alert::last()->message()));
        // Dropping the cache makes loaded(id) read the keyring itself, not values held in memory.
        Keychain::forgetCache();
        const Accounts left = loaded(id);
        QVERIFY(left.mLoginPass.isEmpty() && left.mAccessToken.isEmpty() &&
                left.mAccessTokenSecret.isEmpty());
        QCOMPARE(UserDefaults::standard().string("mLoginID"), earlier);
        // Reloading the defaults shows that the earlier binding was kept on disk as well as in
        // memory.
        UserDefaults::reset(); // as after a restart
        QCOMPARE(UserDefaults::standard().string("mLoginID"), earlier);
        QCOMPARE(loaded(earlier).mAccessToken, QStringLiteral("tok0"));
        // Removes the earlier login's entries so they do not outlast the test.
        loaded(earlier).removePassFromKeyChain();
    }

    void saveWithoutKeyringBindsNothing()
    {
        if (mirvotest::isChildWithoutKeyring()) {
            AppDelegate d;
            QVERIFY(
                saved(d, withProfile(account("nobody@example.com", "secret-pw", "secret-tok", "secret-sec"),
                                     "nobody")) == false);
            // A save that cannot store its secrets writes no defaults key and no profile file.
            QVERIFY(!UserDefaults::standard().contains("mLoginID"));
            QVERIFY(!UserDefaults::standard().contains("sina_screen_name"));
            QCOMPARE(libraryFiles(), QStringList());
            QTRY_VERIFY(platform::Alert::last());
            platform::Alert *alert = platform::Alert::last();
            QVERIFY2(alert->message().contains("keyring"), qPrintable(alert->message()));
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithoutKeyring("saveWithoutKeyringBindsNothing", &output), output.constData());
    }

    // The keyring's unlock prompt cancelled: a new login keeps nothing, its profile included; a new login of
    // the id already bound, whose entries are read first, leaves that login's secrets, profile and binding
    // as they were. Each asks to unlock once.
    void cancelledUnlockKeepsNothingNew()
    {
        // The parent only runs the child with its own keyring. The body below runs inside the
        // child.
        if (!mirvotest::isChildWithOwnKeyring()) {
            QByteArray output;
            QVERIFY2(mirvotest::runWithOwnKeyring("cancelledUnlockKeepsNothingNew", &output),
                     output.constData());
            return;
        }
        const QString bound = freshLoginID();
        const QString other = freshLoginID();
        AppDelegate d;
        QVERIFY(saved(d, withProfile(account(bound, "pw0", "tok0", "sec0"), "before")) == true);
        QVERIFY(mirvotest::lockKeyring());
        Keychain::forgetCache(); // as after a restart, the bound id's entries come from the locked keyring
        {
            // While in scope, every unlock prompt is cancelled and counted.
            mirvotest::KeyringPromptAnswer cancel(mirvotest::KeyringPromptAnswer::Answer::Cancel);
            // The unbound id is saved first and then the bound one, with the keyring locked for
            // both.
            for (const QString &id : {other, bound}) {
                QVERIFY(saved(d, withProfile(account(id, "pw1", "tok1", "sec1"), "after")) == false);
                QTRY_VERIFY(platform::Alert::last());
                QVERIFY2(platform::Alert::last()->message().contains("keyring"),
                         qPrintable(platform::Alert::last()->message()));
                // The bound id's save stops when it reads that id's existing entries, which yields
                // the exact locked-keyring message.
                if (id == bound)
                    QCOMPARE(platform::Alert::last()->message(),
                             QString("The keyring is locked. Unlock it and try again."));
                // The alert is closed before the next save so the next QTRY_VERIFY waits for that
                // save's own alert.
                platform::Alert::last()->clickButton(0);
            }
            // One prompt for each of the two saves.
            QTRY_COMPARE(cancel.answered(), 2);
        }
        // Only the bound id's archive is left, and it still holds the earlier profile.
        QCOMPARE(libraryFiles(), QStringList({QFileInfo(Users::profileArchivePath(bound)).fileName()}));
        QCOMPARE(Users::unarchiveFromFile(Users::profileArchivePath(bound))->screen_name, QString("before"));
        UserDefaults::reset(); // as after a restart
        QCOMPARE(UserDefaults::standard().string("mLoginID"), bound);
        QCOMPARE(UserDefaults::standard().string("sina_screen_name"), QString("before"));

        Keychain::forgetCache();
        {
            // Storing a throwaway entry while prompts are answered with Unlock opens the keyring
            // for the reads below.
            mirvotest::KeyringPromptAnswer unlock(mirvotest::KeyringPromptAnswer::Answer::Unlock);
            QVERIFY(Keychain::store("MirvoGifTest-unlock", "a", "x").ok);
        }
        const Accounts kept = loaded(bound);
        QCOMPARE(QStringList({kept.mLoginPass, kept.mAccessToken, kept.mAccessTokenSecret}),
                 QStringList({"pw0", "tok0", "sec0"}));
        Accounts::KeyChainEntries left;
        // readKeyChainEntries fills three slots, one per field. For the unbound id each slot tests
        // false, so none of its secrets were kept.
        QVERIFY(account(other, {}, {}, {}).readKeyChainEntries(&left));
        QVERIFY(!left[0] && !left[1] && !left[2]);
    }

    // A returning user on a locked keyring: the login of the id already bound asks to unlock when it reads
    // that id's entries, and once unlocked, the new login replaces the old one.
    void reLoginOfABoundIdUnlocksTheKeyring()
    {
        if (!mirvotest::isChildWithOwnKeyring()) {
            QByteArray output;
            QVERIFY2(mirvotest::runWithOwnKeyring("reLoginOfABoundIdUnlocksTheKeyring", &output),
                     output.constData());
            return;
        }
        const QString bound = freshLoginID();
        AppDelegate d;
        QVERIFY(saved(d, withProfile(account(bound, "pw0", "tok0", "sec0"), "before")) == true);
        QVERIFY(mirvotest::lockKeyring());
        Keychain::forgetCache();
        {
            // The save of the bound id triggers exactly one unlock prompt, and once it is answered
            // the save succeeds.
            mirvotest::KeyringPromptAnswer unlock(mirvotest::KeyringPromptAnswer::Answer::Unlock);
            QVERIFY(saved(d, withProfile(account(bound, "pw1", "tok1", "sec1"), "after")) == true);
            QTRY_COMPARE(unlock.answered(), 1);
        }
        // A save that succeeds raises no alert.
        QVERIFY(!platform::Alert::last());
        // Dropping the cache makes the check below read the new values from the keyring.
        Keychain::forgetCache();
        const Accounts kept = loaded(bound);
        QCOMPARE(QStringList({kept.mLoginPass, kept.mAccessToken, kept.mAccessTokenSecret}),
                 QStringList({"pw1", "tok1", "sec1"}));
        QCOMPARE(Users::unarchiveFromFile(Users::profileArchivePath(bound))->screen_name, QString("after"));
        UserDefaults::reset();
        QCOMPARE(UserDefaults::standard().string("sina_screen_name"), QString("after"));
    }

    void clearWithoutKeyringKeepsTheBinding()
    {
        if (mirvotest::isChildWithoutKeyring()) {
            UserDefaults::standard().setValue("mLoginID", "someone@example.com");
            AppDelegate d;
            // An in-memory account gives the clear something to drop. Without a keyring, the clear
            // answers false and keeps both the account and the binding.
            d.mDefaultAccount = std::make_unique<Accounts>();
            QVERIFY(cleared(d) == false);
            QCOMPARE(UserDefaults::standard().string("mLoginID"), QString("someone@example.com"));
            QVERIFY(d.mDefaultAccount);
            QTRY_VERIFY(platform::Alert::last());
            platform::Alert *alert = platform::Alert::last();
            QVERIFY2(alert->message().contains("keyring"), qPrintable(alert->message()));
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithoutKeyring("clearWithoutKeyringKeepsTheBinding", &output),
                 output.constData());
    }
};

MIRVO_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
