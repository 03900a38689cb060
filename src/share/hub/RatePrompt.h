#pragma once
#include <QString>

// The one-time rating prompt, kept in "rated.plist" of the Library folder: {"InstallTime": seconds since
// 1970} (no prompt yet), then an empty dictionary once the prompt has been shown (never again). Plain file
// work, safe on a work thread.
namespace RatePrompt {
constexpr double kDelaySeconds = 259200; // three days

// True when the prompt is due at `now`; the file is then emptied, atomically, so it never comes again.
// A missing, unreadable or foreign file gives no prompt and is left as it is.
bool takeDuePrompt(const QString &libraryPlist, double now);
// {"Rated": "Yes"} in the Documents folder's "rated.plist", written atomically.
bool recordRated(const QString &documentsPlist);
} // namespace RatePrompt
