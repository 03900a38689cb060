#include "platform/device/SystemSound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>
#include <QWaveDecoder>

namespace platform {

namespace {
// Time for the output to start and play out what it holds, beyond the sound's own length.
constexpr int kTailMs = 2000;
// A shutter sound is well under this; more is cut off, so that no stream stays open for long, whatever the
// file says (a very low sample rate makes a few bytes last for days).
constexpr qint64 kLongestPlayUs = 10'000'000;
} // namespace

SystemSound::SystemSound(const QString &wavPath, QObject *parent) : QObject(parent)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QWaveDecoder wav(&file);
    if (!wav.open(QIODevice::ReadOnly) || !wav.audioFormat().isValid())
        return;
    m_format = wav.audioFormat();
    m_pcm = wav.readAll();
}

SystemSound::~SystemSound()
{
    // Deleting an output runs the event loop, which must not happen inside the owner's own destruction.
    for (const QPointer<QAudioSink> &sink : std::as_const(m_playing))
        if (sink)
            sink->stop();
}

void SystemSound::play()
{
    if (m_pcm.isEmpty())
        return;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return;
    // A stream per play, given the whole sound at once, so that once it plays nothing waits on the main
    // thread: Qt's sound effect reuses one stream and, on PulseAudio, closes it before a short sound has been
    // heard, so that most clicks in a row are lost.
    m_playing.removeAll(QPointer<QAudioSink>());
    auto *sink = new QAudioSink(output, m_format);
    m_playing.append(sink);
    const qint64 most = m_format.bytesForDuration(kLongestPlayUs);
    const QByteArray sound = m_pcm.size() > most ? m_pcm.left(most) : m_pcm;
    sink->setBufferSize(sound.size());
    connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::StoppedState)
            sink->deleteLater();
    });
    QIODevice *input = sink->start();
    if (!input) {
        sink->deleteLater();
        return;
    }
    const qint64 written = input->write(sound);
    const qint64 us = qMin(m_format.durationForBytes(qMax<qint64>(written, 0)), kLongestPlayUs);
    QTimer::singleShot(int(us / 1000) + kTailMs, sink, [sink] { sink->stop(); });
}

} // namespace platform
