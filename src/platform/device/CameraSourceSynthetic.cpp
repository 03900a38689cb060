/*
 * Plays test cameras. The constructor makes one device per listed position. While running with the
 * pattern on, a 66 ms timer draws a moving picture whose colours follow the chosen device's
 * position and delivers it as a sensor frame. feed delivers upright frames supplied by the caller
 * the same way.
 */
#include "platform/device/CameraSourceSynthetic.h"

#include <QPainter>
#include <QtMath>

namespace platform {

CameraSourceSynthetic::CameraSourceSynthetic(QList<int> positions, QObject *parent) : CameraSource(parent)
{
    for (int i = 0; i < positions.size(); ++i) {
        // Any position but front becomes back. Ids run synthetic-0, synthetic-1 and so on.
        const int pos = positions.at(i) == Front ? Front : Back;
        m_devices.append({QStringLiteral("synthetic-%1").arg(i),
                          pos == Front ? QStringLiteral("Synthetic front camera")
                                       : QStringLiteral("Synthetic back camera"),
                          pos});
    }
    m_timer.setInterval(66);
    connect(&m_timer, &QTimer::timeout, this, &CameraSourceSynthetic::tick);
}

QList<CameraSource::Device> CameraSourceSynthetic::devices() const
{
    return m_devices;
}

bool CameraSourceSynthetic::setDevice(const QString &id)
{
    for (const Device &d : m_devices) {
        if (d.id == id) {
            m_current = id;
            return true;
        }
    }
    return false;
}

void CameraSourceSynthetic::start()
{
    // Nothing starts until setDevice has picked a device.
    if (m_running || m_current.isEmpty())
        return;
    m_running = true;
    if (m_pattern) {
        m_timer.start();
        // The first frame comes at once instead of after one interval.
        tick();
    }
}

void CameraSourceSynthetic::stop()
{
    m_running = false;
    m_timer.stop();
}

void CameraSourceSynthetic::setPatternEnabled(bool on)
{
    m_pattern = on;
    // Off stops frames but keeps the running state, so turning the pattern on again resumes the
    // timer.
    if (!on)
        m_timer.stop();
    else if (m_running)
        m_timer.start();
}

void CameraSourceSynthetic::feed(const QImage &frame)
{
    deliver(sensorFrame(frame));
}

void CameraSourceSynthetic::tick()
{
    // Read on each tick, so switching device changes the colours from the next frame. An unknown
    // id draws as back.
    int position = Back;
    for (const Device &d : m_devices)
        if (d.id == m_current)
            position = d.position;
    deliver(sensorFrame(pattern(m_tick++, position)));
}

QImage CameraSourceSynthetic::pattern(int tick, int position)
{
    // An upright landscape picture, as a webcam gives it.
    QImage img(640, 480, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing is in 480 x 360 units, scaled up by 4/3 to fill the 640 x 480 image.
    p.scale(640.0 / 480.0, 480.0 / 360.0);
    // With one tick per 66 ms, t grows by about one per second.
    const double t = tick / 15.0;
    QLinearGradient bg(0, 0, 480, 360);
    // The hue turns one degree per tick: a back camera starts at 20 and reaches 220 at tick 200.
    const int hueBase = position == Front ? 200 : 20;
    bg.setColorAt(0, QColor::fromHsv((hueBase + tick) % 360, 120, 200));
    bg.setColorAt(1, QColor::fromHsv((hueBase + 120 + tick) % 360, 140, 90));
    p.fillRect(QRect(0, 0, 480, 360), bg);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int x = 0; x < 480; x += 40)
        p.drawLine(x, 0, x, 360);
    for (int y = 0; y < 360; y += 40)
        p.drawLine(0, y, 480, y);
    const QPointF c(240 + 150 * qSin(t * 1.3), 180 + 100 * qCos(t * 0.9));
    QRadialGradient ball(c, 60);
    ball.setColorAt(0, QColor(255, 236, 190));
    ball.setColorAt(0.6, QColor(242, 163, 58));
    ball.setColorAt(1, QColor(242, 163, 58, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(c, 60, 60);
    p.setBrush(QColor(86, 156, 214, 200));
    const double bar = 120 + 100 * qSin(t * 0.7);
    p.drawRoundedRect(QRectF(bar, 290, 160, 24), 12, 12);
    return img;
}

} // namespace platform
