#pragma once
#include <QPointer>
#include <QWidget>

namespace platform {

// A popover: a framed box of the given content size with an arrow pointing at a rectangle of a view.
// A tap outside it closes it and emits didDismiss(); dismissPopoverAnimated() closes it without the signal.
// It is a layer of the focus (FocusLayers): shown, it takes the focus; closed, it gives it back.
// The popover is a child of the main window; its owner deletes it.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class Arrow { Up, Down, Left, Right, Any };

    Popover(QWidget *content, QSize contentSize);
    ~Popover() override;

    void presentFromRect(const QRect &rect, QWidget *inView, Arrow arrow, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return m_visible; }
    QWidget *content() const { return m_content.data(); }
    QRect contentFrame() const; // in window coordinates
    QSize popoverContentSize() const { return m_contentSize; }

    static QList<Popover *> openPopovers();

signals:
    void didDismiss();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QPointer<QWidget> m_content;
    QWidget *m_frame = nullptr;
    QSize m_contentSize;
    QPoint m_arrowTip;
    Arrow m_arrow = Arrow::Down;
    bool m_visible = false;
};

} // namespace platform
