#pragma once
#include <QByteArray>
#include <QMap>
#include <QRect>
#include <QString>

// The rules of the compose screens, apart from their widgets: the counter and the Send caption, the checks
// behind Send, the retries of one post, and edits at the shared caret. Pure; tested by tables. How a post
// ended is judged beside the transport (platform::PostOutcome).
namespace ComposeRules {

constexpr int kMaxUnits = 140;

struct Counter {
    int remaining;    // 140 - the text's count
    bool warning;     // over 140 units
    double sendAlpha; // the Send caption: dimmed while the text is empty
};
Counter counter(const QString &text);

// Editing may begin only while the text fits.
bool mayBeginEditing(const QString &text);

// White space and line breaks removed from both ends.
QString trimmed(const QString &text);

enum class SendCheck { Send, Nothing, TooLong };
// What Send does with the trimmed text: nothing for an empty text without a GIF, the alert for more than
// 140 units, else a post.
SendCheck checkSend(const QString &trimmedText, bool hasGif);

// The attempts of one post: the first and at most three retries, refusals and posts not sent counted
// together.
class Attempts {
public:
    static constexpr int kMaxRetries = 3;
    // A refusal or a post not sent: true when another attempt follows (counted), false when the post gives
    // up (the count starts again at 0).
    bool retryAfterError();
    void reset() { m_sendErrorCount = 0; }
    int sendErrorCount() const { return m_sendErrorCount; }

private:
    int m_sendErrorCount = 0;
};

struct Edit {
    QString text;
    int caret;
};
// `piece` inserted at `caret` clamped to the text; the caret ends after the piece.
Edit insertAt(const QString &text, int caret, const QString &piece);
// The character before `caret` (clamped) removed; a surrogate pair goes whole. Nothing at 0.
Edit deleteBefore(const QString &text, int caret);
// Every emoji of the table (one character -> code) replaced by its code.
QString replaceEmoji(QString text, const QMap<QString, QString> &emojiToCode);

} // namespace ComposeRules

// The picture page of the emoticon keyboard: 12 columns of 45-point cells.
namespace EmotionGrid {
constexpr int kColumns = 12;
constexpr int kCell = 45;
constexpr int kTextColumns = 6;
constexpr int kTextCellWidth = 75;

int rows(int count, int columns);
// The cell under a point of the picture page, or -1 outside the laid-out cells (left of, above, right of
// or below them).
int cellAt(double x, double y, int cellCount);
// The popup of a cell, in keyboard coordinates, with the page scrolled down by `scrollY`.
QRect popupFrame(int cell, int scrollY);
// The popup's label: the code without its brackets.
QString popupLabel(const QString &code);
} // namespace EmotionGrid
