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

#include <QDir>
#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using platform::L;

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
// colour. Each frame is shown over the one before, and only what changed is written (the file shrinks, the
// frames look the same), unless a frame has transparent pixels of its own: then every frame clears to the
// background instead.
std::vector<GifWriter::Coded> reduceFrames(const std::vector<QImage> &frames, const QSize &box, int delay)
{
    const int n = int(frames.size());
    const int w = box.width(), h = box.height();
    // Every frame's pictures in one block: scaled and on the palette.
    const qsizetype colourLine = qsizetype(w) * 4, indexLine = (qsizetype(w) + 3) & ~qsizetype(3);
    const qsizetype colourBytes = colourLine * h, indexBytes = indexLine * h;
    const platform::PageBlock memory(size_t(n) * size_t(colourBytes + indexBytes));
    uchar *const colourBase = static_cast<uchar *>(memory.data());
    uchar *const indexBase = colourBase + n * colourBytes;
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
    GifQuantizer::Palette palette(std::move(shared));
    std::vector<const QImage *> reduced;
    for (int i = 0; i < n; ++i)
        if (!exact[i])
            reduced.push_back(&scaled[i]);
    palette.fitTo(reduced);
    // Frames are handed out in order and each follows the one before row by row, so both threads work at
    // once. A frame on the palette is made here, as the next frame's worker reads it while it is being
    // filled.
    std::vector<std::atomic<int>> rowsDone(n);
    // Each frame's error diffusion state, kept while the next frame follows it.
    std::vector<GifQuantizer::Palette::Errors> states(n);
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
            // Every frame of a GIF with transparency has a transparent entry: a frame cleared to the
            // background is cleared to it, whatever the decoder.
            indexed[i] = GifQuantizer::mapExact(scaled[i], *exact[i], ownTransparency);
            rowsDone[i].store(rows, std::memory_order_release);
            rowsDone[i].notify_all();
        } else {
            GifQuantizer::Palette::Follow follow;
            if (i > 0 && !exact[i - 1])
                follow = {&indexed[i - 1], &scaled[i - 1], &rowsDone[i - 1], &states[i - 1]};
            const bool followed = i + 1 < n && !exact[i + 1];
            palette.mapInto(scaled[i], indexed[i], follow, &rowsDone[i], followed ? &states[i] : nullptr);
            if (i > 0)
                states[i - 1] = {};
        }
        if (!ownTransparency && i > 0)
            waitForRows(i - 1);
        out[i] = GifWriter::code({indexed[i], delay, !ownTransparency},
                                 i > 0 && !ownTransparency ? &indexed[i - 1] : nullptr);
    });
    return out;
}

} // namespace

GifEncoder::Result GifEncoder::encode(const QList<QImage> &sequence, const QList<bool> &taken, float interval,
                                      int size, EncodeProgress *progress)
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
