#include "app/AlbumImageReader.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QImage readWith(QImageReader &reader, int maxSide)
{
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    // An unknown size means the header could not be read; no point in trying to decode.
    if (!size.isValid() || size.isEmpty() ||
        qint64(size.width()) * size.height() > AlbumImageReader::kMaxPixels)
        return {};
    // The scaled size is in stored orientation; heldSize is the same either way round.
    if (maxSide > 0) {
        const QSize target = AlbumImageReader::heldSize(size, maxSide);
        if (target != size)
            reader.setScaledSize(target);
    }
    QImage img = reader.read();
    if (img.isNull() || img.width() <= 0 || img.height() <= 0)
        return {};
    return img;
}
} // namespace

bool AlbumImageReader::isRegularFile(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::unique_ptr<QFile> AlbumImageReader::openRegularFile(const QString &path)
{
    // Opening a FIFO without a writer would block for good; O_NONBLOCK returns at once, and the type is
    // checked on what was actually opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

QSize AlbumImageReader::heldSize(QSize size, int maxSide)
{
    if (size.isEmpty() || (size.width() <= maxSide && size.height() <= maxSide))
        return size;
    if (size.width() > size.height())
        return {maxSide, std::max(1, int(std::lround(double(size.height()) * maxSide / size.width())))};
    return {std::max(1, int(std::lround(double(size.width()) * maxSide / size.height()))), maxSide};
}

QImage AlbumImageReader::read(const QString &path, int maxSide, const QByteArray &format)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    return file ? read(file.get(), maxSide, format) : QImage();
}

QImage AlbumImageReader::read(QIODevice *device, int maxSide, const QByteArray &format)
{
    QImageReader reader(device, format);
    if (!format.isEmpty())
        reader.setDecideFormatFromContent(false);
    return readWith(reader, maxSide);
}

QImage AlbumImageReader::readSquare(const QString &path, int side)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file)
        return {};
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    // Decode just big enough to cover the square; the scaled size is symmetric in orientation.
    const QSize cover = size.scaled(QSize(side, side), Qt::KeepAspectRatioByExpanding);
    if (cover.width() < size.width())
        reader.setScaledSize(cover);
    const QImage img = reader.read();
    if (img.isNull())
        return {};
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize s = img.size().scaled(out.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(QPoint((side - s.width()) / 2, (side - s.height()) / 2), s), img);
    return out;
}
