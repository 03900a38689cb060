#pragma once
#include <QString>

// The empty files in Library whose presence says that a help overlay was seen, so that it starts hidden.
// Main thread.
class HelpMarker {
public:
    static bool exists(const QString &name);
    // Notes that the help was seen; when the file cannot be made, the user is told the help will show again.
    static bool write(const QString &name);
};
