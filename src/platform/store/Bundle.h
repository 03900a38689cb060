#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

namespace platform {

// The read-only resources: $MIRVOGIF_BUNDLE, else ../share/MirvoGif_HD beside the executable,
// else the source tree's resources/. Names are case-sensitive; a name without an extension also tries ".png".
class Bundle {
public:
    static QString root();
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
