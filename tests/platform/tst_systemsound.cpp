#include "support/AudioServer.h"
#include "support/TestEnv.h"

#include "platform/device/SystemSound.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using mirvotest::AudioServer;

// The shutter's sound on the test's own sound server: every play closes its stream once heard.
class TestSystemSound : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // An 8-bit mono PCM WAV file of `samples` samples at `rate`, a square wave.
    QString wav(const QString &name, quint32 rate, quint32 samples)
    {
        QByteArray bytes("RIFF....WAVEfmt ");
        const auto le32 = [&bytes](quint32 v) {
            char b[4];
            qToLittleEndian(v, b);
            bytes.append(b, 4);
        };
        const auto le16 = [&bytes](quint16 v) {
            char b[2];
            qToLittleEndian(v, b);
            bytes.append(b, 2);
        };
        le32(16);
        le16(1); // PCM
        le16(1); // mono
        le32(rate);
        le32(rate); // bytes a second
        le16(1);    // bytes a frame
        le16(8);
        bytes.append("data");
        le32(samples);
        for (quint32 i = 0; i < samples; ++i)
            bytes.append(char((i / 20) % 2 ? 0xc0 : 0x40));
        qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

private slots:
    void init()
    {
        const QString problem = AudioServer::problem();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        QTest::failOnWarning(QRegularExpression("negative interval"));
    }

    void aPlayEndsItsStream_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("closedWithinMs");
        QTest::newRow("a click") << 22050 << 4410 << 6000;
        // Longer than a timer can count in milliseconds (24.8 days), as a file in a hostile bundle might say.
        QTest::newRow("1 Hz for 25 days") << 1 << 25 * 24 * 3600 << 16000;
    }
    void aPlayEndsItsStream()
    {
        QFETCH(int, rate);
        QFETCH(int, samples);
        QFETCH(int, closedWithinMs);
        const QString path =
            wav(QString::fromUtf8(QTest::currentDataTag()) + ".wav", quint32(rate), quint32(samples));
        QVERIFY(!path.isEmpty());
        platform::SystemSound sound(path);
        QVERIFY(sound.isLoaded());
        const qint64 me = QCoreApplication::applicationPid();
        QCOMPARE(AudioServer::outputStreamsOf(me), 0);
        QElapsedTimer clock;
        clock.start();
        sound.play();
        QTRY_COMPARE_WITH_TIMEOUT(AudioServer::outputStreamsOf(me), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(AudioServer::outputStreamsOf(me), 0, closedWithinMs);
        QVERIFY2(clock.elapsed() < closedWithinMs, qPrintable(QString::number(clock.elapsed())));
    }
};

MIRVO_TEST_MAIN(TestSystemSound)
#include "tst_systemsound.moc"
