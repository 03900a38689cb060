#include "editor/GifWriter.h"

#include "editor/GifQuantizer.h"
#include "platform/core/BackgroundTask.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace {

constexpr int kMaxCode = 4095; // codes are at most 12 bits wide

// Codes packed least significant bit first.
class CodeStream {
public:
    // Room for one code of at most 12 bits per pixel and the few codes besides; left unfilled, so only the
    // pages written are ever touched.
    explicit CodeStream(qsizetype pixels) : m_bytes(new uchar[size_t(pixels) * 2 + 16]) {}
    void put(int code, int width)
    {
        m_bits |= uint64_t(code) << m_count;
        m_count += width;
        if (m_count >= 32) {
            for (int k = 0; k < 4; ++k)
                m_bytes[m_size++] = uchar(m_bits >> (8 * k));
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // The codes as GIF sub-blocks of up to 255 bytes, each led by its length, and the block terminator.
    void finishInto(QByteArray &out)
    {
        for (; m_count > 0; m_count -= 8, m_bits >>= 8)
            m_bytes[m_size++] = uchar(m_bits);
        for (size_t at = 0; at < m_size; at += 255) {
            const size_t length = std::min<size_t>(255, m_size - at);
            out.append(char(length));
            out.append(reinterpret_cast<const char *>(m_bytes.get() + at), qsizetype(length));
        }
        out.append('\0');
    }

private:
    std::unique_ptr<uchar[]> m_bytes;
    size_t m_size = 0;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// Strings known to the coder, by the code of their prefix and their last byte, with their own code in one
// word each: open addressing in a table twice the size of the dictionary, small enough for the nearest cache.
class Dictionary {
public:
    void clear() { m_slots.fill(0); }
    // The code of `key`, or -1 with `slot` set to where it would go.
    int find(uint32_t key, int &slot) const
    {
        const uint32_t tag = (key + 1) << 12;
        int i = int(((key * 2654435761u) >> (32 - kBits)));
        for (;;) {
            const uint32_t e = m_slots[size_t(i)];
            if (e == 0) {
                slot = i;
                return -1;
            }
            if ((e & ~0xfffu) == tag)
                return int(e & 0xfff);
            i = (i + 1) & (kSize - 1);
        }
    }
    void insert(int slot, uint32_t key, int code)
    {
        m_slots[size_t(slot)] = ((key + 1) << 12) | uint32_t(code);
    }

private:
    static constexpr int kBits = 13, kSize = 1 << kBits;
    std::array<uint32_t, kSize> m_slots;
};

void putWord(QByteArray &out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// The smallest power of two of at least `n` entries (2 at least), as its exponent.
int tableBits(qsizetype n)
{
    int bits = 1;
    while ((qsizetype(1) << bits) < n)
        ++bits;
    return bits;
}

void putTable(QByteArray &out, const QList<QRgb> &table)
{
    const int entries = 1 << tableBits(table.size());
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
}

} // namespace

QByteArray GifWriter::lzw(const uchar *pixels, int columns, int rows, qsizetype stride, int minCodeSize)
{
    const qsizetype count = qsizetype(columns) * rows;
    CodeStream codes(count);
    const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
    int width = minCodeSize + 1;
    int next = endCode + 1;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->clear();
    codes.put(clearCode, width);
    if (count > 0) {
        int prefix = pixels[0];
        for (int y = 0; y < rows; ++y) {
            const uchar *row = pixels + y * stride;
            for (int x = y == 0 ? 1 : 0; x < columns; ++x) {
                const int c = row[x];
                const uint32_t key = (uint32_t(prefix) << 8) | uint32_t(c);
                int slot = 0;
                const int known = dictionary->find(key, slot);
                if (known >= 0) {
                    prefix = known;
                    continue;
                }
                codes.put(prefix, width);
                // The decoder adds an entry one code later than we do: widen once the next code no longer
                // fits.
                if (next >= (1 << width) && width < 12)
                    ++width;
                prefix = c;
                if (next >= kMaxCode) {
                    codes.put(clearCode, width);
                    dictionary->clear();
                    width = minCodeSize + 1;
                    next = endCode + 1;
                } else {
                    dictionary->insert(slot, key, next++);
                }
            }
        }
        codes.put(prefix, width);
        if (next >= (1 << width) && width < 12)
            ++width;
    }
    codes.put(endCode, width);
    QByteArray out;
    out.reserve(count / 2 + 64);
    out.append(char(minCodeSize));
    codes.finishInto(out);
    return out;
}

GifWriter::Coded GifWriter::code(const Frame &frame, bool first)
{
    const QImage &img = frame.indexed;
    Coded c;
    c.table = img.colorTable();
    if (img.format() != QImage::Format_Indexed8 || img.isNull() || c.table.isEmpty() || c.table.size() > 256)
        return c;
    c.size = img.size();
    c.delay = frame.delay;
    c.overPrevious = frame.overPrevious;
    c.transparent = int(c.table.indexOf(GifQuantizer::kTransparent));
    c.rect = img.rect();
    if (!first && frame.overPrevious && c.transparent >= 0) {
        const uchar clear = uchar(c.transparent);
        int top = img.height(), bottom = -1, left = img.width(), right = -1;
        for (int y = 0; y < img.height(); ++y) {
            const uchar *row = img.constScanLine(y);
            int x0 = 0;
            while (x0 < img.width() && row[x0] == clear)
                ++x0;
            if (x0 == img.width())
                continue;
            int x1 = img.width() - 1;
            while (row[x1] == clear)
                --x1;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x0);
            right = std::max(right, x1);
        }
        // Nothing changed: one transparent pixel keeps the frame and its delay.
        c.rect = bottom < 0 ? QRect(0, 0, 1, 1) : QRect(QPoint(left, top), QPoint(right, bottom));
    }
    c.data = lzw(img.constScanLine(c.rect.top()) + c.rect.left(), c.rect.width(), c.rect.height(),
                 img.bytesPerLine(), std::max(2, tableBits(c.table.size())));
    return c;
}

QByteArray GifWriter::write(const std::vector<Frame> &frames, const QSize &screen)
{
    const int n = int(frames.size());
    std::vector<Coded> coded(static_cast<size_t>(n));
    platform::BackgroundTask::forEachOnCores(
        n, kThreads, [&](int i) { coded[size_t(i)] = code(frames[size_t(i)], i == 0); });
    return assemble(coded, screen);
}

QByteArray GifWriter::assemble(const std::vector<Coded> &coded, const QSize &screen)
{
    const int n = int(coded.size());
    if (n == 0 || screen.isEmpty() || screen.width() > 0xffff || screen.height() > 0xffff)
        return {};
    for (const Coded &c : coded)
        if (c.data.isEmpty() || c.size != screen)
            return {};

    // The table most frames use is the global one.
    std::map<QList<QRgb>, int> uses;
    for (const Coded &c : coded)
        ++uses[c.table];
    const QList<QRgb> global = std::max_element(uses.begin(), uses.end(), [](const auto &a, const auto &b) {
                                   return a.second < b.second;
                               })->first;

    QByteArray out;
    qsizetype total = 0;
    for (const Coded &c : coded)
        total += c.data.size() + 3 * 256 + 32;
    out.reserve(total + 3 * 256 + 64);
    out.append("GIF89a");
    putWord(out, screen.width());
    putWord(out, screen.height());
    const int globalBits = tableBits(global.size());
    out.append(char(0x80 | (7 << 4) | (globalBits - 1))); // a global table; 8 bits of colour resolution
    out.append('\0');                                     // background: entry 0
    out.append('\0');                                     // no aspect ratio
    putTable(out, global);
    // Loops without end.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    putWord(out, 0);
    out.append('\0');
    for (const Coded &c : coded) {
        const bool local = c.table != global;
        const int disposal = c.overPrevious ? 1 : 2; // leave in place, or restore to background
        out.append("\x21\xf9\x04", 3);
        out.append(char((disposal << 2) | (c.transparent >= 0 ? 1 : 0)));
        putWord(out, std::clamp(c.delay, 0, 0xffff));
        out.append(char(std::max(c.transparent, 0)));
        out.append('\0');
        out.append(',');
        putWord(out, c.rect.x());
        putWord(out, c.rect.y());
        putWord(out, c.rect.width());
        putWord(out, c.rect.height());
        out.append(char(local ? 0x80 | (tableBits(c.table.size()) - 1) : 0));
        if (local)
            putTable(out, c.table);
        out.append(c.data);
    }
    out.append(';');
    return out;
}
