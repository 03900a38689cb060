#pragma once
#include "platform/device/CameraSource.h"

#include <QImage>
#include <QObject>
#include <memory>

// Receives the camera's frames on the main thread.
class ColorTrackingCameraDelegate {
public:
    virtual ~ColorTrackingCameraDelegate() = default;
    virtual void cameraHasConnected() = 0;
    // A frame in QImage::Format_ARGB32 (B, G, R, A bytes), the camera's landscape picture.
    virtual void processNewCameraFrame(const QImage &pixelBuffer) = 0;
};

// The capture pipeline: one device of the source in the session, frames handed to the delegate.
class ColorTrackingCamera : public QObject {
    Q_OBJECT
public:
    // Takes the last back camera and starts. A null source behaves as a machine without cameras.
    explicit ColorTrackingCamera(
        std::unique_ptr<platform::CameraSource> source = platform::CameraSource::create(),
        QObject *parent = nullptr);
    ~ColorTrackingCamera() override;

    void stopCamera();
    void startCamera();
    // The id of the first device at `position` (1 back, 2 front), or empty.
    QString cameraWithPosition(int position) const;
    void swapFrontAndBackCameras();

    // 0 back camera, 1 front camera: the camera actually in the session.
    int CameraType() const { return m_cameraType; }
    void setCameraType(int type) { m_cameraType = type; }
    ColorTrackingCameraDelegate *delegate() const { return m_delegate; }
    void setDelegate(ColorTrackingCameraDelegate *d) { m_delegate = d; }

    bool hasDevices() const;
    bool isRunning() const;
    platform::CameraSource *source() const { return m_source.get(); }

private:
    void frameAvailable();
    int positionOf(const QString &id) const;

    std::unique_ptr<platform::CameraSource> m_source;
    int m_cameraType = 0;
    ColorTrackingCameraDelegate *m_delegate = nullptr;
};
