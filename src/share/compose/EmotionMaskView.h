#pragma once
#include <QPointer>
#include <QWidget>

class EmotionInputView;

// The transparent overlay of the emoticon keyboard's picture page: the popup follows the finger (the
// mouse) and a release inserts the emoticon under it.
class EmotionMaskView : public QWidget {
    Q_OBJECT
public:
    explicit EmotionMaskView(const QRect &frame, QWidget *parent = nullptr);
    void setMParentView(EmotionInputView *view) { mParentView = view; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPointer<EmotionInputView> mParentView;
};
