#pragma once
// Small pictures written by the tests themselves: animated GIFs (Qt has no GIF writer), JPEGs with an
// EXIF orientation, and a PNG whose header claims a huge size. And the stage the screens run on.
#include "support/Stage.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace libfix {

// The stage over a plain screen, after emptying the home: nothing is saved when a test starts.
inline std::unique_ptr<mirvotest::Stage> emptyStage()
{
    mirvotest::TestEnv::instance().resetHome();
    return std::make_unique<mirvotest::Stage>();
}

inline QByteArray gifBytes(const QList<QImage> &frames, int delayCs = 10)
{
    // Palette of the frames' distinct colours (fixtures use few); codes are 8 bits wide with a clear code
    // every 120 pixels, so the LZW stream is plain bytes.
    QList<QRgb> palette;
    for (const QImage &f : frames)
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                const QRgb c = f.pixel(x, y) | 0xff000000;
                if (!palette.contains(c) && palette.size() < 128)
                    palette << c;
            }
    const QSize size = frames.first().size();
    QByteArray out("GIF89a");
    auto u16 = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    u16(size.width());
    u16(size.height());
    out.append(char(0xF6)); // global table of 128 colours
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 128; ++i) {
        const QRgb c = i < palette.size() ? palette.at(i) : 0;
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QImage &f : frames) {
        out.append("\x21\xF9\x04\x00", 4);
        u16(delayCs);
        out.append("\x00\x00", 2);
        out.append(',');
        u16(0);
        u16(0);
        u16(size.width());
        u16(size.height());
        out.append('\0');
        out.append(char(7));
        QByteArray codes;
        int run = 0;
        codes.append(char(128));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                if (run == 120) {
                    codes.append(char(128));
                    run = 0;
                }
                const QRgb c = f.pixel(x, y) | 0xff000000;
                codes.append(char(std::max<qsizetype>(0, palette.indexOf(c))));
                ++run;
            }
        codes.append(char(129));
        for (qsizetype i = 0; i < codes.size(); i += 255) {
            const QByteArray block = codes.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append('\0');
    }
    out.append(';');
    return out;
}

inline QImage solid(QSize size, QColor c)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A two-frame GIF of `side` pixels, `a` then `b`, padded after its trailer to `totalBytes` when given.
inline QByteArray animatedGif(int side, QColor a, QColor b, qsizetype totalBytes = 0)
{
    QByteArray bytes = gifBytes({solid({side, side}, a), solid({side, side}, b)});
    if (totalBytes > bytes.size())
        bytes.append(QByteArray(totalBytes - bytes.size(), '\0'));
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A JPEG whose EXIF orientation tag says how to turn the stored picture for display.
inline QByteArray jpegWithOrientation(const QImage &stored, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    stored.save(&buf, "JPEG", 95);
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff.append("\x00\x01", 2);         // one entry
    tiff.append("\x01\x12\x00\x03", 4); // Orientation, SHORT
    tiff.append("\x00\x00\x00\x01", 4); // count 1
    tiff.append(char(orientation >> 8));
    tiff.append(char(orientation & 0xff));
    tiff.append("\x00\x00", 2);
    tiff.append("\x00\x00\x00\x00", 4); // no next IFD
    QByteArray app1("Exif\x00\x00", 6);
    app1.append(tiff);
    QByteArray segment("\xFF\xE1", 2);
    const int len = int(app1.size()) + 2;
    segment.append(char(len >> 8));
    segment.append(char(len & 0xff));
    segment.append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// A real 1 x 1 PNG whose header then claims width x height.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    solid({1, 1}, Qt::red).save(&buf, "PNG");
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A GIF whose logical screen claims width x height.
inline QByteArray gifClaiming(quint16 width, quint16 height)
{
    QByteArray gif = animatedGif(4, Qt::red, Qt::blue);
    qToLittleEndian(width, gif.data() + 6);
    qToLittleEndian(height, gif.data() + 8);
    return gif;
}

} // namespace libfix
