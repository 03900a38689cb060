/*
 * Records accessibility updates for tests. installFirst() makes the static record() Qt's update
 * handler. record() snapshots each event (type, object, child, name, visibility, checked state and
 * the object's parent chain) into every live ReaderLog, then passes the event on to
 * platform::ReaderEvents::toBridge. Logs add themselves to a shared list when built and leave it
 * when destroyed, so each log holds only what was told during its lifetime. The queries filter
 * that list by event type, object or ancestry. startReaderBus() brings up the bus that these
 * updates need.
 */
#include "support/ReaderLog.h"

#include "platform/ui/ReaderEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>

namespace mirvotest {

namespace {

// One list shared by every log, built on first use; it is touched only from the main thread.
QList<ReaderLog *> &liveLogs()
{
    static QList<ReaderLog *> all;
    return all;
}

} // namespace

bool startReaderBus(QString *why)
{
    // Qt reads this once, when it first finds the bus; the test's CMake entry sets it from the start too.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qunsetenv("NO_AT_BRIDGE");
    if (QAccessible::isActive())
        return true;
    QDBusConnectionInterface *session = QDBusConnection::sessionBus().interface();
    // `why` is written without a check here and below, so callers pass a real string.
    if (!session) {
        *why = QStringLiteral("no D-Bus session");
        return false;
    }
    if (!session->isServiceRegistered(QStringLiteral("org.a11y.Bus"))) {
        // The test's own, going with it: not tied to the test's display, nor holding its output, which the
        // test runner reads to the end.
        auto *launcher = new QProcess(qApp);
        launcher->setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
        launcher->setArguments({QStringLiteral("--launch-immediately")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        launcher->setProcessEnvironment(env);
        launcher->setStandardInputFile(QProcess::nullDevice());
        launcher->setStandardOutputFile(QProcess::nullDevice());
        launcher->setStandardErrorFile(QProcess::nullDevice());
        launcher->start();
        if (!launcher->waitForStarted()) {
            *why = launcher->program() + QStringLiteral(" did not start (at-spi2-core)");
            return false;
        }
        // Asked to end, it takes its bus down with it; killed, it would leave it running.
        QObject::connect(qApp, &QObject::destroyed, launcher, [launcher] {
            launcher->terminate();
            launcher->waitForFinished(5000);
        });
    }
    const QDeadlineTimer deadline(20000);
    // qWait keeps the event loop turning, so the bridge can find the bus meanwhile; the wait gives
    // up after 20 s.
    while (!QAccessible::isActive() && !deadline.hasExpired())
        QTest::qWait(50);
    if (!QAccessible::isActive())
        *why = QStringLiteral("the accessibility bus is up, but Qt's bridge did not join it (was "
                              "QT_LINUX_ACCESSIBILITY_ALWAYS_ON set before Qt first looked for the bus?)");
    return QAccessible::isActive();
}

ReaderLog::ReaderLog()
{
    liveLogs().append(this);
}

ReaderLog::~ReaderLog()
{
    liveLogs().removeAll(this);
}

void ReaderLog::installFirst()
{
    QAccessible::installUpdateHandler(&ReaderLog::record);
}

void ReaderLog::record(QAccessibleEvent *event)
{
    // With no live log there is nothing to snapshot, but the event is still forwarded below.
    if (!liveLogs().isEmpty()) {
        Told t{event->type(), event->object(), event->child()};
        if (QAccessibleInterface *iface = event->accessibleInterface()) {
            t.name = iface->text(QAccessible::Name);
            t.showing = !iface->state().invisible;
            t.checked = iface->state().checked;
        }
        // Starts at the parent, so the object itself is not among its ancestors.
        for (QObject *o = t.object ? t.object->parent() : nullptr; o; o = o->parent())
            t.ancestors.append(o);
        for (ReaderLog *log : std::as_const(liveLogs()))
            log->m_told.append(t);
    }
    // Forwarded after recording, so logs see each event before the bridge does.
    platform::ReaderEvents::toBridge(event);
}

QList<ReaderLog::Told> ReaderLog::told(QAccessible::Event type) const
{
    QList<Told> out;
    for (const Told &t : m_told)
        if (t.type == type)
            out.append(t);
    return out;
}

qsizetype ReaderLog::showingChanges() const
{
    return told(QAccessible::ObjectShow).size() + told(QAccessible::ObjectHide).size();
}

bool ReaderLog::toldShowing(const QWidget *w) const
{
    const QList<Told> shown = told(QAccessible::ObjectShow);
    // The QPointer is null once the object is gone, so an event about a deleted widget never
    // matches here.
    return std::any_of(shown.cbegin(), shown.cend(), [w](const Told &t) { return t.object == w; });
}

qsizetype ReaderLog::showingWithin(const void *w) const
{
    return std::count_if(m_told.cbegin(), m_told.cend(), [w](const Told &t) {
        // The ancestors are raw addresses, so a widget deleted since can still be matched by its
        // former address.
        return (t.type == QAccessible::ObjectShow || t.type == QAccessible::ObjectHide) &&
               t.ancestors.contains(w);
    });
}

bool ReaderLog::toldBeforeFocus(QAccessible::Event type, const QWidget *w) const
{
    for (const Told &t : m_told) {
        // Events are scanned in the order told, so anything after the first focus gain is never
        // considered.
        if (t.type == QAccessible::Focus)
            return false;
        if (t.type == type && t.object == w)
            return true;
    }
    return false;
}

QString ReaderLog::showingNames() const
{
    QStringList out;
    for (const Told &t : m_told)
        if (t.type == QAccessible::ObjectShow || t.type == QAccessible::ObjectHide)
            out << QStringLiteral("%1 %2 \"%3\"")
                       .arg(t.type == QAccessible::ObjectShow ? QStringLiteral("shows")
                                                              : QStringLiteral("hides"),
                            t.object ? QString::fromLatin1(t.object->metaObject()->className())
                                     : QStringLiteral("(gone)"),
                            t.name);
    return out.join(QStringLiteral(", "));
}

QString ReaderLog::gains() const
{
    QStringList out;
    for (const Told &t : focusGains())
        out << (t.showing ? t.name : t.name + QStringLiteral(" (not showing)"));
    return out.join(QStringLiteral(", "));
}

} // namespace mirvotest
