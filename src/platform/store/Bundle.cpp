#include "platform/store/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>

namespace platform {

namespace {
QMutex g_rootMutex;
QString g_root;

QMutex g_cacheMutex;
QHash<QString, QImage> g_cache;
} // namespace

QString Bundle::root()
{
    QMutexLocker lock(&g_rootMutex);
    if (!g_root.isEmpty())
        return g_root;
    const QString env = qEnvironmentVariable("MIRVOGIF_BUNDLE");
    if (!env.isEmpty()) {
        g_root = QDir::cleanPath(env);
    } else {
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/MirvoGif_HD"));
        g_root = QFileInfo(installed).isDir() ? installed : QStringLiteral(MIRVO_SOURCE_RESOURCES);
    }
    return g_root;
}

void Bundle::reset()
{
    QMutexLocker lock(&g_rootMutex);
    g_root.clear();
    clearCache();
}

QString Bundle::path(const QString &name, const QString &type)
{
    if (name.isEmpty())
        return {};
    const QString base = root() + QLatin1Char('/') + name;
    QStringList candidates;
    if (!type.isEmpty())
        candidates << base + QLatin1Char('.') + type;
    else
        candidates << base;
    if (type.isEmpty() && QFileInfo(name).suffix().isEmpty())
        candidates << base + QStringLiteral(".png");
    for (const QString &c : candidates) {
        QFileInfo fi(c);
        if (fi.isFile())
            return fi.absoluteFilePath();
    }
    return {};
}

QImage Bundle::image(const QString &name)
{
    {
        QMutexLocker lock(&g_cacheMutex);
        auto it = g_cache.constFind(name);
        if (it != g_cache.constEnd())
            return *it;
    }
    QImage img;
    const QString p = path(name);
    if (!p.isEmpty()) {
        QImageReader reader(p);
        reader.setAutoTransform(true);
        img = reader.read();
    }
    QMutexLocker lock(&g_cacheMutex);
    auto it = g_cache.constFind(name);
    if (it != g_cache.constEnd())
        return *it;
    if (!img.isNull())
        g_cache.insert(name, img);
    return img;
}

QPixmap Bundle::pixmap(const QString &name)
{
    const QImage img = image(name);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

void Bundle::clearCache()
{
    QMutexLocker lock(&g_cacheMutex);
    g_cache.clear();
}

} // namespace platform
