#include "editor/GifEncoder.h"

#include "editor/EncodeProgress.h"
#include "editor/GifQuantizer.h"
#include "editor/GifWriter.h"
#include "platform/core/BackgroundTask.h"
#include "platform/core/PageBlock.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ImageFill.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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

// A scratch copy of a picture for the library to read.
QByteArray imageBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, format);
    writer.setCompression(1); // speed over size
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
        // The library loads its PNG reader and GIF writer on first use; loading them now spares the first
        // GIF made by the library that wait.
        QImage dot(2, 2, QImage::Format_Indexed8);
        dot.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        dot.fill(1);
        WandPtr gif(NewMagickWand());
        if (!gif || MagickSetFormat(gif.get(), "gif") == MagickFalse)
            return;
        const QByteArray bytes = imageBytes(dot, "png");
        WandPtr frame(NewMagickWand());
        if (frame && MagickReadImageBlob(frame.get(), bytes.constData(), size_t(bytes.size())) != MagickFalse)
            MagickAddImage(gif.get(), frame.get());
        size_t length = 0;
        if (unsigned char *blob = MagickGetImagesBlob(gif.get(), &length))
            MagickRelinquishMemory(blob);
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

namespace {

// The taken frames reduced to indexed pictures and coded for the file. Frames of 256 colours or fewer keep
// theirs; the others share one palette chosen for all of them, so a pixel that stays the same keeps its
// colour. Where a frame's pixel shows the same colour as the frame before, it is written transparent over it
// (the file shrinks, the frames look the same), unless a frame has transparent pixels of its own: then every
// frame clears to the background instead.
std::vector<GifWriter::Coded> reduceFrames(const std::vector<QImage> &frames, const QSize &box, int delay)
{
    const int n = int(frames.size());
    const int w = box.width(), h = box.height();
    // Every frame's pictures in one block: scaled, on the palette, and as written.
    const qsizetype colourLine = qsizetype(w) * 4, indexLine = (qsizetype(w) + 3) & ~qsizetype(3);
    const qsizetype colourBytes = colourLine * h, indexBytes = indexLine * h;
    const platform::PageBlock memory(size_t(n) * size_t(colourBytes + 2 * indexBytes));
    uchar *const colourBase = static_cast<uchar *>(memory.data());
    uchar *const indexBase = colourBase + n * colourBytes;
    uchar *const writtenBase = indexBase + n * indexBytes;
    std::vector<QImage> scaled(n), indexed(n);
    std::vector<std::optional<QList<QRgb>>> exact(n);
    std::vector<char> transparent(n, 0);
    GifQuantizer::Histogram shared;
    std::mutex sharedLock;
    platform::BackgroundTask::forEachOnCores(n, GifWriter::kThreads, [&](int i) {
        uchar *bits = colourBase + i * colourBytes;
        QImage canvas(bits, w, h, colourLine, QImage::Format_ARGB32_Premultiplied);
        platform::imageFillInto(frames[i], canvas);
        auto *pixels = reinterpret_cast<QRgb *>(bits);
        for (qsizetype k = 0; k < qsizetype(w) * h; ++k)
            if (qAlpha(pixels[k]) != 255)
                pixels[k] = qUnpremultiply(pixels[k]);
        scaled[i] = QImage(bits, w, h, colourLine, QImage::Format_ARGB32);
        transparent[i] = GifQuantizer::hasTransparency(scaled[i]);
        exact[i] = GifQuantizer::exactColours(scaled[i]);
        if (exact[i])
            return;
        std::lock_guard lock(sharedLock); // counting is quick beside scaling; one table keeps memory small
        shared.add(scaled[i]);
    });
    const GifQuantizer::Palette palette(std::move(shared));
    // Frames are handed out in order and each follows the one before row by row, so both threads work at
    // once. A frame on the palette is made here, as the next frame's worker reads it while it is being
    // filled.
    std::vector<std::atomic<int>> rowsDone(n);
    const QList<QRgb> table = palette.table();
    for (int i = 0; i < n; ++i)
        if (!exact[i]) {
            indexed[i] = QImage(indexBase + i * indexBytes, w, h, indexLine, QImage::Format_Indexed8);
            indexed[i].setColorTable(table);
        }
    const bool ownTransparency = std::find(transparent.begin(), transparent.end(), 1) != transparent.end();
    const int rows = box.height();
    auto waitForRows = [&](int i) {
        for (int done; (done = rowsDone[i].load(std::memory_order_acquire)) < rows;)
            rowsDone[i].wait(done, std::memory_order_acquire);
    };
    // Each frame is coded for the file as soon as it and the one before are made.
    std::vector<GifWriter::Coded> out(n);
    platform::BackgroundTask::forEachOnCores(n, GifWriter::kThreads, [&](int i) {
        if (exact[i]) {
            indexed[i] = GifQuantizer::mapExact(scaled[i], *exact[i]);
            rowsDone[i].store(rows, std::memory_order_release);
            rowsDone[i].notify_all();
        } else {
            GifQuantizer::Palette::Follow follow;
            if (i > 0 && !exact[i - 1])
                follow = {&indexed[i - 1], &scaled[i - 1], &rowsDone[i - 1]};
            palette.mapInto(scaled[i], indexed[i], follow, &rowsDone[i]);
        }
        QImage frame(writtenBase + i * indexBytes, w, h, indexLine, QImage::Format_Indexed8);
        for (int y = 0; y < h; ++y)
            std::memcpy(frame.scanLine(y), indexed[i].constScanLine(y), size_t(w));
        frame.setColorTable(indexed[i].colorTable());
        if (ownTransparency) {
            // Cleared to transparent, not to an opaque background colour, whatever the decoder.
            QList<QRgb> table = frame.colorTable();
            if (!table.contains(GifQuantizer::kTransparent) && table.size() < 256) {
                table.append(GifQuantizer::kTransparent);
                frame.setColorTable(table);
            }
        } else if (i > 0) {
            waitForRows(i - 1);
            GifQuantizer::clearUnchanged(frame, indexed[i - 1]);
        }
        out[i] = GifWriter::code({frame, delay, !ownTransparency}, i == 0);
    });
    return out;
}

} // namespace

namespace {

// The library's default path: full-colour frames, reduced and written by the library.
GifEncoder::Result encodeWithLibrary(const std::vector<QImage> &frames, const QSize &box, int delay)
{
    GifEncoder::initializeLibrary();
    WandPtr gif(NewMagickWand());
    if (!gif || MagickSetFormat(gif.get(), "gif") == MagickFalse)
        return {{}, L("The GIF could not be made.")};
    // Each frame becomes the library's picture on all cores; they join the GIF in order below.
    enum class Failure { None, Unread, Unmade };
    const int count = int(frames.size());
    std::vector<WandPtr> read(count);
    std::vector<Failure> failures(count, Failure::None);
    platform::BackgroundTask::forEachOnAllCores(count, [&](int k) {
        const QByteArray bytes =
            imageBytes(platform::imageFillSize(frames[k], box).convertToFormat(QImage::Format_RGB32), "png");
        WandPtr frame(NewMagickWand());
        if (bytes.isEmpty() || !frame ||
            MagickReadImageBlob(frame.get(), bytes.constData(), size_t(bytes.size())) == MagickFalse) {
            failures[k] = Failure::Unread;
            return;
        }
        if (MagickSetImageDelay(frame.get(), size_t(delay)) == MagickFalse) {
            failures[k] = Failure::Unmade;
            return;
        }
        read[k] = std::move(frame);
    });
    for (Failure f : failures)
        if (f != Failure::None)
            return {{},
                    f == Failure::Unread ? L("A frame of the GIF could not be read.")
                                         : L("The GIF could not be made.")};
    for (WandPtr &frame : read) {
        if (MagickAddImage(gif.get(), frame.get()) == MagickFalse)
            return {{}, L("The GIF could not be made.")};
        frame.reset();
    }
    size_t length = 0;
    unsigned char *blob = MagickGetImagesBlob(gif.get(), &length);
    GifEncoder::Result result;
    if (blob && length > 0)
        result.gif = QByteArray(reinterpret_cast<const char *>(blob), qsizetype(length));
    else
        result.error = L("The GIF could not be made.");
    if (blob)
        MagickRelinquishMemory(blob);
    return result;
}

} // namespace

GifEncoder::Result GifEncoder::encode(const QList<QImage> &sequence, const QList<bool> &taken, float interval,
                                      int size, EncodeProgress *progress, Palette palette)
{
    const int n = int(sequence.size());
    const float step = n < 21 ? 0.025f : 0.0125f;
    const QSize box(size, size);
    const int delay = delayForInterval(interval);

    std::vector<QImage> frames;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress->add(step);
        if (i >= taken.size() || taken.at(i))
            frames.push_back(sequence.at(i));
    }
    if (frames.empty())
        return {{}, L("The GIF could not be made.")};
    if (palette == Palette::Library)
        return encodeWithLibrary(frames, box, delay);

    Result result;
    result.gif = GifWriter::assemble(reduceFrames(frames, box, delay), box);
    if (result.gif.isEmpty())
        result.error = L("The GIF could not be made.");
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
    QString name = fileNameFor(when);
    name.chop(4); // ".gif"
    QString reason;
    const QString path =
        gif.isEmpty() ? QString()
                      : platform::AtomicFile::createNew(dir, name, QStringLiteral("gif"), gif, &reason);
    if (path.isEmpty() && error)
        *error = reason.isEmpty() ? L("The GIF could not be saved.")
                                  : L("The GIF could not be saved: %1").arg(reason);
    return path;
}
