// Renders the chooser's thumbnails by running every effect on the sample picture:
//   effects_thumbnails <sample.png> <resources dir> [contact sheet.png]
#include "effects/ImageHelper.h"

#include <QApplication>
#include <QPainter>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s sample.png resources-dir [sheet.png]\n", argv[0]);
        return 2;
    }
    const QImage sample =
        ImageHelper::imageFillSize(QImage(QString::fromLocal8Bit(argv[1])), QSize(240, 240));
    const QString out = QString::fromLocal8Bit(argv[2]);
    // A fixed date makes any effect that reads the context's date render the same on every run.
    const EffectContext context{[] { return QDate(2012, 12, 31); }, nullptr};
    // Five columns of 250 and three rows of 270 leave room for 15 effects: each 240 square, a
    // 20-pixel label under it, and margins. Effect 7, for example, goes at (505, 275).
    QImage sheet(5 * 250, 3 * 270, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(30, 34, 39));
    QPainter sp(&sheet);
    sp.setPen(Qt::white);
    for (int i = 0; i < ImageHelper::kEffectCount; ++i) {
        const QImage full = ImageHelper::applyEffect(i, sample, context);
        const QImage thumb = full.scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The first write that fails stops the run with status 1; thumbnails written before it
        // stay on disk.
        if (!thumb.save(out + QLatin1Char('/') + ImageHelper::effectThumbnail(i))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ImageHelper::effectThumbnail(i)));
            return 1;
        }
        const QPoint at((i % 5) * 250 + 5, (i / 5) * 270 + 5);
        sp.drawImage(at, full);
        sp.drawText(QRect(at + QPoint(0, 242), QSize(240, 20)), Qt::AlignCenter, ImageHelper::effectLabel(i));
    }
    sp.end();
    // Whether the sheet saved is not checked, so the status stays 0 even if it was not written.
    if (argc > 3)
        sheet.save(QString::fromLocal8Bit(argv[3]));
    return 0;
}
