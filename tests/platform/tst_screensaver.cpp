/*
 * Checks ScreenSaverInhibitor against FakeScreenSaver, which Serving publishes under the
 * screen-saver name on its own session-bus connection. With no service, inhibiting fails quietly.
 * With one, a hold is asked for once and given back on release() or destruction, even when that
 * comes before the Inhibit reply. The tests wait for the asynchronous calls, then compare the
 * recorded calls and the cookies still held.
 */
#include "support/TestEnv.h"

#include "platform/device/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QtTest>

using platform::ScreenSaverInhibitor;

namespace {
// The desktop's screen-saver service as the freedesktop interface defines it, on its own bus connection.
// Other programs on the session bus (tests running beside this one) may call it too: only this process's
// calls are recorded.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // One entry per call from this process, in arrival order.
    QStringList calls;
    // Cookies handed out and not yet given back.
    QSet<uint> held;

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &application, const QString &reason)
    {
        // Callers from other processes still get a cookie, drawn from a separate range so it never
        // matches the ones checked here.
        if (!fromThisProcess())
            return ++m_nextElsewhere;
        calls << QStringLiteral("Inhibit %1: %2").arg(application, reason);
        held.insert(++m_next);
        return m_next;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie)
    {
        if (!fromThisProcess())
            return;
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        held.remove(cookie);
    }

private:
    // Compares the sender's unique bus name with that of this process's shared session-bus
    // connection.
    bool fromThisProcess() const
    {
        return message().service() == QDBusConnection::sessionBus().baseService();
    }
    // The first cookie given is 42, as holdsUntilReleased expects.
    uint m_next = 41;
    uint m_nextElsewhere = 100000;
};

// Owns the service's name on a connection of its own while in scope, also when a check fails.
class Serving {
public:
    // The number keeps each test's connection name distinct.
    Serving(FakeScreenSaver *service, int number) : m_name(QStringLiteral("fake-screensaver-%1").arg(number))
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        bus.registerObject(QString::fromLatin1(ScreenSaverInhibitor::kPath), service,
                           QDBusConnection::ExportScriptableSlots);
        // Failing to own the name, for example while another service holds it, ends the whole test
        // run.
        if (!bus.registerService(QString::fromLatin1(ScreenSaverInhibitor::kService)))
            qFatal("cannot own the screen-saver name");
    }
    ~Serving()
    {
        // Undoes the constructor in reverse order: the name goes first, then the object, then the
        // connection.
        QDBusConnection bus(m_name);
        bus.unregisterService(QString::fromLatin1(ScreenSaverInhibitor::kService));
        bus.unregisterObject(QString::fromLatin1(ScreenSaverInhibitor::kPath));
        QDBusConnection::disconnectFromBus(m_name);
    }
    Serving(const Serving &) = delete;
    Serving &operator=(const Serving &) = delete;

private:
    QString m_name;
};
} // namespace

class TestScreenSaver : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Every test needs the session bus; without it, each one is skipped.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
    }

    void absentServiceBreaksNothing()
    {
        // Only meaningful while nobody owns the screen-saver name on this bus.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QString::fromLatin1(ScreenSaverInhibitor::kService)));
        ScreenSaverInhibitor inhibitor;
        inhibitor.inhibit(QStringLiteral("listening"));
        // Gives any reply time to arrive before checking that no hold was taken. Releasing and
        // inhibiting again afterwards must be harmless.
        QTest::qWait(200);
        QVERIFY(!inhibitor.isInhibited());
        inhibitor.release();
        inhibitor.inhibit(QStringLiteral("again"));
        inhibitor.release();
    }

    void holdsUntilReleased()
    {
        FakeScreenSaver service;
        Serving serving(&service, ++m_connections);
        {
            ScreenSaverInhibitor inhibitor;
            QSignalSpy changed(&inhibitor, &ScreenSaverInhibitor::inhibitedChanged);
            inhibitor.inhibit(QStringLiteral("listening"));
            inhibitor.inhibit(QStringLiteral("listening")); // asked once
            QTRY_VERIFY(inhibitor.isInhibited());
            QCOMPARE(service.held, QSet<uint>{42});
            QCOMPARE(service.calls.size(), 1);
            QVERIFY(service.calls.first().endsWith(QStringLiteral(": listening")));
            inhibitor.release();
            // release() clears the state at once, but the UnInhibit call reaches the service
            // later, hence the QTRY wait.
            QVERIFY(!inhibitor.isInhibited());
            QTRY_VERIFY(service.held.isEmpty());
            // One change signal for taking the hold and one for giving it up.
            QCOMPARE(changed.size(), 2);

            inhibitor.inhibit(QStringLiteral("listening"));
            QTRY_COMPARE(service.held, QSet<uint>{43});
        } // going away releases the hold
        QTRY_VERIFY(service.held.isEmpty());
    }

    void releaseBeforeTheAnswerStillReleases_data()
    {
        QTest::addColumn<bool>("goesAway");
        QTest::newRow("released") << false;
        QTest::newRow("gone") << true;
    }
    void releaseBeforeTheAnswerStillReleases()
    {
        QFETCH(bool, goesAway);
        FakeScreenSaver service;
        Serving serving(&service, ++m_connections);
        auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
        inhibitor->inhibit(QStringLiteral("listening"));
        if (goesAway)
            inhibitor.reset();
        else
            inhibitor->release();
        // Both the Inhibit and the UnInhibit carrying its cookie reach the service, although
        // release or destruction came before the reply.
        QTRY_COMPARE(service.calls.size(), 2);
        QVERIFY(service.held.isEmpty());
        // After reset there is no inhibitor left to ask.
        QVERIFY(!inhibitor || !inhibitor->isInhibited());
    }

private:
    int m_connections = 0;
};

MIRVO_TEST_MAIN(TestScreenSaver)
#include "tst_screensaver.moc"
