#pragma once
#include <QPixmap>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// A clear overlay on the main window holding one rounded black box (the toast, the busy box). It takes
// the touches that land on it and stays above sheets and popovers. Its box can be scaled about its centre
// and faded; while that runs the overlay paints a picture of the box.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    // How long a toast stays before it fades: long enough to read a sentence.
    static constexpr int kToastMs = 3000;

    OverlayView(const QRect &frame, const QRect &boxFrame, int cornerRadius, QWidget *parent);

    QWidget *box() const { return m_box; }
    qreal boxScale() const { return m_scale; }
    qreal boxOpacity() const { return m_opacity; }
    void setBoxScaleAndOpacity(qreal scale, qreal opacity);
    // Animates to the given scale and opacity over `ms` (at once when 0), then calls `done`.
    void animateTo(qreal scale, qreal opacity, int ms, std::function<void()> done = {});

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QWidget *m_box;
    QPixmap m_picture;
    qreal m_scale = 1.0;
    qreal m_opacity = 1.0;
    QVariantAnimation *m_anim = nullptr;
};
