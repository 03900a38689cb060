/*
 * Looks up user-visible text by key in JSON tables from the bundle, loaded lazily on the first
 * lookup into one shared hash guarded by a mutex. The preferred language's table is read first,
 * and the English table fills in only the keys it lacks. A key found in neither is returned
 * unchanged. reloadLocalized only clears the loaded flag, so the next lookup rebuilds the hash.
 */
#include "platform/store/Localized.h"
#include "platform/store/Bundle.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>

namespace platform {

namespace {
QMutex g_mutex;
bool g_loaded = false;
QHash<QString, QString> g_table;

void loadTable(const QString &lang)
{
    const QString p = Bundle::path(lang + QStringLiteral(".lproj/Localizable.json"));
    QFile f(p);
    if (p.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString text = it.value().toString();
        // Empty texts are skipped, so such a key falls through to English or to the key itself.
        if (!text.isEmpty() && !g_table.contains(it.key())) // the preferred language's table comes first
            g_table.insert(it.key(), text);
    }
}

void load()
{
    // Set before reading so that a missing table is not looked for again on every lookup.
    g_loaded = true;
    g_table.clear();
    const QString lang = preferredLanguage();
    loadTable(lang);
    // The keys are the original platform's words; the English table says how things are done here.
    if (lang != QLatin1String("en"))
        loadTable(QStringLiteral("en"));
}
} // namespace

QString preferredLanguage()
{
    const QString env = qEnvironmentVariable("MIRVOGIF_LANGUAGE");
    if (!env.isEmpty())
        return env;
    const QStringList langs = QLocale::system().uiLanguages();
    const QString first = langs.isEmpty() ? QStringLiteral("en") : langs.first();
    if (first.startsWith(QStringLiteral("zh")))
        return QStringLiteral("zh-Hans");
    // Keeps only the language part, so "pt-BR" gives "pt"; the environment value above is returned
    // exactly as given.
    return first.section(QLatin1Char('-'), 0, 0);
}

QString L(const QString &key)
{
    QMutexLocker lock(&g_mutex);
    if (!g_loaded)
        load();
    auto it = g_table.constFind(key);
    return it == g_table.constEnd() ? key : *it;
}

void reloadLocalized()
{
    QMutexLocker lock(&g_mutex);
    g_loaded = false;
}

} // namespace platform
