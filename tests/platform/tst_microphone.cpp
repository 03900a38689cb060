#include "support/AudioServer.h"
#include "support/TestEnv.h"

#include "platform/device/LevelMeter.h"

#include <QtTest>

using mirvotest::AudioServer;
using platform::LevelMeter;

// The microphone meter that users run, listening to the test's virtual microphone.
class TestMicrophone : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        const QString problem = AudioServer::problem();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        QVERIFY(meter()->isAvailable());
    }

    void cleanup() { meter()->stop(); }

    void levelsOfWhatItHears_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<float>("minPeak");
        QTest::addColumn<float>("maxPeak");
        QTest::addColumn<float>("minAverage");
        QTest::addColumn<float>("maxAverage");
        // A second or so of input around the sound: the tone fills most of it, the clap a sliver.
        QTest::newRow("silence") << "silence" << 0.0f << 0.001f << 0.0f << 0.001f;
        QTest::newRow("steady tone") << "tone" << 0.45f << 0.55f << 0.1f << 0.33f;
        QTest::newRow("clap") << "clap" << 0.6f << 1.0f << 0.0f << 0.015f;
    }
    void levelsOfWhatItHears()
    {
        QFETCH(QString, sound);
        QFETCH(float, minPeak);
        QFETCH(float, maxPeak);
        QFETCH(float, minAverage);
        QFETCH(float, maxAverage);
        AudioServer room;
        QSignalSpy heard(meter(), &LevelMeter::heard);
        meter()->listen();
        QVERIFY(meter()->isListening());
        QVERIFY(heard.wait(10000)); // the input delivers
        meter()->takeLevels();
        QString error;
        if (sound == QLatin1String("tone"))
            QVERIFY2(room.feed(AudioServer::tone(1000, 0.5f), &error), qPrintable(error));
        else if (sound == QLatin1String("clap"))
            QVERIFY2(room.feed(AudioServer::clap(0.9f), &error), qPrintable(error));
        QVERIFY2(room.waitUntilFed(20000, &error), qPrintable(error));
        QTest::qWait(600); // the last chunks on their way
        const LevelMeter::Levels levels = meter()->takeLevels();
        const QByteArray got = QByteArray("peak ") + QByteArray::number(levels.peak) + " average " +
                               QByteArray::number(levels.average);
        QVERIFY2(levels.peak >= minPeak && levels.peak <= maxPeak, got);
        QVERIFY2(levels.average >= minAverage && levels.average <= maxAverage, got);
        QCOMPARE(meter()->takeLevels().peak, 0.0f); // taken means forgotten
    }

    // A loud tone is cut off by a pause or a stop, ends while the meter rests, and must not be heard after
    // the meter listens again: not the part heard before the rest, nor the part played during it.
    void nothingHeardBeforeListeningAgainCounts_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::newRow("paused") << true;
        QTest::newRow("stopped") << false;
    }
    void nothingHeardBeforeListeningAgainCounts()
    {
        QFETCH(bool, pause);
        AudioServer room;
        meter()->listen();
        QString error;
        QVERIFY2(room.feed(AudioServer::tone(2500, 0.5f), &error), qPrintable(error));
        float heard = 0;
        QTRY_VERIFY_WITH_TIMEOUT((heard = std::max(heard, meter()->takeLevels().peak)) > 0.4f, 10000);
        if (pause)
            meter()->pause();
        else
            meter()->stop();
        QVERIFY(!meter()->isListening());
        QVERIFY2(room.waitUntilFed(20000, &error), qPrintable(error));
        QTest::qWait(500);
        meter()->listen();
        QVERIFY(meter()->isListening());
        QTest::qWait(1500);
        const LevelMeter::Levels levels = meter()->takeLevels();
        QVERIFY2(levels.peak < 0.001f, QByteArray("peak ") + QByteArray::number(levels.peak));
    }

private:
    static LevelMeter *meter() { return LevelMeter::sharedListener(); }
};

MIRVO_TEST_MAIN(TestMicrophone)
#include "tst_microphone.moc"
