#include "editor/GifQuantizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr int kBins = 1 << 15;

struct Bin {
    double count = 0;
    double sum[3] = {0, 0, 0};
    double sq = 0; // sum of squared channel values
    int key = 0;
    double mean(int c) const { return sum[c] / count; }
};

struct Box {
    int begin = 0, end = 0; // range in the bin list
    double sse = 0;
};

struct Moments {
    double n = 0, s[3] = {0, 0, 0}, q = 0;
    void add(const Bin &b)
    {
        n += b.count;
        for (int c = 0; c < 3; ++c)
            s[c] += b.sum[c];
        q += b.sq;
    }
    double sse() const
    {
        if (n <= 0)
            return 0;
        return q - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / n;
    }
};

Moments momentsOf(const std::vector<Bin> &bins, int begin, int end)
{
    Moments m;
    for (int i = begin; i < end; ++i)
        m.add(bins[i]);
    return m;
}

// Splits a box at the cut along its widest-spread channel that leaves the least error; false when it cannot.
bool splitBox(std::vector<Bin> &bins, const Box &box, Box &left, Box &right)
{
    if (box.end - box.begin < 2)
        return false;
    const Moments all = momentsOf(bins, box.begin, box.end);
    int axis = 0;
    double bestVar = -1;
    for (int c = 0; c < 3; ++c) {
        double lo = 1e9, hi = -1e9;
        for (int i = box.begin; i < box.end; ++i) {
            lo = std::min(lo, bins[i].mean(c));
            hi = std::max(hi, bins[i].mean(c));
        }
        double spread = 0;
        for (int i = box.begin; i < box.end; ++i) {
            const double d = bins[i].mean(c) - all.s[c] / all.n;
            spread += d * d * bins[i].count;
        }
        if (spread > bestVar && hi > lo) {
            bestVar = spread;
            axis = c;
        }
    }
    if (bestVar <= 0)
        return false;
    std::sort(bins.begin() + box.begin, bins.begin() + box.end,
              [axis](const Bin &a, const Bin &b) { return a.mean(axis) < b.mean(axis); });
    Moments lm;
    double best = -1;
    int cut = -1;
    for (int i = box.begin; i < box.end - 1; ++i) {
        lm.add(bins[i]);
        Moments rm;
        rm.n = all.n - lm.n;
        for (int c = 0; c < 3; ++c)
            rm.s[c] = all.s[c] - lm.s[c];
        rm.q = all.q - lm.q;
        const double e = lm.sse() + rm.sse();
        if (cut < 0 || e < best) {
            best = e;
            cut = i + 1;
        }
    }
    if (cut < 0)
        return false;
    left = {box.begin, cut, momentsOf(bins, box.begin, cut).sse()};
    right = {cut, box.end, momentsOf(bins, cut, box.end).sse()};
    return true;
}

} // namespace

QImage GifQuantizer::quantize(const QImage &image, int maxColors)
{
    if (image.isNull())
        return {};
    maxColors = std::clamp(maxColors, 2, 256);
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    const int w = src.width(), h = src.height();

    std::vector<Bin> hist(kBins);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            Bin &bin = hist[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
            bin.count += 1;
            bin.sum[0] += r;
            bin.sum[1] += g;
            bin.sum[2] += b;
            bin.sq += double(r * r + g * g + b * b);
        }
    }
    std::vector<Bin> bins;
    for (int k = 0; k < kBins; ++k)
        if (hist[k].count > 0) {
            hist[k].key = k;
            bins.push_back(hist[k]);
        }

    std::vector<Box> boxes{{0, int(bins.size()), momentsOf(bins, 0, int(bins.size())).sse()}};
    while (int(boxes.size()) < maxColors) {
        int pick = -1;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[i].end - boxes[i].begin > 1 && (pick < 0 || boxes[i].sse > boxes[pick].sse))
                pick = i;
        if (pick < 0 || boxes[pick].sse <= 0)
            break;
        Box l, r;
        if (!splitBox(bins, boxes[pick], l, r)) {
            boxes[pick].sse = 0;
            continue;
        }
        boxes[pick] = l;
        boxes.push_back(r);
    }

    QList<QRgb> table;
    std::vector<uint8_t> lut(kBins, 0);
    for (int i = 0; i < int(boxes.size()); ++i) {
        const Moments m = momentsOf(bins, boxes[i].begin, boxes[i].end);
        auto channel = [&](int c) { return qBound(0, int(m.s[c] / m.n + 0.5), 255); };
        table.append(qRgb(channel(0), channel(1), channel(2)));
        for (int j = boxes[i].begin; j < boxes[i].end; ++j)
            lut[bins[j].key] = uint8_t(i);
    }

    QImage out(w, h, QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            dst[x] = lut[((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3)];
        }
    }
    return out;
}
