#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVariantAnimation;

namespace platform {

// A horizontally scrolled strip as a touch screen has it: a mouse drag anywhere on it (buttons included)
// moves its content and lets it glide a little after the release; a press and release without a drag
// still reaches the button under it, and a drag never clicks one; a wheel turns it sideways. No scroll
// bars, no frame. Main thread only; the content is set with setWidget() as for any scroll area, and
// widgets added to it later are followed.
class SideStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit SideStrip(QWidget *parent = nullptr);

    int contentOffset() const;
    void setContentOffset(int x);
    bool isGliding() const;

protected:
    void wheelEvent(QWheelEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *o);
    void stopGlide();
    void glide();

    struct Sample {
        qint64 ms;
        int x;
    };
    bool m_pressed = false;
    bool m_dragging = false;
    int m_pressX = 0;
    int m_pressOffset = 0;
    QPointer<QWidget> m_pressedOn;
    QElapsedTimer m_clock;
    QList<Sample> m_samples;
    QVariantAnimation *m_glide = nullptr;
};

} // namespace platform
