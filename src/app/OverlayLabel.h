#pragma once
#include <QLabel>

// One line of white bold text, centred, cut at the end with an ellipsis when it does not fit.
class OverlayLabel : public QLabel {
    Q_OBJECT
public:
    OverlayLabel(const QString &text, const QRect &frame, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *e) override;
};
