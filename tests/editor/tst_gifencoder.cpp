#include "support/TestEnv.h"

#include "editor/EncodeProgress.h"
#include "editor/GifEncoder.h"
#include "editor/GifQuantizer.h"
#include "editor/GifWriter.h"
#include "editor/PlayOrder.h"
#include "editor/RoadFixtures.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <utility>

#include <wand/MagickWand.h>

namespace {

// A smooth two-way gradient: far more than 256 colours, with a square of another colour at `square`.
// It keeps away from the ends of the channels, where no palette colour lies beyond to dither towards.
QImage gradientFrame(QPoint square = {-100, -100})
{
    QImage img(240, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            img.setPixel(x, y, qRgb(30 + x * 4 / 5, 30 + y * 4 / 5, 60 + (x + y) / 3));
    QPainter(&img).fillRect(QRect(square, QSize(40, 40)), QColor(250, 20, 90));
    return img;
}

// PSNR of `got` against `want`, over the three colour channels of pictures of one size.
double psnr(const QImage &want, const QImage &got)
{
    double se = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
            se += std::pow(qRed(a) - qRed(b), 2) + std::pow(qGreen(a) - qGreen(b), 2) +
                  std::pow(qBlue(a) - qBlue(b), 2);
        }
    return 10 * std::log10(255.0 * 255.0 / (se / (3.0 * want.width() * want.height())));
}

QImage decodedFrame(const QByteArray &gif, int index)
{
    return roadtest::decodeGif(gif).frames.value(index).convertToFormat(QImage::Format_ARGB32);
}

// The mean of each 8 x 8 block, per channel: what the eye sees of a dithered area.
QList<double> blockMeans(const QImage &img)
{
    QList<double> out;
    for (int by = 0; by < img.height(); by += 8)
        for (int bx = 0; bx < img.width(); bx += 8)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const QRgb p = img.pixel(x, y);
                        sum += c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
                    }
                out.append(sum / 64);
            }
    return out;
}

// The mean and the largest difference of `got`'s block means from `want`'s.
std::pair<double, double> blockError(const QImage &want, const QImage &got)
{
    const QList<double> a = blockMeans(want), b = blockMeans(got);
    double total = 0, worst = 0;
    for (int i = 0; i < a.size(); ++i) {
        total += std::abs(a[i] - b[i]);
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return {total / a.size(), worst};
}

// What a GIF file says of each frame, read from its blocks.
struct FrameBlock {
    qsizetype start = -1; // where its graphic control extension begins
    QRect rect;
    int disposal = 0;
    int transparent = -1;
    bool localTable = false;
};

QList<FrameBlock> frameBlocks(const QByteArray &gif)
{
    QList<FrameBlock> out;
    auto at = [&](qsizetype i) { return i < gif.size() ? int(uchar(gif[i])) : -1; };
    auto word = [&](qsizetype i) { return at(i) | (at(i + 1) << 8); };
    auto skipBlocks = [&](qsizetype i) {
        while (i < gif.size() && at(i) > 0)
            i += at(i) + 1;
        return i + 1;
    };
    qsizetype i = 13;
    if (at(10) & 0x80)
        i += 3 * (2 << (at(10) & 7));
    FrameBlock next;
    while (i < gif.size()) {
        const int kind = at(i);
        if (kind == 0x21) {
            if (at(i + 1) == 0xf9) {
                next.start = i;
                next.disposal = (at(i + 3) >> 2) & 7;
                next.transparent = (at(i + 3) & 1) ? at(i + 6) : -1;
            }
            i = skipBlocks(i + 2);
        } else if (kind == 0x2c) {
            next.rect = QRect(word(i + 1), word(i + 3), word(i + 5), word(i + 7));
            next.localTable = at(i + 9) & 0x80;
            i += 10;
            if (next.localTable)
                i += 3 * (2 << (at(i - 1) & 7));
            out.append(std::exchange(next, FrameBlock()));
            i = skipBlocks(i + 1);
        } else {
            break; // the trailer, or something unreadable
        }
    }
    return out;
}

// The frames as ImageMagick composites them: a decoder other than Qt's.
QList<QImage> framesByMagick(const QByteArray &gif)
{
    QList<QImage> out;
    MagickWand *read = NewMagickWand();
    if (MagickReadImageBlob(read, gif.constData(), size_t(gif.size())) != MagickFalse) {
        MagickWand *whole = MagickCoalesceImages(read);
        MagickResetIterator(whole);
        while (MagickNextImage(whole) != MagickFalse) {
            const int w = int(MagickGetImageWidth(whole)), h = int(MagickGetImageHeight(whole));
            QImage img(w, h, QImage::Format_RGBA8888);
            MagickExportImagePixels(whole, 0, 0, size_t(w), size_t(h), "RGBA", CharPixel, img.bits());
            out.append(img.convertToFormat(QImage::Format_ARGB32));
        }
        DestroyMagickWand(whole);
    }
    DestroyMagickWand(read);
    return out;
}

} // namespace

class TestGifEncoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MagickWandGenesis(); }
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
        // Dithering spends a little plain PSNR to keep smooth areas free of bands.
        const double db = psnr(img, back);
        QVERIFY2(db > 32, qPrintable(QString::number(db)));
    }

    void narrowSkyKeepsItsDetail()
    {
        // A clear sky with faint grain: thousands of colours that fill only a few cells of the palette's
        // grid, where the palette must be finer than the grid and each pixel take its exact nearest colour.
        QImage img(240, 240, QImage::Format_RGB32);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> grain(-1, 1);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                img.setPixel(x, y,
                             qRgb(120 + y / 6 + grain(random), 160 + y / 8 + x / 40 + grain(random),
                                  220 + y / 20 + grain(random)));
        const GifEncoder::Result r = GifEncoder::encode({img, img}, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const double db = psnr(img, decodedFrame(r.gif, 0));
        // A palette of the grid's cells, each pixel on the colour nearest its cell's centre, gives 48.3 dB.
        QVERIFY2(db > 49.5, qPrintable(QString::number(db)));
    }

    void grainThatChangesIsNotFrozen_data()
    {
        // Frozen, such grain costs some 4 dB (smooth) or 3 dB (texture) of the change's PSNR.
        QTest::addColumn<bool>("textured");
        QTest::addColumn<int>("grain");
        QTest::addColumn<double>("minDb");
        QTest::newRow("smooth sky, grain of 4") << false << 4 << 43.5;
        QTest::newRow("texture, grain of 3") << true << 3 << 41.5;
    }
    void grainThatChangesIsNotFrozen()
    {
        // A still scene whose grain is drawn anew in the second frame. A pixel that kept the first frame's
        // colour would freeze the grain; one taken afresh shimmers with the dithering. Each is held or not by
        // which follows its picture's change more closely, so the decoded change follows the source's.
        QFETCH(bool, textured);
        QFETCH(int, grain);
        QFETCH(double, minDb);
        QList<QImage> frames;
        for (int f = 0; f < 2; ++f) {
            QImage img(240, 240, QImage::Format_RGB32);
            std::mt19937 random(3 + f);
            std::uniform_int_distribution<int> noise(-grain, grain);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 240; ++x) {
                    const int t = textured ? ((x / 2 + y / 2) % 2) * 24 + ((x / 3 + y) % 3) * 8 : 0;
                    img.setPixel(x, y,
                                 qRgb(120 + y / 6 + t + noise(random),
                                      160 + y / 8 + x / 40 + t + noise(random),
                                      180 + y / 20 + t + noise(random)));
                }
            frames << img;
        }
        const GifEncoder::Result r = GifEncoder::encode(frames, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const QImage first = decodedFrame(r.gif, 0), second = decodedFrame(r.gif, 1);
        double se = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const QRgb a0 = frames[0].pixel(x, y), a1 = frames[1].pixel(x, y);
                const QRgb b0 = first.pixel(x, y), b1 = second.pixel(x, y);
                for (int shift : {16, 8, 0}) {
                    const int want = int((a1 >> shift) & 255) - int((a0 >> shift) & 255);
                    const int got = int((b1 >> shift) & 255) - int((b0 >> shift) & 255);
                    se += double(want - got) * (want - got);
                }
            }
        const double db = 10 * std::log10(255.0 * 255.0 / (se / (3.0 * 240 * 240)));
        QVERIFY2(db > minDb, qPrintable(QString::number(db)));
    }

    void smoothAreasDoNotBand()
    {
        // Mapped to the nearest palette colour alone, the gradient breaks into flat steps whose block means
        // stray several levels from the source; dithered, the blocks keep their mean.
        const QImage img = gradientFrame();
        const GifEncoder::Result r = GifEncoder::encode({img, img}, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const QList<double> want = blockMeans(img), got = blockMeans(decodedFrame(r.gif, 0));
        double total = 0;
        for (int i = 0; i < want.size(); ++i)
            total += std::abs(want[i] - got[i]);
        QVERIFY2(total / want.size() < 1, qPrintable(QString::number(total / want.size())));
    }

    void framesOfFewColoursKeepThemExactly_data()
    {
        QTest::addColumn<QImage>("frame");
        QImage two(240, 240, QImage::Format_RGB32);
        two.fill(qRgb(12, 200, 77));
        QPainter(&two).fillRect(20, 20, 100, 60, QColor(201, 3, 250));
        QImage full(240, 240, QImage::Format_RGB32); // exactly 256 colours, each in a 15 x 15 tile
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const int i = (y / 15) * 16 + x / 15;
                full.setPixel(x, y, qRgb(i, (i * 7) % 256, 255 - i));
            }
        QImage text(240, 240, QImage::Format_RGB32); // antialiased text: a few dozen shades
        text.fill(Qt::white);
        {
            QPainter p(&text);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(30, 60, 200));
            p.setFont(QFont(QStringLiteral("Sans"), 28));
            p.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("2012.06.30"));
        }
        QTest::newRow("two colours") << two;
        QTest::newRow("256 colours") << full;
        QTest::newRow("text stamp") << text;
    }
    void framesOfFewColoursKeepThemExactly()
    {
        QFETCH(QImage, frame);
        QImage second = frame.copy();
        QPainter(&second).fillRect(100, 100, 30, 30, QColor::fromRgb(frame.pixel(0, 0)));
        const GifEncoder::Result r = GifEncoder::encode({frame, second}, {}, 0.15f, 240);
        QVERIFY(r.ok());
        QCOMPARE(decodedFrame(r.gif, 0), frame.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(decodedFrame(r.gif, 1), second.convertToFormat(QImage::Format_ARGB32));
    }

    void keepsTransparency()
    {
        // An album picture with alpha: its clear parts stay clear in every frame, never black, and the
        // second frame's clear part does not show the first frame through it.
        QImage first(240, 240, QImage::Format_ARGB32);
        first.fill(Qt::transparent);
        QPainter(&first).fillRect(0, 0, 120, 240, QColor(200, 40, 40));
        QImage second(240, 240, QImage::Format_ARGB32);
        second.fill(Qt::transparent);
        QPainter(&second).fillRect(120, 0, 120, 240, QColor(40, 40, 200));
        const GifEncoder::Result r = GifEncoder::encode({first, second}, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const QImage a = decodedFrame(r.gif, 0), b = decodedFrame(r.gif, 1);
        QCOMPARE(a.pixel(60, 100), qRgb(200, 40, 40));
        QCOMPARE(qAlpha(a.pixel(180, 100)), 0);
        QCOMPARE(qAlpha(b.pixel(60, 100)), 0);
        QCOMPARE(b.pixel(180, 100), qRgb(40, 40, 200));
    }

    void unchangedPixelsLookAsTheyDid()
    {
        // A square moves over a still gradient. Pixels that keep their colour are written transparent
        // over the frame before; every decoded frame must still be the whole frame as reduced alone.
        QList<QImage> frames;
        for (int i = 0; i < 4; ++i)
            frames << gradientFrame(QPoint(20 + 30 * i, 60 + 10 * i));
        const GifEncoder::Result r = GifEncoder::encode(frames, {}, 0.15f, 240);
        QVERIFY(r.ok());
        GifQuantizer::Histogram h;
        std::vector<const QImage *> all;
        for (const QImage &f : frames) {
            h.add(f);
            all.push_back(&f);
        }
        GifQuantizer::Palette palette(std::move(h));
        palette.fitTo(all);
        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.frames.size(), 4);
        QImage before, beforeSource;
        GifQuantizer::Palette::Errors errors, beforeErrors;
        for (int i = 0; i < 4; ++i) {
            const QImage source = GifQuantizer::prepared(frames[i]);
            GifQuantizer::Palette::Follow follow;
            if (i > 0)
                follow = {&before, &beforeSource, nullptr, &beforeErrors};
            const QImage reduced = palette.map(source, follow, &errors);
            QCOMPARE(gif.frames[i].convertToFormat(QImage::Format_ARGB32),
                     reduced.convertToFormat(QImage::Format_ARGB32));
            before = reduced;
            beforeSource = source;
            std::swap(beforeErrors, errors);
        }
        // And the still part was not all written again: four frames cost less than three whole ones.
        const GifEncoder::Result one = GifEncoder::encode({frames[0], frames[0]}, {}, 0.15f, 240);
        QVERIFY2(r.gif.size() < one.gif.size() * 3,
                 qPrintable(QStringLiteral("%1 %2").arg(r.gif.size()).arg(one.gif.size())));
    }

    void stillSceneStaysStill_data()
    {
        // A still scene seen twice through sensor noise. Dithered afresh, the second frame would scatter
        // its pattern anew; held, most of it stays as it was (less in a smooth area, where a pixel whose
        // grain changed more than a fresh colour would is let go), and it still looks like its own source:
        // in texture per pixel, in a smooth area (where a held pattern would show) block by block.
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<int>("noise");
        QTest::addColumn<int>("minSamePercent");
        QTest::newRow("texture, noise of 2") << false << 2 << 90;
        QTest::newRow("smooth gradient, noise of 1") << true << 1 << 60;
    }
    void stillSceneStaysStill()
    {
        QFETCH(bool, smooth);
        QFETCH(int, noise);
        QFETCH(int, minSamePercent);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> grain(-noise, noise);
        QImage scene = gradientFrame();
        if (!smooth)
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 240; ++x) {
                    const int t = ((x / 2 + y / 2) % 2) * 24 + ((x / 3 + y) % 3) * 8;
                    scene.setPixel(x, y, qRgb(40 + x / 2 + t, 60 + y / 2 + t, 90 + (x + y) / 5 + t));
                }
        QList<QImage> frames{scene, scene};
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const QRgb p = scene.pixel(x, y);
                frames[1].setPixel(
                    x, y, qRgb(qRed(p) + grain(random), qGreen(p) + grain(random), qBlue(p) + grain(random)));
            }
        const GifEncoder::Result r = GifEncoder::encode(frames, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const QImage first = decodedFrame(r.gif, 0), second = decodedFrame(r.gif, 1);
        int same = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                same += first.pixel(x, y) == second.pixel(x, y);
        QVERIFY2(same * 100 >= 240 * 240 * minSamePercent, qPrintable(QString::number(same)));
        if (smooth) {
            // As close to its source, block by block, as the first frame is to its own.
            const auto [mean0, worst0] = blockError(frames[0], first);
            const auto [mean1, worst1] = blockError(frames[1], second);
            QVERIFY2(
                mean1 < mean0 + 0.1 && worst1 < worst0 + 1,
                qPrintable(QStringLiteral("%1 %2, %3 %4").arg(mean0).arg(worst0).arg(mean1).arg(worst1)));
        } else {
            const double db = psnr(frames[1], second);
            QVERIFY2(db > 24, qPrintable(QString::number(db)));
        }
    }

    void stillSmoothAreaStaysUnchanged()
    {
        // A smooth gradient holds still in the upper part while a square moves below it. The still part
        // must decode to the same bytes in every frame and be left out of the later frames altogether.
        QList<QImage> frames;
        for (int i = 0; i < 5; ++i)
            frames << gradientFrame(QPoint(20 + 35 * i, 170 - 5 * i));
        const GifEncoder::Result r = GifEncoder::encode(frames, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.frames.size(), 5);
        const QImage first = gif.frames[0].convertToFormat(QImage::Format_ARGB32);
        for (int i = 1; i < 5; ++i) {
            const QImage f = gif.frames[i].convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < 140; ++y)
                QVERIFY2(std::memcmp(first.constScanLine(y), f.constScanLine(y), 240 * 4) == 0,
                         qPrintable(QStringLiteral("frame %1, row %2").arg(i).arg(y)));
            QVERIFY(f != first); // the square did move
        }
        const QList<FrameBlock> blocks = frameBlocks(r.gif);
        QCOMPARE(blocks.size(), 5);
        QCOMPARE(blocks[0].rect, QRect(0, 0, 240, 240));
        for (int i = 1; i < 5; ++i) {
            QVERIFY2(blocks[i].rect.top() >= 140, qPrintable(QString::number(blocks[i].rect.top())));
            QCOMPARE(blocks[i].disposal, 1); // left in place for the next frame to lie over
            QVERIFY(blocks[i].transparent >= 0);
        }
        // Another decoder composites the frames the same way.
        const QList<QImage> magick = framesByMagick(r.gif);
        QCOMPARE(magick.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(magick[i], gif.frames[i].convertToFormat(QImage::Format_ARGB32));
    }

    void stillPictureUnderAMovingSquareStaysPut_data()
    {
        // A small square moves over a still picture. Error diffusion carries what changed on down the scan
        // order; taken afresh there, the pixels after the square would draw their pattern anew (some twenty
        // of them a frame here). Only the square's path may change.
        QTest::addColumn<bool>("grain"); // else a fine weave
        QTest::newRow("grain over a gradient") << true;
        QTest::newRow("a fine weave over a gradient") << false;
    }
    void stillPictureUnderAMovingSquareStaysPut()
    {
        QFETCH(bool, grain);
        std::mt19937 random(5);
        QImage scene(240, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const int t = grain ? int(random() % 7) - 3 : ((x / 3 + y / 2) % 3) * 4 - 4;
                scene.setPixel(x, y, qRgb(60 + x / 2 + t, 90 + y / 3 + t, 140 - (x + y) / 6 + t));
            }
        QList<QImage> frames;
        QList<QRect> squares;
        for (int i = 0; i < 6; ++i) {
            squares << QRect(30 + 25 * i, 60 + 10 * i, 20, 20);
            frames << scene.copy();
            QPainter(&frames.last()).fillRect(squares.last(), QColor(230, 40, 60));
        }
        const GifEncoder::Result r = GifEncoder::encode(frames, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.frames.size(), 6);
        for (int i = 1; i < 6; ++i) {
            const QImage before = gif.frames[i - 1].convertToFormat(QImage::Format_RGB32);
            const QImage now = gif.frames[i].convertToFormat(QImage::Format_RGB32);
            const QRect path = squares[i] | squares[i - 1];
            int changed = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 240; ++x)
                    changed += !path.contains(x, y) && now.pixel(x, y) != before.pixel(x, y);
            QVERIFY2(changed == 0, qPrintable(QStringLiteral("frame %1: %2 pixels").arg(i).arg(changed)));
            const QRgb square = now.pixel(squares[i].center()); // the square did move
            QVERIFY2(qRed(square) > 200 && qGreen(square) < 80, qPrintable(QString::number(square, 16)));
        }
    }

    void unchangedFrameKeepsItsDelay()
    {
        // Nothing changes after the first frame: each later frame is one transparent pixel, shown as long.
        const QImage img = gradientFrame(QPoint(100, 100));
        const GifEncoder::Result r = GifEncoder::encode({img, img, img}, {}, 0.25f, 240);
        QVERIFY(r.ok());
        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.frames.size(), 3);
        QCOMPARE(gif.delaysMs, QList<int>({250, 250, 250}));
        QCOMPARE(gif.frames[2], gif.frames[0]);
        const QList<FrameBlock> blocks = frameBlocks(r.gif);
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[1].rect.size(), QSize(1, 1));
        QCOMPARE(blocks[2].rect.size(), QSize(1, 1));
        QVERIFY(blocks[2].transparent >= 0);
    }

    void writerCodesAnyTable_data()
    {
        QTest::addColumn<int>("colours");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("noise"); // random indices fill the coder's dictionary again and again
        QTest::newRow("2 colours, stripes") << 2 << QSize(240, 240) << false;
        QTest::newRow("3 colours padded to 4, noise") << 3 << QSize(97, 61) << true;
        QTest::newRow("16 colours, noise") << 16 << QSize(240, 240) << true;
        QTest::newRow("256 colours, noise") << 256 << QSize(240, 240) << true;
        QTest::newRow("256 colours, runs") << 256 << QSize(240, 240) << false;
        QTest::newRow("one pixel") << 5 << QSize(1, 1) << false;
    }
    void writerCodesAnyTable()
    {
        QFETCH(int, colours);
        QFETCH(QSize, size);
        QFETCH(bool, noise);
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table << qRgb(i, 255 - i, (i * 37) % 256);
        std::mt19937 random(colours);
        std::vector<GifWriter::Frame> frames;
        for (int f = 0; f < 2; ++f) {
            QImage img(size, QImage::Format_Indexed8);
            img.setColorTable(table);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    img.scanLine(y)[x] = uchar(noise ? random() % colours : ((x / 7 + y / 3 + f) % colours));
            frames.push_back({img, 7, true});
        }
        const QByteArray gif = GifWriter::write(frames, size);
        QVERIFY(gif.startsWith("GIF89a") && gif.endsWith(';'));
        const roadtest::DecodedGif qt = roadtest::decodeGif(gif);
        const QList<QImage> magick = framesByMagick(gif);
        QCOMPARE(qt.frames.size(), 2);
        QCOMPARE(magick.size(), 2);
        QCOMPARE(qt.loopCount, -1);
        for (int f = 0; f < 2; ++f) {
            const QImage want = frames[size_t(f)].indexed.convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(qt.frames[f].convertToFormat(QImage::Format_ARGB32), want);
            QCOMPARE(magick[f], want);
            QCOMPARE(qt.delaysMs[f], 70);
        }
    }

    void writerRefusesWhatItCannotWrite()
    {
        QImage indexed(4, 4, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
        indexed.fill(0);
        QVERIFY(GifWriter::write({}, QSize(4, 4)).isEmpty());
        QVERIFY(GifWriter::write({{indexed, 5, true}}, QSize(5, 4)).isEmpty());
        QVERIFY(GifWriter::write({{indexed.convertToFormat(QImage::Format_RGB32), 5, true}}, QSize(4, 4))
                    .isEmpty());
        QVERIFY(!GifWriter::write({{indexed, 5, true}}, QSize(4, 4)).isEmpty());
    }

    void exactAndReducedFramesTakeTurns()
    {
        // Frames of few colours keep their own tables between frames on the shared palette; each still
        // lies over the one before as it was, whichever of the two kinds that one is.
        QImage flat(240, 240, QImage::Format_RGB32);
        flat.fill(qRgb(12, 200, 77));
        QPainter(&flat).fillRect(20, 20, 100, 60, QColor(201, 3, 250));
        const QImage smooth = gradientFrame(QPoint(150, 150));
        const QList<QImage> frames{flat, smooth, flat, flat, smooth};
        const GifEncoder::Result r = GifEncoder::encode(frames, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const roadtest::DecodedGif gif = roadtest::decodeGif(r.gif);
        QCOMPARE(gif.frames.size(), 5);
        for (int i : {0, 2, 3})
            QCOMPARE(gif.frames[i].convertToFormat(QImage::Format_ARGB32),
                     flat.convertToFormat(QImage::Format_ARGB32));
        for (int i : {1, 4}) {
            const double db = psnr(smooth, gif.frames[i].convertToFormat(QImage::Format_RGB32));
            QVERIFY2(db > 32, qPrintable(QString::number(db)));
        }
        const QList<FrameBlock> blocks = frameBlocks(r.gif);
        QCOMPARE(blocks.size(), 5);
        QCOMPARE(blocks[3].rect.size(), QSize(1, 1)); // the same as the frame before
        QCOMPARE(framesByMagick(r.gif).size(), 5);
    }

    void writerWritesOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("colours");           // in each frame's table
        QTest::addColumn<bool>("transparentEntry"); // the table's last entry is the transparent one
        QTest::addColumn<bool>("shuffled");         // each frame lists the colours in another order
        QTest::addColumn<QRect>("moving");          // what changes from frame to frame; empty: nothing
        QTest::newRow("255 colours and a transparent entry") << 256 << true << false << QRect(30, 20, 40, 25);
        QTest::newRow("16 colours, room for a transparent entry")
            << 16 << false << false << QRect(10, 50, 60, 30);
        QTest::newRow("4 colours, a transparent entry would double the table")
            << 4 << false << false << QRect(0, 0, 90, 12);
        QTest::newRow("256 colours, no room for transparency")
            << 256 << false << false << QRect(5, 5, 20, 70);
        QTest::newRow("256 colours repeated: one pixel") << 256 << false << false << QRect();
        QTest::newRow("the same colours at other indices") << 40 << false << true << QRect(60, 30, 30, 30);
    }
    void writerWritesOnlyWhatChanged()
    {
        // Noise that holds still but for a moving patch: each frame after the first is written as its
        // changed rectangle, its unchanged pixels there transparent or in their own colour, and every
        // decoder shows each frame exactly as given.
        QFETCH(int, colours);
        QFETCH(bool, transparentEntry);
        QFETCH(bool, shuffled);
        QFETCH(QRect, moving);
        const QSize size(120, 90);
        const int opaque = transparentEntry ? colours - 1 : colours;
        QList<QRgb> palette;
        for (int i = 0; i < opaque; ++i)
            palette << qRgb(i, (i * 7) % 256, 255 - i);
        std::mt19937 random{uint32_t(colours)};
        QList<QList<int>> shown(1); // each frame's palette colour per pixel
        for (int k = 0; k < size.width() * size.height(); ++k)
            shown[0] << int(random() % uint32_t(opaque));
        for (int f = 1; f < 3; ++f) {
            shown << shown[f - 1];
            const QRect patch = moving.translated(7 * f, 3 * f) & QRect(QPoint(), size);
            for (int y = patch.top(); y <= patch.bottom() && !moving.isEmpty(); ++y)
                for (int x = patch.left(); x <= patch.right(); ++x)
                    shown[f][y * size.width() + x] = int(random() % uint32_t(opaque));
        }
        std::vector<GifWriter::Frame> frames;
        for (int f = 0; f < 3; ++f) {
            QList<int> order(opaque); // table entry -> palette colour
            std::iota(order.begin(), order.end(), 0);
            if (shuffled)
                std::shuffle(order.begin(), order.end(), random);
            QList<int> entryOf(opaque);
            QList<QRgb> table;
            for (int e = 0; e < opaque; ++e) {
                entryOf[order[e]] = e;
                table << palette[order[e]];
            }
            if (transparentEntry)
                table << GifQuantizer::kTransparent;
            QImage img(size, QImage::Format_Indexed8);
            img.setColorTable(table);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    img.scanLine(y)[x] = uchar(entryOf[shown[f][y * size.width() + x]]);
            frames.push_back({img, 10, true});
        }
        const QByteArray gif = GifWriter::write(frames, size);
        const roadtest::DecodedGif qt = roadtest::decodeGif(gif);
        const QList<QImage> magick = framesByMagick(gif);
        QCOMPARE(qt.frames.size(), 3);
        QCOMPARE(magick.size(), 3);
        const QList<FrameBlock> blocks = frameBlocks(gif);
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[0].rect, QRect(QPoint(), size));
        for (int f = 0; f < 3; ++f) {
            const QImage want = frames[size_t(f)].indexed.convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(qt.frames[f].convertToFormat(QImage::Format_ARGB32), want);
            QCOMPARE(magick[f], want);
            if (f == 0)
                continue;
            QRect changed;
            for (int k = 0; k < size.width() * size.height(); ++k)
                if (shown[f][k] != shown[f - 1][k])
                    changed |= QRect(k % size.width(), k / size.width(), 1, 1);
            QCOMPARE(blocks[f].rect, changed.isEmpty() ? QRect(0, 0, 1, 1) : changed);
        }
    }

    void writerChoosesTheShorterCoding_data()
    {
        // Still noise with a few changed pixels codes shorter transparent; a repeating pattern that was
        // spotted with another colour codes shorter in its own colours. With both, the frame mixes them
        // per pixel and is shorter than either alone; with the pattern alone, choosing per pixel breaks
        // its strings, and the frame is written with no pixel transparent.
        QTest::addColumn<int>("noiseRows"); // at the top; the pattern below
        QTest::addColumn<bool>("mixed");
        QTest::newRow("still noise above, a spotted pattern below") << 32 << true;
        QTest::newRow("a spotted pattern throughout") << 0 << false;
    }
    void writerChoosesTheShorterCoding()
    {
        QFETCH(int, noiseRows);
        QFETCH(bool, mixed);
        const int w = 96, h = 64;
        QList<QRgb> table;
        for (int i = 0; i < 15; ++i)
            table << qRgb(10 * i, 255 - 9 * i, (i * 53) % 256);
        table << GifQuantizer::kTransparent;
        const uchar clear = 15;
        std::mt19937 random(5);
        QImage previous(w, h, QImage::Format_Indexed8), next(w, h, QImage::Format_Indexed8);
        previous.setColorTable(table);
        next.setColorTable(table);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uchar &was = previous.scanLine(y)[x], &now = next.scanLine(y)[x];
                if (y < noiseRows) {
                    was = uchar(random() % 15);
                    now = random() % 8 == 0 ? uchar((was + 1 + random() % 14) % 15) : was;
                } else {
                    now = uchar(x % 4);
                    was = random() % 5 == 0 ? uchar(9) : now;
                }
            }
        QImage cleared = next.copy();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (cleared.scanLine(y)[x] == previous.scanLine(y)[x])
                    cleared.scanLine(y)[x] = clear;

        const GifWriter::Coded coded = GifWriter::code({next, 10, true}, &previous);
        QCOMPARE(coded.transparent, int(clear));
        const QRect r = coded.rect;
        auto alone = [&](const QImage &img) {
            return GifWriter::lzw(img.constScanLine(r.top()) + r.left(), r.width(), r.height(),
                                  img.bytesPerLine(), 4)
                .size();
        };
        const qsizetype own = alone(next), transparent = alone(cleared);
        QVERIFY2(mixed ? coded.data.size() < std::min(own, transparent) : coded.data.size() == own,
                 qPrintable(QStringLiteral("%1 against own colours %2, transparent %3")
                                .arg(coded.data.size())
                                .arg(own)
                                .arg(transparent)));

        const QByteArray gif = GifWriter::write({{previous, 10, true}, {next, 10, true}}, QSize(w, h));
        const roadtest::DecodedGif qt = roadtest::decodeGif(gif);
        const QList<QImage> magick = framesByMagick(gif);
        QCOMPARE(qt.frames.size(), 2);
        QCOMPARE(magick.size(), 2);
        const QImage want = next.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qt.frames[1].convertToFormat(QImage::Format_ARGB32), want);
        QCOMPARE(magick[1], want);
    }

    void clearPartsStayClearForEveryDecoder()
    {
        // Pictures with clear parts: each frame is cleared to the background, which must be the transparent
        // entry, so that a decoder that fills the background with its colour keeps the holes clear too.
        QImage first(240, 240, QImage::Format_ARGB32);
        first.fill(Qt::transparent);
        QPainter(&first).fillRect(0, 0, 120, 240, QColor(200, 40, 40));
        QImage second = first.copy();
        QPainter(&second).fillRect(0, 0, 120, 100, QColor(40, 40, 200));
        const GifEncoder::Result r = GifEncoder::encode({first, second}, {}, 0.15f, 240);
        QVERIFY(r.ok());
        const QList<FrameBlock> blocks = frameBlocks(r.gif);
        QCOMPARE(blocks.size(), 2);
        QVERIFY(uchar(r.gif[10]) & 0x80); // a global table
        int onGlobal = 0;
        for (const FrameBlock &b : blocks) {
            QCOMPARE(b.disposal, 2);
            if (!b.localTable) {
                ++onGlobal;
                QCOMPARE(int(uchar(r.gif[11])), b.transparent); // the background
            }
        }
        QVERIFY(onGlobal > 0);
        // gifsicle's unoptimiser draws each frame as GIF89a says, background colour included.
        QProcess gifsicle;
        gifsicle.start(QStringLiteral("gifsicle"), {QStringLiteral("-U")});
        QVERIFY2(gifsicle.waitForStarted(), "gifsicle is needed (scripts/install-deps)");
        gifsicle.write(r.gif);
        gifsicle.closeWriteChannel();
        QVERIFY(gifsicle.waitForFinished(30000));
        const roadtest::DecodedGif unoptimised = roadtest::decodeGif(gifsicle.readAllStandardOutput());
        QCOMPARE(unoptimised.frames.size(), 2);
        for (const QImage &f : unoptimised.frames) {
            QCOMPARE(qAlpha(f.pixel(180, 100)), 0);
            QCOMPARE(qAlpha(f.pixel(60, 200)), 255);
        }
    }

    void holesStayClearNextToPicturesOfAllColours()
    {
        // Two pictures of exactly 256 colours (each its own), then one with a hole. Each frame is cleared to
        // the background before the next; each must carry a transparent entry, the background must be it,
        // and the hole must decode clear in Qt (the program's own player) and in PIL.
        auto allColours = [](int shift) {
            QImage img(240, 240, QImage::Format_RGB32);
            for (int k = 0; k < 256; ++k)
                QPainter(&img).fillRect(k % 16 * 15, k / 16 * 15, 15, 15,
                                        QColor(k, (k * 7 + shift) % 256, (255 - k + 3 * shift) % 256));
            return img;
        };
        const QImage first = allColours(0), second = allColours(50);
        QImage holed(240, 240, QImage::Format_ARGB32);
        holed.fill(QColor(30, 160, 90));
        {
            QPainter p(&holed);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRect(60, 60, 80, 80), Qt::transparent);
        }
        const GifEncoder::Result r = GifEncoder::encode({first, second, holed}, {}, 0.15f, 240);
        QVERIFY(r.ok());

        const QList<FrameBlock> blocks = frameBlocks(r.gif);
        QCOMPARE(blocks.size(), 3);
        QVERIFY(uchar(r.gif[10]) & 0x80); // a global table
        int onGlobal = 0;
        for (const FrameBlock &b : blocks) {
            QVERIFY(b.transparent >= 0);
            if (!b.localTable) {
                ++onGlobal;
                QCOMPARE(int(uchar(r.gif[11])), b.transparent); // the background
            }
        }
        QVERIFY(onGlobal > 0);

        // A picture of 256 colours gives up only one of them to make room.
        const roadtest::DecodedGif qt = roadtest::decodeGif(r.gif);
        QCOMPARE(qt.frames.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const QImage want = (i == 0 ? first : second).convertToFormat(QImage::Format_ARGB32);
            const QImage got = qt.frames[i].convertToFormat(QImage::Format_ARGB32);
            int differ = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 240; ++x)
                    differ += got.pixel(x, y) != want.pixel(x, y);
            QVERIFY2(differ <= 15 * 15, qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(differ)));
        }
        const QImage last = qt.frames[2].convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(last.pixel(100, 100)), 0);
        QCOMPARE(last.pixel(10, 10), qRgb(30, 160, 90));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("holed.gif"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(r.gif) == r.gif.size());
        file.close();
        QProcess pil; // Debian's interpreter, which python3-pil is installed for
        pil.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sys; from PIL import Image\n"
                                  "im = Image.open(sys.argv[1]); im.seek(2); f = im.convert('RGBA')\n"
                                  "print(f.getpixel((100, 100))[3], f.getpixel((10, 10)))"),
                   path});
        QVERIFY2(pil.waitForFinished(30000) && pil.exitCode() == 0, pil.readAllStandardError().constData());
        QCOMPARE(pil.readAllStandardOutput().trimmed(), QByteArray("0 (30, 160, 90, 255)"));
    }

    void repeatedFrameCostsFewBytes_data()
    {
        // The last frame is repeated. What the repeat adds is one transparent pixel, on the global table when
        // that has a transparent entry, else on a table of two entries: never a whole table. (The repeat
        // also weighs the palette's choice towards that frame, which may move the other frames' bytes.)
        QTest::addColumn<QList<QImage>>("once");
        QTest::addColumn<bool>("onGlobal");
        auto picture = [](QColor ground, QColor square, QPoint at) {
            QImage img(240, 240, QImage::Format_RGB32);
            img.fill(ground);
            QPainter(&img).fillRect(QRect(at, QSize(50, 50)), square);
            return img;
        };
        QList<QImage> few;
        for (int i = 0; i < 3; ++i)
            few << picture(QColor(200, 30, 30), QColor(20, 20, 220), {20 + 30 * i, 20 + 10 * i});
        QTest::newRow("few colours, the global table's")
            << few << false; // no transparent entry in it: the repeat brings its own
        few << picture(QColor(10, 120, 10), QColor(250, 250, 0), {100, 100});
        QTest::newRow("few colours, not the global table's") << few << false;
        QTest::newRow("on the palette, which has a transparent entry")
            << QList<QImage>{gradientFrame(QPoint(30, 30)), gradientFrame(QPoint(90, 60))} << true;
    }
    void repeatedFrameCostsFewBytes()
    {
        QFETCH(QList<QImage>, once);
        QFETCH(bool, onGlobal);
        const GifEncoder::Result longer =
            GifEncoder::encode(once + QList<QImage>{once.last()}, {}, 0.15f, 240);
        QVERIFY(longer.ok());
        const QList<FrameBlock> blocks = frameBlocks(longer.gif);
        const int n = int(once.size()) + 1;
        QCOMPARE(blocks.size(), n);
        const qsizetype cost = longer.gif.size() - 1 - blocks.last().start; // up to the trailer
        QVERIFY2(blocks.last().start > 0 && cost < 40, qPrintable(QString::number(cost)));
        QCOMPARE(blocks.last().rect, QRect(0, 0, 1, 1));
        QCOMPARE(blocks.last().localTable, !onGlobal);
        QVERIFY(blocks.last().transparent >= 0);
        const roadtest::DecodedGif qt = roadtest::decodeGif(longer.gif);
        const QList<QImage> magick = framesByMagick(longer.gif);
        QCOMPARE(qt.frames.size(), n);
        QCOMPARE(magick.size(), n);
        QCOMPARE(qt.frames.last(), qt.frames[n - 2]);
        QCOMPARE(magick.last(), magick[n - 2]);
    }

    void nothingTakenIsAnError()
    {
        const GifEncoder::Result r =
            GifEncoder::encode(roadtest::colourFrames(3), {false, false, false}, 0.15f, 240);
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.gif.isEmpty());
    }

    // Two saves in the same second, as two copies of the program pressing Done together, keep both GIFs:
    // the second name gets a suffix, and writers racing for one name never replace each other's file.
    void sameSecondNeverReplaces()
    {
        const QDateTime when(QDate(2012, 3, 4), QTime(5, 6, 7));
        QCOMPARE(GifEncoder::fileNameFor(when), QStringLiteral("MirvoGif-20120304-050607.gif"));
        const QString docs = platform::Paths::documents();
        QString error;
        QCOMPARE(GifEncoder::writeToDocuments("GIF89a-first", when, &error),
                 docs + QStringLiteral("/MirvoGif-20120304-050607.gif"));
        QCOMPARE(GifEncoder::writeToDocuments("GIF89a-second", when, &error),
                 docs + QStringLiteral("/MirvoGif-20120304-050607-2.gif"));

        constexpr int kWriters = 8;
        QList<QString> paths(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                QString e;
                paths[i] = GifEncoder::writeToDocuments("GIF89a-racer-" + QByteArray::number(i), when, &e);
            });
        for (std::thread &t : writers)
            t.join();
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), kWriters);
        for (int i = 0; i < kWriters; ++i) {
            QFile f(paths[i]);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), "GIF89a-racer-" + QByteArray::number(i));
        }
        QFile first(docs + QStringLiteral("/MirvoGif-20120304-050607.gif"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("GIF89a-first"));
        // Only the GIFs: no temporary file is left beside them.
        QCOMPARE(QDir(docs).entryList(QDir::Files | QDir::Hidden).size(), kWriters + 2);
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
