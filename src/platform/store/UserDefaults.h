#pragma once
#include <QList>
#include <QMutex>
#include <QPair>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// The user defaults: one INI file at Library/Preferences/defaults.ini, read with Qt's settings reader and
// written whole through AtomicFile, so a write that does not fit leaves the earlier file as it was. Read
// back from the file, values are what Qt's settings give (numbers and booleans as text). Safe from any
// thread.
class UserDefaults {
public:
    static UserDefaults &standard();

    QVariant value(const QString &key, const QVariant &def = {}) const;
    QString string(const QString &key) const; // empty when absent
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key); // the key and the keys under it ("key/...")
    // Writes the file; false (with `error` saying so) when it could not be written. What was set stays in
    // memory and is written again by the next synchronize.
    bool synchronize(QString *error = nullptr);
    // Sets every key to its value (an invalid QVariant removes the key) and writes the file, all or nothing:
    // when the file cannot be written the keys get back what they held, so what is read is what is kept,
    // and `error` says why. Keys that already hold their value are left alone; when none changes and
    // nothing set waits to be written, nothing is written.
    bool commit(const QList<QPair<QString, QVariant>> &values, QString *error = nullptr);

    // Reads the file again at the next standard(), as a new start of the program does (tests).
    static void reset();

    ~UserDefaults(); // writes what was set and not yet written

private:
    UserDefaults();
    bool writeLocked(const QVariantMap &values, QString *error);
    QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_unwritten = false;
};

} // namespace platform
