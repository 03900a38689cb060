#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <type_traits>

// Runs `job` on a work thread of its own and hands its result to `done` on the main thread, only while
// `context` (a main-thread object) is alive. The job must touch nothing but what it captured by value; the
// context is checked on the main thread only.
template <typename Job, typename Done> void runOnWorkThread(QObject *context, Job job, Done done)
{
    QThread *thread = QThread::create(
        [guard = QPointer<QObject>(context), job = std::move(job), done = std::move(done)]() mutable {
            auto result = job();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard = std::move(guard), done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
