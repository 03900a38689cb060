#pragma once
#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

// An image view that plays a list of pictures, the whole list in `animationDuration` seconds, repeating
// without end when the repeat count is 0. Pictures are stretched to the view.
class AnimatedImageView : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedImageView(QWidget *parent = nullptr);

    void setAnimationImages(const QList<QImage> &images);
    const QList<QImage> &animationImages() const { return m_images; }
    void setAnimationDuration(double seconds);
    double animationDuration() const { return m_duration; }
    void setAnimationRepeatCount(int count) { m_repeatCount = count; }
    int animationRepeatCount() const { return m_repeatCount; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isActive(); }
    int currentIndex() const { return m_index; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void step();

    QList<QImage> m_images;
    double m_duration = 0;
    int m_repeatCount = 0;
    int m_index = 0;
    int m_rounds = 0;
    QTimer m_timer;
};
