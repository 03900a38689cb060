#pragma once
#include "platform/store/TrustedPath.h"

#include <QImage>
#include <QPixmap>
#include <QString>

namespace platform {

// The read-only resources: $MIRVOGIF_BUNDLE, else ../share/MirvoGif_HD beside the executable when no one but
// the program's owner or root could have put it or anything in it there (see TrustedPath), else the source
// tree's resources/. Names are case-sensitive; a name without an extension also tries ".png".
class Bundle {
public:
    // Empty when there is none: then every path is empty too.
    static QString root();
    // Why the bundle beside the program is not used although it is there, or why there is no bundle at
    // all; empty otherwise.
    static QString problem();

    struct Choice {
        QString root;    // empty: none
        QString refused; // the bundle beside the program, when it is there but not used
        TrustedPath::Problem problem = TrustedPath::Problem::None;
        QString where;
    };
    // The choice for a program in `programFolder` when $MIRVOGIF_BUNDLE is not set.
    static Choice choose(const QString &programFolder, const QString &sourceTree);
    // Absolute path of a resource, or empty when it does not exist. `type` is an extension without the dot.
    static QString path(const QString &name, const QString &type = {});
    // Decoded picture through the one process-wide cache; safe from any thread. Null when missing.
    static QImage image(const QString &name);
    // Main thread only.
    static QPixmap pixmap(const QString &name);
    static void clearCache();
    static void reset(); // forget the resolved root (tests change $MIRVOGIF_BUNDLE)
};

} // namespace platform
