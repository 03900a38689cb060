/*
 * Finds the read-only resource folder once per process and serves files and decoded pictures from
 * it. root() settles the folder under one mutex on its first call, from the environment variable
 * or from choose(), and keeps the refusals for startNotice(). path() builds candidate names under
 * that root, and image() caches decoded pictures under a second mutex. reset() clears both, so the
 * next call resolves again.
 */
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
// g_resolved and g_choice are read and written only under g_rootMutex.
QMutex g_rootMutex;
bool g_resolved = false;
Bundle::Choice g_choice;

QMutex g_cacheMutex;
QHash<QString, QImage> g_cache;
} // namespace

Bundle::Choice Bundle::choose(const QString &programFolder, const QString &sourceTree)
{
    Choice choice;
    for (const QString &folder :
         {QDir::cleanPath(programFolder + QStringLiteral("/../share/MirvoGif_HD")), sourceTree}) {
        TrustedPath checked(folder, TrustedPath::Expect::Folder);
        if (checked.checkContents()) {
            choice.root = folder;
            return choice;
        }
        // A missing folder is skipped silently; one that exists but fails the checks is listed so
        // the notice can say why.
        if (!checked.isMissing())
            choice.refused.append({folder, checked.problem(), checked.where()});
    }
    return choice;
}

QString Bundle::root()
{
    QMutexLocker lock(&g_rootMutex);
    if (g_resolved)
        return g_choice.root;
    g_resolved = true;
    const QString env = qEnvironmentVariable("MIRVOGIF_BUNDLE");
    // A set variable is taken as given, without the checks that choose() applies, and leaves
    // nothing refused.
    if (!env.isEmpty())
        g_choice = {QDir::cleanPath(env), {}}; // the user's own choice
    else
        g_choice = choose(QCoreApplication::applicationDirPath(), QStringLiteral(MIRVO_SOURCE_RESOURCES));
    return g_choice.root;
}

Bundle::Notice Bundle::startNotice()
{
    root();
    Choice choice;
    {
        QMutexLocker lock(&g_rootMutex);
        choice = g_choice;
    }
    // Worded outside the lock: the words come from the bundle.
    return noticeFor(choice);
}

Bundle::Notice Bundle::noticeFor(const Choice &choice)
{
    QStringList why;
    for (const Refusal &refusal : choice.refused)
        why << TrustedPath::describe(refusal.folder, refusal.problem, refusal.where);
    if (!choice.root.isEmpty() && why.isEmpty())
        return {};
    // A root with refusals means the source tree was used after the folder beside the program was
    // turned down.
    if (!choice.root.isEmpty())
        return {L("Pictures and texts set aside"),
                L("MirvoGIF HD shows the pictures and texts in %1 instead: %2")
                    .arg(choice.root, why.join(QStringLiteral("; ")))};
    if (why.isEmpty())
        why << L("no folder of pictures and texts was found");
    return {L("Pictures and texts missing"),
            L("MirvoGIF HD has no pictures or texts to show: %1").arg(why.join(QStringLiteral("; ")))};
}

void Bundle::reset()
{
    QMutexLocker lock(&g_rootMutex);
    g_resolved = false;
    g_choice = {};
    // The only place that holds both mutexes, always the root one first.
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
    // Takes the .png fallback only when the name has no extension of its own: 'logo' tries 'logo'
    // then 'logo.png'; 'logo.jpg' tries only itself.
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
    // Decoded outside the lock, so a slow read does not hold up other threads.
    QImage img;
    const QString p = path(name);
    if (!p.isEmpty()) {
        QImageReader reader(p);
        reader.setAutoTransform(true);
        img = reader.read();
    }
    QMutexLocker lock(&g_cacheMutex);
    // Looked up again because another thread may have cached the same name meanwhile; its picture
    // is returned so callers share one.
    auto it = g_cache.constFind(name);
    if (it != g_cache.constEnd())
        return *it;
    // A failed decode is not cached, so a missing picture is looked for again on each call.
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
