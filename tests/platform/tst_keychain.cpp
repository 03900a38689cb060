#include "support/TestEnv.h"

#include "platform/store/Keychain.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <memory>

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
            Keychain::Result r = Keychain::read("MirvoGifTest-locked", "a");
            QVERIFY(!r.ok);
            QVERIFY(!r.found);
            QVERIFY(r.value.isEmpty());
            QCOMPARE(r.error, QString("The keyring is locked. Unlock it and try again."));
            // An account that was never stored is still simply absent.
            QVERIFY(Keychain::read("MirvoGifTest-locked", "nobody").ok);
            // Read with others, the locked entry fails alone and stays unknown.
            r = Keychain::readAll({{"MirvoGifTest-locked", "a"}, {"MirvoGifTest-locked", "c"}});
            QVERIFY(!r.ok);
            QCOMPARE(r.error, QString("The keyring is locked. Unlock it and try again."));
            QVERIFY(!Keychain::cached("MirvoGifTest-locked", "a"));
            QVERIFY(Keychain::cached("MirvoGifTest-locked", "c") &&
                    !Keychain::cached("MirvoGifTest-locked", "c")->found);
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

    // Entries read together cost one search of the keyring per service; what each search finds, and what it
    // does not, is kept, so that nothing known is asked again.
    void readAllAsksOncePerService()
    {
        if (!mirvotest::isChildWithOwnKeyring()) {
            QByteArray output;
            QVERIFY2(mirvotest::runWithOwnKeyring("readAllAsksOncePerService", &output), output.constData());
            return;
        }
        QVERIFY(mirvotest::storeAsAnEarlierRun("MirvoGifTest-one", "a", "first"));
        QVERIFY(mirvotest::storeAsAnEarlierRun("MirvoGifTest-one", "c", "third"));
        QVERIFY(mirvotest::storeAsAnEarlierRun("MirvoGifTest-one", "elsewhere", "unasked"));
        QVERIFY(mirvotest::storeAsAnEarlierRun("MirvoGifTest-two", "a", "second service"));
        mirvotest::KeyringSearches searches;
        QVERIFY(searches.isCounting());
        const QList<Keychain::Entry> entries{{"MirvoGifTest-one", "a"},
                                             {"MirvoGifTest-one", "b"},
                                             {"MirvoGifTest-one", "c"},
                                             {"MirvoGifTest-two", "a"}};
        QVERIFY(!Keychain::isCached(entries));
        QVERIFY(Keychain::readAll(entries).ok);
        QCOMPARE(searches.count(), 2);
        QVERIFY(Keychain::isCached(entries));
        const struct {
            const char *service, *account;
            bool found;
            QString value;
        } expected[] = {{"MirvoGifTest-one", "a", true, "first"},
                        {"MirvoGifTest-one", "b", false, {}},
                        {"MirvoGifTest-one", "c", true, "third"},
                        {"MirvoGifTest-two", "a", true, "second service"}};
        for (const auto &e : expected) {
            const std::optional<Keychain::Result> r = Keychain::cached(e.service, e.account);
            QVERIFY2(r && r->ok, e.account);
            QCOMPARE(r->found, e.found);
            QCOMPARE(r->value, e.value);
        }
        QVERIFY(!Keychain::cached("MirvoGifTest-one", "elsewhere")); // not asked for
        QVERIFY(Keychain::readAll(entries).ok);
        QCOMPARE(Keychain::read("MirvoGifTest-one", "b").found, false);
        QCOMPARE(searches.count(), 2);
    }

    // Keyring work for a screen leaves no event loop under its caller. Jobs run off the main thread one after
    // another in the order asked, and each answer reaches the main thread after the caller has returned.
    void backgroundWorkRunsInOrderAfterItsCaller()
    {
        const QString service = "MirvoGifTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QObject context;
        QStringList trace;
        QThread *mainThread = QThread::currentThread();
        auto offMain = std::make_shared<std::atomic<int>>(0);
        QVERIFY(!mirvotest::runsEventLoop([&] {
            Keychain::runInBackground(
                &context,
                [=] {
                    *offMain += QThread::currentThread() != mainThread;
                    QThread::msleep(100); // the next job must wait for this one
                    Keychain::store(service, "a", "1");
                },
                [&] {
                    trace << "stored " + Keychain::cached(service, "a").value_or(Keychain::Result()).value;
                });
            Keychain::runInBackground(
                &context,
                [=] {
                    *offMain += QThread::currentThread() != mainThread;
                    Keychain::remove(service, "a");
                },
                [&] { trace << "removed"; });
            Keychain::readAllInBackground({{service, "a"}}, &context, [&] {
                trace << (Keychain::cached(service, "a")->found ? "read: there" : "read: gone");
            });
            trace << "returned";
        }));
        QTRY_COMPARE(trace, (QStringList{"returned", "stored 1", "removed", "read: gone"}));
        QCOMPARE(offMain->load(), 2);

        // Known entries are answered at once.
        trace.clear();
        Keychain::readAllInBackground({{service, "a"}}, &context, [&] { trace << "at once"; });
        QCOMPARE(trace, QStringList{"at once"});
    }

    // A context that goes drops its answer, not its work: the entry is stored all the same.
    void backgroundWorkOutlivesItsContext()
    {
        const QString service = "MirvoGifTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto context = std::make_unique<QObject>();
        bool answered = false, later = false;
        Keychain::runInBackground(
            context.get(),
            [=] {
                QThread::msleep(100);
                Keychain::store(service, "a", "kept");
            },
            [&] { answered = true; });
        context.reset();
        Keychain::runInBackground(nullptr, {}, [&] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!answered);
        Keychain::forgetCache();
        QCOMPARE(Keychain::read(service, "a").value, QString("kept"));
        QVERIFY(Keychain::remove(service, "a").ok);
    }

    // Typing during the work is held until its answer has been handled, then delivered in order.
    void typingWaitsForTheAnswer()
    {
        QWidget window;
        auto *field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        const QString typed = "abc";
        for (int i = 0; i < typed.size(); ++i)
            QTimer::singleShot(40 * (i + 1), field,
                               [field, c = typed[i]] { QTest::keyClick(field, c.toLatin1()); });
        Keychain::runInBackground(
            &window, [] { QThread::msleep(300); }, [field] { field->setText("answer:"); });
        QTRY_COMPARE(field->text(), "answer:" + typed);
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
