/*
 * Lets this plain-text editor report changes and caret moves only from user input. Each input
 * override runs its base handler inside byUser, which raises m_userDepth for that call. The
 * constructor's connections forward edits and caret moves only while that depth is above zero.
 * setText, setSelectedLocation and other programmatic changes therefore run silently.
 * shouldBeginEditing is asked both by becomeFirstResponder and when focus arrives by any other
 * route.
 */
#include "platform/ui/TextView.h"

#include <QTextBlock>
#include <QTimer>

namespace platform {

TextView::TextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Lines wrap at the view's width; a bar left over from a layout made before the view was sized is noise.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    // textChanged fires for typed and programmatic edits alike, and the depth test drops the
    // programmatic ones.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_userDepth > 0)
            emit textViewDidChange();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_userDepth > 0)
            emit textViewDidChangeSelection();
    });
}

void TextView::setText(const QString &text)
{
    setPlainText(text);
    // The caret move runs at depth zero like setPlainText, so neither one emits a signal.
    moveCursor(QTextCursor::End);
}

int TextView::selectedLocation() const
{
    return textCursor().selectionStart();
}

void TextView::setSelectedLocation(int location)
{
    QTextCursor c = textCursor();
    // Clamping keeps the caret inside the text: with three characters, 10 becomes 3 and -5 becomes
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
        // The focus is dropped on a zero-delay timer, after the current focus change completes.
        // The base handler is not run for the refused focus.
        QTimer::singleShot(0, this, [this] { clearFocus(); });
        return;
    }
    QPlainTextEdit::focusInEvent(e);
}

void TextView::keyPressEvent(QKeyEvent *e)
{
    // m_userDepth is a counter, not a flag, so a handler that sets off another overridden one
    // keeps reporting until the outermost call returns.
    byUser([&] { QPlainTextEdit::keyPressEvent(e); });
}

void TextView::inputMethodEvent(QInputMethodEvent *e)
{
    byUser([&] { QPlainTextEdit::inputMethodEvent(e); });
}

void TextView::mousePressEvent(QMouseEvent *e)
{
    byUser([&] { QPlainTextEdit::mousePressEvent(e); });
}

void TextView::mouseMoveEvent(QMouseEvent *e)
{
    byUser([&] { QPlainTextEdit::mouseMoveEvent(e); });
}

void TextView::mouseReleaseEvent(QMouseEvent *e)
{
    byUser([&] { QPlainTextEdit::mouseReleaseEvent(e); });
}

void TextView::mouseDoubleClickEvent(QMouseEvent *e)
{
    byUser([&] { QPlainTextEdit::mouseDoubleClickEvent(e); });
}

void TextView::contextMenuEvent(QContextMenuEvent *e)
{
    byUser([&] { QPlainTextEdit::contextMenuEvent(e); });
}

void TextView::dropEvent(QDropEvent *e)
{
    byUser([&] { QPlainTextEdit::dropEvent(e); });
}

void TextView::insertFromMimeData(const QMimeData *source)
{
    byUser([&] { QPlainTextEdit::insertFromMimeData(source); });
}

} // namespace platform
