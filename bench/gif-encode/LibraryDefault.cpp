#include "LibraryDefault.h"

#include "platform/core/BackgroundTask.h"
#include "platform/ui/ImageFill.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wand/MagickWand.h>

namespace {

struct WandDeleter {
    void operator()(MagickWand *w) const
    {
        if (w)
            DestroyMagickWand(w);
    }
};
using WandPtr = std::unique_ptr<MagickWand, WandDeleter>;

// A scratch copy of a picture for the library to read.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "png");
    writer.setCompression(1); // speed over size
    if (!writer.write(image))
        return {};
    return bytes;
}

// A frame read into a wand of its own.
WandPtr readFrame(const QImage &image)
{
    const QByteArray bytes = pngBytes(image);
    WandPtr frame(NewMagickWand());
    if (bytes.isEmpty() || !frame ||
        MagickReadImageBlob(frame.get(), bytes.constData(), size_t(bytes.size())) == MagickFalse)
        return {};
    return frame;
}

// The frames in the library's GIF writer.
QByteArray gifOf(std::vector<WandPtr> &frames)
{
    WandPtr gif(NewMagickWand());
    if (!gif || MagickSetFormat(gif.get(), "gif") == MagickFalse)
        return {};
    for (WandPtr &frame : frames) {
        if (!frame || MagickAddImage(gif.get(), frame.get()) == MagickFalse)
            return {};
        frame.reset();
    }
    size_t length = 0;
    unsigned char *blob = MagickGetImagesBlob(gif.get(), &length);
    QByteArray out;
    if (blob && length > 0)
        out = QByteArray(reinterpret_cast<const char *>(blob), qsizetype(length));
    if (blob)
        MagickRelinquishMemory(blob);
    return out;
}

} // namespace

void LibraryDefault::start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (IsMagickWandInstantiated() == MagickFalse)
            MagickWandGenesis();
        // Its thread teams on every core, as it would be set up by default.
        MagickSetResourceLimit(ThreadResource, std::max(1u, std::thread::hardware_concurrency()));
        QImage dot(2, 2, QImage::Format_Indexed8);
        dot.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        dot.fill(1);
        std::vector<WandPtr> frames;
        frames.push_back(readFrame(dot));
        gifOf(frames);
    });
}

QByteArray LibraryDefault::encode(const QList<QImage> &frames, int edge, int delay)
{
    start();
    // Each frame becomes the library's picture on all cores; they join the GIF in order.
    std::vector<WandPtr> read(size_t(frames.size()));
    platform::BackgroundTask::forEachOnAllCores(int(frames.size()), [&](int k) {
        WandPtr frame = readFrame(
            platform::imageFillSize(frames[k], QSize(edge, edge)).convertToFormat(QImage::Format_RGB32));
        if (frame && MagickSetImageDelay(frame.get(), size_t(delay)) != MagickFalse)
            read[size_t(k)] = std::move(frame);
    });
    return gifOf(read);
}
