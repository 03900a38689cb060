#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <vector>

// Writes an animated GIF89a, looping without end, from indexed frames of one size. Stateless: safe to call
// from several threads at once. The frames are LZW-coded on kThreads threads; the calling thread is one.
//
// A frame's colour-table entry equal to GifQuantizer::kTransparent is its transparent index. The table used
// by the most frames becomes the file's global table; a frame with another table carries its own.
class GifWriter {
public:
    // Threads an encoding runs on, the caller's among them. Each frame's colours follow the frame before
    // row by row, so further threads mostly wait: two keep the processor time within twice the wall time.
    static constexpr int kThreads = 2;

    struct Frame {
        QImage indexed; // Format_Indexed8, at most 256 colours
        int delay = 0;  // hundredths of a second
        // Shown over the frame before, which stays: the frame is cut to the rectangle of its pixels that are
        // not transparent (1 x 1 when all are). Otherwise the frame is written whole and cleared to the
        // background (transparent) once its delay is over.
        bool overPrevious = true;
    };

    // Empty when there are no frames, a frame is not an indexed picture of `screen`'s size, or a table
    // has more than 256 colours.
    static QByteArray write(const std::vector<Frame> &frames, const QSize &screen);

    // The LZW image data of `pixels` (each below 2^minCodeSize), as GIF sub-blocks with the code size
    // first and the block terminator last.
    static QByteArray lzw(const uchar *pixels, qsizetype count, int minCodeSize);
};
