#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

class EncodeProgress;

// Animated GIF encoding, looping without end: each frame scaled to the GIF size, reduced to 256 colours by
// GifQuantizer and written by GifWriter.
class GifEncoder {
public:
    struct Result {
        QByteArray gif;
        QString error; // empty on success
        bool ok() const { return error.isEmpty() && !gif.isEmpty(); }
    };

    // The user default "gifSize" as a frame edge: 240, 200 or 120; anything else is 240.
    static int gifSize();
    static int normalizedGifSize(int value);
    // The delay in hundredths of a second for an interval in seconds (single precision, truncated).
    static int delayForInterval(float interval);

    // Encodes the elements whose `taken` entry is true (all when `taken` is shorter), in order. Every
    // element moves `progress` on by 0.025 (0.0125 from 21 elements up), taken or not.
    static Result encode(const QList<QImage> &sequence, const QList<bool> &taken, float interval, int size,
                         EncodeProgress *progress = nullptr);

    // "MirvoGif-yyyyMMdd-HHmmss.gif" for the given local time.
    static QString fileNameFor(const QDateTime &when);
    // Writes the GIF to Documents under the name for `when`, as a new file: a name already taken gets "-2",
    // "-3"... before ".gif". Returns the path, or empty with `error` set.
    static QString writeToDocuments(const QByteArray &gif, const QDateTime &when, QString *error);
};
