// 20 frames of 240 x 240 photographic content through (a) our encoder, (b) the library's default path
// (the same MagickWand calls, full-colour frames, no other setting) and (c) ffmpeg's palettegen/paletteuse.
// Each runs in a child process of its own so its peak memory is its own. Prints time, peak memory, bytes
// and the mean PSNR of the decoded frames against their sources, and the ratios against (a).
//
//   bench_gif_encode [frames-dir]     (frames are written to a temporary folder unless one is given)

#include "editor/GifEncoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFrames = 20;
constexpr int kEdge = 240;

// Smooth value noise, summed over octaves: hills, clouds and foliage-like texture.
double hashNoise(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xffff) / 65535.0;
}
double valueNoise(double x, double y, int seed)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hashNoise(xi, yi, seed), b = hashNoise(xi + 1, yi, seed);
    const double c = hashNoise(xi, yi + 1, seed), d = hashNoise(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
double fbm(double x, double y, int seed)
{
    double sum = 0, amp = 0.5, freq = 1;
    for (int o = 0; o < 5; ++o, amp *= 0.5, freq *= 2)
        sum += amp * valueNoise(x * freq, y * freq, seed + o);
    return sum;
}

// A landscape under a cloudy sky with a sunlit sphere, panning a little each frame, with sensor grain.
QImage photoFrame(int index)
{
    QImage img(kEdge, kEdge, QImage::Format_RGB32);
    std::mt19937 rng(1234 + index);
    std::normal_distribution<double> grain(0.0, 3.0);
    const double pan = index * 3.0;
    const double sunX = 60 + index * 4.0, sunY = 70;
    for (int y = 0; y < kEdge; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < kEdge; ++x) {
            const double wx = x + pan;
            const double horizon = 120 + 40 * fbm(wx / 90.0, 0.5, 7);
            double r, g, b;
            if (y < horizon) {
                const double t = y / horizon;
                const double cloud = std::clamp((fbm(wx / 50.0, y / 30.0, 3) - 0.45) * 2.2, 0.0, 1.0);
                r = 70 + 90 * t;
                g = 120 + 80 * t;
                b = 210 + 30 * t;
                r += (235 - r) * cloud;
                g += (232 - g) * cloud;
                b += (228 - b) * cloud;
            } else {
                const double d = (y - horizon) / (kEdge - horizon + 1);
                const double tex = fbm(wx / 18.0, y / 12.0, 11);
                r = 50 + 90 * tex + 40 * d;
                g = 90 + 100 * tex - 20 * d;
                b = 30 + 40 * tex;
            }
            const double dx = x - sunX, dy = y - sunY, dist = std::sqrt(dx * dx + dy * dy);
            if (dist < 34) {
                const double nz = std::sqrt(1 - (dist / 34) * (dist / 34));
                const double light =
                    0.25 + 0.75 * std::max(0.0, (-dx * 0.4 - dy * 0.5 + nz * 34 * 0.77) / 34);
                r = 240 * light;
                g = 90 + 100 * light;
                b = 60 * light;
            }
            auto px = [&](double v) { return qBound(0, int(v + grain(rng) + 0.5), 255); };
            row[x] = qRgb(px(r), px(g), px(b));
        }
    }
    return img;
}

struct Run {
    QString name;
    double encodeMs = -1; // inside the process, when it reports it
    double wallMs = 0;
    long peakKb = 0;
    qint64 bytes = 0;
    double psnr = 0;
    int frames = 0;
    QString error;
};

// Runs a program and waits, measuring its wall time and peak resident memory.
bool runChild(const QStringList &args, double *wallMs, long *peakKb, QByteArray *out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        std::vector<QByteArray> store;
        std::vector<char *> argv;
        for (const QString &a : args)
            store.push_back(a.toLocal8Bit());
        for (auto &s : store)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out->append(buf, n);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    *wallMs = t.nsecsElapsed() / 1e6;
    *peakKb = ru.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double psnrOf(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 0;
    double se = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            const int dr = qRed(p[c]) - qRed(q[c]), dg = qGreen(p[c]) - qGreen(q[c]),
                      db = qBlue(p[c]) - qBlue(q[c]);
            se += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = se / (3.0 * x.width() * x.height());
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

void measureGif(Run &run, const QString &gifPath, const QList<QImage> &sources)
{
    QFile f(gifPath);
    run.bytes = f.size();
    QImageReader reader(gifPath, "gif");
    double sum = 0;
    int i = 0;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++i)
        if (i < sources.size())
            sum += psnrOf(frame, sources.at(i));
    run.frames = i;
    run.psnr = i ? sum / std::min<int>(i, int(sources.size())) : 0;
}

int childEncode(const QString &mode, const QString &dir, const QString &outPath)
{
    QList<QImage> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.append(QImage(QStringLiteral("%1/f%2.png").arg(dir).arg(i, 2, 10, QLatin1Char('0'))));
    GifEncoder::initializeLibrary();
    QElapsedTimer t;
    t.start();
    const auto result = GifEncoder::encode(frames, {}, 0.15f, kEdge, nullptr,
                                           mode == QLatin1String("own") ? GifEncoder::Palette::Own
                                                                        : GifEncoder::Palette::Library);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!result.ok())
        return 2;
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(result.gif) != result.gif.size())
        return 3;
    std::printf("%.3f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        QGuiApplication app(argc, argv);
        return childEncode(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);

    QList<QImage> sources;
    for (int i = 0; i < kFrames; ++i) {
        sources.append(photoFrame(i));
        sources.last().save(QStringLiteral("%1/f%2.png").arg(dir).arg(i, 2, 10, QLatin1Char('0')));
    }

    const QString self = QCoreApplication::applicationFilePath();
    QList<Run> runs;
    for (const QString mode : {QStringLiteral("own"), QStringLiteral("library")}) {
        Run run;
        run.name = mode == QLatin1String("own") ? QStringLiteral("ours") : QStringLiteral("library default");
        const QString out = dir + QStringLiteral("/%1.gif").arg(mode);
        QByteArray stdoutBytes;
        if (!runChild({self, QStringLiteral("--child"), mode, dir, out}, &run.wallMs, &run.peakKb,
                      &stdoutBytes))
            run.error = QStringLiteral("failed");
        else {
            run.encodeMs = stdoutBytes.trimmed().toDouble();
            measureGif(run, out, sources);
        }
        runs.append(run);
    }
    {
        Run run;
        run.name = QStringLiteral("ffmpeg palettegen/paletteuse");
        const QString out = dir + QStringLiteral("/ffmpeg.gif");
        QByteArray ignored;
        const QStringList args = {QStringLiteral("ffmpeg"),
                                  QStringLiteral("-v"),
                                  QStringLiteral("error"),
                                  QStringLiteral("-y"),
                                  QStringLiteral("-framerate"),
                                  QStringLiteral("100/15"),
                                  QStringLiteral("-i"),
                                  dir + QStringLiteral("/f%02d.png"),
                                  QStringLiteral("-filter_complex"),
                                  QStringLiteral("[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"),
                                  QStringLiteral("-loop"),
                                  QStringLiteral("0"),
                                  out};
        if (!runChild(args, &run.wallMs, &run.peakKb, &ignored))
            run.error = QStringLiteral("failed (is ffmpeg installed?)");
        else
            measureGif(run, out, sources);
        runs.append(run);
    }

    std::printf("%d frames of %d x %d\n\n", kFrames, kEdge, kEdge);
    std::printf("%-30s %11s %10s %10s %9s %10s %7s\n", "path", "encode ms", "wall ms", "peak KiB", "bytes",
                "PSNR dB", "frames");
    for (const Run &r : runs) {
        if (!r.error.isEmpty()) {
            std::printf("%-30s %s\n", qPrintable(r.name), qPrintable(r.error));
            continue;
        }
        std::printf("%-30s %11s %10.1f %10ld %9lld %10.2f %7d\n", qPrintable(r.name),
                    r.encodeMs >= 0 ? qPrintable(QString::number(r.encodeMs, 'f', 1)) : "-", r.wallMs,
                    r.peakKb, static_cast<long long>(r.bytes), r.psnr, r.frames);
    }
    const Run &own = runs.at(0), &lib = runs.at(1), &ff = runs.at(2);
    if (own.error.isEmpty() && lib.error.isEmpty())
        std::printf("\nlibrary default / ours, encode time: %.1fx   PSNR ours - library: %+.2f dB\n",
                    lib.encodeMs / own.encodeMs, own.psnr - lib.psnr);
    if (own.error.isEmpty() && ff.error.isEmpty())
        std::printf("ffmpeg / ours, wall time (both whole processes): %.1fx   PSNR ours - ffmpeg: %+.2f dB\n",
                    ff.wallMs / own.wallMs, own.psnr - ff.psnr);
    return 0;
}
