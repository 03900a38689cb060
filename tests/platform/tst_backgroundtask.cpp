/*
 * Tests BackgroundTask, which runs a job on another thread and lets it post closures back to a
 * context object. Posts arrive in order while the context lives and the run is current. They are
 * dropped after cancel, after the context is destroyed, after a restart replaces the run, and when
 * the owner is destroyed while a job is stuck past its join timeout. Delivery is observed with
 * QTRY_COMPARE or a short qWait, both of which let the event loop run.
 */
#include "support/TestEnv.h"

#include "platform/core/BackgroundTask.h"

#include <QSemaphore>
#include <QTest>
#include <memory>

using platform::BackgroundTask;

class TestBackgroundTask : public QObject {
    Q_OBJECT
private slots:
    void postsReachALivingContextInOrder()
    {
        QObject context;
        QList<int> got;
        BackgroundTask task(&context);
        task.start([&got](const BackgroundTask &t) {
            for (int i = 0; i < 5; ++i)
                t.post([&got, i] { got << i; });
        });
        // QTRY_COMPARE spins the event loop until the posted closures have run, or times out.
        QTRY_COMPARE(got, QList<int>({0, 1, 2, 3, 4}));
    }

    void postsAfterCancelOrWithoutContextAreDropped_data()
    {
        QTest::addColumn<bool>("deleteContext");
        QTest::newRow("cancelled") << false;
        QTest::newRow("context gone") << true;
    }
    void postsAfterCancelOrWithoutContextAreDropped()
    {
        QFETCH(bool, deleteContext);
        auto context = std::make_unique<QObject>();
        bool delivered = false;
        BackgroundTask task(context.get());
        task.start([&delivered](const BackgroundTask &t) { t.post([&delivered] { delivered = true; }); });
        // Waiting for the job means its post is already queued before the cancel or the delete.
        // The qWait afterwards gives the event loop a chance to deliver it.
        QVERIFY(task.wait());
        if (deleteContext)
            context.reset();
        else
            task.cancel();
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    // A job that does not end in time is left running when its owner goes; it finishes safely later and
    // its posts go nowhere.
    void boundedJoinLeavesAStuckJobBehind()
    {
        // The semaphores are shared with the job because it keeps running after the task and
        // context below are gone.
        auto release = std::make_shared<QSemaphore>();
        auto finished = std::make_shared<QSemaphore>();
        bool delivered = false;
        {
            QObject context;
            BackgroundTask task(&context);
            // A 50 ms bound lets the task's destructor return while the job is still blocked on
            // `release`.
            task.setJoinTimeout(50);
            task.start([release, finished, &delivered](const BackgroundTask &t) {
                release->acquire();
                t.post([&delivered] { delivered = true; });
                finished->release();
            });
        }
        release->release();
        QVERIFY(finished->tryAcquire(1, 5000));
        // The job has ended; this gives any closure it posted time to be delivered.
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    void startingAgainDropsTheEarlierRunsPosts()
    {
        QObject context;
        QStringList got;
        BackgroundTask task(&context);
        auto release = std::make_shared<QSemaphore>();
        task.start([release, &got](const BackgroundTask &t) {
            release->acquire();
            t.post([&got] { got << "first"; });
        });
        // The first run is released just before the restart, so its post may race with the second
        // start. Only the second run's post should arrive.
        release->release();
        task.start([&got](const BackgroundTask &t) { t.post([&got] { got << "second"; }); });
        QTRY_COMPARE(got, QStringList({"second"}));
    }
};

MIRVO_TEST_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
