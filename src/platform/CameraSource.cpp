/*
 * Keeps only the newest camera frame, under a mutex, and tells the main thread through a queued
 * frameAvailable signal that a frame is waiting. create() picks the source kind from the
 * "camera/source" setting.
 */
#include "platform/CameraSource.h"
#include "platform/CameraSourceQt.h"
#include "platform/CameraSourceSynthetic.h"
#include "platform/Config.h"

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
    // Only the first frame after a take queues a signal; later ones just replace m_latest.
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
    // Emptied, so a second take before a new frame returns a null image.
    m_latest = QImage();
    return out;
}

std::unique_ptr<CameraSource> CameraSource::create()
{
    const QString kind = Config::string(QStringLiteral("camera/source")).trimmed().toLower();
    if (kind == QLatin1String("none"))
        return nullptr;
    if (kind == QLatin1String("synthetic"))
        return std::make_unique<CameraSourceSynthetic>();
    // Any other value, including an empty one, gives the Qt camera source.
    return std::make_unique<CameraSourceQt>();
}

} // namespace platform
