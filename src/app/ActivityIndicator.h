#pragma once
#include <QWidget>

class QTimer;

// The busy box's white spinner: twelve spokes turning while it animates; hidden when stopped.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget *parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};
