#pragma once
#include "app/Users.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The mention search's rules, apart from the widgets: the pinyin key of a name, the filter of the remembered
// users, the name comparison that drops suggestions already remembered, and the rows of the results list.
class MentionSearch {
public:
    // Each unit from U+4E00 to U+9FA5 becomes its pinyin initial; every other unit stays.
    static QString pinyinKey(const QString &screenName);
    // The users whose key holds `text`, ignoring letter case, in list order.
    static QList<Users> filterUsingMatchWithArrayString(const QList<Users> &users, const QString &text);
    // Whole names equal when letter case and diacritics are ignored.
    static bool sameName(const QString &a, const QString &b);
    // The remembered users named `name` (as sameName compares).
    static QList<Users> filterUsingPredicateWithArrayString(const QList<Users> &users, const QString &name);

    // The suggestion records of a reply ({"uid", "nickname"} objects), in reply order, without the ones whose
    // name a remembered user has: at most the kSuggestionCount asked for, one per uid. Pure; runs on a work
    // thread.
    static constexpr int kSuggestionCount = 50;
    static QList<Users> suggestionsFromArray(const QJsonArray &array, const QList<Users> &remembered);

    // The rows of the results list: "@text", the filtered remembered users, the suggestions, "Searching..."
    // while a request runs, "Search All Users". Nothing while the text is empty.
    enum class Row { AtText, Remembered, Suggestion, Searching, SearchAll, None };
    struct Rows {
        int filtered = 0;
        int suggestions = 0;
        bool loading = false;
        bool emptyText = false;
        int count() const;
        Row kind(int row) const;
        int index(int row) const; // into the filtered or suggestion list
        int searchingRow() const { return filtered + suggestions + 1; }
    };
};

// Which reply is the latest: each start takes a new ticket; only the last ticket's reply counts.
class LatestRequest {
public:
    quint64 start() { return ++m_latest; }
    bool isLatest(quint64 ticket) const { return ticket != 0 && ticket == m_latest; }

private:
    quint64 m_latest = 0;
};
