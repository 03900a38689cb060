#pragma once
#include <QString>

namespace platform {

// The localized-text lookup: the bundle's "Localizable.strings" table (a JSON object of key -> text)
// for the first preferred language, else the English table, else the key itself.
QString L(const QString &key);
inline QString L(const char *key)
{
    return L(QString::fromUtf8(key));
}

// The first preferred language, as the device reports it ("zh-Hans", "en", ...).
QString preferredLanguage();

// Forgets the loaded tables (tests change the language or the bundle).
void reloadLocalized();

} // namespace platform
