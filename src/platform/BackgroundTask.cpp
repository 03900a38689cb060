#include "platform/BackgroundTask.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace platform {

BackgroundTask::BackgroundTask(QObject *context) : m_context(context), m_receiver(std::make_unique<QObject>())
{
}

BackgroundTask::~BackgroundTask()
{
    cancel();
    wait();
}

void BackgroundTask::start(std::function<void(const BackgroundTask &)> job, QThread::Priority priority)
{
    cancel();
    wait();
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    m_thread.reset(QThread::create([this, job = std::move(job)] { job(*this); }));
    m_thread->start(priority);
}

void BackgroundTask::post(std::function<void()> call) const
{
    // The receiver lives as long as the task, and the task joins the thread before it goes, so the
    // receiver is alive here; Qt drops calls still queued when it is deleted.
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, cancelled = m_cancelled, call = std::move(call)] {
            if (m_context && !cancelled->load())
                call();
        },
        Qt::QueuedConnection);
}

void BackgroundTask::cancel()
{
    m_cancelled->store(true);
}

void BackgroundTask::wait()
{
    if (!m_thread)
        return;
    m_thread->wait();
    m_thread.reset();
}

void BackgroundTask::forEachOnAllCores(int n, const std::function<void(int)> &job)
{
    const int workers = std::min(n, std::max(1, int(std::thread::hardware_concurrency())));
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
