/*
 * Holds the newest frame under a mutex and signals once per batch. deliver replaces the frame,
 * notifyArrival queues frameAvailable only when none is pending, and takeFrame hands the frame out
 * and clears the flag. sensorFrame crops upright pictures to 3:4 and turns them into the sensor's
 * layout.
 */
#include "platform/device/CameraSource.h"
#include "platform/device/CameraSourceQt.h"
#include "platform/device/CameraSourceSynthetic.h"
#include "platform/store/Config.h"

#include <QTransform>
#include <algorithm>

namespace platform {

CameraSource::CameraSource(QObject *parent) : QObject(parent) {}
CameraSource::~CameraSource() = default;

void CameraSource::deliver(const QImage &frame)
{
    {
        QMutexLocker lock(&m_mutex);
        m_latest = frame;
    }
    notifyArrival();
}

void CameraSource::notifyArrival()
{
    // Only the first arrival since the last take queues a signal. Later arrivals just replace the
    // frame.
    if (m_pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { emit frameAvailable(); }, Qt::QueuedConnection);
}

QImage CameraSource::takeFrame()
{
    QMutexLocker lock(&m_mutex);
    m_pending = false;
    QImage out = m_latest;
    m_latest = QImage();
    return out;
}

QImage CameraSource::sensorFrame(const QImage &upright)
{
    if (upright.isNull())
        return {};
    const int w = upright.width(), h = upright.height();
    QRect part;
    // For 640 x 480, 2560 > 1440, so a 360 x 480 column at x 140 is cut and turned into 480 x 360.
    // An exact 3:4 picture takes the other branch whole.
    if (w * 4 > h * 3) {
        const int pw = std::max(1, h * 3 / 4);
        part = QRect((w - pw) / 2, 0, pw, h);
    } else {
        const int ph = std::max(1, w * 4 / 3);
        part = QRect(0, (h - ph) / 2, w, ph);
    }
    return upright.copy(part).transformed(QTransform().rotate(-90)).convertToFormat(QImage::Format_ARGB32);
}

std::unique_ptr<CameraSource> CameraSource::create()
{
    const QString kind = Config::string(QStringLiteral("camera/source")).trimmed().toLower();
    if (kind == QLatin1String("none"))
        return nullptr;
    if (kind == QLatin1String("synthetic"))
        return std::make_unique<CameraSourceSynthetic>();
    return std::make_unique<CameraSourceQt>();
}

} // namespace platform
