/*
 * Checks the editor's pure rules without any screen: which speed stop a slider value falls in, the
 * image sequence for each play order, how the frame markers light while stepping, what Done should
 * do, when encoding progress counts as stalled, and that progress added from two threads adds up.
 * Most checks are data-driven: a `_data` slot fills a table of rows and the matching slot fetches
 * one row at a time. The two helpers turn marker state and frame flags into short strings and
 * lists so whole traces compare at once.
 */
#include "support/TestEnv.h"

#include "editor/EncodeProgress.h"
#include "editor/GifEditViewController.h"
#include "editor/GifEncoder.h"
#include "editor/MarkerStepper.h"
#include "editor/PlayOrder.h"
#include "editor/RoadFixtures.h"
#include "editor/SpeedStop.h"

#include <QApplication>
#include <thread>

using Order = MarkerStepper::Order;
using Done = GifEditViewController::DoneAction;

// Registers the two enums with the meta-type system, so that addColumn and QFETCH can hold them in
// a data table.
Q_DECLARE_METATYPE(MarkerStepper::Order)
Q_DECLARE_METATYPE(GifEditViewController::DoneAction)

namespace {
// Renders the first n entries of lit() as 'x' for lit and '.' for unlit, so that a stepper state
// compares as one string. For example, markers 0 and 2 lit out of 5 give "x.x..". n must not
// exceed the size of lit().
QString litString(const MarkerStepper &m, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += m.lit().at(i) ? QLatin1Char('x') : QLatin1Char('.');
    return s;
}

// Builds 40 used-flags, all true except the listed indices. For example, {1, 4} clears entries 1
// and 4. Each index must lie in 0..39.
QList<bool> flagsWithOff(const QList<int> &off)
{
    QList<bool> flags(40, true);
    for (int i : off)
        flags[i] = false;
    return flags;
}
} // namespace

class TestEditorRules : public QObject {
    Q_OBJECT
private slots:
    // The rows probe the stop edges: -0.5 still counts as slow, 0.5 still counts as middle, and
    // anything above 0.5 is fast. The thumb snaps to the stop's own position (-0.93, 0 or 0.92),
    // not to the value given.
    void speedStops_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("interval");
        QTest::addColumn<float>("thumb");
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("delay");
        QTest::newRow("far left") << -1.0f << 0.25f << -0.93f << "gif_speed_h1.png" << 25;
        QTest::newRow("slow") << -0.7f << 0.25f << -0.93f << "gif_speed_h1.png" << 25;
        QTest::newRow("exactly -0.5 is slow") << -0.5f << 0.25f << -0.93f << "gif_speed_h1.png" << 25;
        QTest::newRow("just above -0.5") << -0.49f << 0.15f << 0.0f << "gif_speed_h2.png" << 15;
        QTest::newRow("middle") << 0.0f << 0.15f << 0.0f << "gif_speed_h2.png" << 15;
        QTest::newRow("exactly 0.5 is middle") << 0.5f << 0.15f << 0.0f << "gif_speed_h2.png" << 15;
        QTest::newRow("just above 0.5") << 0.5001f << 0.05f << 0.92f << "gif_speed_h3.png" << 5;
        QTest::newRow("far right") << 1.0f << 0.05f << 0.92f << "gif_speed_h3.png" << 5;
    }
    void speedStops()
    {
        QFETCH(float, value);
        const SpeedStop stop = SpeedStop::forSliderValue(value);
        QTEST(stop.interval, "interval");
        QTEST(stop.sliderValue, "thumb");
        QTEST(stop.trackImage, "track");
        QTEST(stop.delay, "delay");
        // The stop's delay must agree with the encoder's conversion, as 0.15 s gives 15 and 0.05 s
        // gives 5.
        QCOMPARE(GifEncoder::delayForInterval(stop.interval), stop.delay);
    }

    // Rows with an empty expected list check only the length. Forward and back repeats each end
    // frame, so 4 frames give 0,1,2,3,3,2,1,0.
    void playOrderSequences_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("used");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("forward") << 0 << 4 << QList<int>{0, 1, 2, 3};
        QTest::newRow("reverse") << 1 << 4 << QList<int>{3, 2, 1, 0};
        QTest::newRow("forward and back: ends twice in a row")
            << 2 << 4 << QList<int>{0, 1, 2, 3, 3, 2, 1, 0};
        QTest::newRow("forward and back of 20 is 40") << 2 << 20 << QList<int>{};
        QTest::newRow("nothing used") << 2 << 0 << QList<int>{};
    }
    void playOrderSequences()
    {
        QFETCH(int, order);
        QFETCH(int, used);
        QFETCH(QList<int>, expected);
        const QList<QImage> frames = roadtest::colourFrames(used);
        const QList<QImage> seq = PlayOrder::sequence(order, frames);
        // Forward and back doubles the count (20 frames give 40 images), and no frames give none
        // in any order.
        QCOMPARE(seq.size(), order == 2 ? 2 * used : used);
        if (!expected.isEmpty()) {
            QList<int> got;
            for (const QImage &img : seq)
                got.append(roadtest::fixtureIndex(img, used));
            QCOMPARE(got, expected);
        }
        // next() cycles 0 to 1 to 2 and back to 0.
        QCOMPARE(int(PlayOrder::next(order)), (order + 1) % 3);
    }

    // In forward order, marker N-1 lights together with N-2, even when frame N-1 is off, while
    // other off frames stay dark. After the last frame every marker clears, and a further tick
    // starts over. Reverse starts at N-1 and clears at the end without ever lighting 0 early. With
    // frame 1 off, forward and back still moves on through it rather than stopping.
    void markerTraces_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QList<int>>("off");
        QTest::addColumn<QStringList>("trace"); // lit markers after each tick

        QTest::newRow("forward lights N-1 with N-2")
            << Order::Forward << 5 << QList<int>{}
            << QStringList{"x....", "xx...", "xxx..", "xxxxx", "....."};
        QTest::newRow("forward: N-1 lights early even when off")
            << Order::Forward << 5 << QList<int>{1, 4}
            << QStringList{"x....", "x....", "x.x..", "x.xxx", ".....", "x...."};
        QTest::newRow("reverse of 12 never lights 0 early")
            << Order::Reverse << 12 << QList<int>{}
            << QStringList{"...........x", "..........xx", ".........xxx", "........xxxx",
                           ".......xxxxx", "......xxxxxx", ".....xxxxxxx", "....xxxxxxxx",
                           "...xxxxxxxxx", "..xxxxxxxxxx", ".xxxxxxxxxxx", "............"};
        QTest::newRow("forward and back, a frame off, keeps stepping back")
            << Order::ForwardAndBack << 3 << QList<int>{1}
            << QStringList{"x..", "x..", "...", "..x", "..x", "...", "x.."};
    }
    // Ticks once per expected trace entry and records the markers after each tick.
    void markerTraces()
    {
        QFETCH(Order, order);
        QFETCH(int, frames);
        QFETCH(QList<int>, off);
        QFETCH(QStringList, trace);
        MarkerStepper m;
        m.start(order, frames);
        const QList<bool> flags = flagsWithOff(off);
        QStringList got;
        for (int i = 0; i < trace.size(); ++i) {
            m.tick(flags);
            got << litString(m, frames);
        }
        QCOMPARE(got, trace);
    }

    // In reverse over 20 frames, the 19th tick lights both 1 and 0 at once. The 20th tick clears
    // everything and returns the position to 0.
    void reverseOfTwentyLightsZeroWithOne()
    {
        MarkerStepper m;
        m.start(Order::Reverse, 20);
        const QList<bool> flags(40, true);
        for (int i = 0; i < 18; ++i)
            m.tick(flags);
        QCOMPARE(litString(m, 20), QString(".." + QString(18, 'x')));
        m.tick(flags); // shows marker 1, reaches position 19
        QCOMPARE(litString(m, 20), QString(20, 'x'));
        m.tick(flags);
        QCOMPARE(litString(m, 20), QString(20, '.'));
        QCOMPARE(m.position(), 0);
    }

    // Over 4 frames the pass flips after 4 ticks. The first tick of the back pass lights only
    // marker 3, because the end frame is shown again. Three more ticks restore the forward pass.
    void forwardAndBackFlipsDirectionEachPass()
    {
        MarkerStepper m;
        m.start(Order::ForwardAndBack, 4);
        const QList<bool> flags(40, true);
        QVERIFY(m.forwardPass());
        for (int i = 0; i < 4; ++i)
            m.tick(flags);
        QVERIFY(!m.forwardPass());
        m.tick(flags);
        QCOMPARE(litString(m, 4), QString("...x"));
        for (int i = 0; i < 3; ++i)
            m.tick(flags);
        QVERIFY(m.forwardPass());
    }

    void noFramesStepsNowhere_data()
    {
        QTest::addColumn<Order>("order");
        QTest::newRow("forward") << Order::Forward;
        QTest::newRow("reverse") << Order::Reverse;
        QTest::newRow("forward and back") << Order::ForwardAndBack;
    }
    // With zero frames, ticking must never index the empty flag list, must stay at position 0 and
    // must light nothing.
    void noFramesStepsNowhere()
    {
        QFETCH(Order, order);
        MarkerStepper m;
        m.start(order, 0);
        const QList<bool> none; // not even flags: nothing may be read
        for (int i = 0; i < 50; ++i)
            m.tick(none);
        QCOMPARE(m.position(), 0);
        QVERIFY(!m.lit().contains(true));
    }

    // Fewer than two frames are refused even when a kept GIF exists. A kept GIF is shown again
    // only if nothing changed and it was made at the current size. Any change, a size mismatch or
    // a first Done encodes.
    void doneDecision_data()
    {
        QTest::addColumn<int>("used");
        QTest::addColumn<bool>("hasGif");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("madeAt");
        QTest::addColumn<int>("sizeNow");
        QTest::addColumn<Done>("expected");
        QTest::newRow("no frame") << 0 << false << true << 0 << 240 << Done::Refuse;
        QTest::newRow("one frame") << 1 << false << true << 0 << 240 << Done::Refuse;
        QTest::newRow("one frame, GIF kept") << 1 << true << false << 240 << 240 << Done::Refuse;
        QTest::newRow("two frames, first time") << 2 << false << false << 0 << 240 << Done::Encode;
        QTest::newRow("kept, unchanged") << 20 << true << false << 240 << 240 << Done::Represent;
        QTest::newRow("kept, changed") << 20 << true << true << 240 << 240 << Done::Encode;
        QTest::newRow("kept, size changed") << 20 << true << false << 240 << 120 << Done::Encode;
    }
    void doneDecision()
    {
        QFETCH(int, used);
        QFETCH(bool, hasGif);
        QFETCH(bool, changed);
        QFETCH(int, madeAt);
        QFETCH(int, sizeNow);
        QTEST(GifEditViewController::doneDecision(used, hasGif, changed, madeAt, sizeNow), "expected");
    }

    // A -1 means sample() returned no move. The rows show a move to the compared value plus 0.04
    // once three samples have equalled the value before them, starting from 0, even when rising
    // samples come between the repeats. After a move, the count starts over and the moved value
    // becomes the one compared.
    void progressStalls_data()
    {
        QTest::addColumn<QList<float>>("samples");
        QTest::addColumn<QList<float>>("moves"); // -1: no move after that sample
        QTest::newRow("stuck at the start")
            << QList<float>{0, 0, 0, 0.04f} << QList<float>{-1, -1, 0.04f, -1};
        QTest::newRow("moving never stalls")
            << QList<float>{0.025f, 0.05f, 0.075f, 0.1f} << QList<float>{-1, -1, -1, -1};
        QTest::newRow("equal samples need not be consecutive")
            << QList<float>{0.025f, 0.025f, 0.05f, 0.05f, 0.075f, 0.075f}
            << QList<float>{-1, -1, -1, -1, -1, float(0.075f + 0.04)};
        // Built the same way as the expected moves (float widened to double, 0.04 added, narrowed
        // back), so QCOMPARE matches exactly.
        const float m = float(double(0.1f) + 0.04);
        QTest::newRow("count starts again after a move")
            << QList<float>{0.1f, 0.1f, 0.1f, 0.1f, m, m, m}
            << QList<float>{-1, -1, -1, m, -1, -1, float(double(m) + 0.04)};
    }
    void progressStalls()
    {
        QFETCH(QList<float>, samples);
        QFETCH(QList<float>, moves);
        ProgressStallCounter counter;
        QList<float> got;
        for (float s : samples) {
            const std::optional<float> m = counter.sample(s);
            got.append(m ? *m : -1.f);
        }
        QCOMPARE(got, moves);
    }

    // One thread adds through add(float) and the other through addDouble, 20000 each. The total
    // must be exactly 40000, which a float holds exactly, so any lost increment shows.
    void progressStepsFromTwoThreadsAreNotLost()
    {
        EncodeProgress p;
        auto work = [&p] {
            for (int i = 0; i < 20000; ++i)
                p.add(1.0f);
        };
        std::thread a(work), b([&p] {
            for (int i = 0; i < 20000; ++i)
                p.addDouble(1.0);
        });
        a.join();
        b.join();
        QCOMPARE(p.value(), 40000.0f);
    }
};

MIRVO_TEST_MAIN(TestEditorRules)
#include "tst_editorrules.moc"
