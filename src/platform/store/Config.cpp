/*
 * Reads settings from one INI file through a QSettings made on first use and shared under one
 * mutex; reload() drops it so that the next read opens the path again.
 */
#include "platform/store/Config.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <memory>

namespace platform {

namespace {
QMutex g_mutex;
std::unique_ptr<QSettings> g_config;

QSettings &config()
{
    // The caller holds g_mutex; the path is read anew after each reload().
    if (!g_config)
        g_config = std::make_unique<QSettings>(Config::path(), QSettings::IniFormat);
    return *g_config;
}
} // namespace

QString Config::path()
{
    const QString env = qEnvironmentVariable("MIRVOGIF_CONFIG");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.config/MirvoGif_HD/config.ini");
}

QVariant Config::value(const QString &key, const QVariant &def)
{
    QMutexLocker lock(&g_mutex);
    return config().value(key, def);
}

QString Config::string(const QString &key, const QString &def)
{
    return value(key, def).toString();
}

void Config::reload()
{
    QMutexLocker lock(&g_mutex);
    g_config.reset();
}

} // namespace platform
