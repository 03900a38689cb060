#include "platform/store/UserDefaults.h"
#include "platform/store/Paths.h"

#include <QDir>

namespace platform {

namespace {
std::unique_ptr<UserDefaults> g_defaults;
QMutex g_defaultsMutex;
} // namespace

UserDefaults::UserDefaults()
{
    const QString dir = Paths::library() + QStringLiteral("/Preferences");
    QDir().mkpath(dir);
    m_settings = std::make_unique<QSettings>(dir + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
}

UserDefaults &UserDefaults::standard()
{
    QMutexLocker lock(&g_defaultsMutex);
    if (!g_defaults)
        g_defaults.reset(new UserDefaults);
    return *g_defaults;
}

void UserDefaults::reset()
{
    QMutexLocker lock(&g_defaultsMutex);
    g_defaults.reset();
}

QVariant UserDefaults::value(const QString &key, const QVariant &def) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key, def);
}

QString UserDefaults::string(const QString &key) const
{
    return value(key).toString();
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace platform
