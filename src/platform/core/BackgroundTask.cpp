#include "platform/core/BackgroundTask.h"

#include <QMutex>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

// What one run shares between its owner, its job and its queued calls; it lives as long as any of them.
struct BackgroundTask::Run {
    explicit Run(QObject *context) : context(context) {}
    QPointer<QObject> context; // read on the main thread only
    std::atomic<bool> cancelled{false};
    // Posted calls are queued on the receiver, a main-thread object the owner deletes when it leaves the
    // run (dropping the calls still queued); the mutex keeps a post from racing that deletion.
    QMutex mutex;
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
};

BackgroundTask::BackgroundTask(QObject *context) : m_run(std::make_shared<Run>(context)) {}

BackgroundTask::BackgroundTask(std::shared_ptr<Run> run) : m_run(std::move(run)), m_isHandle(true) {}

BackgroundTask::~BackgroundTask()
{
    if (!m_isHandle)
        leaveRun();
}

void BackgroundTask::leaveRun()
{
    cancel();
    const QDeadlineTimer deadline =
        m_joinTimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(m_joinTimeoutMs);
    if (!wait(deadline)) {
        // The job keeps the run and its handle alive; the thread object goes once the thread has ended.
        QThread *thread = m_thread.release();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isFinished())
            thread->deleteLater();
    }
    const QMutexLocker lock(&m_run->mutex);
    m_run->receiver.reset();
}

void BackgroundTask::start(std::function<void(const BackgroundTask &)> job, QThread::Priority priority)
{
    leaveRun();
    m_run = std::make_shared<Run>(m_run->context);
    auto handle = std::shared_ptr<BackgroundTask>(new BackgroundTask(m_run));
    m_thread.reset(QThread::create([handle, job = std::move(job)] { job(*handle); }));
    m_thread->start(priority);
}

void BackgroundTask::post(std::function<void()> call) const
{
    const QMutexLocker lock(&m_run->mutex);
    if (!m_run->receiver || m_run->cancelled.load())
        return;
    QMetaObject::invokeMethod(
        m_run->receiver.get(),
        [run = std::weak_ptr<Run>(m_run), call = std::move(call)] {
            const std::shared_ptr<Run> r = run.lock();
            if (r && r->context && !r->cancelled.load())
                call();
        },
        Qt::QueuedConnection);
}

void BackgroundTask::cancel()
{
    m_run->cancelled.store(true);
}

bool BackgroundTask::isCancelled() const
{
    return m_run->cancelled.load();
}

bool BackgroundTask::wait(QDeadlineTimer deadline)
{
    if (!m_thread)
        return true;
    if (!m_thread->wait(deadline))
        return false;
    m_thread.reset();
    return true;
}

void BackgroundTask::forEachOnAllCores(int n, const std::function<void(int)> &job)
{
    forEachOnCores(n, int(std::thread::hardware_concurrency()), job);
}

void BackgroundTask::forEachOnCores(int n, int workers, const std::function<void(int)> &job)
{
    workers = std::min({n, workers, std::max(1, int(std::thread::hardware_concurrency()))});
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i = next++; i < n; i = next++)
            job(i);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t)
        threads.emplace_back(run);
    run();
    for (std::thread &t : threads)
        t.join();
}

} // namespace platform
