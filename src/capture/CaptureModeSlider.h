#pragma once
#include <QImage>
#include <QWidget>

class QPropertyAnimation;

// The mode switch: a value from -1 to 1 shown by a thumb picture on an invisible track. A drag or a tap
// reports valueChanged() when the finger lifts; setValue() moves the thumb without reporting.
class CaptureModeSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValueNow)
public:
    explicit CaptureModeSlider(QWidget *parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value, bool animated);
    void setThumbImage(const QString &name);
    // As a user's change: sets the value and reports it.
    void userSetValue(float value);

signals:
    void valueChanged(float value);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void setValueNow(float v);
    float valueAt(int x) const;
    QRect thumbRect() const;

    float m_value = 0;
    QImage m_thumb;
    bool m_dragging = false;
    QPropertyAnimation *m_anim = nullptr;
};
