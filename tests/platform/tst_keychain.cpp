#include "support/TestEnv.h"

#include "platform/store/Keychain.h"

#include <QApplication>
#include <QTimer>
#include <QUuid>

using platform::Keychain;

class TestKeychain : public QObject {
    Q_OBJECT
private slots:
    void storeReadReplaceKeepRemove()
    {
        const QString service = "MirvoGifTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString account = "user@example.com";

        Keychain::Result r = Keychain::read(service, account);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.found);

        QVERIFY(Keychain::store(service, account, "first").ok);
        QCOMPARE(Keychain::read(service, account).value, QString("first"));

        QVERIFY(Keychain::store(service, account, "second", Keychain::Mode::Replace).ok);
        QCOMPARE(Keychain::read(service, account).value, QString("second"));

        QVERIFY(Keychain::store(service, account, "third", Keychain::Mode::KeepExisting).ok);
        QCOMPARE(Keychain::read(service, account).value, QString("second"));

        QVERIFY(Keychain::store(service, "other", "x").ok);
        r = Keychain::remove(service, account);
        QVERIFY(r.ok);
        QVERIFY(r.found);
        QVERIFY(!Keychain::read(service, account).found);
        QCOMPARE(Keychain::read(service, "other").value, QString("x"));
        QVERIFY(Keychain::remove(service, "other").ok);
    }

    void unicodeAndEmptyValues()
    {
        const QString service = "MirvoGifTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(Keychain::store(service, "中文", "密码 & =").ok);
        QCOMPARE(Keychain::read(service, "中文").value, QString("密码 & ="));
        QVERIFY(Keychain::store(service, "empty", "").ok);
        const Keychain::Result r = Keychain::read(service, "empty");
        QVERIFY(r.found);
        QCOMPARE(r.value, QString());
        Keychain::remove(service, "中文");
        Keychain::remove(service, "empty");
    }

    // A locked keyring is not "no entry": reading says it is locked, without asking for its password.
    void lockedKeyringIsReportedOnRead()
    {
        if (mirvotest::isChildWithOwnKeyring()) {
            QVERIFY(mirvotest::storeAsAnEarlierRun("MirvoGifTest-locked", "a", "secret"));
            QVERIFY(mirvotest::lockKeyring());
            const Keychain::Result r = Keychain::read("MirvoGifTest-locked", "a");
            QVERIFY(!r.ok);
            QVERIFY(!r.found);
            QVERIFY(r.value.isEmpty());
            QCOMPARE(r.error, QString("The keyring is locked. Unlock it and try again."));
            // An account that was never stored is still simply absent.
            QVERIFY(Keychain::read("MirvoGifTest-locked", "nobody").ok);
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithOwnKeyring("lockedKeyringIsReportedOnRead", &output), output.constData());
    }

    // An entry is asked of the keyring once; later reads answer from memory, and store and remove keep that
    // memory current. The keyring is stopped while the memory must answer: a read that asked it would wait.
    void readsAreKeptUntilTheEntryChanges()
    {
        if (!mirvotest::isChildWithOwnKeyring()) {
            QByteArray output;
            QVERIFY2(mirvotest::runWithOwnKeyring("readsAreKeptUntilTheEntryChanges", &output),
                     output.constData());
            return;
        }
        const QString service = "MirvoGifTest-kept";
        QVERIFY(mirvotest::storeAsAnEarlierRun(service, "a", "from before"));
        QCOMPARE(Keychain::read(service, "a").value, QString("from before"));
        QVERIFY(!Keychain::read(service, "b").found);

        const auto answersWithoutTheKeyring = [&](const QString &account) {
            mirvotest::KeyringPause pause;
            bool resumed = false;
            QTimer resumer; // stops with this scope, which usually ends long before it fires
            resumer.setSingleShot(true);
            QObject::connect(&resumer, &QTimer::timeout, [&] {
                resumed = true;
                pause.resume();
            });
            resumer.start(3000);
            const Keychain::Result r = Keychain::read(service, account);
            [&] { QVERIFY2(pause.isPaused() && !resumed, "the read waited for the keyring"); }();
            return r;
        };
        Keychain::Result r = answersWithoutTheKeyring("a");
        QVERIFY(r.ok && r.found);
        QCOMPARE(r.value, QString("from before"));
        QVERIFY(!answersWithoutTheKeyring("b").found);

        QVERIFY(Keychain::store(service, "a", "second").ok);
        QVERIFY(Keychain::store(service, "b", "").ok);
        QCOMPARE(answersWithoutTheKeyring("a").value, QString("second"));
        QVERIFY(answersWithoutTheKeyring("b").found);
        QVERIFY(Keychain::store(service, "a", "third", Keychain::Mode::KeepExisting).ok);
        QCOMPARE(Keychain::read(service, "a").value, QString("second"));
        QVERIFY(Keychain::remove(service, "a").ok);
        r = answersWithoutTheKeyring("a");
        QVERIFY(r.ok && !r.found);

        // Changed by another program: seen once the memory is dropped.
        QVERIFY(mirvotest::storeAsAnEarlierRun(service, "a", "elsewhere"));
        QVERIFY(!Keychain::read(service, "a").found);
        Keychain::forgetCache();
        QCOMPARE(Keychain::read(service, "a").value, QString("elsewhere"));
    }

    // The keyring is called from a work thread: the main thread's events keep running meanwhile.
    void callsLetTheWindowDraw()
    {
        bool ranDuringCall = false;
        QTimer::singleShot(0, this, [&ranDuringCall] { ranDuringCall = true; });
        const Keychain::Result r = Keychain::read("MirvoGifTest-" + QUuid::createUuid().toString(), "a");
        QVERIFY(r.ok);
        QVERIFY(ranDuringCall);
    }

    void noKeyringIsAClearError()
    {
        // A child process without a session bus must fail with an error, not fall back to plain text.
        if (mirvotest::isChildWithoutKeyring()) {
            const Keychain::Result r = Keychain::store("MirvoGifTest-nobus", "a", "secret");
            QVERIFY(!r.ok);
            QVERIFY(r.error.contains("keyring"));
            return;
        }
        QByteArray output;
        QVERIFY2(mirvotest::runWithoutKeyring("noKeyringIsAClearError", &output), output.constData());
        QDir home(mirvotest::TestEnv::instance().home());
        QProcess grep;
        grep.start("grep", {"-r", "-l", "secret", home.path()});
        grep.waitForFinished();
        QVERIFY(grep.readAllStandardOutput().isEmpty());
    }
};

MIRVO_TEST_MAIN(TestKeychain)
#include "tst_keychain.moc"
