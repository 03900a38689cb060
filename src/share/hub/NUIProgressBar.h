#pragma once
#include <QColor>
#include <QPainterPath>
#include <QWidget>

// A self-drawn pill-shaped progress bar: an outlined track whose lower half can be tinted, and inside it a
// narrower pill that grows from the left with the progress, l = width x value / (max - min).
class NUIProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit NUIProgressBar(const QRect &frame, QWidget *parent = nullptr);

    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }
    float currentValue() const { return m_currentValue; }
    void setMinValue(float v) { m_minValue = v; }
    void setMaxValue(float v) { m_maxValue = v; }
    void setCurrentValue(float v) { m_currentValue = v; }
    void setProgress(float value);
    void setNewRect(const QRect &frame);

    QColor lineColor() const { return m_lineColor; }
    QColor progressColor() const { return m_progressColor; }
    QColor progressRemainingColor() const { return m_progressRemainingColor; }
    void setLineColor(const QColor &c);
    void setProgressColor(const QColor &c);
    void setProgressRemainingColor(const QColor &c);

    // The progress pill for a w x h bar: nothing, only its left end (l < c), a pill from x 4 to `right`
    // (c <= l <= w - c: right = l + c - 4, so it reaches the full inner length at l = w - c), or the full
    // pill to w - 4.
    struct Pill {
        enum class Kind { None, LeftEnd, Partial, Full };
        Kind kind = Kind::None;
        double length = 0; // l
        double right = 0;  // where the pill ends
    };
    static Pill pillFor(double w, double h, double minValue, double maxValue, double value);
    // The two halves of a pill between x0 and x1, `inset` from the top and bottom edges.
    static QPainterPath upperHalf(double x0, double x1, double h, double inset);
    static QPainterPath lowerHalf(double x0, double x1, double h, double inset);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    float m_minValue = 0, m_maxValue = 1, m_currentValue = 0;
    QColor m_lineColor = QColor(170, 170, 170);
    QColor m_progressRemainingColor = Qt::transparent;
    QColor m_progressColor = QColor(170, 170, 170);
};
