#pragma once
#include "platform/device/CameraSource.h"

#include <QTimer>

namespace platform {

// A source without hardware that behaves like a webcam: upright 640 x 480 pictures of a moving test pattern
// at 15 frames a second, from a back and a front "device" unless told otherwise. Tests can feed their own
// upright pictures.
class CameraSourceSynthetic : public CameraSource {
    Q_OBJECT
public:
    explicit CameraSourceSynthetic(QList<int> positions = {Back, Front}, QObject *parent = nullptr);

    QList<Device> devices() const override;
    bool setDevice(const QString &id) override;
    QString currentDevice() const override { return m_current; }
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    // Stops the pattern so that only fed frames arrive.
    void setPatternEnabled(bool on);
    void feed(const QImage &frame);

    static QImage pattern(int tick, int position);

private:
    void tick();

    QList<Device> m_devices;
    QString m_current;
    bool m_running = false;
    bool m_pattern = true;
    int m_tick = 0;
    QTimer m_timer;
};

} // namespace platform
