#include "editor/GifQuantizer.h"

#include "platform/core/BackgroundTask.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <utility>

namespace {

constexpr int kBits = 6;
constexpr int kLevels = 1 << kBits;
constexpr int kSide = kLevels + 1; // cells per channel plus the zero plane of the cumulative tables
constexpr int kCells = kSide * kSide * kSide;
// Each channel sums to at most 255 per pixel in 32 bits.
constexpr qint64 kMaxPixels = 0xffffffffLL / 255;
constexpr int kSampleStep = 8;
// The cells that keep their lists of candidate colours: 5 bits per channel, 6 where the colours are close
// together (so that a cell still holds few of them); the palette's colours are found by buckets of 3 bits
// per channel.
constexpr int kCellBits = 5, kNarrowCellBits = 6;
constexpr int kBucketBits = 3, kBucketShift = 8 - kBucketBits;
// Room for the cells' lists of candidate colours; past it, a cell's nearest colour is searched each time.
constexpr size_t kCandidateRoom = size_t(1) << 20;

int cell(int r, int g, int b)
{
    return (r * kSide + g) * kSide + b;
}

// Cumulative moments over boxes of the 6-bit grid (Wu's colour quantiser): any box's count, sums and
// squares come from eight table entries, so choosing cuts never re-sums pixels or sorts bins. Entries are
// running totals no larger than the whole picture's, which fit 32 bits (see kMaxPixels); the sums of
// several are taken in 64 bits, as parts of them go below zero.
struct Moments {
    const uint32_t *w, *r, *g, *b;
    const double *q;
};

qint64 at(const uint32_t *m, int k)
{
    return qint64(m[k]);
}
double at(const double *m, int k)
{
    return m[k];
}

struct Box {
    int r0, r1, g0, g1, b0, b1; // lower bounds exclusive
};

template <typename T> auto volume(const Box &c, const T *m)
{
    return at(m, cell(c.r1, c.g1, c.b1)) - at(m, cell(c.r1, c.g1, c.b0)) - at(m, cell(c.r1, c.g0, c.b1)) +
           at(m, cell(c.r1, c.g0, c.b0)) - at(m, cell(c.r0, c.g1, c.b1)) + at(m, cell(c.r0, c.g1, c.b0)) +
           at(m, cell(c.r0, c.g0, c.b1)) - at(m, cell(c.r0, c.g0, c.b0));
}

// The part of a box's moment below its lower bound along `dir`, and up to `pos` along it.
qint64 bottom(const Box &c, int dir, const uint32_t *m)
{
    switch (dir) {
    case 0:
        return -at(m, cell(c.r0, c.g1, c.b1)) + at(m, cell(c.r0, c.g1, c.b0)) +
               at(m, cell(c.r0, c.g0, c.b1)) - at(m, cell(c.r0, c.g0, c.b0));
    case 1:
        return -at(m, cell(c.r1, c.g0, c.b1)) + at(m, cell(c.r1, c.g0, c.b0)) +
               at(m, cell(c.r0, c.g0, c.b1)) - at(m, cell(c.r0, c.g0, c.b0));
    default:
        return -at(m, cell(c.r1, c.g1, c.b0)) + at(m, cell(c.r1, c.g0, c.b0)) +
               at(m, cell(c.r0, c.g1, c.b0)) - at(m, cell(c.r0, c.g0, c.b0));
    }
}

qint64 top(const Box &c, int dir, int pos, const uint32_t *m)
{
    switch (dir) {
    case 0:
        return at(m, cell(pos, c.g1, c.b1)) - at(m, cell(pos, c.g1, c.b0)) - at(m, cell(pos, c.g0, c.b1)) +
               at(m, cell(pos, c.g0, c.b0));
    case 1:
        return at(m, cell(c.r1, pos, c.b1)) - at(m, cell(c.r1, pos, c.b0)) - at(m, cell(c.r0, pos, c.b1)) +
               at(m, cell(c.r0, pos, c.b0));
    default:
        return at(m, cell(c.r1, c.g1, pos)) - at(m, cell(c.r1, c.g0, pos)) - at(m, cell(c.r0, c.g1, pos)) +
               at(m, cell(c.r0, c.g0, pos));
    }
}

double variance(const Box &c, const Moments &m)
{
    const double dr = double(volume(c, m.r)), dg = double(volume(c, m.g)), db = double(volume(c, m.b));
    const double w = double(volume(c, m.w));
    return w <= 0 ? 0 : volume(c, m.q) - (dr * dr + dg * dg + db * db) / w;
}

// The cut along `dir` that leaves the two halves' means furthest apart (largest between-part sum).
double maximize(const Box &c, int dir, int first, int last, int *cut, const Moments &m, const double whole[4])
{
    const double base[4] = {double(bottom(c, dir, m.r)), double(bottom(c, dir, m.g)),
                            double(bottom(c, dir, m.b)), double(bottom(c, dir, m.w))};
    double best = 0;
    *cut = -1;
    for (int i = first; i < last; ++i) {
        double half[4] = {base[0] + top(c, dir, i, m.r), base[1] + top(c, dir, i, m.g),
                          base[2] + top(c, dir, i, m.b), base[3] + top(c, dir, i, m.w)};
        if (half[3] <= 0)
            continue;
        double score = (half[0] * half[0] + half[1] * half[1] + half[2] * half[2]) / half[3];
        for (int k = 0; k < 4; ++k)
            half[k] = whole[k] - half[k];
        if (half[3] <= 0)
            continue;
        score += (half[0] * half[0] + half[1] * half[1] + half[2] * half[2]) / half[3];
        if (score > best) {
            best = score;
            *cut = i;
        }
    }
    return best;
}

bool split(Box &a, Box &b, const Moments &m)
{
    const double whole[4] = {double(volume(a, m.r)), double(volume(a, m.g)), double(volume(a, m.b)),
                             double(volume(a, m.w))};
    int cuts[3];
    const double best[3] = {maximize(a, 0, a.r0 + 1, a.r1, &cuts[0], m, whole),
                            maximize(a, 1, a.g0 + 1, a.g1, &cuts[1], m, whole),
                            maximize(a, 2, a.b0 + 1, a.b1, &cuts[2], m, whole)};
    const int dir = best[0] >= best[1] && best[0] >= best[2] ? 0 : best[1] >= best[2] ? 1 : 2;
    if (cuts[dir] < 0)
        return false;
    b = a;
    if (dir == 0)
        b.r0 = a.r1 = cuts[0];
    else if (dir == 1)
        b.g0 = a.g1 = cuts[1];
    else
        b.b0 = a.b1 = cuts[2];
    return true;
}

int squaredDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

int squaredDistance(const int v[3], QRgb c)
{
    const int dr = v[0] - qRed(c), dg = v[1] - qGreen(c), db = v[2] - qBlue(c);
    return dr * dr + dg * dg + db * db;
}

// The squared distance between the difference of a from b and that of c from d.
int squaredDistance(QRgb a, QRgb b, QRgb c, QRgb d)
{
    const int dr = (qRed(a) - qRed(b)) - (qRed(c) - qRed(d)),
              dg = (qGreen(a) - qGreen(b)) - (qGreen(c) - qGreen(d)),
              db = (qBlue(a) - qBlue(b)) - (qBlue(c) - qBlue(d));
    return dr * dr + dg * dg + db * db;
}

int contrast(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

int cellVolume(const Box &c)
{
    return (c.r1 - c.r0) * (c.g1 - c.g0) * (c.b1 - c.b0);
}

// The three channels of a colour or an error side by side (blue, green, red, and alpha or nothing), so that
// the compiler works on them at once.
using Lanes = int __attribute__((vector_size(16)));

Lanes lanes(QRgb c)
{
    return Lanes{qBlue(c), qGreen(c), qRed(c), qAlpha(c)};
}

Lanes clamped(Lanes v)
{
    constexpr Lanes zero{0, 0, 0, 0}, full{255, 255, 255, 255};
    v = v < zero ? zero : v;
    return v > full ? full : v;
}

int squaredLength(Lanes d)
{
    d *= d;
    return d[0] + d[1] + d[2];
}

// A small open-addressing set of colours that gives up past a limit.
class ColourSet {
public:
    explicit ColourSet(int limit) : m_limit(limit) { m_slots.fill(kEmpty); }
    bool insert(QRgb c)
    {
        uint32_t h = (c * 2654435761u) >> 23; // 9 bits
        for (;; h = (h + 1) & 511) {
            if (m_slots[h] == c)
                return true;
            if (m_slots[h] == kEmpty) {
                if (int(m_order.size()) == m_limit)
                    return false;
                m_slots[h] = c;
                m_order.append(c);
                return true;
            }
        }
    }
    const QList<QRgb> &colours() const { return m_order; }

private:
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    std::array<uint64_t, 512> m_slots;
    QList<QRgb> m_order;
    int m_limit;
};

} // namespace

GifQuantizer::Histogram::Histogram() : m_block(kCells * (4 * sizeof(uint32_t) + sizeof(double)))
{
    m_q = static_cast<double *>(m_block.data()); // first, for its alignment
    m_w = reinterpret_cast<uint32_t *>(m_q + kCells);
    m_r = m_w + kCells;
    m_g = m_r + kCells;
    m_b = m_g + kCells;
}

void GifQuantizer::Histogram::add(const QImage &image)
{
    // Past this many pixels the running totals would overflow; a palette from those counted is as good.
    if (m_pixels + qint64(image.width()) * image.height() > kMaxPixels)
        return;
    const QImage src = prepared(image);
    const int w = src.width();
    uint32_t *const counts = m_w, *const reds = m_r, *const greens = m_g, *const blues = m_b;
    double *const squares = m_q;
    for (int y = 0; y < src.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        qint64 counted = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            if (qAlpha(p) < 128)
                continue;
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int k = cell((r >> (8 - kBits)) + 1, (g >> (8 - kBits)) + 1, (b >> (8 - kBits)) + 1);
            ++counts[k];
            reds[k] += uint32_t(r);
            greens[k] += uint32_t(g);
            blues[k] += uint32_t(b);
            squares[k] += double(r * r + g * g + b * b);
            ++counted;
        }
        m_pixels += counted;
        for (int x = (kSampleStep - 7 * y % kSampleStep) % kSampleStep; x < w; x += kSampleStep)
            if (qAlpha(row[x]) >= 128)
                m_sample.push_back(row[x]);
    }
}

GifQuantizer::Palette::Palette(Histogram histogram, int maxColours)
    // Not cleared: only the pages written are ever touched.
    : m_candidates(new uint32_t[kCandidateRoom])
{
    maxColours = std::clamp(maxColours, 1, 255);
    const qint64 cellsUsed =
        std::count_if(histogram.m_w, histogram.m_w + kCells, [](uint32_t w) { return w > 0; });
    const bool narrow = cellsUsed <= 8 * qint64(maxColours);
    m_cellBits = narrow ? kNarrowCellBits : kCellBits;
    // Cleared in the heap: few cells are asked for, and a block of huge pages would clear far more.
    m_cells.reset(new uint32_t[cellCount()]());

    // Running sums along each axis in turn make every entry the total of the box from the origin.
    Histogram &h = histogram;
    for (int axis = 0; axis < 3; ++axis)
        for (int r = 1; r < kSide; ++r)
            for (int g = 1; g < kSide; ++g)
                for (int b = 1; b < kSide; ++b) {
                    const int k = cell(r, g, b);
                    const int prev = axis == 0 ? cell(r - 1, g, b) : axis == 1 ? cell(r, g - 1, b) : k - 1;
                    h.m_w[k] += h.m_w[prev];
                    h.m_r[k] += h.m_r[prev];
                    h.m_g[k] += h.m_g[prev];
                    h.m_b[k] += h.m_b[prev];
                    h.m_q[k] += h.m_q[prev];
                }
    const Moments m{h.m_w, h.m_r, h.m_g, h.m_b, h.m_q};

    if (histogram.isEmpty()) {
        m_colours.append(qRgb(0, 0, 0));
        index();
        return;
    }
    std::vector<Box> boxes{{0, kLevels, 0, kLevels, 0, kLevels}};
    std::vector<double> spread{variance(boxes[0], m)};
    while (int(boxes.size()) < maxColours) {
        const int next = int(std::max_element(spread.begin(), spread.end()) - spread.begin());
        if (spread[next] <= 0)
            break;
        Box other{};
        if (!split(boxes[next], other, m)) {
            spread[next] = 0;
            continue;
        }
        boxes.push_back(other);
        spread.push_back(0);
        spread[next] = cellVolume(boxes[next]) > 1 ? variance(boxes[next], m) : 0;
        spread.back() = cellVolume(other) > 1 ? variance(other, m) : 0;
    }
    for (const Box &c : boxes) {
        const qint64 w = volume(c, m.w);
        if (w <= 0)
            continue;
        auto mean = [w](qint64 sum) { return int((sum + w / 2) / w); };
        m_colours.append(qRgb(mean(volume(c, m.r)), mean(volume(c, m.g)), mean(volume(c, m.b))));
    }
    // Where the colours fill few cells of the grid, each cell holds a spread that the cuts cannot part and
    // a smooth area bands: the palette is refined on the pixels themselves.
    if (narrow)
        refine(std::move(histogram.m_sample));
    index();
}

void GifQuantizer::Palette::index()
{
    m_byGreen.clear();
    for (int i = 0; i < int(m_colours.size()); ++i)
        m_byGreen.push_back({qRed(m_colours[i]), qGreen(m_colours[i]), qBlue(m_colours[i]), i});
    std::sort(m_byGreen.begin(), m_byGreen.end(), [](const Entry &a, const Entry &b) { return a.g < b.g; });
    auto bucketOf = [](QRgb c) {
        return ((qRed(c) >> kBucketShift) << (2 * kBucketBits)) |
               ((qGreen(c) >> kBucketShift) << kBucketBits) | (qBlue(c) >> kBucketShift);
    };
    m_bucketStart.assign((size_t(1) << (3 * kBucketBits)) + 1, 0);
    for (const QRgb c : m_colours)
        ++m_bucketStart[size_t(bucketOf(c)) + 1];
    for (size_t k = 1; k < m_bucketStart.size(); ++k)
        m_bucketStart[k] += m_bucketStart[k - 1];
    m_bucketItems.resize(size_t(m_colours.size()));
    std::vector<uint16_t> next(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (int i = 0; i < int(m_colours.size()); ++i)
        m_bucketItems[next[size_t(bucketOf(m_colours[i]))]++] = uint8_t(i);
}

// A few rounds of Lloyd's iterations: each colour moves to the mean of the sampled pixels nearest to it.
void GifQuantizer::Palette::refine(std::vector<QRgb> sample)
{
    // Each colour once, with its count: a smooth picture repeats its colours many times over.
    for (QRgb &p : sample)
        p &= RGB_MASK;
    std::sort(sample.begin(), sample.end());
    std::vector<std::pair<QRgb, int>> counted;
    for (const QRgb p : sample) {
        if (counted.empty() || counted.back().first != p)
            counted.emplace_back(p, 0);
        ++counted.back().second;
    }
    constexpr int kRounds = 4;
    const int n = int(m_colours.size());
    for (int round = 0; round < kRounds && !counted.empty(); ++round) {
        std::vector<Entry> byGreen;
        for (int i = 0; i < n; ++i)
            byGreen.push_back({qRed(m_colours[i]), qGreen(m_colours[i]), qBlue(m_colours[i]), i});
        std::sort(byGreen.begin(), byGreen.end(), [](const Entry &a, const Entry &b) { return a.g < b.g; });
        std::vector<std::array<qint64, 4>> sums(size_t(n), {0, 0, 0, 0});
        for (const auto &[p, count] : counted) {
            auto &s = sums[size_t(nearestOf(byGreen, qRed(p), qGreen(p), qBlue(p)))];
            s[0] += count;
            s[1] += qint64(qRed(p)) * count;
            s[2] += qint64(qGreen(p)) * count;
            s[3] += qint64(qBlue(p)) * count;
        }
        for (int i = 0; i < n; ++i) {
            const auto &s = sums[size_t(i)];
            if (s[0] > 0)
                m_colours[i] = qRgb(int((s[1] + s[0] / 2) / s[0]), int((s[2] + s[0] / 2) / s[0]),
                                    int((s[3] + s[0] / 2) / s[0]));
        }
    }
}

int GifQuantizer::Palette::nearestOf(const std::vector<Entry> &byGreen, int r, int g, int b)
{
    int best = 0, bestDistance = INT32_MAX;
    auto consider = [&](const Entry &e) {
        const int dr = e.r - r, dg = e.g - g, db = e.b - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance || (d == bestDistance && e.index < best)) {
            best = e.index;
            bestDistance = d;
        }
    };
    // Outwards from the green asked for, stopping on each side once green alone is too far.
    const auto start = std::lower_bound(byGreen.begin(), byGreen.end(), g,
                                        [](const Entry &e, int green) { return e.g < green; });
    for (auto up = start, down = start; up != byGreen.end() || down != byGreen.begin();) {
        bool moved = false;
        if (up != byGreen.end() && (up->g - g) * (up->g - g) <= bestDistance) {
            consider(*up++);
            moved = true;
        }
        if (down != byGreen.begin() && (down[-1].g - g) * (down[-1].g - g) <= bestDistance) {
            consider(*--down);
            moved = true;
        }
        if (!moved)
            break;
    }
    return best;
}

int GifQuantizer::Palette::nearest(int r, int g, int b) const
{
    // The exact nearest colour: where the palette is dense (a sky), the nearest to a cell's centre is often
    // not the nearest to the pixel, and the difference shows as noise. Each cell keeps the few colours that
    // can be nearest to any point in it, found the first time the cell is asked for.
    const int bits = m_cellBits, shift = 8 - bits, span = (1 << shift) - 1;
    const int key = ((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift);
    uint32_t known = std::atomic_ref(m_cells[key]).load(std::memory_order_acquire);
    if (!known) {
        const std::lock_guard lock(m_fillLock);
        known = std::atomic_ref(m_cells[key]).load(std::memory_order_acquire);
        if (!known) {
            // A colour can be nearest only if its distance to the cell is at most the distance within which
            // some colour covers the whole cell.
            const int lo[3] = {r & ~span, g & ~span, b & ~span};
            auto bounds = [&](QRgb c, int &nearestPoint, int &farthestPoint) {
                const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
                nearestPoint = farthestPoint = 0;
                for (int k = 0; k < 3; ++k) {
                    const int inside = std::clamp(v[k], lo[k], lo[k] + span) - v[k];
                    const int far = std::max(std::abs(v[k] - lo[k]), std::abs(v[k] - lo[k] - span));
                    nearestPoint += inside * inside;
                    farthestPoint += far * far;
                }
            };
            // Only colours within the farthest distance of the colour nearest to the cell's centre can be:
            // those in the buckets of a coarse grid that this reach overlaps.
            int n = 0, reach = 0;
            bounds(m_colours[nearestOf(m_byGreen, lo[0] + span / 2, lo[1] + span / 2, lo[2] + span / 2)], n,
                   reach);
            const int radius = int(std::sqrt(double(reach))) + 1;
            int from[3], to[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = std::max(lo[k] - radius, 0) >> kBucketShift;
                to[k] = std::min(lo[k] + span + radius, 255) >> kBucketShift;
            }
            std::array<std::pair<int, int>, 256> near; // distance to the cell, index
            int found = 0, cover = reach;
            for (int br = from[0]; br <= to[0]; ++br)
                for (int bg = from[1]; bg <= to[1]; ++bg)
                    for (int bb = from[2]; bb <= to[2]; ++bb) {
                        const int bucket = (br << (2 * kBucketBits)) | (bg << kBucketBits) | bb;
                        for (int k = m_bucketStart[size_t(bucket)]; k < m_bucketStart[size_t(bucket) + 1];
                             ++k) {
                            const int index = m_bucketItems[size_t(k)];
                            int f = 0;
                            bounds(m_colours[index], n, f);
                            if (n <= reach) {
                                near[size_t(found++)] = {n, index};
                                cover = std::min(cover, f);
                            }
                        }
                    }
            const size_t start = m_candidatesUsed;
            for (int k = 0; k < found && m_candidatesUsed < kCandidateRoom; ++k)
                if (near[size_t(k)].first <= cover)
                    m_candidates[m_candidatesUsed++] =
                        uint32_t(near[size_t(k)].first) << 8 | uint32_t(near[size_t(k)].second);
            std::sort(m_candidates.get() + start, m_candidates.get() + m_candidatesUsed);
            const size_t count = m_candidatesUsed - start;
            if (m_candidatesUsed == kCandidateRoom) { // no room left: searched each time
                m_candidatesUsed = start;
                return nearestOf(m_byGreen, r, g, b);
            }
            known = uint32_t(start << 8 | count);
            std::atomic_ref(m_cells[key]).store(known, std::memory_order_release);
        }
    }
    // Nearest to the cell first: once a candidate is further from the cell than the best is from the
    // pixel, so are the rest.
    const uint32_t *candidate = m_candidates.get() + (known >> 8);
    int best = 0, bestDistance = INT32_MAX;
    for (uint32_t k = 0; k < (known & 0xff) && int(candidate[k] >> 8) <= bestDistance; ++k) {
        const int index = int(candidate[k] & 0xff);
        const QRgb c = m_colours[index];
        const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance || (d == bestDistance && index < best)) { // the first of equals wins
            best = index;
            bestDistance = d;
        }
    }
    return best;
}

QList<QRgb> GifQuantizer::Palette::table() const
{
    QList<QRgb> table = m_colours;
    table.append(kTransparent);
    return table;
}

QImage GifQuantizer::Palette::map(const QImage &image, const Follow &follow, Errors *errors) const
{
    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(table());
    mapInto(image, out, follow, nullptr, errors);
    return out;
}

void GifQuantizer::Palette::mapInto(const QImage &image, QImage &out, const Follow &follow,
                                    std::atomic<int> *rowsDone, Errors *errors) const
{
    dither(prepared(image), out, follow, rowsDone, errors, nullptr);
}

void GifQuantizer::Palette::fitTo(const std::vector<const QImage *> &frames)
{
    if (frames.empty())
        return;
    // The first frame and one half-way through see nearly all that the others do. Each round moves a colour
    // a quarter of the way to the mean of what was asked of it, by one level at most: where the colours lie
    // in a plane (a gradient), error that no colour can answer piles up beside it, and following it
    // further scatters the colours.
    std::vector<QImage> sample{prepared(*frames.front())};
    if (frames.size() > 1)
        sample.push_back(prepared(*frames[frames.size() / 2]));
    constexpr int kRounds = 2;
    constexpr double kShare = 0.25, kMostMove = 1;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Asked> asked(sample.size(), Asked(size_t(m_colours.size()), {0, 0, 0, 0}));
        platform::BackgroundTask::forEachOnCores(int(sample.size()), int(sample.size()), [&](int i) {
            QImage out(sample[size_t(i)].size(), QImage::Format_Indexed8);
            dither(sample[size_t(i)], out, {}, nullptr, nullptr, &asked[size_t(i)]);
        });
        for (int c = 0; c < int(m_colours.size()); ++c) {
            std::array<qint64, 4> sum{0, 0, 0, 0};
            for (const Asked &a : asked)
                for (size_t k = 0; k < 4; ++k)
                    sum[k] += a[size_t(c)][k];
            if (sum[0] == 0)
                continue;
            const QRgb was = m_colours[c];
            const int from[3] = {qRed(was), qGreen(was), qBlue(was)};
            double move[3], length = 0;
            for (size_t k = 0; k < 3; ++k) {
                move[k] = (double(sum[k + 1]) / double(sum[0]) - from[k]) * kShare;
                length += move[k] * move[k];
            }
            const double scale = length > kMostMove * kMostMove ? kMostMove / std::sqrt(length) : 1;
            int to[3];
            for (size_t k = 0; k < 3; ++k)
                to[k] = std::clamp(int(std::floor(from[k] + move[k] * scale + 0.5)), 0, 255);
            m_colours[c] = qRgb(to[0], to[1], to[2]);
        }
        std::fill(m_cells.get(), m_cells.get() + cellCount(),
                  0u); // what the cells knew was of the colours before
        m_candidatesUsed = 0;
        index();
    }
}

void GifQuantizer::Palette::dither(const QImage &src, QImage &out, const Follow &follow,
                                   std::atomic<int> *rowsDone, Errors *errors, Asked *asked) const
{
    const int w = src.width(), h = src.height();
    const uchar transparent = uchar(m_colours.size());
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    const bool following =
        follow.previous && follow.previousSource && follow.previous->size() == src.size() &&
        follow.previousSource->size() == src.size() && follow.previous->format() == QImage::Format_Indexed8 &&
        follow.previousSource->format() == QImage::Format_ARGB32;
    const uchar *before = following ? follow.previous->constBits() : nullptr;
    const qsizetype beforeStride = following ? follow.previous->bytesPerLine() : 0;
    const size_t states = size_t(w) * size_t(h) * 3;
    if (errors && errors->size != states) // every value is written
        *errors = {std::unique_ptr<qint16[]>(new qint16[states]), states};
    const qint16 *beforeErrors = nullptr; // known once the frame before has a row: it is sized before that
    // A pixel holds still when its picture moved by at most this squared distance and the colour it had is
    // within a slack of the nearest one's squared distance: a wide one in texture (its neighbours'
    // differences across it, summed over channels, at least kTextureFloor), which hides the difference, and
    // a narrow one in smooth areas, where more would show as blotches once blurred by the eye.
    constexpr int kStillMove = 90, kTextureFloor = 16, kStillSlack = 60, kSmoothSlack = 4;
    // How far, in eighths, a pixel leans towards the frame before's colour moved by its picture's change:
    // half way in smooth areas, where a pattern held against a change would drift from the picture's
    // shades, further where the picture is busy (its neighbours' differences at least kBusy).
    constexpr int kLeanSmooth = 4, kLeanBusy = 5, kBusy = 40;
    constexpr int kRowsPerWake = 16;
    // Error diffusion in alternate directions, in quarters: a half to the next pixel, a quarter each below
    // and below behind (the lightest of Sierra's kernels: leaning on the frame before, it keeps the shades
    // of the picture closer than Floyd-Steinberg's). The error of a row waits in one of two lines of its
    // own. A pixel's result depends only on pixels before it in this order.
    std::vector<Lanes> lines(size_t(2 * (w + 2)), Lanes{0, 0, 0, 0});
    // The nearest colours of the values met so far: neighbours and frames repeat many of them.
    constexpr int kCacheBits = 14;
    constexpr uint32_t kNone = ~0u; // no colour has index 255
    std::vector<uint32_t> cache(size_t(1) << kCacheBits, kNone);
    auto lookup = [&](Lanes v) {
        const uint32_t key = uint32_t(v[2] << 16 | v[1] << 8 | v[0]);
        uint32_t &slot = cache[(key * 2654435761u) >> (32 - kCacheBits)];
        if (((slot ^ key) & 0xffffff) == 0 && slot != kNone)
            return int(slot >> 24);
        const int found = nearest(v[2], v[1], v[0]);
        slot = key | uint32_t(found) << 24;
        return found;
    };
    // Per row of a frame that follows one, for each pixel: what it leans towards (the frame before's colour
    // moved by its picture's change), how far it leans and how much slack holding it has (from how busy the
    // picture is there: its neighbours' differences across it, summed over channels), and how far its
    // picture moved (squared; below zero where it or the frame before is transparent).
    struct Lean {
        Lanes t;
        int lean, slack, move;
    };
    std::vector<Lean> leans(static_cast<size_t>(w));
    std::vector<Lanes> colours(size_t(m_colours.size()));
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = lanes(m_colours[qsizetype(i)]);
    for (int y = 0; y < h; ++y) {
        Lanes *cur = lines.data() + (y & 1) * (w + 2);
        Lanes *next = lines.data() + ((y + 1) & 1) * (w + 2);
        std::fill(next, next + w + 2, Lanes{0, 0, 0, 0});
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        uchar *dst = outBits + y * outStride;
        qint16 *state = errors ? errors->values.get() + size_t(y) * size_t(w) * 3 : nullptr;
        const uchar *was = nullptr;
        if (following) {
            // Asleep until the frame before has this row; it wakes its follower every few rows only.
            if (follow.previousRows)
                for (int done; (done = follow.previousRows->load(std::memory_order_acquire)) <= y;)
                    follow.previousRows->wait(done, std::memory_order_acquire);
            was = before + y * beforeStride;
            if (y == 0 && follow.previousErrors && follow.previousErrors->size == states)
                beforeErrors = follow.previousErrors->values.get();
            const auto *wasSource = reinterpret_cast<const QRgb *>(follow.previousSource->constScanLine(y));
            const auto *above = reinterpret_cast<const QRgb *>(src.constScanLine(std::max(y - 1, 0)));
            const auto *below = reinterpret_cast<const QRgb *>(src.constScanLine(std::min(y + 1, h - 1)));
            for (int x = 0; x < w; ++x) {
                Lean &l = leans[size_t(x)];
                const QRgb p = row[x];
                if (was[x] >= transparent || qAlpha(p) < 128) {
                    l.move = -1;
                    continue;
                }
                const int busy = contrast(row[std::max(x - 1, 0)], row[std::min(x + 1, w - 1)]) +
                                 contrast(above[x], below[x]);
                const Lanes change = lanes(p) - lanes(wasSource[x]);
                l.t = colours[was[x]] + change;
                l.lean = busy >= kBusy ? kLeanBusy : kLeanSmooth;
                l.slack = busy >= kTextureFloor ? kStillSlack : kSmoothSlack;
                l.move = squaredLength(change);
            }
        }
        const qint16 *stateBefore = beforeErrors ? beforeErrors + size_t(y) * size_t(w) * 3 : nullptr;
        // Along the row one way or the other, after a frame or not: each its own loop.
        auto along = [&](auto forward, auto after) {
            constexpr int dir = forward ? 1 : -1;
            int x = forward ? 0 : w - 1;
            Lanes *e = cur + x + 1, *n = next + x + 1;
            for (int k = 0; k < w; ++k, x += dir, e += dir, n += dir) {
                const QRgb p = row[x];
                Lanes error = *e;
                const Lean *l = nullptr;
                if constexpr (after)
                    if (leans[size_t(x)].move >= 0)
                        l = &leans[size_t(x)];
                const bool still = l && l->move == 0;
                if (still && stateBefore)
                    error = Lanes{stateBefore[x * 3], stateBefore[x * 3 + 1], stateBefore[x * 3 + 2], 0};
                if (state) // an error is at most four times a difference of two colours
                    for (int c = 0; c < 3; ++c)
                        state[x * 3 + c] = qint16(error[c]);
                if (qAlpha(p) < 128) {
                    dst[x] = transparent;
                    continue;
                }
                const Lanes v = clamped(lanes(p) + error / 4);
                int idx;
                if (still) {
                    idx = was[x];
                } else if (l) {
                    idx = lookup(clamped(v + l->lean * (l->t - v) / 8));
                    if (idx != was[x] && l->move <= kStillMove) {
                        // Held, the pixel does not change where its picture moved; taken afresh, it changes
                        // by the difference of the two frames' errors.
                        const Lanes held = colours[was[x]], fresh = colours[idx];
                        if (squaredLength(v - held) <= squaredLength(v - fresh) + l->slack &&
                            l->move <= squaredLength(fresh - l->t))
                            idx = was[x];
                    }
                } else {
                    idx = lookup(v);
                }
                dst[x] = uchar(idx);
                const Lanes d = v - colours[idx];
                if (asked) {
                    auto &a = (*asked)[size_t(idx)];
                    a[0] += 1;
                    for (int c = 0; c < 3; ++c)
                        a[size_t(c) + 1] += v[2 - c];
                }
                e[dir] += 2 * d;
                n[-dir] += d;
                *n += d;
            }
        };
        constexpr std::true_type yes;
        constexpr std::false_type no;
        if (was)
            (y & 1) ? along(no, yes) : along(yes, yes);
        else
            (y & 1) ? along(no, no) : along(yes, no);
        if (rowsDone) {
            rowsDone->store(y + 1, std::memory_order_release);
            if ((y + 1) % kRowsPerWake == 0 || y + 1 == h)
                rowsDone->notify_all();
        }
    }
}

QImage GifQuantizer::prepared(const QImage &image)
{
    return image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
}

bool GifQuantizer::hasTransparency(const QImage &prepared)
{
    if (!prepared.hasAlphaChannel())
        return false;
    const int w = prepared.width();
    for (int y = 0; y < prepared.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(prepared.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) < 128)
                return true;
    }
    return false;
}

std::optional<QList<QRgb>> GifQuantizer::exactColours(const QImage &prepared)
{
    // 256 entries in all; transparent pixels take one of them.
    ColourSet set(hasTransparency(prepared) ? 255 : 256);
    const int w = prepared.width();
    for (int y = 0; y < prepared.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(prepared.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) >= 128 && !set.insert(row[x] | 0xff000000u))
                return std::nullopt;
    }
    return set.colours();
}

QImage GifQuantizer::mapExact(const QImage &prepared, const QList<QRgb> &colours, bool transparentEntry)
{
    const bool transparency = transparentEntry || hasTransparency(prepared);
    // Each colour's entry in the table.
    std::vector<uchar> entry(size_t(colours.size()));
    QList<QRgb> table;
    int dropped = -1, keeper = -1;
    if (transparency && colours.size() >= 256) {
        int closest = INT32_MAX;
        for (int i = 0; i < int(colours.size()); ++i)
            for (int j = i + 1; j < int(colours.size()); ++j)
                if (const int d = squaredDistance(colours[i], colours[j]); d < closest) {
                    closest = d;
                    keeper = i;
                    dropped = j;
                }
    }
    for (int i = 0; i < int(colours.size()); ++i)
        if (i != dropped) {
            entry[size_t(i)] = uchar(table.size());
            table.append(colours[i]);
        }
    if (dropped >= 0)
        entry[size_t(dropped)] = entry[size_t(keeper)];
    const uchar clear = uchar(table.size());
    if (transparency)
        table.append(kTransparent);
    QImage out(prepared.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    // The colours are few: a sorted copy answers each lookup.
    std::vector<std::pair<QRgb, uchar>> sorted;
    for (int i = 0; i < int(colours.size()); ++i)
        sorted.emplace_back(colours[i] | 0xff000000u, entry[size_t(i)]);
    std::sort(sorted.begin(), sorted.end());
    QRgb last = 0;
    uchar lastIndex = 0;
    bool haveLast = false;
    const int w = prepared.width();
    for (int y = 0; y < prepared.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(prepared.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) < 128) {
                dst[x] = clear;
                continue;
            }
            const QRgb p = row[x] | 0xff000000u;
            if (!haveLast || p != last) {
                auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(p, uchar(0)));
                lastIndex = it != sorted.end() && it->first == p ? it->second : 0;
                last = p;
                haveLast = true;
            }
            dst[x] = lastIndex;
        }
    }
    return out;
}
