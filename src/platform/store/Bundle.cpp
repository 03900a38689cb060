#include "platform/store/Bundle.h"

#include "platform/store/Localized.h"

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
bool g_resolved = false;
QString g_refused; // the bundle beside the program, when it was not used
TrustedPath::Problem g_problem = TrustedPath::Problem::None;
QString g_problemWhere;

QMutex g_cacheMutex;
QHash<QString, QImage> g_cache;
} // namespace

Bundle::Choice Bundle::choose(const QString &programFolder, const QString &sourceTree)
{
    Choice choice;
    const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/../share/MirvoGif_HD"));
    TrustedPath checked(beside, TrustedPath::Expect::Folder);
    if (checked.checkContents()) {
        choice.root = beside;
        return choice;
    }
    if (!checked.isMissing()) {
        choice.refused = beside;
        choice.problem = checked.problem();
        choice.where = checked.where();
    }
    if (QFileInfo(sourceTree).isDir())
        choice.root = sourceTree;
    return choice;
}

QString Bundle::root()
{
    QMutexLocker lock(&g_rootMutex);
    if (g_resolved)
        return g_root;
    g_resolved = true;
    g_refused.clear();
    g_problem = TrustedPath::Problem::None;
    const QString env = qEnvironmentVariable("MIRVOGIF_BUNDLE");
    if (!env.isEmpty()) {
        g_root = QDir::cleanPath(env); // the user's own choice
        return g_root;
    }
    const Choice choice =
        choose(QCoreApplication::applicationDirPath(), QStringLiteral(MIRVO_SOURCE_RESOURCES));
    g_root = choice.root;
    g_refused = choice.refused;
    g_problem = choice.problem;
    g_problemWhere = choice.where;
    return g_root;
}

QString Bundle::problem()
{
    root();
    QString refused;
    TrustedPath::Problem problem;
    QString where;
    bool found = false;
    {
        QMutexLocker lock(&g_rootMutex);
        refused = g_refused;
        problem = g_problem;
        where = g_problemWhere;
        found = !g_root.isEmpty();
    }
    // Worded here, outside the lock: the words come from the bundle.
    if (!refused.isEmpty())
        return TrustedPath::describe(refused, problem, where);
    return found ? QString() : L("no folder of pictures and texts was found");
}

void Bundle::reset()
{
    QMutexLocker lock(&g_rootMutex);
    g_resolved = false;
    g_root.clear();
    clearCache();
}

QString Bundle::path(const QString &name, const QString &type)
{
    const QString bundle = root();
    if (name.isEmpty() || bundle.isEmpty())
        return {};
    const QString base = bundle + QLatin1Char('/') + name;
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
