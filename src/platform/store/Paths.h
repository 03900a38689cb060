#pragma once
#include <QString>

namespace platform {

// The application's home: Documents/, Library/ (with Preferences/, RecentAT/, Cache/) and tmp/.
// $MIRVOGIF_HOME overrides ~/.local/share/MirvoGif_HD.
class Paths {
public:
    static QString home();
    static QString documents();
    static QString library();
    static QString tmp();
    // The user's pictures folder: the setting "album/folder", else the desktop's pictures directory.
    static QString pictures();
    // Creates the home's folders with their parents; returns false when one cannot be made.
    static bool ensure();
};

} // namespace platform
