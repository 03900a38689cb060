#pragma once
#include <QWidget>

class QTimer;

namespace platform {

// A spinner (white, or the colour given): twelve spokes turning while it animates; hidden when stopped.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *m_timer;
    int m_step = 0;
    QColor m_color = Qt::white;
};

} // namespace platform
