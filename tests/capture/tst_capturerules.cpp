#include "support/TestEnv.h"

#include "capture/CaptureCounter.h"

#include <QTest>

// One character per shot: the number the counter shows after it ('>' when the shot handed the frames on),
// then whether a burst could be stopped and whether Next shows in single-shot mode.
namespace {
QString trace(CaptureCounter &c, int shots)
{
    QStringList out;
    for (int i = 0; i < shots; ++i) {
        const bool handedOn = c.shoot() == CaptureCounter::Shot::HandOn;
        out << (handedOn ? QStringLiteral(">") : QString::number(c.framesLeft())) +
                   (c.burstCanStop() ? QStringLiteral("s") : QString()) +
                   (c.nextShows() ? QStringLiteral("n") : QString());
    }
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestCaptureRules : public QObject {
    Q_OBJECT
private slots:
    void counting_data()
    {
        QTest::addColumn<int>("shots");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one shot: no GIF yet") << 1 << "19";
        QTest::newRow("two: Next, but a burst runs on") << 2 << "19 18n";
        QTest::newRow("three: a burst can stop") << 3 << "19 18n 17sn";
        QTest::newRow("the 20th shot still grabs, the 21st hands on")
            << 21
            << "19 18n 17sn 16sn 15sn 14sn 13sn 12sn 11sn 10sn 9sn 8sn 7sn 6sn 5sn 4sn 3sn 2sn 1sn 0sn >sn";
    }
    void counting()
    {
        QFETCH(int, shots);
        CaptureCounter c;
        QTEST(trace(c, shots), "expected");
        QCOMPARE(c.shots(), shots);
    }

    void handingOnAgainAfterTheLimit()
    {
        CaptureCounter c;
        trace(c, 21);
        QCOMPARE(trace(c, 1), QStringLiteral(">sn")); // never a 21st frame
        QCOMPARE(c.framesLeft(), 0);
    }

    void retakeStartsAgain()
    {
        CaptureCounter c;
        trace(c, 5);
        c.reset();
        QCOMPARE(c.shots(), 0);
        QCOMPARE(c.framesLeft(), 20);
        QVERIFY(!c.nextShows());
        QCOMPARE(trace(c, 2), QStringLiteral("19 18n"));
    }
};

MIRVO_TEST_MAIN(TestCaptureRules)
#include "tst_capturerules.moc"
