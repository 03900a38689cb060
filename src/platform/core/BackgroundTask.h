#pragma once
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

namespace platform {

// One job on a work thread of its own, with its results handed back to a context object.
//
// Threads: construct, start(), cancel(), wait() and destroy on the main thread; the job runs on the work
// thread; post() and isCancelled() may be called from any thread.
// Ownership: the owner keeps the task (a member); when it goes, the task cancels the job and joins its
// thread, for as long as the join time-out allows (by default without limit, so the job never outlives
// its owner). The job must not capture a raw screen pointer: it hands values back through post() on the
// task it is given, which stays valid for the whole run.
// Delivery: a posted call runs on the main thread only while the context lives and the run has not been
// cancelled; otherwise it is dropped. Posted calls run in the order they were posted.
class BackgroundTask {
public:
    explicit BackgroundTask(QObject *context);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Runs `job` on a new work thread, given a handle on this run to post and to look for cancelling; a
    // job still running is cancelled and joined first (within the join time-out).
    void start(std::function<void(const BackgroundTask &)> job,
               QThread::Priority priority = QThread::InheritPriority);
    // Runs `call` on the main thread, subject to the delivery rule above.
    void post(std::function<void()> call) const;
    // Later posts are dropped; the job should look at isCancelled() and return early.
    void cancel();
    bool isCancelled() const;
    bool isRunning() const { return m_thread != nullptr; }
    // Joins the work thread, if any; false when the deadline came first (the thread is still running).
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // How long the owner's going (or a new start) waits for a cancelled job. A job still running after
    // that is left to finish on its own, its posts dropped: only for jobs that keep their own copies of
    // everything they touch, such as a call into a keyring or a network that may not answer.
    void setJoinTimeout(int msecs) { m_joinTimeoutMs = msecs; }

    // Runs job(0) .. job(n - 1) spread over the processor's cores, the calling thread among them, and
    // returns when all are done: for data-parallel steps inside one piece of work. Jobs start in order, so
    // a job may wait for one before it.
    static void forEachOnAllCores(int n, const std::function<void(int)> &job);
    // The same on at most `workers` threads, the calling thread among them: for work whose steps wait on
    // each other, where more threads would cost more processor time than they save.
    static void forEachOnCores(int n, int workers, const std::function<void(int)> &job);

private:
    struct Run;
    explicit BackgroundTask(std::shared_ptr<Run> run); // the job's handle on its run
    void leaveRun();

    std::shared_ptr<Run> m_run;
    std::unique_ptr<QThread> m_thread;
    int m_joinTimeoutMs = -1;
    const bool m_isHandle = false;
};

} // namespace platform
