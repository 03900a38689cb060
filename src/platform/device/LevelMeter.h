#pragma once
#include <QObject>

namespace platform {

// A microphone level meter with linear levels (0 silence, 1 full scale). Input arrives in chunks; the meter
// keeps the average and the peak over every chunk heard since the levels were last taken, so a short
// sound anywhere in that span still counts. Starting forgets the levels, and nothing heard before a pause
// or a stop is ever read after it. One shared instance; tests put a fake in its place.
class LevelMeter : public QObject {
    Q_OBJECT
public:
    struct Levels {
        float average = 0;
        float peak = 0;
    };

    ~LevelMeter() override;

    // Starts listening, also after pause(); while listening it changes nothing.
    virtual void listen() = 0;
    // Hears nothing until listen(). The microphone meter closes its input, as stop() does.
    virtual void pause() = 0;
    // Closes the input.
    virtual void stop() = 0;
    virtual bool isListening() const = 0;
    // False when the machine has no microphone to listen to.
    virtual bool isAvailable() const = 0;

    // The levels over everything heard since the last call (zeros when nothing was), then starts afresh.
    Levels takeLevels();

    // The microphone meter unless a test set another one.
    static LevelMeter *sharedListener();
    // Not taken over; null puts the microphone meter back.
    static void setSharedListener(LevelMeter *meter);

signals:
    // A chunk of input has been heard: the meter is hearing, not only opened.
    void heard();

protected:
    explicit LevelMeter(QObject *parent = nullptr);
    // One chunk of input: `frames` samples whose levels add up to `levelSum`, the loudest at `peak`.
    void hearChunk(double levelSum, qint64 frames, float peak);
    void forgetLevels();

private:
    double m_levelSum = 0;
    qint64 m_frames = 0;
    float m_peak = 0;
};

} // namespace platform
