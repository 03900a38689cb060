/*
 * Runs a Qt capture session whose video sink hands each frame to onFrame on the emitting thread.
 * onFrame only stores the undecoded frame under g_frameMutex and notifies. takeFrame, on the main
 * thread, turns the frame upright and into a sensor frame. setDevice builds a new camera for each
 * switch and carries the running state over.
 */
#include "platform/device/CameraSourceQt.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QTransform>
#include <QVideoSink>

namespace platform {

namespace {
// One lock for the pending frame of every instance.
QMutex g_frameMutex;
}

CameraSourceQt::CameraSourceQt(QObject *parent)
    : CameraSource(parent), m_session(std::make_unique<QMediaCaptureSession>()),
      m_sink(std::make_unique<QVideoSink>())
{
    m_session->setVideoSink(m_sink.get());
    // Frames may come from a streaming thread; keep the newest and decode it only when taken.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
        [this](const QVideoFrame &f) { onFrame(f); }, Qt::DirectConnection);
}

CameraSourceQt::~CameraSourceQt()
{
    if (m_camera)
        m_camera->stop();
    // Detached before the members go, since the camera is destroyed before the session.
    m_session->setCamera(nullptr);
    m_sink->disconnect(this);
}

QList<CameraSource::Device> CameraSourceQt::devices() const
{
    QList<Device> out;
    for (const QCameraDevice &d : QMediaDevices::videoInputs()) {
        // Any position but front, unspecified included, counts as back.
        const int pos = d.position() == QCameraDevice::FrontFace ? Front : Back;
        out.append({QString::fromUtf8(d.id()), d.description(), pos});
    }
    return out;
}

bool CameraSourceQt::setDevice(const QString &id)
{
    for (const QCameraDevice &d : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(d.id()) != id)
            continue;
        const bool wasRunning = isRunning();
        auto camera = std::make_unique<QCamera>(d);
        // On failure the current camera stays as it was.
        if (camera->error() != QCamera::NoError)
            return false;
        // The medium preset: the format nearest 640 x 480.
        QCameraFormat best;
        int bestScore = INT_MAX;
        for (const QCameraFormat &f : d.videoFormats()) {
            // Distance in pixels from 640 x 480: 1280 x 720 scores 880 and 640 x 360 scores 120.
            // On a tie the first format wins, and with no formats the camera keeps its default.
            const int score = qAbs(f.resolution().width() - 640) + qAbs(f.resolution().height() - 480);
            if (score < bestScore) {
                bestScore = score;
                best = f;
            }
        }
        if (!best.isNull())
            camera->setCameraFormat(best);
        if (m_camera)
            m_camera->stop();
        // The session points at the new camera before the move destroys the old one.
        m_session->setCamera(camera.get());
        m_camera = std::move(camera);
        m_device = d;
        if (wasRunning)
            m_camera->start();
        return true;
    }
    return false;
}

QString CameraSourceQt::currentDevice() const
{
    // Empty until a setDevice call has succeeded.
    return m_camera ? QString::fromUtf8(m_device.id()) : QString();
}

void CameraSourceQt::start()
{
    if (m_camera && !m_camera->isActive())
        m_camera->start();
}

void CameraSourceQt::stop()
{
    if (m_camera && m_camera->isActive())
        m_camera->stop();
}

bool CameraSourceQt::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void CameraSourceQt::onFrame(const QVideoFrame &frame)
{
    {
        QMutexLocker lock(&g_frameMutex);
        m_frame = frame;
    }
    notifyArrival();
}

QImage CameraSourceQt::takeFrame()
{
    QVideoFrame f;
    {
        QMutexLocker lock(&g_frameMutex);
        f = m_frame;
        m_frame = QVideoFrame();
        // Cleared under the same lock as the take, so a frame arriving afterwards signals again.
        clearPending();
    }
    if (!f.isValid())
        return {};
    // Upright first, as the frame itself says it must be shown.
    QImage upright = f.toImage();
    if (f.rotationAngle() != QVideoFrame::Rotation0)
        upright = upright.transformed(QTransform().rotate(int(f.rotationAngle())));
    if (f.mirrored())
        upright = upright.mirrored(true, false);
    return sensorFrame(upright);
}

} // namespace platform
