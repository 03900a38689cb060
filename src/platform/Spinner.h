#pragma once
#include <QWidget>

class QTimer;

namespace platform {

// A white spinner: twelve spokes turning while it animates; hidden when stopped.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

} // namespace platform
