#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <vector>

// Writes an animated GIF89a, looping without end, from indexed frames of one size. Stateless: safe to call
// from several threads at once. write() codes the frames on kThreads threads, the calling thread among them.
//
// A frame's colour-table entry equal to GifQuantizer::kTransparent is its transparent index. The table used
// by the most frames becomes the file's global table, and the screen's background is its transparent entry
// where it has one; a frame with another table carries its own. Of the ways to write a frame that decode the
// same, the writer takes the shortest it finds: only the smallest rectangle around what changed, and in it
// each unchanged pixel either transparent or in its own colour, whichever makes longer LZW strings, or every
// pixel in its own colour where that codes shorter; a frame
// where nothing changed is one transparent pixel, on the global table when that has a transparent entry,
// else on a table of its own of two entries.
class GifWriter {
public:
    // Threads an encoding runs on, the caller's among them. Each frame's colours follow the frame before
    // row by row, so further threads mostly wait: two keep the processor time within twice the wall time.
    static constexpr int kThreads = 2;

    struct Frame {
        QImage indexed; // Format_Indexed8, at most 256 colours
        int delay = 0;  // hundredths of a second
        // Shown over the frame before, which stays: only what differs from it is written, and its transparent
        // pixels show it. Otherwise the frame is written whole and cleared to the background (transparent)
        // once its delay is over.
        bool overPrevious = true;
    };

    // A frame ready for the file: cut to its rectangle and LZW-coded. `data` is empty when the frame is not
    // an indexed picture or its table has more than 256 colours.
    struct Coded {
        QSize size; // of the whole frame
        QRect rect; // the part written
        QList<QRgb> table;
        int transparent = -1;
        int delay = 0;
        bool overPrevious = true;
        bool unchanged = false; // shows what lies under it: one transparent pixel
        QByteArray data;
    };
    // `under` is the picture that stays under the frame (the frame before, when both are shown over the
    // frame before), or null when nothing does: then the frame is written whole.
    static Coded code(const Frame &frame, const QImage *under);

    // The file. Empty when there are no frames, a frame is not an indexed picture of `screen`'s size, or
    // a table has more than 256 colours.
    static QByteArray write(const std::vector<Frame> &frames, const QSize &screen);
    // The same from frames coded already (for coding each frame as soon as it is made).
    static QByteArray assemble(const std::vector<Coded> &frames, const QSize &screen);

    // The LZW image data of a rectangle of pixels (each below 2^minCodeSize), its rows `stride` bytes
    // apart, as GIF sub-blocks with the code size first and the block terminator last. Where `alternative`
    // (laid out alike) holds another value, the pixel may be coded as either. Empty if the coder's
    // dictionary overflows, which only a fault in it can cause.
    static QByteArray lzw(const uchar *pixels, int columns, int rows, qsizetype stride, int minCodeSize,
                          const uchar *alternative = nullptr);
};
