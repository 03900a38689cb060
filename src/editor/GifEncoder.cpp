#include "editor/GifEncoder.h"

#include "editor/EncodeProgress.h"
#include "editor/GifQuantizer.h"
#include "platform/ImageFill.h"
#include "platform/Localized.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>
#include <mutex>

#include <wand/MagickWand.h>

using platform::L;

namespace {

struct WandDeleter {
    void operator()(MagickWand *w) const
    {
        if (w)
            DestroyMagickWand(w);
    }
};
using WandPtr = std::unique_ptr<MagickWand, WandDeleter>;

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "png");
    writer.setCompression(1); // a scratch copy for the library: speed over size
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

void GifEncoder::initializeLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (IsMagickWandInstantiated() == MagickFalse)
            MagickWandGenesis();
    });
}

int GifEncoder::normalizedGifSize(int value)
{
    return (value == 240 || value == 200 || value == 120) ? value : 240;
}

int GifEncoder::gifSize()
{
    return normalizedGifSize(platform::UserDefaults::standard().value(QStringLiteral("gifSize"), 0).toInt());
}

int GifEncoder::delayForInterval(float interval)
{
    return int(interval * 100.0f);
}

GifEncoder::Result GifEncoder::encode(const QList<QImage> &sequence, const QList<bool> &taken, float interval,
                                      int size, EncodeProgress *progress, Palette palette)
{
    initializeLibrary();
    const int n = int(sequence.size());
    const float step = n < 21 ? 0.025f : 0.0125f;
    const QSize box(size, size);
    const int delay = delayForInterval(interval);

    WandPtr gif(NewMagickWand());
    if (!gif || MagickSetFormat(gif.get(), "gif") == MagickFalse)
        return {{}, L("The GIF could not be made.")};

    int added = 0;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress->add(step);
        if (i < taken.size() && !taken.at(i))
            continue;
        const QImage scaled =
            platform::imageFillSize(sequence.at(i), box).convertToFormat(QImage::Format_RGB32);
        const QByteArray png = pngBytes(palette == Palette::Own ? GifQuantizer::quantize(scaled) : scaled);
        WandPtr frame(NewMagickWand());
        if (png.isEmpty() || !frame ||
            MagickReadImageBlob(frame.get(), png.constData(), size_t(png.size())) == MagickFalse)
            return {{}, L("A frame of the GIF could not be read.")};
        if (MagickSetImageDelay(frame.get(), size_t(delay)) == MagickFalse ||
            MagickAddImage(gif.get(), frame.get()) == MagickFalse)
            return {{}, L("The GIF could not be made.")};
        ++added;
    }
    if (added == 0)
        return {{}, L("The GIF could not be made.")};

    size_t length = 0;
    unsigned char *blob = MagickGetImagesBlob(gif.get(), &length);
    Result result;
    if (blob && length > 0)
        result.gif = QByteArray(reinterpret_cast<const char *>(blob), qsizetype(length));
    else
        result.error = L("The GIF could not be made.");
    if (blob)
        MagickRelinquishMemory(blob);
    return result;
}

QString GifEncoder::fileNameFor(const QDateTime &when)
{
    return QStringLiteral("MirvoGif-%1.gif")
        .arg(when.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString GifEncoder::writeToDocuments(const QByteArray &gif, const QDateTime &when, QString *error)
{
    const QString dir = platform::Paths::documents();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + fileNameFor(when);
    QSaveFile file(path);
    if (gif.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() ||
        !file.commit()) {
        if (error)
            *error = L("The GIF could not be saved.");
        return {};
    }
    return path;
}
