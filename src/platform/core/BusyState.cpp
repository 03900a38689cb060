#include "platform/core/BusyState.h"
#include "platform/core/BackgroundTask.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <deque>
#include <memory>

namespace platform {

namespace {

// Holds typing back while a busy state lives, and delivers it from the event loop once the last one has
// ended, after the code that waited has finished its own work. Main thread only.
class InputHolder : public QObject {
public:
    int depth = 0;

    static InputHolder &instance()
    {
        static QPointer<InputHolder> holder;
        if (!holder) {
            holder = new InputHolder(QCoreApplication::instance()); // owned by the application
            QCoreApplication::instance()->installEventFilter(holder);
        }
        return *holder;
    }

    void ended()
    {
        if (--depth > 0 || m_deliveryPending)
            return;
        m_deliveryPending = true;
        QMetaObject::invokeMethod(this, &InputHolder::deliver, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event == m_delivering)
            return false;
        // Once anything is held, later typing queues behind it until it has been delivered.
        const bool holding = depth > 0 || !m_held.empty();
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            if (!holding)
                return false;
            m_held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
            return true;
        case QEvent::ShortcutOverride:
            if (!holding)
                return false;
            // Claimed for the focus widget, so no shortcut fires now; the held key press tries it again.
            event->accept();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return depth > 0;
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    // A key delivered here may start another busy state; what is typed during it queues behind the rest.
    void deliver()
    {
        m_deliveryPending = false;
        while (depth == 0 && !m_held.empty()) {
            Held input = std::move(m_held.front());
            m_held.pop_front();
            if (!input.receiver)
                continue;
            m_delivering = input.event.get();
            QCoreApplication::sendEvent(input.receiver, input.event.get());
            m_delivering = nullptr;
        }
    }

    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Held> m_held;
    bool m_deliveryPending = false;
    QEvent *m_delivering = nullptr;
};

} // namespace

BusyState::BusyState()
{
    ++InputHolder::instance().depth;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyState::~BusyState()
{
    if (!QCoreApplication::instance())
        return; // the program is ending, with the waiting input
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    InputHolder::instance().ended();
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
