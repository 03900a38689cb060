/*
 * Pure helpers for the compose screens. The counter and the length checks rely on the delegate's
 * sinaCountWord measured against 140 units. Attempts counts the retries of one post. The editing
 * helpers return the new text together with the new caret. EmotionGrid maps points on the emoticon
 * page to cell indices and popup frames.
 */
#include "share/compose/ComposeRules.h"

#include "app/AppDelegate.h"

#include <cmath>

namespace ComposeRules {

Counter counter(const QString &text)
{
    const int count = AppDelegate::sinaCountWord(text);
    // Example: a count of 150 gives remaining -10 and warning true. An empty text gives a send
    // alpha of 0.3.
    return {kMaxUnits - count, count > kMaxUnits, text.isEmpty() ? 0.3 : 1.0};
}

bool mayBeginEditing(const QString &text)
{
    return AppDelegate::sinaCountWord(text) <= kMaxUnits;
}

QString trimmed(const QString &text)
{
    // QString::trimmed covers the platform's white-space-and-newline set (Unicode White_Space).
    return text.trimmed();
}

SendCheck checkSend(const QString &trimmedText, bool hasGif)
{
    if (trimmedText.isEmpty() && !hasGif)
        return SendCheck::Nothing;
    // Only the trimmed text is counted, and a GIF does not excuse a text that is too long.
    if (AppDelegate::sinaCountWord(trimmedText) > kMaxUnits)
        return SendCheck::TooLong;
    return SendCheck::Send;
}

bool Attempts::retryAfterError()
{
    // Starting from 0, the first three calls return true with counts 1, 2 and 3. The fourth
    // returns false and resets the count to 0.
    if (m_sendErrorCount < kMaxRetries) {
        ++m_sendErrorCount;
        return true;
    }
    m_sendErrorCount = 0;
    return false;
}

Edit insertAt(const QString &text, int caret, const QString &piece)
{
    // Example: inserting "##" at caret 5 into "abc" clamps the caret to 3 and returns "abc##" with
    // caret 5.
    const int at = std::clamp(caret, 0, int(text.size()));
    QString out = text;
    out.insert(at, piece);
    return {out, at + int(piece.size())};
}

Edit deleteBefore(const QString &text, int caret)
{
    const int at = std::clamp(caret, 0, int(text.size()));
    if (at == 0)
        return {text, 0};
    int n = 1;
    // Only a complete pair is removed as one unit; a lone surrogate is removed by itself.
    if (at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate())
        n = 2;
    QString out = text;
    out.remove(at - n, n);
    return {out, at - n};
}

QString replaceEmoji(QString text, const QMap<QString, QString> &emojiToCode)
{
    // Replacements run in the map's key order, so the output of one replacement can be matched by
    // a later key.
    for (auto it = emojiToCode.cbegin(); it != emojiToCode.cend(); ++it)
        text.replace(it.key(), it.value());
    return text;
}

} // namespace ComposeRules

namespace EmotionGrid {

int rows(int count, int columns)
{
    // Example: rows(13, 12) is 2. The columns value must not be 0.
    return count <= 0 ? 0 : (count + columns - 1) / columns;
}

int cellAt(double x, double y, int cellCount)
{
    if (x < 0 || y < 0)
        return -1;
    // Example: x 100, y 50 gives column 2, row 1 and index 14. Any x of 540 or more gives column
    // 12 or above, which is rejected.
    const int col = int(std::floor(x / kCell));
    const int row = int(std::floor(y / kCell));
    if (col >= kColumns)
        return -1;
    const int index = col + kColumns * row;
    return index < cellCount ? index : -1;
}

QRect popupFrame(int cell, int scrollY)
{
    const int col = cell % kColumns, row = cell / kColumns;
    // The 83 by 110 popup starts 19 left of and 25 above the cell's corner, then moves up by the
    // scroll offset.
    return {col * kCell - 19, row * kCell - 25 - scrollY, 83, 110};
}

QString popupLabel(const QString &code)
{
    QString label = code;
    label.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return label;
}

} // namespace EmotionGrid
