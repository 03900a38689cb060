#include "editor/GifWriter.h"

#include "editor/GifQuantizer.h"
#include "platform/core/BackgroundTask.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    static constexpr int kFull = -2;
    void clear() { m_slots.fill(0); }
    // The code of `key`, or -1 with `slot` set to where it would go; kFull when there is no room, which the
    // coder's resets rule out (a bound, so a fault there ends in an error and not in an endless search).
    int find(uint32_t key, int &slot) const
    {
        const uint32_t tag = (key + 1) << 12;
        int i = int(((key * 2654435761u) >> (32 - kBits)));
        for (int probes = 0; probes < kSize; ++probes, i = (i + 1) & (kSize - 1)) {
            const uint32_t e = m_slots[size_t(i)];
            if (e == 0) {
                slot = i;
                return -1;
            }
            if ((e & ~0xfffu) == tag)
                return int(e & 0xfff);
        }
        return kFull;
    }
    void insert(int slot, uint32_t key, int code)
    {
        m_slots[size_t(slot)] = ((key + 1) << 12) | uint32_t(code);
    }

private:
    static constexpr int kBits = 13, kSize = 1 << kBits;
    std::array<uint32_t, kSize> m_slots;
};

uint32_t stringKey(int prefix, int last)
{
    return (uint32_t(prefix) << 8) | uint32_t(last);
}

// Walks a rectangle of pixels row by row.
struct Cursor {
    const uchar *pixels, *alternative;
    int columns;
    qsizetype stride;
    int x = 0;
    qsizetype row = 0; // offset of the row
    uchar value() const { return pixels[row + x]; }
    uchar other() const { return alternative[row + x]; }
    void advance()
    {
        if (++x == columns) {
            x = 0;
            row += stride;
        }
    }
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

QByteArray GifWriter::lzw(const uchar *pixels, int columns, int rows, qsizetype stride, int minCodeSize,
                          const uchar *alternative)
{
    const qsizetype count = qsizetype(columns) * rows;
    CodeStream codes(count);
    const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
    int width = minCodeSize + 1;
    int next = endCode + 1;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->clear();
    codes.put(clearCode, width);
    auto writeCode = [&](int code) {
        codes.put(code, width);
        // The decoder adds an entry one code later than we do: widen once the next code no longer fits.
        if (next >= (1 << width) && width < 12)
            ++width;
    };
    // With the dictionary full, starts it over; else the next code is the next entry's.
    auto startedOver = [&] {
        if (next < kMaxCode)
            return false;
        codes.put(clearCode, width);
        dictionary->clear();
        width = minCodeSize + 1;
        next = endCode + 1;
        return true;
    };
    if (!alternative) {
        // One value a pixel: a string grows while the dictionary holds it, and the entry of it and the next
        // value joins as soon as that value is read.
        Cursor at{pixels, pixels, columns, stride};
        int code = at.value();
        at.advance();
        for (qsizetype done = 1; done < count; ++done, at.advance()) {
            const uchar value = at.value();
            const uint32_t key = stringKey(code, value);
            int slot = 0;
            const int child = dictionary->find(key, slot);
            if (child >= 0) {
                code = child;
                continue;
            }
            if (child == Dictionary::kFull)
                return {};
            writeCode(code);
            if (!startedOver())
                dictionary->insert(slot, key, next++);
            code = value;
        }
        writeCode(code);
    } else {
        // Each string is the longest the dictionary holds from here, following both values of a pixel that
        // may take either (the alternative first: runs of transparent pixels come back more often than
        // noise). The entry that the decoder makes of the string before and this string's first value has its
        // code from when that string was written; it joins the dictionary once this string's first value is
        // chosen, and this string may already use it.
        struct Node {
            int code;
            uchar first;
        };
        // Strings followed at once: four take 0.1-0.3 % more off the bytes than two, which matters most where
        // grain changes from frame to frame and the choices are many.
        constexpr int kWays = 4;
        Node buffers[2][kWays];
        int pendingPrefix = -1, pendingCode = 0;
        bool overflow = false;
        // The string that `way` and `value` make, or -1.
        auto follow = [&](const Node &way, uchar value) {
            int slot = 0;
            const int child = dictionary->find(stringKey(way.code, value), slot);
            if (child >= 0)
                return child;
            overflow |= child == Dictionary::kFull;
            return way.code == pendingPrefix && value == way.first ? pendingCode : -1;
        };
        Cursor at{pixels, alternative, columns, stride};
        for (qsizetype done = 0; done < count;) {
            Node *ways = buffers[0], *grown = buffers[1];
            int n = 0;
            ways[n++] = {at.other(), at.other()};
            if (at.other() != at.value())
                ways[n++] = {at.value(), at.value()};
            qsizetype length = 1;
            at.advance();
            for (; done + length < count; ++length, at.advance()) {
                const uchar value = at.value(), other = at.other();
                if (n == 1 && value == other) { // one string, one value: no choice to follow
                    const int child = follow(ways[0], value);
                    if (child < 0)
                        break;
                    ways[0].code = child;
                    continue;
                }
                int m = 0;
                for (int k = 0; k < n && m < kWays; ++k) {
                    int child = follow(ways[k], other);
                    if (child >= 0)
                        grown[m++] = {child, ways[k].first};
                    if (value != other && m < kWays && (child = follow(ways[k], value)) >= 0)
                        grown[m++] = {child, ways[k].first};
                }
                if (m == 0)
                    break;
                std::swap(ways, grown);
                n = m;
            }
            const Node string = ways[0];
            if (pendingPrefix >= 0) {
                int slot = 0;
                const uint32_t key = stringKey(pendingPrefix, string.first);
                const int known = dictionary->find(key, slot);
                overflow |= known == Dictionary::kFull;
                // Else a string that a way not followed would have found; the code goes unused.
                if (known == -1)
                    dictionary->insert(slot, key, pendingCode);
                pendingPrefix = -1;
            }
            if (overflow)
                return {};
            writeCode(string.code);
            done += length;
            if (done == count)
                break;
            if (!startedOver()) {
                pendingPrefix = string.code;
                pendingCode = next++;
            }
        }
    }
    codes.put(endCode, width);
    QByteArray out;
    out.reserve(count / 2 + 64);
    out.append(char(minCodeSize));
    codes.finishInto(out);
    return out;
}

namespace {

// The frame's colours as shown, an entry's own transparency apart from any colour.
constexpr QRgb kShowsUnder = 0x00ffffffu;
void shownColours(const QList<QRgb> &table, int transparent, QRgb (&out)[256])
{
    std::fill(std::begin(out), std::end(out), kShowsUnder);
    for (int i = 0; i < int(std::min<qsizetype>(table.size(), 256)); ++i)
        out[i] = i == transparent ? kShowsUnder : table[i] | 0xff000000u;
}

// What stays under frame `i`.
const QImage *pictureUnder(const std::vector<GifWriter::Frame> &frames, size_t i)
{
    return i > 0 && frames[i].overPrevious && frames[i - 1].overPrevious ? &frames[i - 1].indexed : nullptr;
}

} // namespace

GifWriter::Coded GifWriter::code(const Frame &frame, const QImage *under)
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
    if (!under || under->size() != img.size() || under->format() != QImage::Format_Indexed8) {
        c.data = lzw(img.constScanLine(0), img.width(), img.height(), img.bytesPerLine(),
                     std::max(2, tableBits(c.table.size())));
        return c;
    }
    // A pixel is unchanged when the frame shows there what lies under it already; it may then be written in
    // its own colour or transparent, as `alternative` holds it, laid out as the frame. The rectangle is that
    // of the changed ones.
    QRgb now[256], was[256];
    shownColours(c.table, c.transparent, now);
    const QList<QRgb> underTable = under->colorTable();
    shownColours(underTable, int(underTable.indexOf(GifQuantizer::kTransparent)), was);
    const int w = img.width(), h = img.height();
    const qsizetype stride = img.bytesPerLine();
    // Without an entry for transparency, the one that could be added.
    const int clear = c.transparent >= 0 ? c.transparent : int(c.table.size());
    std::vector<uchar> alternative(size_t(stride * h));
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const uchar *row = img.constScanLine(y), *below = under->constScanLine(y);
        uchar *other = alternative.data() + y * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb shown = now[row[x]];
            if (shown == kShowsUnder || shown == was[below[x]]) {
                other[x] = uchar(clear);
                continue;
            }
            other[x] = row[x];
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (bottom < 0) {
        // Nothing changed: one transparent pixel keeps the frame and its delay, its table no larger than it
        // needs (the file may hold it on the global table instead).
        const uchar clearPixel = 0;
        c.unchanged = true;
        c.rect = QRect(0, 0, 1, 1);
        c.table = {GifQuantizer::kTransparent};
        c.transparent = 0;
        c.data = lzw(&clearPixel, 1, 1, 1, 2);
        return c;
    }
    c.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    const qsizetype origin = c.rect.top() * stride + c.rect.left();
    auto coded = [&](const QList<QRgb> &table, bool withClear) {
        return lzw(img.constBits() + origin, c.rect.width(), c.rect.height(), stride,
                   std::max(2, tableBits(table.size())), withClear ? alternative.data() + origin : nullptr);
    };
    c.data = coded(c.table, c.transparent >= 0);
    if (c.transparent >= 0) {
        // The choice per pixel follows the longest strings from where it stands, which can lose to coding
        // no pixel transparent where still parts repeat a pattern that the moving ones share.
        const QByteArray own = coded(c.table, false);
        if (!own.isEmpty() && (c.data.isEmpty() || own.size() < c.data.size()))
            c.data = own;
    } else if (c.table.size() < 256) {
        // An entry for transparency may pay for itself, or cost a table twice the size.
        QList<QRgb> table = c.table;
        table.append(GifQuantizer::kTransparent);
        const QByteArray data = coded(table, true);
        const qsizetype growth =
            3 * ((qsizetype(1) << tableBits(table.size())) - (qsizetype(1) << tableBits(c.table.size())));
        if (!data.isEmpty() && data.size() + growth < c.data.size()) {
            c.data = data;
            c.table = table;
            c.transparent = clear;
        }
    }
    return c;
}

QByteArray GifWriter::write(const std::vector<Frame> &frames, const QSize &screen)
{
    const int n = int(frames.size());
    std::vector<Coded> coded(static_cast<size_t>(n));
    platform::BackgroundTask::forEachOnCores(n, kThreads, [&](int i) {
        coded[size_t(i)] = code(frames[size_t(i)], pictureUnder(frames, size_t(i)));
    });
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

    // The table most frames use is the global one; frames where nothing changed need none of it.
    std::map<QList<QRgb>, int> uses;
    for (const Coded &c : coded)
        if (!c.unchanged)
            ++uses[c.table];
    if (uses.empty())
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
    const int globalClear = int(global.indexOf(GifQuantizer::kTransparent));
    out.append(char(0x80 | (7 << 4) | (globalBits - 1))); // a global table; 8 bits of colour resolution
    // The background, which frames that do not stay are cleared to, is transparent where the table can say
    // so: a decoder that fills it with the background colour then leaves their clear parts clear too.
    out.append(char(std::max(globalClear, 0)));
    out.append('\0'); // no aspect ratio
    putTable(out, global);
    // Loops without end.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    putWord(out, 0);
    out.append('\0');
    for (Coded c : coded) {
        if (c.unchanged && globalClear >= 0) {
            const uchar clearPixel = uchar(globalClear);
            c.table = global;
            c.transparent = globalClear;
            c.data = lzw(&clearPixel, 1, 1, 1, std::max(2, globalBits));
        }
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
