/*
 * Plays a list of images with a precise timer. `startAnimating` sets the tick to the whole
 * duration divided by the number of pictures, and each tick moves to the next picture and
 * repaints. A nonzero repeat count stops the timer after that many passes.
 */
#include "editor/AnimatedImageView.h"

#include <QPainter>
#include <cmath>

AnimatedImageView::AnimatedImageView(QWidget *parent) : QWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &AnimatedImageView::step);
    m_timer.setTimerType(Qt::PreciseTimer);
}

void AnimatedImageView::setAnimationImages(const QList<QImage> &images)
{
    m_images = images;
    if (m_index >= m_images.size())
        m_index = 0;
    update();
}

void AnimatedImageView::setAnimationDuration(double seconds)
{
    m_duration = seconds;
}

void AnimatedImageView::startAnimating()
{
    m_index = 0;
    m_rounds = 0;
    update();
    if (m_images.isEmpty())
        return;
    // For example, 10 pictures in 1.5 s give 150 ms per tick. A zero duration falls back to 1/30
    // s, which rounds to 33 ms.
    const double perFrame = m_duration > 0 ? m_duration / m_images.size() : 1.0 / 30.0;
    m_timer.start(qMax(1, int(std::lround(perFrame * 1000))));
}

void AnimatedImageView::stopAnimating()
{
    m_timer.stop();
    update();
}

void AnimatedImageView::step()
{
    if (m_images.isEmpty()) {
        m_timer.stop();
        return;
    }
    if (m_index + 1 >= m_images.size()) {
        ++m_rounds;
        if (m_repeatCount > 0 && m_rounds >= m_repeatCount) {
            m_timer.stop();
            return;
        }
    }
    m_index = (m_index + 1) % m_images.size();
    update();
}

void AnimatedImageView::paintEvent(QPaintEvent *)
{
    // Stopped, the view shows nothing, as an animated view does once its animation ends.
    if (!m_timer.isActive() || m_images.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_images.at(m_index));
}
