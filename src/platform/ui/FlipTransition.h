#pragma once
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace platform {

// A view turning over about its vertical axis, from its left or its right edge: 0.3 s, ease-in-out. The
// change is made at once (before the turn, as the views are drawn from pictures taken before and after
// it); the view's old picture turns away and its new one turns in. While it turns the view is hidden
// under a stand-in of the same frame that takes no input. With instant animations the change alone is
// made. Main thread only; the stand-in deletes itself at the end or with the view.
class FlipTransition : public QWidget {
    Q_OBJECT
public:
    enum class From { Left, Right };
    static constexpr int kDurationMs = 300;

    static void run(QWidget *view, From from, const std::function<void()> &change);

    From from() const { return m_from; }
    QWidget *view() const { return m_view.data(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    FlipTransition(QWidget *view, From from, const QPixmap &before, const QPixmap &after);
    QPointer<QWidget> m_view;
    From m_from;
    QPixmap m_before, m_after;
    qreal m_progress = 0;
    QVariantAnimation *m_anim = nullptr;
};

} // namespace platform
