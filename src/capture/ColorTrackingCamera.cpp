/*
 * Wraps a camera source. It selects a back device, starts the session and passes each non-null
 * frame taken from the source to the delegate. m_cameraType records whether the device actually in
 * the session is at the front. Swapping reads the source's current device after setDevice, so the
 * flag follows what the source reports rather than what was asked for. Without a source, every
 * query answers as if there were no cameras, and start and stop do nothing.
 */
#include "capture/ColorTrackingCamera.h"

using platform::CameraSource;

ColorTrackingCamera::ColorTrackingCamera(std::unique_ptr<CameraSource> source, QObject *parent)
    : QObject(parent), m_source(std::move(source))
{
    // With a null source no connection is made, so frameAvailable, which uses m_source unchecked,
    // is never reached.
    if (!m_source)
        return;
    QString back;
    // Each back device overwrites `back`, so the last one listed wins. When there is none, the
    // source keeps whatever device it already had.
    for (const CameraSource::Device &d : m_source->devices())
        if (d.position == CameraSource::Back)
            back = d.id;
    m_cameraType = 0;
    if (!back.isEmpty())
        m_source->setDevice(back);
    connect(m_source.get(), &CameraSource::frameAvailable, this, &ColorTrackingCamera::frameAvailable);
    m_source->start();
}

ColorTrackingCamera::~ColorTrackingCamera()
{
    if (m_source)
        m_source->stop();
}

void ColorTrackingCamera::stopCamera()
{
    if (m_source && m_source->isRunning())
        m_source->stop();
}

void ColorTrackingCamera::startCamera()
{
    if (m_source && !m_source->isRunning())
        m_source->start();
}

bool ColorTrackingCamera::isRunning() const
{
    return m_source && m_source->isRunning();
}

bool ColorTrackingCamera::hasDevices() const
{
    return m_source && !m_source->devices().isEmpty();
}

QString ColorTrackingCamera::cameraWithPosition(int position) const
{
    if (!m_source)
        return {};
    for (const CameraSource::Device &d : m_source->devices())
        if (d.position == position)
            return d.id;
    return {};
}

int ColorTrackingCamera::positionOf(const QString &id) const
{
    // An empty id, a missing source or an id no device carries all give Unspecified.
    if (m_source && !id.isEmpty())
        for (const CameraSource::Device &d : m_source->devices())
            if (d.id == id)
                return d.position;
    return CameraSource::Unspecified;
}

void ColorTrackingCamera::swapFrontAndBackCameras()
{
    if (!m_source)
        return;
    // Any current position other than Front, Unspecified included, asks for the front camera. If
    // no device has the wanted position, setDevice is skipped and the session stays as it was.
    const bool atFront = positionOf(m_source->currentDevice()) == CameraSource::Front;
    const QString wanted = cameraWithPosition(atFront ? CameraSource::Back : CameraSource::Front);
    if (!wanted.isEmpty())
        m_source->setDevice(wanted);
    // Follow the device that is really in the session, so a one-camera machine keeps its program.
    m_cameraType = positionOf(m_source->currentDevice()) == CameraSource::Front ? 1 : 0;
}

void ColorTrackingCamera::frameAvailable()
{
    const QImage frame = m_source->takeFrame();
    // A null frame is dropped. Without a delegate the frame is still taken from the source and
    // then discarded.
    if (frame.isNull())
        return;
    if (m_delegate)
        m_delegate->processNewCameraFrame(frame);
}
