#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

// XML property lists. Types map as: dict <-> QVariantMap, array <-> QVariantList, string <-> QString,
// integer <-> qint64, real <-> double, true/false <-> bool, date <-> QDateTime (UTC), data <-> QByteArray.
class Plist {
public:
    // The root object of the file, or an invalid QVariant when the file is missing or not a plist.
    // `error` (optional) then says why.
    static QVariant read(const QString &path, QString *error = nullptr);
    static QVariant fromXml(const QByteArray &xml, QString *error = nullptr);
    // Writes atomically; false when the value holds a type a plist cannot carry or the file cannot be
    // written.
    static bool write(const QString &path, const QVariant &root, QString *error = nullptr);
    static QByteArray toXml(const QVariant &root, bool *ok = nullptr);
};

} // namespace platform
