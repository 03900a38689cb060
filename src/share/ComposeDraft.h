#pragma once
#include <QString>
#include <optional>

// The compose draft: one file in Documents, "<login id>_autosave" (the bound Sina Weibo account's id, or
// "(null)" without one), shared by every network's compose screen. It holds one string, written
// atomically; an unreadable, truncated or non-string file reads as no draft.
class ComposeDraft {
public:
    static QString path();
    static std::optional<QString> read();
    static bool write(const QString &text);
    static void remove();
};
