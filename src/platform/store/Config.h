#pragma once
#include <QString>
#include <QVariant>

namespace platform {

// Settings that the device build compiled in (network keys and hosts, analytics key, ad unit, ...).
// Read from $MIRVOGIF_CONFIG, else ~/.config/MirvoGif_HD/config.ini; the caller gives the compiled default.
class Config {
public:
    static QVariant value(const QString &key, const QVariant &def = {});
    static QString string(const QString &key, const QString &def = {});
    static QString path();
    // Re-reads the file (tests change $MIRVOGIF_CONFIG).
    static void reload();
};

} // namespace platform
