#pragma once
#include <QString>
#include <optional>

// The compose draft: one file in Documents, "<login id>_autosave" (the bound Sina Weibo account's id, or
// "(null)" without one), shared by every network's compose screen. It holds one string, written
// atomically: a failed write leaves the previous draft; an unreadable, truncated or non-string file reads as
// no draft.
class ComposeDraft {
public:
    static QString path();
    static std::optional<QString> read();
    static bool write(const QString &text, QString *error = nullptr);
    static void remove();
};
