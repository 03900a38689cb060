#pragma once
#include <QColor>
#include <QLabel>

namespace platform {

// A label whose text has a hard shadow: the same text in another colour, a pixel or two away.
class EmbossLabel : public QLabel {
    Q_OBJECT
public:
    explicit EmbossLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setShadow(const QColor &color, QPoint offset = {0, 1});
    QColor shadowColor() const { return m_shadowColor; }
    QPoint shadowOffset() const { return m_shadowOffset; }

    // A bar title: bold white plain text centred in `frame`. With `minPixelSize` set, a text wider than the
    // frame shrinks a pixel at a time down to that size instead of being cut.
    static EmbossLabel *title(QWidget *parent, const QRect &frame, const QString &text, int pixelSize,
                              int minPixelSize = 0);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_shadowColor;
    QPoint m_shadowOffset{0, 1};
};

} // namespace platform
