#pragma once
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// A horizontal slider from -1 to 1 drawn as a thumb picture over a clear track. Only the user's moves
// emit valueChanged (also while dragging); setValue does not.
class SpeedSlider : public QWidget {
    Q_OBJECT
public:
    explicit SpeedSlider(QWidget *parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value, bool animated = false);
    void setThumbImage(const QPixmap &thumb);
    // The slider value under a horizontal position in the widget.
    float valueAt(int x) const;
    // Where the thumb's centre is drawn for a value.
    int thumbCentre(float value) const;

signals:
    void valueChanged(float value);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void userMove(int x);

    float m_value = 0;
    float m_shown = 0;
    QPixmap m_thumb;
    bool m_dragging = false;
    QVariantAnimation *m_anim = nullptr;
};
