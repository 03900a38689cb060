#pragma once
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// One job on a work thread of its own, with its results handed back to a context object.
//
// Threads: construct, start(), cancel(), wait() and destroy on the main thread; the job runs on the work
// thread; post() and isCancelled() may be called from any thread.
// Ownership: the owner keeps the task (a member); the destructor cancels and joins the thread, so the
// job never outlives its owner. The job must not capture a raw screen pointer: it hands values back
// through post().
// Delivery: a posted call runs on the main thread only while the context lives and the task has not been
// cancelled; otherwise it is dropped. Posted calls run in the order they were posted.
class BackgroundTask {
public:
    explicit BackgroundTask(QObject *context);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Runs `job` on a new work thread, given this task to post and to look for cancelling; a job still
    // running is cancelled and joined first.
    void start(std::function<void(const BackgroundTask &)> job,
               QThread::Priority priority = QThread::InheritPriority);
    // Runs `call` on the main thread, subject to the delivery rule above.
    void post(std::function<void()> call) const;
    // Later posts are dropped; the job should look at isCancelled() and return early.
    void cancel();
    bool isCancelled() const { return m_cancelled->load(); }
    bool isRunning() const { return m_thread != nullptr; }
    // Joins the work thread, if any.
    void wait();

    // Runs job(0) .. job(n - 1) spread over the processor's cores, the calling thread among them, and
    // returns when all are done: for data-parallel steps inside one piece of work.
    static void forEachOnAllCores(int n, const std::function<void(int)> &job);

private:
    QPointer<QObject> m_context;
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace platform
