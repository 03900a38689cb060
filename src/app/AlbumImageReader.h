#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

class QFile;
class QIODevice;

// Decodes pictures from disk with a size limit and their EXIF orientation applied. A file that is not a
// picture, is broken, or would decode to more than kMaxPixels gives a null image.
class AlbumImageReader {
public:
    static constexpr qint64 kMaxPixels = 40'000'000;

    // `maxSide` > 0: decoded straight to a size whose longer side is at most maxSide, proportions kept.
    static QImage read(const QString &path, int maxSide = 0, const QByteArray &format = {});
    static QImage read(QIODevice *device, int maxSide = 0, const QByteArray &format = {});
    // A square of `side`, filled from the picture's centre (for thumbnails).
    static QImage readSquare(const QString &path, int side);

    // The file opened for reading when it is a regular file (links followed). FIFOs, devices and sockets
    // give nullptr without ever blocking.
    static std::unique_ptr<QFile> openRegularFile(const QString &path);
    // Whether `path` (links followed) is a regular file.
    static bool isRegularFile(const QString &path);

    // `size` shrunk so its longer side is `maxSide`; unchanged when it already fits.
    static QSize heldSize(QSize size, int maxSide);
};
