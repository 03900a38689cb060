#pragma once
#include <QMutex>
#include <QSettings>
#include <QVariant>
#include <memory>

namespace platform {

// The user defaults: one INI file at Library/Preferences/defaults.ini. Safe from any thread.
class UserDefaults {
public:
    static UserDefaults &standard();

    QVariant value(const QString &key, const QVariant &def = {}) const;
    QString string(const QString &key) const; // empty when absent
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    bool synchronize();

    // Drops the cached file handle so a changed home (tests) is picked up.
    static void reset();

private:
    UserDefaults();
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
