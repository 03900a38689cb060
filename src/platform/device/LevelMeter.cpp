#include "platform/device/LevelMeter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

namespace {

// Levels of the default microphone (16-bit mono where it offers that), read as the device delivers them.
class MicrophoneLevelMeter : public LevelMeter {
public:
    void listen() override
    {
        if (isListening())
            return;
        const QAudioDevice dev = QMediaDevices::defaultAudioInput();
        if (dev.isNull())
            return;
        QAudioFormat fmt;
        fmt.setSampleRate(22050);
        fmt.setChannelCount(1);
        fmt.setSampleFormat(QAudioFormat::Int16);
        if (!dev.isFormatSupported(fmt))
            fmt = dev.preferredFormat();
        m_format = fmt;
        forgetLevels();
        m_source = std::make_unique<QAudioSource>(dev, fmt);
        // Short chunks: a fresh input (after every pause) then starts hearing within about 100 ms.
        m_source->setBufferSize(fmt.bytesForDuration(50000));
        m_io = m_source->start();
        if (m_io)
            connect(m_io, &QIODevice::readyRead, this, [this] { read(); });
    }
    // A suspended input hands over, once resumed, the sound that was on its way when it paused, some of it
    // heard during the pause: the input is closed instead, and listen() opens a fresh one.
    void pause() override { stop(); }
    void stop() override
    {
        if (m_source) {
            m_source->stop(); // closes the input now
            // Deleting an input runs the event loop, which must not happen inside a caller's destruction.
            m_source.release()->deleteLater();
        }
        m_io = nullptr;
        forgetLevels();
    }
    bool isListening() const override
    {
        return m_source &&
               (m_source->state() == QAudio::ActiveState || m_source->state() == QAudio::IdleState);
    }
    bool isAvailable() const override { return !QMediaDevices::defaultAudioInput().isNull(); }

private:
    void read()
    {
        if (!m_io)
            return;
        const QByteArray data = m_io->readAll();
        const int bytes = m_format.bytesPerSample();
        if (bytes <= 0 || data.size() < bytes)
            return;
        const int channels = std::max(1, m_format.channelCount());
        const int frames = data.size() / (bytes * channels);
        if (frames == 0)
            return;
        double sum = 0;
        float peak = 0;
        for (int i = 0; i < frames; ++i) {
            const char *s = data.constData() + i * bytes * channels; // first channel
            const float v = std::fabs(m_format.normalizedSampleValue(s));
            sum += v;
            peak = std::max(peak, v);
        }
        hearChunk(sum, frames, peak);
    }

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    QAudioFormat m_format;
};

QPointer<LevelMeter> g_override;

} // namespace

LevelMeter::LevelMeter(QObject *parent) : QObject(parent) {}
LevelMeter::~LevelMeter() = default;

LevelMeter::Levels LevelMeter::takeLevels()
{
    Levels levels;
    if (m_frames > 0)
        levels = {float(m_levelSum / double(m_frames)), m_peak};
    forgetLevels();
    return levels;
}

void LevelMeter::hearChunk(double levelSum, qint64 frames, float peak)
{
    if (frames <= 0)
        return;
    m_levelSum += levelSum;
    m_frames += frames;
    m_peak = std::max(m_peak, peak);
    emit heard();
}

void LevelMeter::forgetLevels()
{
    m_levelSum = 0;
    m_frames = 0;
    m_peak = 0;
}

LevelMeter *LevelMeter::sharedListener()
{
    if (g_override)
        return g_override.data();
    static QPointer<LevelMeter> mic;
    if (!mic) {
        mic = new MicrophoneLevelMeter;
        mic->setParent(QCoreApplication::instance()); // the application owns it
    }
    return mic.data();
}

void LevelMeter::setSharedListener(LevelMeter *meter)
{
    g_override = meter;
}

} // namespace platform
