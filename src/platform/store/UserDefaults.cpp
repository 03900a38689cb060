#include "platform/store/UserDefaults.h"
#include "platform/store/Localized.h"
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
    m_path = dir + QStringLiteral("/defaults.ini");
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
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

bool UserDefaults::synchronize(QString *error)
{
    QMutexLocker lock(&m_mutex);
    return syncLocked(error);
}

bool UserDefaults::syncLocked(QString *error)
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    if (error)
        *error = L("%1 could not be written.").arg(QDir::toNativeSeparators(m_path));
    // A settings object keeps reporting its first error: a new one reports the next write's own outcome.
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    return false;
}

bool UserDefaults::commit(const QList<QPair<QString, QVariant>> &values, QString *error)
{
    QMutexLocker lock(&m_mutex);
    QList<QPair<QString, QVariant>> before;
    for (const auto &[key, value] : values) {
        const QVariant old = m_settings->value(key);
        if (old == value && m_settings->contains(key) == value.isValid())
            continue;
        before.append({key, m_settings->contains(key) ? old : QVariant()});
        if (value.isValid())
            m_settings->setValue(key, value);
        else
            m_settings->remove(key);
    }
    if (before.isEmpty() || syncLocked(error))
        return true;
    for (const auto &[key, old] : before) {
        if (old.isValid())
            m_settings->setValue(key, old);
        else
            m_settings->remove(key);
    }
    syncLocked(nullptr); // the old values are what the file holds; nothing new needs to reach it
    return false;
}

} // namespace platform
