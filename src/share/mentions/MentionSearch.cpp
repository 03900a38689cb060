/*
 * Implements the mention search's pure rules: name keys and comparisons, the filtering of
 * remembered users and suggestions, and the arithmetic that maps results-list rows to kinds and
 * indexes.
 */
#include "share/mentions/MentionSearch.h"

#include "share/lists/UserListParsing.h"
#include "share/mentions/PinyinInitials.h"

#include <QJsonObject>

QString MentionSearch::pinyinKey(const QString &screenName)
{
    // Each UTF-16 unit is replaced one for one, so the key is as long as the name.
    QString key = screenName;
    for (QChar &c : key) {
        const char16_t u = c.unicode();
        if (u >= 0x4E00 && u <= 0x9FA5)
            c = initialLetterForHanzi(u);
    }
    return key;
}

QList<Users> MentionSearch::filterUsingMatchWithArrayString(const QList<Users> &users, const QString &text)
{
    QList<Users> found;
    // An empty text matches every user, since every string contains the empty string.
    for (const Users &u : users)
        if (pinyinKey(u.screen_name).contains(text, Qt::CaseInsensitive))
            found.append(u);
    return found;
}

namespace {
QString folded(const QString &text)
{
    // NFKD splits an accented letter into its base letter and a combining mark; dropping the marks
    // and case-folding makes "Émile" and "emile" equal.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}
} // namespace

bool MentionSearch::sameName(const QString &a, const QString &b)
{
    return folded(a) == folded(b);
}

QList<Users> MentionSearch::filterUsingPredicateWithArrayString(const QList<Users> &users,
                                                                const QString &name)
{
    QList<Users> found;
    const QString key = folded(name);
    for (const Users &u : users)
        if (folded(u.screen_name) == key)
            found.append(u);
    return found;
}

QList<Users> MentionSearch::suggestionsFromArray(const QJsonArray &array, const QList<Users> &remembered)
{
    QList<Users> users;
    UserPage page(kSuggestionCount);
    // Reading stops once the page is full, and the rest of the reply is skipped.
    for (auto it = array.begin(); it != array.end() && !page.isFull(); ++it) {
        const QJsonObject o = it->toObject();
        Users u;
        // An entry with no uid gets 0.
        u.uid = quint64(o.value(QLatin1String("uid")).toInteger());
        u.screen_name = o.value(QLatin1String("nickname")).toString();
        // admit runs only when the name check passed, so a dropped remembered name never takes one
        // of the page's places.
        if (filterUsingPredicateWithArrayString(remembered, u.screen_name).isEmpty() && page.admit(u.uid))
            users.append(u);
    }
    return users;
}

int MentionSearch::Rows::count() const
{
    if (emptyText)
        return 0;
    // With 3 filtered, 2 suggestions and loading, this is 8 rows: 0 "@text", 1–3 remembered, 4–5
    // suggestions, 6 "Searching...", 7 "Search All Users".
    return filtered + suggestions + 2 + (loading ? 1 : 0);
}

MentionSearch::Row MentionSearch::Rows::kind(int row) const
{
    if (row < 0 || row >= count())
        return Row::None;
    if (row == 0)
        return Row::AtText;
    if (row <= filtered)
        return Row::Remembered;
    if (row <= filtered + suggestions)
        return Row::Suggestion;
    if (loading && row == searchingRow())
        return Row::Searching;
    return Row::SearchAll;
}

int MentionSearch::Rows::index(int row) const
{
    switch (kind(row)) {
    case Row::Remembered:
        // Row 1 maps to filtered index 0.
        return row - 1;
    case Row::Suggestion:
        // With 3 filtered, row 4 gives 4 − 3 − 1 = 0, the first suggestion.
        return row - filtered - 1;
    default:
        return -1;
    }
}
