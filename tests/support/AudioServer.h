#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace mirvotest {

// The PulseAudio server each test runs beside (scripts/own-audio): its default input is a virtual microphone
// that hears what feed() plays into it, its default output a speaker that an AudioRecorder can listen to.
// Sounds are mono samples from -1 to 1 at kRate; they are played through the server's own tools, so the
// program hears them in chunks as it would hear a real microphone.
class AudioServer {
public:
    static constexpr int kRate = 22050;
    // What an AudioRecorder can listen to: what the program plays, and what its microphone hears.
    static constexpr const char *kSpeaker = "speaker.monitor";
    static constexpr const char *kMicrophone = "microphone";

    // Why the test's own server cannot be used (it did not start, or this is not the test session); empty
    // when it can.
    static QString problem();

    static QList<float> tone(int ms, float amplitude, float hz = 440.0f);
    // A hand clap: a burst of noise that dies away within about 100 ms.
    static QList<float> clap(float peak = 0.9f);

    AudioServer();
    ~AudioServer();
    AudioServer(const AudioServer &) = delete;
    AudioServer &operator=(const AudioServer &) = delete;

    // Starts playing `sound` into the microphone and returns; false (and `error` set) when it cannot.
    bool feed(const QList<float> &sound, QString *error = nullptr);
    // Waits until everything fed has been played; false (and `error` set) when a feed failed or time ran out.
    bool waitUntilFed(int timeoutMs = 20000, QString *error = nullptr);
    // Cuts off whatever is still playing into the microphone.
    void stopFeeding();

    // The input streams that process `pid` has open on the server, as the server counts them; -1 when it
    // cannot be asked.
    static int inputStreamsOf(qint64 pid);
    // The output streams (plays) that process `pid` has open on the server; -1 when it cannot be asked.
    static int outputStreamsOf(qint64 pid);

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_players;
    int m_files = 0;
};

// Records one of the server's sources from start() on, and tells the sounds in it apart.
class AudioRecorder {
public:
    AudioRecorder() = default;
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder &) = delete;
    AudioRecorder &operator=(const AudioRecorder &) = delete;

    bool start(const char *source, QString *error = nullptr);
    // Seconds recorded so far.
    double seconds();
    // The sounds heard so far: each is a rise above a tenth of full scale after at least 150 ms below it.
    int soundsHeard();

private:
    void collect();
    QProcess m_recorder;
    QByteArray m_pcm;
};

} // namespace mirvotest
