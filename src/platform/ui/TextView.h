#pragma once
#include <QPlainTextEdit>
#include <functional>

namespace platform {

// A plain-text editing view with the caret in UTF-16 units. Main thread only; owned by its Qt parent.
// Only the user's edits and caret moves report (textViewDidChange, textViewDidChangeSelection): keys, input
// methods, the mouse, paste, drop and the context menu. Text and caret set by a program (setText,
// setSelectedLocation, or QPlainTextEdit's own setters) never do, so a program's change does not re-enter
// the handlers. shouldBeginEditing, when set, is asked each time the view would take the focus.
class TextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text; the caret goes to the end.
    void setText(const QString &text);
    // The caret (the selection's start), or -1 when the view has no text layout yet.
    int selectedLocation() const;
    // Puts the caret, with an empty selection, at `location` clamped to the text.
    void setSelectedLocation(int location);
    // Takes the focus (the system keyboard comes up) when editing may begin.
    bool becomeFirstResponder();

    std::function<bool()> shouldBeginEditing;

signals:
    void textViewDidChange();
    void textViewDidChangeSelection();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    template <typename F> void byUser(F &&f)
    {
        ++m_userDepth;
        f();
        --m_userDepth;
    }
    int m_userDepth = 0;
};

} // namespace platform
