#pragma once
#include <QObject>

namespace platform {

// A microphone level meter with linear levels (0 silence, 1 full scale) over the most recent stretch of
// input. Pausing and resuming forget the levels: both read 0 until fresh input has arrived, so a sound
// heard before a pause is never read again. One shared instance; tests put a fake in its place.
class LevelMeter : public QObject {
    Q_OBJECT
public:
    ~LevelMeter() override;

    // Starts listening, or resumes after pause().
    virtual void listen() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isListening() const = 0;
    virtual float averagePower() const = 0;
    virtual float peakPower() const = 0;
    // False when the machine has no microphone to listen to.
    virtual bool isAvailable() const = 0;

    // The microphone meter unless a test set another one.
    static LevelMeter *sharedListener();
    // Not taken over; null puts the microphone meter back.
    static void setSharedListener(LevelMeter *meter);

protected:
    explicit LevelMeter(QObject *parent = nullptr);
};

} // namespace platform
