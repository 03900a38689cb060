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

// Codes packed least significant bit first into 255-byte sub-blocks, each led by its length.
class CodeStream {
public:
    explicit CodeStream(QByteArray &out) : m_out(out) {}
    void put(int code, int width)
    {
        m_bits |= uint32_t(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            byte(uchar(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void finish()
    {
        if (m_count > 0)
            byte(uchar(m_bits & 0xff));
        if (m_used > 0)
            m_out[m_lengthAt] = char(m_used);
        else if (m_lengthAt >= 0)
            m_out.chop(1);
        m_out.append('\0'); // block terminator
    }

private:
    void byte(uchar b)
    {
        if (m_lengthAt < 0 || m_used == 255) {
            if (m_lengthAt >= 0)
                m_out[m_lengthAt] = char(m_used);
            m_lengthAt = m_out.size();
            m_out.append('\0');
            m_used = 0;
        }
        m_out.append(char(b));
        ++m_used;
    }
    QByteArray &m_out;
    uint32_t m_bits = 0;
    int m_count = 0;
    qsizetype m_lengthAt = -1;
    int m_used = 0;
};

// Strings known to the coder, by the code of their prefix and their last byte: open addressing in a table
// twice the size of the dictionary.
class Dictionary {
public:
    void clear() { m_keys.fill(-1); }
    // The code of `key`, or -1 with `slot` set to where it would go.
    int find(int32_t key, int &slot) const
    {
        int i = int((uint32_t(key) * 2654435761u) >> (32 - kBits));
        while (m_keys[size_t(i)] != -1) {
            if (m_keys[size_t(i)] == key)
                return m_codes[size_t(i)];
            i = (i + 1) & (kSize - 1);
        }
        slot = i;
        return -1;
    }
    void insert(int slot, int32_t key, int code)
    {
        m_keys[size_t(slot)] = key;
        m_codes[size_t(slot)] = uint16_t(code);
    }

private:
    static constexpr int kBits = 13, kSize = 1 << kBits;
    std::array<int32_t, kSize> m_keys;
    std::array<uint16_t, kSize> m_codes;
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

// One frame as it goes into the file.
struct Coded {
    QRect rect;
    int transparent = -1;
    bool local = false;
    int tableBits = 1;
    QByteArray data; // LZW sub-blocks
};

} // namespace

QByteArray GifWriter::lzw(const uchar *pixels, qsizetype count, int minCodeSize)
{
    QByteArray out;
    out.reserve(count / 2 + 16);
    out.append(char(minCodeSize));
    CodeStream codes(out);
    const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
    int width = minCodeSize + 1;
    int next = endCode + 1;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->clear();
    codes.put(clearCode, width);
    if (count > 0) {
        int prefix = pixels[0];
        for (qsizetype i = 1; i < count; ++i) {
            const int c = pixels[i];
            const int32_t key = (int32_t(prefix) << 8) | c;
            int slot = 0;
            const int known = dictionary->find(key, slot);
            if (known >= 0) {
                prefix = known;
                continue;
            }
            codes.put(prefix, width);
            // The decoder adds an entry one code later than we do: widen once the next code no longer fits.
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
        codes.put(prefix, width);
        if (next >= (1 << width) && width < 12)
            ++width;
    }
    codes.put(endCode, width);
    codes.finish();
    return out;
}

QByteArray GifWriter::write(const std::vector<Frame> &frames, const QSize &screen)
{
    const int n = int(frames.size());
    if (n == 0 || screen.isEmpty() || screen.width() > 0xffff || screen.height() > 0xffff)
        return {};
    for (const Frame &f : frames)
        if (f.indexed.format() != QImage::Format_Indexed8 || f.indexed.size() != screen ||
            f.indexed.colorTable().size() > 256 || f.indexed.colorTable().isEmpty())
            return {};

    // The table most frames use is the global one.
    std::map<QList<QRgb>, int> uses;
    for (const Frame &f : frames)
        ++uses[f.indexed.colorTable()];
    const QList<QRgb> global = std::max_element(uses.begin(), uses.end(), [](const auto &a, const auto &b) {
                                   return a.second < b.second;
                               })->first;

    std::vector<Coded> coded(static_cast<size_t>(n));
    platform::BackgroundTask::forEachOnAllCores(n, [&](int i) {
        const Frame &f = frames[size_t(i)];
        const QImage &img = f.indexed;
        const QList<QRgb> table = img.colorTable();
        Coded &c = coded[size_t(i)];
        c.transparent = int(table.indexOf(GifQuantizer::kTransparent));
        c.local = table != global;
        c.tableBits = tableBits(table.size());
        c.rect = img.rect();
        if (i > 0 && f.overPrevious && c.transparent >= 0) {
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
        QByteArray pixels(qsizetype(c.rect.width()) * c.rect.height(), Qt::Uninitialized);
        uchar *dst = reinterpret_cast<uchar *>(pixels.data());
        for (int y = c.rect.top(); y <= c.rect.bottom(); ++y)
            dst = std::copy_n(img.constScanLine(y) + c.rect.left(), c.rect.width(), dst);
        c.data =
            lzw(reinterpret_cast<const uchar *>(pixels.constData()), pixels.size(), std::max(2, c.tableBits));
    });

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
    for (int i = 0; i < n; ++i) {
        const Frame &f = frames[size_t(i)];
        const Coded &c = coded[size_t(i)];
        const int disposal = f.overPrevious ? 1 : 2; // leave in place, or restore to background
        out.append("\x21\xf9\x04", 3);
        out.append(char((disposal << 2) | (c.transparent >= 0 ? 1 : 0)));
        putWord(out, std::clamp(f.delay, 0, 0xffff));
        out.append(char(std::max(c.transparent, 0)));
        out.append('\0');
        out.append(',');
        putWord(out, c.rect.x());
        putWord(out, c.rect.y());
        putWord(out, c.rect.width());
        putWord(out, c.rect.height());
        out.append(char(c.local ? 0x80 | (c.tableBits - 1) : 0));
        if (c.local)
            putTable(out, f.indexed.colorTable());
        out.append(c.data);
    }
    out.append(';');
    return out;
}
