#pragma once
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QList>

namespace roadtest {

// Frame i of a set: one clearly different hue per frame, so frame order survives the GIF palette.
inline QColor frameColour(int i, int count = 20)
{
    return QColor::fromHsv((i * 360 / count) % 360, 255, 230);
}

inline QImage colourFrame(int i, int count = 20, int edge = 240)
{
    QImage img(edge, edge, QImage::Format_ARGB32_Premultiplied);
    img.fill(frameColour(i, count));
    return img;
}

inline QList<QImage> colourFrames(int count)
{
    QList<QImage> out;
    for (int i = 0; i < count; ++i)
        out.append(colourFrame(i, count));
    return out;
}

// Which fixture frame a decoded picture shows, by the colour at its centre; -1 when none is close.
inline int fixtureIndex(const QImage &img, int count = 20)
{
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    int best = -1, bestDist = 40 * 40 * 3;
    for (int i = 0; i < count; ++i) {
        const QColor f = frameColour(i, count);
        const int dr = c.red() - f.red(), dg = c.green() - f.green(), db = c.blue() - f.blue();
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

struct DecodedGif {
    QList<QImage> frames;
    QList<int> delaysMs;
    int loopCount = 0;
    QList<int> order(int count = 20) const
    {
        QList<int> out;
        for (const QImage &f : frames)
            out.append(fixtureIndex(f, count));
        return out;
    }
};

inline DecodedGif decodeGif(const QByteArray &bytes)
{
    DecodedGif out;
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "gif");
    out.loopCount = reader.loopCount();
    while (reader.canRead()) {
        const QImage img = reader.read();
        if (img.isNull())
            break;
        out.frames.append(img);
        out.delaysMs.append(reader.nextImageDelay());
    }
    return out;
}

} // namespace roadtest
