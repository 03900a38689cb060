#include "platform/core/BusyState.h"
#include "platform/core/BackgroundTask.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

namespace platform {

BusyState::BusyState()
{
    QCoreApplication::instance()->installEventFilter(this);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyState::~BusyState()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

bool BusyState::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

bool BusyState::runOffMainThread(std::function<void()> job)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        job();
        return true;
    }
    // How long a quit waits for a job that is still running (a keyring call that does not answer).
    constexpr int kQuitWaitMs = 2000;
    const BusyState busy;
    QEventLoop loop;
    BackgroundTask task(&loop);
    task.setJoinTimeout(0);
    task.start([job = std::move(job), l = &loop](const BackgroundTask &t) {
        job();
        t.post([l] { l->quit(); });
    });
    // The job itself decides when it ends, since the caller needs its answer; only a quit, which ends
    // every event loop, stops the waiting early.
    loop.exec();
    return task.wait(QDeadlineTimer(kQuitWaitMs));
}

} // namespace platform
