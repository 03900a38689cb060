#pragma once
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

namespace platform {

// A video capture source: a set of devices, one of them in the session, and the newest frame.
// Frames are QImage::Format_ARGB32 (B, G, R, A bytes in memory) laid out as a tablet's landscape sensor
// gives them while the tablet is held upright: the scene turned a quarter anticlockwise, so that the
// preview's quarter turn clockwise shows it upright. Only the newest frame is kept: a frame that arrives
// before the previous one was taken replaces it.
class CameraSource : public QObject {
    Q_OBJECT
public:
    enum Position { Unspecified = 0, Back = 1, Front = 2 };
    struct Device {
        QString id;
        QString description;
        int position = Back; // a device that reports no position counts as a back camera
    };

    ~CameraSource() override;

    virtual QList<Device> devices() const = 0;
    // Puts the device in the session in place of the current one; false when it cannot be opened.
    virtual bool setDevice(const QString &id) = 0;
    virtual QString currentDevice() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The newest frame, taken out; null when none arrived since the last take. Main thread.
    virtual QImage takeFrame();

    // By the setting "camera/source": "synthetic" (a moving test pattern), "none", else the machine's
    // cameras.
    static std::unique_ptr<CameraSource> create();

    // The sensor frame of an upright picture (as a webcam gives it): its middle 3:4 portrait part, turned
    // a quarter anticlockwise into a 4:3 landscape frame.
    static QImage sensorFrame(const QImage &upright);

signals:
    // Emitted once per batch of arrivals; the receiver takes the frame.
    void frameAvailable();

protected:
    explicit CameraSource(QObject *parent = nullptr);
    // Keeps `frame` as the newest one. Safe from any thread.
    void deliver(const QImage &frame);
    // Tells the main thread that a frame waits, once until it is taken. Safe from any thread.
    void notifyArrival();
    void clearPending() { m_pending = false; }

private:
    QMutex m_mutex;
    QImage m_latest;
    std::atomic<bool> m_pending{false};
};

} // namespace platform
