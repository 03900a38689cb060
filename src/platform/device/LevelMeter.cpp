#include "platform/device/LevelMeter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <cmath>
#include <memory>

namespace platform {

namespace {

// Levels over the last buffer read from the default microphone (16-bit mono).
class MicrophoneLevelMeter : public LevelMeter {
public:
    void listen() override
    {
        if (m_source && m_source->state() == QAudio::SuspendedState) {
            // Whatever waits in the buffer was heard before the pause.
            if (m_io)
                m_io->readAll();
            m_average = m_peak = 0;
            m_source->resume();
            return;
        }
        if (m_source && m_source->state() == QAudio::ActiveState)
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
        m_source = std::make_unique<QAudioSource>(dev, fmt);
        m_source->setBufferSize(fmt.bytesForDuration(200000));
        m_io = m_source->start();
        if (m_io)
            connect(m_io, &QIODevice::readyRead, this, [this] { read(); });
    }
    void pause() override
    {
        if (m_source && m_source->state() == QAudio::ActiveState)
            m_source->suspend();
        m_average = m_peak = 0;
    }
    void stop() override
    {
        if (m_source)
            m_source->stop();
        m_source.reset();
        m_io = nullptr;
        m_average = m_peak = 0;
    }
    bool isListening() const override
    {
        return m_source &&
               (m_source->state() == QAudio::ActiveState || m_source->state() == QAudio::IdleState);
    }
    float averagePower() const override { return m_average; }
    float peakPower() const override { return m_peak; }
    bool isAvailable() const override { return !QMediaDevices::defaultAudioInput().isNull(); }

private:
    void read()
    {
        if (!m_io)
            return;
        const QByteArray data = m_io->readAll();
        if (m_source && m_source->state() == QAudio::SuspendedState)
            return;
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
        m_average = float(sum / frames);
        m_peak = peak;
    }

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    QAudioFormat m_format;
    float m_average = 0;
    float m_peak = 0;
};

QPointer<LevelMeter> g_override;

} // namespace

LevelMeter::LevelMeter(QObject *parent) : QObject(parent) {}
LevelMeter::~LevelMeter() = default;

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
