#pragma once
#include "platform/store/TrustedPath.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

namespace platform {

// The read-only resources: $MIRVOGIF_BUNDLE, else ../share/MirvoGif_HD beside the executable, else the source
// tree's resources/; the last two only when no one but the program's owner or root could have put them or
// anything in them there, or what a link in them leads to (see TrustedPath). Names are case-sensitive; a name
// without an extension also tries ".png".
class Bundle {
public:
    // Empty when there is none: then every path is empty too.
    static QString root();

    struct Refusal {
        QString folder;
        TrustedPath::Problem problem = TrustedPath::Problem::None;
        QString where;
    };
    struct Choice {
        QString root;           // empty: none
        QList<Refusal> refused; // the bundle beside the program, then the source tree: there but not used
    };
    // The choice for a program in `programFolder` when $MIRVOGIF_BUNDLE is not set.
    static Choice choose(const QString &programFolder, const QString &sourceTree);

    // What the program says at start: why a bundle there is not used, or that there is none. An empty title
    // when there is nothing to say.
    struct Notice {
        QString title;
        QString message;
    };
    static Notice startNotice();
    static Notice noticeFor(const Choice &choice);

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
