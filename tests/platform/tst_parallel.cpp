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
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("more than the cores") << 997;
    }
    void everyIndexRunsOnce()
    {
        QFETCH(int, count);
        std::vector<std::atomic<int>> runs(size_t(count) + 1);
        QMutex lock;
        QSet<std::thread::id> threads;
        BackgroundTask::forEachOnAllCores(count, [&](int i) {
            ++runs[size_t(i)];
            QThread::usleep(50); // long enough for the other threads to take their share
            QMutexLocker l(&lock);
            threads.insert(std::this_thread::get_id());
        });
        for (int i = 0; i < count; ++i)
            QCOMPARE(runs[size_t(i)].load(), 1);
        QCOMPARE(runs[size_t(count)].load(), 0);
        if (count > 1 && std::thread::hardware_concurrency() > 1)
            QVERIFY(threads.size() > 1);
    }
};

MIRVO_TEST_MAIN(TestParallel)
#include "tst_parallel.moc"
