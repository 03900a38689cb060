#pragma once
#include <QList>
#include <QMutex>
#include <QPair>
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
    // Writes the file; false (with `error` saying so) when it could not be written. What was set stays in
    // memory and is written again by the next synchronize.
    bool synchronize(QString *error = nullptr);
    // Sets every key to its value (an invalid QVariant removes the key) and writes the file, all or nothing:
    // when the file cannot be written the keys get back what they held, so what is read is what is kept,
    // and `error` says why. Keys that already hold their value are left alone; when none changes, nothing
    // is written.
    bool commit(const QList<QPair<QString, QVariant>> &values, QString *error = nullptr);

    // Drops the cached file handle so a changed home (tests) is picked up.
    static void reset();

private:
    UserDefaults();
    bool syncLocked(QString *error);
    QString m_path;
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
