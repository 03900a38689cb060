/*
 * Turns sounds (mono floats from -1 to 1) into 16-bit WAV files in a temporary directory and plays
 * each one through a separate paplay process into the server's micfeed device. feed() only starts
 * a player and keeps it; waitUntilFed() waits for every kept player to exit and gathers the errors
 * of those that failed; stopFeeding() kills them. problem() checks the environment before any of
 * this is used. The recorder runs parec on a source, keeps appending the raw samples it has read,
 * and counts bursts of loudness that are separated by quiet.
 */
#include "support/AudioServer.h"

#include <QAudioDevice>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirvotest {

namespace {

// Builds a 44-byte header plus the data: PCM format 1, one channel, kRate samples per second, 16
// bits. Each sample is clamped to [-1, 1], scaled by 32767 and rounded, so 0.5 becomes 16384
// (16383.5 rounded away from zero) and 2.0 becomes 32767.
QByteArray wave(const QList<float> &sound)
{
    QByteArray pcm;
    pcm.reserve(sound.size() * 2);
    for (float s : sound) {
        const qint16 v = qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        char le[2];
        qToLittleEndian(v, le);
        pcm.append(le, 2);
    }
    auto u32 = [](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    };
    auto u16 = [](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        return QByteArray(b, 2);
    };
    const int rate = AudioServer::kRate;
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data. The byte rate is rate*2 (44100) and the block size is 2, because each frame is one
    // 2-byte sample.
    return "RIFF" + u32(36 + pcm.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(pcm.size()) + pcm;
}

} // namespace

// Returns the first problem found, in this order: an error set explicitly in MIRVO_AUDIO_ERROR, no
// PULSE_SERVER, a missing tool, then default devices whose ids are not exactly kMicrophone and
// "speaker".
QString AudioServer::problem()
{
    const QString failed = qEnvironmentVariable("MIRVO_AUDIO_ERROR");
    if (!failed.isEmpty())
        return failed;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return QStringLiteral("no sound server of the test's own: run the test through ctest or "
                              "scripts/with-test-session");
    for (const char *tool : {"paplay", "parec", "pactl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is missing (Debian package pulseaudio-utils)").arg(QLatin1String(tool));
    const QByteArray in = QMediaDevices::defaultAudioInput().id();
    const QByteArray out = QMediaDevices::defaultAudioOutput().id();
    if (in != kMicrophone || out != "speaker")
        return QStringLiteral("the sound server offers input \"%1\" and output \"%2\", not the test's "
                              "microphone and speaker")
            .arg(QString::fromUtf8(in), QString::fromUtf8(out));
    return {};
}

// The sample count is truncated, so 100 ms gives 2205 samples. It is computed in qsizetype, so
// kRate*ms does not overflow int for long tones. The sine starts at phase 0.
QList<float> AudioServer::tone(int ms, float amplitude, float hz)
{
    QList<float> out(qsizetype(kRate) * ms / 1000);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate));
    return out;
}

// The fixed seed makes every clap the same noise. 120 ms gives 2646 samples, and the envelope's
// time constant is 15 ms (330.75 samples), so at 100 ms the noise is down to about exp(-6.7),
// roughly 0.0013 of the peak.
QList<float> AudioServer::clap(float peak)
{
    QRandomGenerator noise(7);
    QList<float> out(kRate * 120 / 1000);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const double envelope = std::exp(-double(i) / (kRate * 0.015));
        out[i] = float(peak * envelope * (noise.generateDouble() * 2.0 - 1.0));
    }
    out[0] = peak; // its loudest sample is the peak asked for
    return out;
}

AudioServer::AudioServer() = default;

// Kills players that are still running, so no sound outlives the server object.
AudioServer::~AudioServer()
{
    stopFeeding();
}

bool AudioServer::feed(const QList<float> &sound, QString *error)
{
    // Each sound gets a new numbered file, so a file that an earlier player is still reading is
    // never overwritten.
    const QString path = m_dir.filePath(QStringLiteral("sound-%1.wav").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wave(sound)) < 0) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    file.close();
    // If the player does not start, it is dropped with this scope and the file stays in the
    // temporary directory.
    auto player = std::make_unique<QProcess>();
    player->start(QStringLiteral("paplay"),
                  {QStringLiteral("--latency-msec=20"), QStringLiteral("--device=micfeed"), path});
    if (!player->waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("paplay did not start: %1").arg(player->errorString());
        return false;
    }
    // The player is kept until waitUntilFed() or stopFeeding(), so feeding several sounds plays
    // them at the same time.
    m_players.push_back(std::move(player));
    return true;
}

bool AudioServer::waitUntilFed(int timeoutMs, QString *error)
{
    // Done only when every kept player has exited. With no players it holds at once.
    const bool done = QTest::qWaitFor(
        [&] {
            return std::all_of(m_players.begin(), m_players.end(),
                               [](const auto &p) { return p->state() == QProcess::NotRunning; });
        },
        timeoutMs);
    QString failures;
    // Collects stderr only from players that have exited with a crash or a nonzero code. Players
    // still running on a timeout are not counted.
    for (const auto &p : m_players)
        if (p->state() == QProcess::NotRunning &&
            (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0))
            failures += QString::fromLocal8Bit(p->readAllStandardError()).trimmed() + QLatin1Char(' ');
    // On a timeout the players are kept, so a later wait or stopFeeding() still covers them.
    if (done)
        m_players.clear();
    if (error)
        *error = !done ? QStringLiteral("a sound was still playing after %1 ms").arg(timeoutMs)
                       : QStringLiteral("paplay failed: %1").arg(failures);
    return done && failures.isEmpty();
}

void AudioServer::stopFeeding()
{
    // Waits up to 5 s per player after killing it.
    for (const auto &p : m_players) {
        p->kill();
        p->waitForFinished(5000);
    }
    m_players.clear();
}

namespace {
// The streams of one kind ("source-outputs", "sink-inputs") that process `pid` has open on the server.
int streamsOf(const QString &kind, qint64 pid)
{
    QProcess pactl;
    // Asks pactl for a JSON listing. The result is -1 when pactl does not finish within 10 s,
    // exits nonzero, or prints something other than a JSON array.
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), kind});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return -1;
    const QJsonDocument doc = QJsonDocument::fromJson(pactl.readAllStandardOutput());
    if (!doc.isArray())
        return -1;
    // The server reports the pid as a string property, so it is compared with the pid's decimal
    // text.
    const QString mine = QString::number(pid);
    int n = 0;
    for (const QJsonValue &v : doc.array())
        if (v[QLatin1String("properties")][QLatin1String("application.process.id")].toString() == mine)
            ++n;
    return n;
}
} // namespace

int AudioServer::inputStreamsOf(qint64 pid)
{
    return streamsOf(QStringLiteral("source-outputs"), pid);
}

int AudioServer::outputStreamsOf(qint64 pid)
{
    return streamsOf(QStringLiteral("sink-inputs"), pid);
}

AudioRecorder::~AudioRecorder()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(5000);
    }
}

bool AudioRecorder::start(const char *source, QString *error)
{
    // Raw little-endian 16-bit mono at kRate, the same layout that seconds() and soundsHeard()
    // decode.
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--latency-msec=20"),
                      QStringLiteral("--device=%1").arg(QLatin1String(source)), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(AudioServer::kRate),
                      QStringLiteral("--channels=1")});
    if (!m_recorder.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("parec did not start: %1").arg(m_recorder.errorString());
        return false;
    }
    return true;
}

void AudioRecorder::collect()
{
    // Appends whatever parec has written since the last read, so each query sees everything
    // recorded since start().
    m_pcm += m_recorder.readAllStandardOutput();
}

double AudioRecorder::seconds()
{
    collect();
    // Two bytes per sample: 44100 bytes are 22050 samples, which is 1.0 s. An odd trailing byte is
    // dropped.
    return double(m_pcm.size() / 2) / AudioServer::kRate;
}

// Rescans the whole recording each time. It works in 10 ms windows of 220 samples, and a window is
// loud when its peak reaches 3276. A loud window starts a new sound only after at least 15 quiet
// windows. quiet starts at 15, so a sound at the very start counts. For example, loud windows 0-2,
// then 18 quiet windows, then a loud one gives 2 sounds; with only 10 quiet windows between them
// it gives 1.
int AudioRecorder::soundsHeard()
{
    collect();
    constexpr int kWindow = AudioServer::kRate / 100; // 10 ms
    constexpr int kLoud = 32767 / 10;
    constexpr int kQuietWindows = 15;
    const auto *samples = reinterpret_cast<const qint16 *>(m_pcm.constData());
    const qsizetype count = m_pcm.size() / 2;
    int sounds = 0;
    int quiet = kQuietWindows;
    for (qsizetype start = 0; start < count; start += kWindow) {
        int peak = 0;
        // The last window may be shorter than 220 samples.
        for (qsizetype i = start; i < std::min(count, start + kWindow); ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian(samples[i]))));
        if (peak < kLoud) {
            ++quiet;
            continue;
        }
        if (quiet >= kQuietWindows)
            ++sounds;
        quiet = 0;
    }
    return sounds;
}

} // namespace mirvotest
