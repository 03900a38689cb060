/*
 * Checks that BackgroundTask's forEach helpers call the job exactly once for each index from 0 to
 * count-1, either on every core or with a cap on threads. The job also records which threads ran
 * it, so the spread and the cap can be checked.
 */
#include "support/TestEnv.h"

#include "platform/core/BackgroundTask.h"

#include <QMutex>
#include <QSet>
#include <QTest>
#include <thread>

using platform::BackgroundTask;

class TestParallel : public QObject {
    Q_OBJECT
private slots:
    void everyIndexRunsOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("workers"); // 0: all cores
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("more than the cores") << 997 << 0;
        QTest::newRow("two threads at most") << 997 << 2;
        QTest::newRow("on the caller alone") << 50 << 1;
    }
    void everyIndexRunsOnce()
    {
        QFETCH(int, count);
        QFETCH(int, workers);
        // One extra counter past the end catches any call with index count. With count 0 it is the
        // only slot.
        std::vector<std::atomic<int>> runs(size_t(count) + 1);
        QMutex lock;
        QSet<std::thread::id> threads;
        const auto job = [&](int i) {
            ++runs[size_t(i)];
            QThread::usleep(50); // long enough for the other threads to take their share
            QMutexLocker l(&lock);
            threads.insert(std::this_thread::get_id());
        };
        if (workers == 0)
            BackgroundTask::forEachOnAllCores(count, job);
        else
            BackgroundTask::forEachOnCores(count, workers, job);
        for (int i = 0; i < count; ++i)
            QCOMPARE(runs[size_t(i)].load(), 1);
        QCOMPARE(runs[size_t(count)].load(), 0);
        // Spreading over several threads is only required when there are at least two indices, two
        // hardware threads and no cap of one.
        if (count > 1 && std::thread::hardware_concurrency() > 1 && workers != 1)
            QVERIFY(threads.size() > 1);
        if (workers > 0)
            QVERIFY(threads.size() <= workers);
        // With a cap of one, the calling thread itself runs the jobs.
        if (workers == 1 && count > 0)
            QVERIFY(threads.contains(std::this_thread::get_id()));
    }
};

MIRVO_TEST_MAIN(TestParallel)
#include "tst_parallel.moc"
