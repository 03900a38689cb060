#include "support/TestEnv.h"

#include "editor/EncodeProgress.h"
#include "editor/GifEncoder.h"
#include "editor/PlayOrder.h"
#include "editor/RoadFixtures.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>

class TestGifEncoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GifEncoder::initializeLibrary(); }
    void init() { mirvotest::TestEnv::instance().resetHome(); }

    void encodesTheSequence_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("off");
        QTest::addColumn<float>("interval");
        QTest::addColumn<QList<int>>("expected"); // fixture frames in GIF order
        QTest::addColumn<float>("progress");      // after the last element

        QList<int> all20;
        for (int i = 0; i < 20; ++i)
            all20 << i;
        QList<int> rev18;
        for (int i = 19; i >= 0; --i)
            if (i != 3 && i != 5)
                rev18 << i;
        QList<int> aba10;
        for (int i = 0; i < 10; ++i)
            aba10 << i;
        for (int i = 9; i >= 0; --i)
            aba10 << i;
        QList<int> aba20 = all20;
        for (int i = 19; i >= 0; --i)
            aba20 << i;

        QTest::newRow("20 forward, slow") << 20 << 0 << QList<int>{} << 0.25f << all20 << 0.5f;
        QTest::newRow("forward skips frames off, still counts them")
            << 4 << 0 << QList<int>{1} << 0.15f << QList<int>{0, 2, 3} << 0.1f;
        QTest::newRow("reverse without 3 and 5") << 20 << 1 << QList<int>{3, 5} << 0.15f << rev18 << 0.45f;
        QTest::newRow("forward and back of 10: 20 images")
            << 10 << 2 << QList<int>{} << 0.05f << aba10 << 0.5f;
        QTest::newRow("forward and back of 20: 40 images")
            << 20 << 2 << QList<int>{} << 0.05f << aba20 << 0.5f;
    }
    void encodesTheSequence()
    {
        QFETCH(int, frames);
        QFETCH(int, order);
        QFETCH(QList<int>, off);
        QFETCH(float, interval);
        QFETCH(QList<int>, expected);
        QFETCH(float, progress);

        const QList<QImage> source = roadtest::colourFrames(frames);
        QList<bool> used(frames, true);
        for (int i : off)
            used[i] = false;
        QList<QImage> sequence;
        QList<bool> taken;
        if (order == 0) {
            sequence = source;
            taken = used;
        } else {
            QList<QImage> kept;
            for (int i = 0; i < frames; ++i)
                if (used[i])
                    kept << source[i];
            sequence = PlayOrder::sequence(order, kept);
        }
        EncodeProgress p;
        const GifEncoder::Result r = GifEncoder::encode(sequence, taken, interval, 240, &p);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(r.gif.startsWith("GIF89a"));
        QCOMPARE(p.value(), progress);

        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.order(frames), expected);
        QCOMPARE(gif.loopCount, -1); // forever
        for (int ms : gif.delaysMs)
            QCOMPARE(ms, GifEncoder::delayForInterval(interval) * 10);
        for (const QImage &f : gif.frames)
            QCOMPARE(f.size(), QSize(240, 240));
    }

    void gifSizeFromDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("edge");
        QTest::newRow("absent") << QVariant() << 240;
        QTest::newRow("0") << QVariant(0) << 240;
        QTest::newRow("240") << QVariant(240) << 240;
        QTest::newRow("200") << QVariant(200) << 200;
        QTest::newRow("120") << QVariant(120) << 120;
        QTest::newRow("not offered: 500") << QVariant(500) << 240;
        QTest::newRow("negative") << QVariant(-120) << 240;
        QTest::newRow("text") << QVariant(QStringLiteral("big")) << 240;
    }
    void gifSizeFromDefaults()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, edge);
        auto &d = platform::UserDefaults::standard();
        if (stored.isValid())
            d.setValue(QStringLiteral("gifSize"), stored);
        else
            d.remove(QStringLiteral("gifSize"));
        QCOMPARE(GifEncoder::gifSize(), edge);

        const GifEncoder::Result r =
            GifEncoder::encode(roadtest::colourFrames(2), {}, 0.15f, GifEncoder::gifSize());
        QVERIFY(r.ok());
        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.frames.size(), 2);
        QCOMPARE(gif.frames.first().size(), QSize(edge, edge));
    }

    void keepsPhotographicDetail()
    {
        // A smooth two-way gradient has far more than 256 colours; the palette must still follow it closely.
        QImage img(240, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                img.setPixel(x, y, qRgb(x, y, (x + y) / 2));
        const GifEncoder::Result r = GifEncoder::encode({img, img}, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const QImage back = roadtest::decodeGif(r.gif).frames.value(0).convertToFormat(QImage::Format_RGB32);
        double se = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const QRgb a = img.pixel(x, y), b = back.pixel(x, y);
                se += std::pow(qRed(a) - qRed(b), 2) + std::pow(qGreen(a) - qGreen(b), 2) +
                      std::pow(qBlue(a) - qBlue(b), 2);
            }
        const double psnr = 10 * std::log10(255.0 * 255.0 / (se / (3 * 240 * 240)));
        QVERIFY2(psnr > 35, qPrintable(QString::number(psnr)));
    }

    void nothingTakenIsAnError()
    {
        const GifEncoder::Result r =
            GifEncoder::encode(roadtest::colourFrames(3), {false, false, false}, 0.15f, 240);
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.gif.isEmpty());
    }

    void writesUnderTheTimeStamp()
    {
        const QDateTime when(QDate(2012, 3, 4), QTime(5, 6, 7));
        QCOMPARE(GifEncoder::fileNameFor(when), QStringLiteral("MirvoGif-20120304-050607.gif"));
        QString error;
        const QString first = GifEncoder::writeToDocuments("GIF89a-first", when, &error);
        QCOMPARE(first, platform::Paths::documents() + QStringLiteral("/MirvoGif-20120304-050607.gif"));
        // The same second again replaces the file.
        QCOMPARE(GifEncoder::writeToDocuments("GIF89a-second", when, &error), first);
        QFile f(first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("GIF89a-second"));
        QCOMPARE(QDir(platform::Paths::documents()).entryList(QDir::Files).size(), 1);
    }

    void failedWriteLeavesNoFile()
    {
        // Documents is a plain file: nothing can be written under it.
        const QString docs = platform::Paths::documents();
        QDir(docs).removeRecursively();
        QFile blocker(docs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(GifEncoder::writeToDocuments("GIF89a", QDateTime::currentDateTime(), &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(docs).isFile());
        QFile::remove(docs);
    }
};

MIRVO_TEST_MAIN(TestGifEncoder)
#include "tst_gifencoder.moc"
