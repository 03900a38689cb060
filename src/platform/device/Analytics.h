#pragma once
#include <QJsonObject>
#include <QString>

namespace platform {

// Usage analytics. Each record is a JSON object posted to the collector of the setting
// "analytics/collector" (an http or https address), or appended as one line to Library/analytics.jsonl
// when none is configured or the collector cannot be reached. Session starts and events are sent in
// order on a background thread. An error report is appended to the file first and then offered to the
// collector, all within a few seconds, before the call returns.
class Analytics {
public:
    static void startSession(const QString &key);
    static void logEvent(const QString &name);
    static void logError(const QString &name, const QString &message, const QString &exception);

    // Waits up to `msecs` for queued records to be sent; true when none is left.
    static bool flush(int msecs = 30000);
    static QString logFilePath();
};

} // namespace platform
