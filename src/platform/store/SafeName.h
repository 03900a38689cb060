#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// File names built from outside text (screen names, login ids, downloaded names).
// The result is one path component: never empty, never "." or "..", never hidden, no "/" and no control
// characters, at most kMaxBytes bytes of UTF-8. Letters, digits and "-_.@+ " stay as they are; every other
// character becomes %XX per UTF-8 byte, so two different texts never give the same name. A text whose
// readable form is too long keeps a readable prefix followed by "~" and a hash of the whole text.
class SafeName {
public:
    static constexpr int kMaxBytes = 180; // room left for suffixes such as ".userdata"

    static QString fileName(const QString &text);

    // Several texts joined by `separator` into one name ("%@.%@_item": parts {screen name, login id} and
    // '.'). The separator is escaped inside the parts, so different lists never share a name.
    static QString fileName(const QStringList &parts, QChar separator);
};

} // namespace platform
