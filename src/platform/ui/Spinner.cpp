/*
 * Draws a busy indicator of twelve spokes. A timer owned by the widget advances m_step every 80 ms
 * and asks for a repaint, and paintEvent fades each spoke by how many steps it trails the lit one.
 * Start and stop drive the timer and the visibility together, so isAnimating just reports whether
 * the timer runs.
 */
#include "platform/ui/Spinner.h"

#include <QPainter>
#include <QTimer>

namespace platform {

Spinner::Spinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    hide();
}

void Spinner::startAnimating()
{
    m_timer->start();
    show();
}

void Spinner::stopAnimating()
{
    m_timer->stop();
    hide();
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool Spinner::isAnimating() const
{
    return m_timer->isActive();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal inner = side * 0.22, outer = side * 0.48;
    for (int i = 0; i < 12; ++i) {
        // The leading spoke is brightest; the ones behind it fade out.
        const int age = (m_step - i + 12) % 12;
        QColor c = m_color;
        // The age runs from 0 to 11, so alpha goes from 255 down to 255 - 11 * 18 = 57 and never
        // reaches zero.
        c.setAlpha(255 - age * 18);
        p.setPen(QPen(c, side * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        p.restore();
    }
}

} // namespace platform
