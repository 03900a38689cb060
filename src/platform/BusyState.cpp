/*
 * While a BusyState lives, an application-wide event filter swallows pointer, key, touch,
 * shortcut, context-menu and close events, and a GUI application shows a busy cursor.
 * runOffMainThread() holds one while a new thread runs the job and a local event loop keeps the
 * main thread serving other events.
 */
#include "platform/BusyState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <memory>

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

void BusyState::runOffMainThread(const std::function<void()> &job)
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Off the main thread, or with no application, the job simply runs inline.
    if (!app || QThread::currentThread() != app->thread()) {
        job();
        return;
    }
    const BusyState busy;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(job));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // The job itself decides when it ends; the caller needs its answer.
    if (!thread->isFinished())
        loop.exec();
    // Joins the thread before it is destroyed.
    thread->wait();
}

} // namespace platform
