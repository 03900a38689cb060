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
    sink->setBufferSize(m_pcm.size());
    connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::StoppedState)
            sink->deleteLater();
    });
    QIODevice *input = sink->start();
    if (!input) {
        sink->deleteLater();
        return;
    }
    const qint64 written = input->write(m_pcm);
    const int ms = int(m_format.durationForBytes(qMax<qint64>(written, 0)) / 1000);
    QTimer::singleShot(ms + kTailMs, sink, [sink] { sink->stop(); });
}

} // namespace platform
