#include "support/TestEnv.h"

#include "platform/core/BusyState.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

// A slow call (a keyring asking for its password, say) must not freeze the window or let input through.
class TestBusyState : public QObject {
    Q_OBJECT
private slots:
    void windowKeepsDrawingAndInputWaits()
    {
        QWidget window;
        window.resize(200, 100);
        auto *canvas = new PaintCounter;
        canvas->setParent(&window);
        canvas->setGeometry(0, 0, 200, 50);
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        button->setGeometry(0, 50, 200, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);

        QTimer animation;
        QObject::connect(&animation, &QTimer::timeout, canvas, qOverload<>(&QWidget::update));
        animation.start(20);
        QTimer::singleShot(150, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        const int paintsBefore = canvas->paints;
        std::atomic<bool> ranOffMain{false};
        QThread *mainThread = QThread::currentThread();
        platform::BusyState::runOffMainThread([&] {
            ranOffMain = QThread::currentThread() != mainThread;
            QThread::msleep(500);
        });
        QVERIFY(ranOffMain);
        QVERIFY2(canvas->paints - paintsBefore >= 5,
                 qPrintable(QString::number(canvas->paints - paintsBefore)));
        QCOMPARE(clicked.count(), 0);

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // Typing during a wait is delivered after it, in order; a key whose delivery starts another wait does
    // not let later keys overtake it.
    void typingDuringAWaitArrivesAfterIt()
    {
        QWidget window;
        auto *field = new QLineEdit(&window);
        bool waitedAgain = false;
        connect(field, &QLineEdit::textChanged, [&](const QString &text) {
            if (text == "fr" && !waitedAgain) {
                waitedAgain = true;
                platform::BusyState::runOffMainThread([] { QThread::msleep(300); });
            }
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();

        const QString typed = "friend 05";
        // One timer per key, 30 ms apart, so that keys keep coming during both waits.
        for (int i = 0; i < typed.size(); ++i)
            QTimer::singleShot(30 * (i + 1), field,
                               [field, c = typed[i]] { QTest::keyClick(field, c.toLatin1()); });
        platform::BusyState::runOffMainThread([] { QThread::msleep(60); });
        QTRY_COMPARE(field->text(), typed);
        QVERIFY(waitedAgain);
    }

    void offTheMainThreadTheJobRunsInPlace()
    {
        QThread *caller = nullptr;
        std::unique_ptr<QThread> worker(QThread::create(
            [&] { platform::BusyState::runOffMainThread([&] { caller = QThread::currentThread(); }); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QCOMPARE(caller, worker.get());
    }

    // Last: a quit ends every event loop of this program for good.
    void quitDoesNotWaitForeverForAStuckJob()
    {
        auto release = std::make_shared<QSemaphore>();
        QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); }); // what quit() ends in
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!platform::BusyState::runOffMainThread([release] { release->acquire(); }));
        QVERIFY(clock.elapsed() < 10000);
        release->release();
    }
};

MIRVO_TEST_MAIN(TestBusyState)
#include "tst_busystate.moc"
