/*
 * A plain-text editor that passes Qt's text and cursor changes on as textViewDidChange and
 * textViewDidChangeSelection, except while its own setters run with m_quiet set. An optional
 * shouldBeginEditing callback can refuse focus.
 */
#include "platform/TextView.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTimer>

namespace platform {

TextView::TextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_quiet)
            emit textViewDidChange();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_quiet)
            emit textViewDidChangeSelection();
    });
}

void TextView::setText(const QString &text)
{
    // The rollback restores the earlier m_quiet value, so nested quiet calls stay quiet.
    const QScopedValueRollback quiet(m_quiet, true);
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

int TextView::selectedLocation() const
{
    return textCursor().selectionStart();
}

void TextView::setSelectedLocation(int location)
{
    const QScopedValueRollback quiet(m_quiet, true);
    QTextCursor c = textCursor();
    // Clamped to the text, so 50 in a 10-character text puts the cursor at 10, and -3 puts it at
    // 0.
    c.setPosition(std::clamp(location, 0, int(toPlainText().size())));
    setTextCursor(c);
}

bool TextView::becomeFirstResponder()
{
    if (shouldBeginEditing && !shouldBeginEditing())
        return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TextView::focusInEvent(QFocusEvent *e)
{
    if (shouldBeginEditing && !shouldBeginEditing()) {
        // Focus is dropped on the next event-loop pass rather than inside the focus-in handler.
        QTimer::singleShot(0, this, [this] { clearFocus(); });
        return;
    }
    QPlainTextEdit::focusInEvent(e);
}

} // namespace platform
