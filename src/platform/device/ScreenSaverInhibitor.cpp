/*
 * Holds off the screen saver over the session bus with asynchronous Inhibit and UnInhibit calls.
 * inhibit() sends one Inhibit and keeps its pending watcher in m_asking. The granted cookie is
 * kept only if m_wanted is still set, and is handed straight back otherwise. release() clears
 * m_wanted and returns any held cookie. The destructor also arranges for a cookie still on its way
 * to be returned after this object is gone.
 */
#include "platform/device/ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

namespace {
QDBusMessage call(const QString &method)
{
    // The service name is also used as the interface name.
    return QDBusMessage::createMethodCall(QString::fromLatin1(ScreenSaverInhibitor::kService),
                                          QString::fromLatin1(ScreenSaverInhibitor::kPath),
                                          QString::fromLatin1(ScreenSaverInhibitor::kService), method);
}

// The cookie the service granted, or 0 when it refused or failed.
uint grantedCookie(QDBusPendingCallWatcher *answer)
{
    const QDBusPendingReply<uint> reply = *answer;
    // An error reply gives 0, which every caller reads as no hold.
    return reply.isError() ? 0 : reply.value();
}
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    release();
    if (m_asking) {
        // The answer outlives us: its cookie is handed back as soon as it arrives.
        QDBusPendingCallWatcher *w = m_asking;
        // The watcher is cut loose from this object, so it is neither deleted with it nor calls
        // back into it. The lambda captures nothing of this object, and unInhibit is static.
        w->disconnect(this);
        w->setParent(nullptr);
        connect(w, &QDBusPendingCallWatcher::finished, w, [](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            if (const uint cookie = grantedCookie(done))
                unInhibit(cookie);
        });
    }
}

void ScreenSaverInhibitor::inhibit(const QString &reason)
{
    m_wanted = true;
    // Repeated calls only set m_wanted again. A pending question or a held cookie is not asked
    // again.
    if (m_asking || m_cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is asked, and isInhibited() stays false.
    if (!bus.isConnected())
        return;
    QDBusMessage msg = call(QStringLiteral("Inhibit"));
    msg << QCoreApplication::applicationName() << reason;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg), this);
    m_asking = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = nullptr;
        const uint cookie = grantedCookie(w);
        if (!cookie)
            return;
        if (!m_wanted) { // released while the answer was on its way
            unInhibit(cookie);
            return;
        }
        m_cookie = cookie;
        emit inhibitedChanged(true);
    });
}

void ScreenSaverInhibitor::release()
{
    m_wanted = false;
    if (!m_cookie)
        return;
    // The cookie is cleared before the call and the signal. A slot that calls inhibit() then asks
    // afresh rather than seeing the old hold.
    const uint cookie = m_cookie;
    m_cookie = 0;
    unInhibit(cookie);
    emit inhibitedChanged(false);
}

void ScreenSaverInhibitor::unInhibit(uint cookie)
{
    QDBusMessage msg = call(QStringLiteral("UnInhibit"));
    msg << cookie;
    // The reply is not awaited, so a failed UnInhibit goes unnoticed.
    QDBusConnection::sessionBus().asyncCall(msg);
}

} // namespace platform
