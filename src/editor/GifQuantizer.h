#pragma once
#include "platform/core/PageBlock.h"

#include <QImage>
#include <QList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Reduces pictures to indexed ones of at most 256 colours for a GIF. A picture of 256 colours or fewer
// keeps them exactly; anything else is mapped to the nearest colours of a palette chosen for several
// frames together (so frames agree with each other), with error diffusion so smooth areas do not band.
// Pixels of alpha below one half become the transparent colour.
class GifQuantizer {
public:
    static constexpr QRgb kTransparent = 0; // the colour-table entry of transparent pixels

    // Colour counts of opaque pixels on a 6-bit-per-channel grid, with their sums, for choosing a palette.
    class Histogram {
    public:
        Histogram();
        void add(const QImage &image);
        bool isEmpty() const { return m_pixels == 0; }

    private:
        friend class GifQuantizer;
        // Laid out as the palette's cumulative tables (a zero plane before each axis), so the palette turns
        // them into running sums in place instead of copying them; all five in one block.
        platform::PageBlock m_block;
        uint32_t *m_w, *m_r, *m_g, *m_b;
        double *m_q;
        qint64 m_pixels = 0;
        // Every eighth pixel counted, for a palette finer than the grid where the colours fill few cells.
        std::vector<QRgb> m_sample;
    };

    // A palette of at most 255 opaque colours (one entry is left for transparency) for the counted pixels.
    class Palette {
    public:
        explicit Palette(Histogram histogram, int maxColours = 255);
        const QList<QRgb> &colours() const { return m_colours; }
        // Moves each colour a little towards the mean of what error diffusion asks of it in a few of
        // `frames` (all those to be mapped, in order): a colour made as the mean of its cells is asked,
        // once dithered, for a little more or less of a channel, and the difference shows as a shade gone
        // off over a whole area. Not safe while mapping.
        void fitTo(const std::vector<const QImage *> &frames);

        // The error diffusion's state at each pixel of a frame as mapped: three values per pixel, row after
        // row.
        struct Errors {
            std::unique_ptr<qint16[]> values;
            size_t size = 0;
        };
        // The frame before the one being mapped, on this palette. Each pixel leans towards that frame's
        // colour moved by the change of its picture, so the dithering's pattern stays where it was instead
        // of being drawn anew. Where the picture did not change at all, the pixel keeps its colour and the
        // error diffusion's state that frame had there: still parts stay exactly the same, whatever moved
        // before them in the scan. Where a pixel holds still (its picture changed little since that frame,
        // that frame's colour there is nearly as near as the nearest: loosely in texture, which hides a
        // small difference, strictly in smooth areas, where it would show; and keeping it follows the
        // picture's change no worse than a fresh colour would), it keeps that frame's colour, the difference
        // diffusing on as error: still parts of a scene stay the same and are left out of the file, and
        // grain that changes is not frozen.
        struct Follow {
            const QImage *previous = nullptr;       // that frame on this palette
            const QImage *previousSource = nullptr; // and before reduction, in the layout prepared() gives
            // Rows of `previous` finished so far, when another thread is still making it with mapInto(),
            // which wakes the waiters on it every few rows and at the end; else null.
            const std::atomic<int> *previousRows = nullptr;
            const Errors *previousErrors = nullptr; // that frame's, when it was kept
        };
        // The picture on this palette; the colour table is the palette's followed by kTransparent. Safe to
        // call from several threads at once. The error diffusion's state goes to `errors` unless it is null.
        QImage map(const QImage &image, const Follow &follow, Errors *errors = nullptr) const;
        // The same into `out`, an 8-bit picture of the same size with table() as its colours; each row
        // finished is counted in `rowsDone` unless it is null.
        void mapInto(const QImage &image, QImage &out, const Follow &follow, std::atomic<int> *rowsDone,
                     Errors *errors = nullptr) const;
        // The palette's colours followed by kTransparent.
        QList<QRgb> table() const;

    private:
        struct Entry {
            int r, g, b, index;
        };
        // Per colour, the count and sums of what was asked of it.
        using Asked = std::vector<std::array<qint64, 4>>;
        void dither(const QImage &src, QImage &out, const Follow &follow, std::atomic<int> *rowsDone,
                    Errors *errors, Asked *asked) const;
        // The lookup tables for the colours as they are.
        void index();
        int nearest(int r, int g, int b) const;
        // The nearest of all colours, walking the palette sorted by green.
        static int nearestOf(const std::vector<Entry> &byGreen, int r, int g, int b);
        void refine(std::vector<QRgb> sample);
        QList<QRgb> m_colours;
        std::vector<Entry> m_byGreen;
        // The colours by buckets of a coarse grid: each bucket's run of m_bucketItems starts at its entry.
        std::vector<uint16_t> m_bucketStart;
        std::vector<uint8_t> m_bucketItems;
        // Per cell of m_cellBits bits a channel, filled lazily: the colours that can be nearest to a point
        // in it, as a count in the low byte and their place in m_candidates above it; zero while not known.
        int m_cellBits = 0;
        size_t cellCount() const { return size_t(1) << (3 * m_cellBits); }
        std::unique_ptr<uint32_t[]> m_cells;
        // Each candidate as its squared distance to the cell above its index: nearest first.
        std::unique_ptr<uint32_t[]> m_candidates;
        mutable size_t m_candidatesUsed = 0;
        mutable std::mutex m_fillLock; // for filling a cell
    };

    // The picture in an ARGB32 layout the other operations read.
    static QImage prepared(const QImage &image);
    static bool hasTransparency(const QImage &prepared);
    // The picture's own opaque colours when they fit a colour table with room for transparent pixels.
    static std::optional<QList<QRgb>> exactColours(const QImage &prepared);
    // The picture on its own colours, which `colours` must hold; transparent pixels get their own entry, and
    // so does a picture that must carry one (`transparentEntry`, for a GIF with transparency elsewhere). Of
    // 256 colours, one then gives way: the later of the two nearest each other, whose pixels take the other.
    static QImage mapExact(const QImage &prepared, const QList<QRgb> &colours, bool transparentEntry = false);
};
