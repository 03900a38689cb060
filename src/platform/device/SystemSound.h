#pragma once
#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAudioSink;

namespace platform {

// A short sound, such as a shutter's click, played in full on the default output each time it is asked
// for. The WAV file is read when the sound is made; each play opens an output stream of its own, hands it
// the whole sound and closes it once the sound has been heard, so plays that follow each other closely all
// sound. Main thread only; a machine without sound output plays nothing.
class SystemSound : public QObject {
    Q_OBJECT
public:
    explicit SystemSound(const QString &wavPath, QObject *parent = nullptr);
    ~SystemSound() override;

    // False when the file was missing or not a PCM WAV file.
    bool isLoaded() const { return !m_pcm.isEmpty(); }
    void play();

private:
    QAudioFormat m_format;
    QByteArray m_pcm;
    QList<QPointer<QAudioSink>> m_playing;
};

} // namespace platform
