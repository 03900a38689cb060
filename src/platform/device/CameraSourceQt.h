/*
 * Declares the Qt Multimedia camera source, which keeps the newest frame undecoded instead of in
 * the base class's image.
 */
#pragma once
#include "platform/device/CameraSource.h"

#include <QCameraDevice>
#include <QVideoFrame>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace platform {

// The machine's cameras through Qt Multimedia.
class CameraSourceQt : public CameraSource {
    Q_OBJECT
public:
    explicit CameraSourceQt(QObject *parent = nullptr);
    ~CameraSourceQt() override;

    QList<Device> devices() const override;
    bool setDevice(const QString &id) override;
    QString currentDevice() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    QImage takeFrame() override;

private:
    void onFrame(const QVideoFrame &frame);

    // The newest undecoded frame, guarded by g_frameMutex. takeFrame is overridden to read it.
    QVideoFrame m_frame;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    // Declared after the session, so it is destroyed first.
    std::unique_ptr<QCamera> m_camera;
    QCameraDevice m_device;
};

} // namespace platform
