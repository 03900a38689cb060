// Sets of 240 x 240 frames through every contender, each run several times, medians printed:
//   ours              GifEncoder with its own palette and dithering
//   library default   MagickWand's GIF writer with full-colour frames and no other setting
//   ffmpeg            palettegen/paletteuse
//   gifski            at -Q 60, 70, 80, 90 (its default) and 100; the npm package the build installs
// Columns: time and CPU time (of the encoding inside the process for the first two, of the whole process
// for all), peak memory (the encoding alone for the first two; the whole program for the others), bytes,
// PSNR of the decoded frames against their sources, PSNR after a small Gaussian blur of both (banding and
// colour shifts that dithering noise hides from plain PSNR), PSNR of each frame's change from the one
// before (shimmer), and the share of pixels that show the same as in the frame before.
//
// Targets, on every set, each with its verdict: our change PSNR at least gifski's at our bytes (on a straight
// line through log bytes between its settings either side; its -Q 100's where our file is larger); blurred
// PSNR at least ffmpeg's default's + 0.5 dB, with no more bytes and change PSNR at least as high as that;
// `gifsicle -O3`, a lossless rewrite, taking under 0.5 % off our file; gifski's default taking at least 5x
// the CPU time of our encoding. The exit status is 2 when any target is missed on any set, or when a
// contender that a target needs (ffmpeg, gifsicle, gifski) cannot be run.
//
//   bench_gif_encode [--runs N] [--ours] [DIR]
// --ours leaves out the library default and gifski, and so the targets against gifski (for trying a change
// quickly).
// DIR holds the frames of one set, or one subfolder of frames per set (tools/make_photo_sets.py makes such
// sets from photographs). It is only read. Without DIR, built-in sets are used.

#include "LibraryDefault.h"
#include "editor/GifEncoder.h"
#include "platform/core/HeapTuning.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFrames = 20;
constexpr int kEdge = 240;
constexpr float kInterval = 0.15f;
// The targets.
constexpr double kGifsicleTarget = 0.5; // per cent of our file that a lossless rewrite may take off
constexpr double kBlurredMargin = 0.5;  // dB of blurred PSNR over ffmpeg's default
constexpr double kGifskiCpuTarget = 5;  // gifski's default CPU over our encoding's
constexpr char kFfmpeg[] = "ffmpeg palettegen/use";
constexpr int kGifskiQualities[] = {60, 70, 80, 90, 100};
constexpr int kGifskiDefault = 90;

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

struct Rgb {
    double r, g, b;
};

// A landscape under a cloudy sky with a sunlit sphere.
Rgb landscape(double wx, double y, int index)
{
    const double horizon = 120 + 40 * fbm(wx / 90.0, 0.5, 7);
    Rgb c;
    if (y < horizon) {
        const double t = y / horizon;
        const double cloud = std::clamp((fbm(wx / 50.0, y / 30.0, 3) - 0.45) * 2.2, 0.0, 1.0);
        c = {70 + 90 * t, 120 + 80 * t, 210 + 30 * t};
        c = {c.r + (235 - c.r) * cloud, c.g + (232 - c.g) * cloud, c.b + (228 - c.b) * cloud};
    } else {
        const double d = (y - horizon) / (kEdge - horizon + 1);
        const double tex = fbm(wx / 18.0, y / 12.0, 11);
        c = {50 + 90 * tex + 40 * d, 90 + 100 * tex - 20 * d, 30 + 40 * tex};
    }
    const double sunX = 60 + index * 4.0, sunY = 70;
    const double dx = wx - sunX, dy = y - sunY, dist = std::sqrt(dx * dx + dy * dy);
    if (dist < 34) {
        const double nz = std::sqrt(1 - (dist / 34) * (dist / 34));
        const double light = 0.25 + 0.75 * std::max(0.0, (-dx * 0.4 - dy * 0.5 + nz * 34 * 0.77) / 34);
        c = {240 * light, 90 + 100 * light, 60 * light};
    }
    return c;
}

// A clear sky over a lit wall: almost nothing but smooth gradients, where banding shows first.
Rgb skyAndWall(double wx, double y, int)
{
    if (y < 140) {
        const double t = y / 140.0, s = wx / 400.0;
        return {95 + 85 * t + 10 * s, 150 + 60 * t + 5 * s, 228 + 20 * t - 6 * s};
    }
    const double light = 1.0 - 0.45 * std::hypot((wx - 150) / 260.0, (y - 150) / 160.0);
    return {214 * light + 10, 188 * light + 6, 150 * light};
}

QImage render(Rgb (*scene)(double, double, int), int index, double offsetX, double offsetY, double grainSigma)
{
    QImage img(kEdge, kEdge, QImage::Format_RGB32);
    std::mt19937 rng(1234 + index);
    std::normal_distribution<double> grain(0.0, grainSigma);
    for (int y = 0; y < kEdge; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < kEdge; ++x) {
            const Rgb c = scene(x + offsetX, y + offsetY, index);
            auto px = [&](double v) { return qBound(0, int(v + grain(rng) + 0.5), 255); };
            row[x] = qRgb(px(c.r), px(c.g), px(c.b));
        }
    }
    return img;
}

struct FrameSet {
    QString name;
    QList<QImage> frames;
};

QList<FrameSet> builtInSets()
{
    FrameSet sky{QStringLiteral("sky and wall, slow pan"), {}},
        pan{QStringLiteral("landscape, slow pan"), {}}, shake{QStringLiteral("landscape, shaky burst"), {}};
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> jitter(-4.0, 4.0);
    for (int i = 0; i < kFrames; ++i) {
        sky.frames.append(render(skyAndWall, i, i * 2.0, 0, 1.0));
        pan.frames.append(render(landscape, i, i * 3.0, 0, 3.0));
        shake.frames.append(render(landscape, 0, 20 + jitter(rng), jitter(rng), 3.0));
    }
    return {sky, pan, shake};
}

QList<QImage> readFrames(const QString &dir)
{
    QList<QImage> out;
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                             QStringLiteral("*.PNG"), QStringLiteral("*.JPG")},
                            QDir::Files, QDir::Name);
    for (const QString &f : files) {
        const QImage img(dir + QLatin1Char('/') + f);
        if (!img.isNull())
            out.append(img.scaled(kEdge, kEdge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                           .copy(0, 0, kEdge, kEdge)
                           .convertToFormat(QImage::Format_RGB32));
    }
    return out;
}

QList<FrameSet> setsFrom(const QString &dir)
{
    QList<FrameSet> sets;
    const QList<QImage> own = readFrames(dir);
    if (own.size() >= 2)
        sets.append({QDir(dir).dirName(), own});
    for (const QString &sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QList<QImage> frames = readFrames(dir + QLatin1Char('/') + sub);
        if (frames.size() >= 2)
            sets.append({sub, frames});
    }
    return sets;
}

// $GIFSKI, else the binary of the npm package that the benchmark's build installs.
QString gifskiPath()
{
    const QByteArray env = qgetenv("GIFSKI");
    return env.isEmpty() ? QStringLiteral(BENCH_GIFSKI_PATH) : QString::fromLocal8Bit(env);
}

// Whether `program` runs and exits 0 with `argument` (its version, say).
bool canRun(const QString &program, const QString &argument)
{
    QProcess p;
    p.start(program, {argument});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs a program through the peak launcher; wall time in ms, peak KiB and CPU ms of the program alone.
bool runChild(const QStringList &args, double *wallMs, long *peakKb, double *cpuMs, QByteArray *out)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return false;
    std::vector<QByteArray> store{QByteArray(BENCH_PEAK_PATH)};
    for (const QString &a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (auto &s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    QByteArray err;
    char buf[4096];
    ssize_t n;
    while ((n = read(outPipe[0], buf, sizeof buf)) > 0)
        out->append(buf, n);
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0)
        err.append(buf, n);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *wallMs = double(t.nsecsElapsed()) / 1e6;
    const qsizetype at = err.lastIndexOf("peak-kib ");
    const QList<QByteArray> fields = at >= 0 ? err.mid(at).simplified().split(' ') : QList<QByteArray>();
    *peakKb = fields.size() >= 2 ? fields[1].toLong() : -1;
    *cpuMs = fields.size() >= 4 ? fields[3].toDouble() : -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuMsNow()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// In the child: encodes the frames of `dir`, writes the GIF, prints "ms peak-KiB cpu-ms" for the encoding
// alone (the high-water mark is reset after the frames are loaded and measured above what was resident
// then).
int childEncode(const QString &mode, const QString &dir, const QString &outPath)
{
    QList<QImage> frames;
    for (const QString &f : QDir(dir).entryList({QStringLiteral("f*.png")}, QDir::Files, QDir::Name))
        frames.append(QImage(dir + QLatin1Char('/') + f));
    const bool own = mode == QLatin1String("own");
    if (!own)
        LibraryDefault::start();
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }
    const long before = statusKiB("VmRSS:");
    const double cpuBefore = cpuMsNow();
    QElapsedTimer t;
    t.start();
    const QByteArray gif =
        own ? GifEncoder::encode(frames, {}, kInterval, kEdge).gif
            : LibraryDefault::encode(frames, kEdge, GifEncoder::delayForInterval(kInterval));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double cpu = cpuMsNow() - cpuBefore;
    const long peak = statusKiB("VmHWM:") - before;
    if (gif.isEmpty())
        return 2;
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(gif) != gif.size())
        return 3;
    std::printf("%.3f %ld %.3f\n", ms, peak, cpu);
    return 0;
}

// Quality of a decoded GIF against its sources, each as the PSNR of the mean squared error over all frames.
struct Quality {
    double psnr = 0, blurred = 0, change = 0, same = 0;
    int frames = 0;
};

// The picture blurred, in floating point (rounding to 8 bits would cap the PSNR near 56 dB and hide small
// colour shifts): three values per pixel, row after row.
std::vector<double> gaussian(const QImage &src)
{
    // sigma 1: a radius-3 kernel, applied along rows then columns with the edges repeated.
    static const double k[7] = {0.00443, 0.05400, 0.24203, 0.39905, 0.24203, 0.05400, 0.00443};
    const int w = src.width(), h = src.height();
    std::vector<double> tmp(size_t(w * h * 3)), out(size_t(w * h * 3));
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int i = -3; i <= 3; ++i) {
                    const QRgb p = row[std::clamp(x + i, 0, w - 1)];
                    s += k[i + 3] * (c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
                }
                tmp[size_t((y * w + x) * 3 + c)] = s;
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int i = -3; i <= 3; ++i)
                    s += k[i + 3] * tmp[size_t((std::clamp(y + i, 0, h - 1) * w + x) * 3 + c)];
                out[size_t((y * w + x) * 3 + c)] = s;
            }
    return out;
}

double sumSquares(const std::vector<double> &a, const std::vector<double> &b)
{
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
        se += (a[i] - b[i]) * (a[i] - b[i]);
    return se;
}

double sumSquares(const QImage &a, const QImage &b, const QImage *a0 = nullptr, const QImage *b0 = nullptr)
{
    double se = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            if (a0 && b0) { // the change of a from a0 against the change of b from b0
                const QRgb p0 = a0->pixel(x, y), q0 = b0->pixel(x, y);
                d[0] -= qRed(p0) - qRed(q0);
                d[1] -= qGreen(p0) - qGreen(q0);
                d[2] -= qBlue(p0) - qBlue(q0);
            }
            se += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    return se;
}

double psnr(double se, double samples)
{
    const double mse = se / samples;
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The frames as Qt composites them, one per source frame: a contender that merges frames which look alike
// into one shown longer (gifski) has that one stand for each source frame shown in its time.
QList<QImage> decodedFrames(const QString &gifPath, int *inFile = nullptr)
{
    QImageReader reader(gifPath, "gif");
    QList<QImage> out;
    if (inFile)
        *inFile = reader.imageCount();
    const int step = GifEncoder::delayForInterval(kInterval) * 10; // ms per source frame
    int shownUntil = 0;
    for (QImage f = reader.read(); !f.isNull(); f = reader.read()) {
        shownUntil += std::max(reader.nextImageDelay(), step);
        f = f.convertToFormat(QImage::Format_ARGB32);
        do
            out.append(f);
        while (int(out.size()) * step < shownUntil);
    }
    return out;
}

Quality measure(const QString &gifPath, const QList<QImage> &sources)
{
    Quality q;
    QList<QImage> decoded = decodedFrames(gifPath, &q.frames);
    for (QImage &f : decoded)
        f = f.convertToFormat(QImage::Format_RGB32);
    const int n = std::min<int>(int(decoded.size()), int(sources.size()));
    if (n == 0)
        return q;
    double se = 0, blurSe = 0, changeSe = 0, same = 0;
    for (int i = 0; i < n; ++i) {
        se += sumSquares(decoded[i], sources[i]);
        blurSe += sumSquares(gaussian(decoded[i]), gaussian(sources[i]));
        if (i > 0) {
            changeSe += sumSquares(decoded[i], sources[i], &decoded[i - 1], &sources[i - 1]);
            for (int y = 0; y < kEdge; ++y)
                for (int x = 0; x < kEdge; ++x)
                    same += decoded[i].pixel(x, y) == decoded[i - 1].pixel(x, y);
        }
    }
    const double perFrame = 3.0 * kEdge * kEdge;
    q.psnr = psnr(se, perFrame * n);
    q.blurred = psnr(blurSe, perFrame * n);
    q.change = n > 1 ? psnr(changeSe, perFrame * (n - 1)) : 0;
    q.same = n > 1 ? 100.0 * same / (double(kEdge) * kEdge * (n - 1)) : 0;
    return q;
}

struct Contender {
    QString name;
    QStringList args; // %OUT% stands for the GIF path
    bool reportsItself = false;
    int gifskiQuality = 0; // gifski's -Q; 0 for the others
    bool timed = true;     // run as often as asked; else once (its file is the same each time)
};

struct Result {
    QString error;
    // What `gifsicle -O3` takes off our file, in per cent of it (below zero: its file is larger), and
    // whether the pixels stayed the same; for ours only, when gifsicle could be run.
    std::optional<double> gifsicleGain;
    bool gifsicleSame = true;
    double encodeMs = -1, encodeCpuMs = -1, wallMs = 0, cpuMs = 0;
    long peakKb = 0;
    qint64 bytes = 0;
    Quality quality;
};

// Rewrites the GIF with `gifsicle -O3`, a lossless optimiser: the share of the file it takes off, and
// whether every frame still decodes the same. Nothing when gifsicle cannot be run.
std::optional<double> gifsicleGain(const QString &gifPath, bool *same)
{
    const QString rewritten = gifPath + QStringLiteral(".O3.gif");
    QByteArray ignored;
    double ms = 0, cpu = 0;
    long kb = 0;
    if (!runChild(
            {QStringLiteral("gifsicle"), QStringLiteral("-O3"), gifPath, QStringLiteral("-o"), rewritten},
            &ms, &kb, &cpu, &ignored))
        return std::nullopt;
    const double ours = double(QFileInfo(gifPath).size());
    const double gain = 100.0 * (ours - double(QFileInfo(rewritten).size())) / ours;
    *same = decodedFrames(gifPath) == decodedFrames(rewritten);
    QFile::remove(rewritten);
    return gain;
}

struct GifskiSetting {
    int quality;
    double bytes, change;
};

// gifski's change PSNR at `bytes`: on the straight line through log bytes between the two settings whose
// files lie either side; where ours is larger than its largest (-Q 100), that one's; where ours is smaller
// than its smallest, that one's. `where` says which.
double gifskiChangeAt(std::vector<GifskiSetting> settings, double bytes, QString *where)
{
    std::sort(settings.begin(), settings.end(),
              [](const auto &a, const auto &b) { return a.bytes < b.bytes; });
    const GifskiSetting &first = settings.front(), &last = settings.back();
    if (bytes >= last.bytes || bytes <= first.bytes) {
        const GifskiSetting &s = bytes >= last.bytes ? last : first;
        *where = QStringLiteral("-Q %1, whose file is %2 than ours")
                     .arg(s.quality)
                     .arg(bytes >= last.bytes ? QStringLiteral("smaller") : QStringLiteral("larger"));
        return s.change;
    }
    const auto above =
        std::find_if(settings.begin(), settings.end(), [&](const auto &s) { return s.bytes > bytes; });
    const GifskiSetting &lo = above[-1], &hi = *above;
    const double t = std::log(bytes / lo.bytes) / std::log(hi.bytes / lo.bytes);
    *where = QStringLiteral("between -Q %1 and -Q %2").arg(lo.quality).arg(hi.quality);
    return lo.change + t * (hi.change - lo.change);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Result runContender(const Contender &c, const QString &dir, const QList<QImage> &sources, int runs)
{
    Result r;
    std::vector<double> encode, encodeCpu, wall, cpu, peak;
    const QString out = dir + QStringLiteral("/out.gif");
    for (int i = 0; i < (c.timed ? runs : 1); ++i) {
        QFile::remove(out);
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("%OUT%"), out);
        QByteArray stdoutBytes;
        double ms = 0, cpuMs = 0;
        long kb = 0;
        if (!runChild(args, &ms, &kb, &cpuMs, &stdoutBytes) || !QFile::exists(out)) {
            r.error = QStringLiteral("failed");
            return r;
        }
        wall.push_back(ms);
        cpu.push_back(cpuMs);
        if (c.reportsItself) {
            const QList<QByteArray> fields = stdoutBytes.trimmed().split(' ');
            encode.push_back(fields.value(0).toDouble());
            peak.push_back(fields.value(1).toDouble());
            encodeCpu.push_back(fields.value(2).toDouble());
        } else {
            peak.push_back(double(kb));
        }
    }
    r.wallMs = median(wall);
    r.cpuMs = median(cpu);
    r.encodeMs = encode.empty() ? -1 : median(encode);
    r.encodeCpuMs = encodeCpu.empty() ? -1 : median(encodeCpu);
    r.peakKb = long(median(peak));
    r.bytes = QFileInfo(out).size();
    r.quality = measure(out, sources);
    if (c.name == QLatin1String("ours"))
        r.gifsicleGain = gifsicleGain(out, &r.gifsicleSame);
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        platform::keepLargeFreedBlocksInHeap(); // as the program does
        QCoreApplication app(argc, argv);
        return childEncode(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    int runs = 5;
    bool oursOnly = false;
    QString given;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ours"))
            oursOnly = true;
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            given = args[i];
    }
    const QList<FrameSet> sets = given.isEmpty() ? builtInSets() : setsFrom(given);
    if (sets.isEmpty()) {
        std::fprintf(stderr, "no frames in %s (or in its subfolders)\n", qPrintable(given));
        return 1;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString gifski = gifskiPath();
    // A contender that cannot be run leaves a target unchecked, which counts as missed.
    QStringList absent;
    if (!canRun(QStringLiteral("ffmpeg"), QStringLiteral("-version")))
        absent << QStringLiteral("ffmpeg (scripts/install-deps)");
    if (!canRun(QStringLiteral("gifsicle"), QStringLiteral("--version")))
        absent << QStringLiteral("gifsicle (scripts/install-deps)");
    if (!oursOnly && !canRun(gifski, QStringLiteral("--version")))
        absent << QStringLiteral("gifski at %1 (the benchmark's build installs it with npm; or set GIFSKI)")
                      .arg(gifski);
    if (!absent.isEmpty()) {
        std::fprintf(stderr, "cannot run:\n  %s\n", qPrintable(absent.join(QStringLiteral("\n  "))));
        return 2;
    }
    const QString fps = QString::number(100.0 / GifEncoder::delayForInterval(kInterval), 'f', 4);
    QList<Contender> contenders = {
        {QStringLiteral("ours"),
         {self, QStringLiteral("--child"), QStringLiteral("own"), {}, QStringLiteral("%OUT%")},
         true},
        {QStringLiteral("library default"),
         {self, QStringLiteral("--child"), QStringLiteral("library"), {}, QStringLiteral("%OUT%")},
         true},
        {QString::fromLatin1(kFfmpeg),
         {QStringLiteral("ffmpeg"),
          QStringLiteral("-v"),
          QStringLiteral("error"),
          QStringLiteral("-y"),
          QStringLiteral("-framerate"),
          fps,
          QStringLiteral("-i"),
          {},
          QStringLiteral("-filter_complex"),
          QStringLiteral("[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"),
          QStringLiteral("-loop"),
          QStringLiteral("0"),
          QStringLiteral("%OUT%")}},
    };
    if (oursOnly)
        contenders.removeAt(1); // the library default
    else
        for (int quality : kGifskiQualities)
            contenders.append({QStringLiteral("gifski -Q %1").arg(quality),
                               {gifski,
                                QStringLiteral("--quiet"),
                                QStringLiteral("--quality"),
                                QString::number(quality),
                                QStringLiteral("--fps"),
                                fps,
                                QStringLiteral("-o"),
                                QStringLiteral("%OUT%"),
                                {}},
                               false,
                               quality,
                               quality == kGifskiDefault});

    std::printf("%d runs each, medians (gifski's settings but its default once each). Peak memory: the "
                "encoding alone\nfor ours and the library default, the whole program for ffmpeg and gifski. "
                "PSNR in dB.\n",
                runs);
    if (oursOnly)
        std::printf("--ours: the targets against gifski are not checked\n");

    QStringList missed;
    for (const FrameSet &set : sets) {
        QTemporaryDir work;
        for (int i = 0; i < set.frames.size(); ++i)
            set.frames[i].save(work.path() + QStringLiteral("/f%1.png").arg(i, 3, 10, QLatin1Char('0')));
        QList<Result> results;
        for (Contender c : contenders) {
            for (QString &a : c.args)
                if (a.isEmpty())
                    a = c.name == QLatin1String(kFfmpeg) ? work.path() + QStringLiteral("/f%03d.png")
                                                         : work.path();
            if (c.gifskiQuality) {
                c.args.removeLast();
                for (const QString &f :
                     QDir(work.path()).entryList({QStringLiteral("f*.png")}, QDir::Files, QDir::Name))
                    c.args.append(work.path() + QLatin1Char('/') + f);
            }
            results.append(runContender(c, work.path(), set.frames, runs));
        }

        std::printf("\n%s: %d frames of %d x %d\n", qPrintable(set.name), int(set.frames.size()), kEdge,
                    kEdge);
        std::printf("%-22s %9s %9s %9s %9s %9s %8s %7s %8s %8s %6s %6s\n", "contender", "encode ms",
                    "enc CPU", "wall ms", "CPU ms", "peak KiB", "bytes", "PSNR", "blurred", "change", "same%",
                    "frames");
        for (int i = 0; i < results.size(); ++i) {
            const Result &r = results[i];
            if (!r.error.isEmpty()) {
                std::printf("%-22s %s\n", qPrintable(contenders[i].name), qPrintable(r.error));
                continue;
            }
            auto opt = [](double v) { return v >= 0 ? QString::number(v, 'f', 1) : QStringLiteral("-"); };
            std::printf("%-22s %9s %9s %9.1f %9.1f %9ld %8lld %7.2f %8.2f %8.2f %6.1f %6d\n",
                        qPrintable(contenders[i].name), qPrintable(opt(r.encodeMs)),
                        qPrintable(opt(r.encodeCpuMs)), r.wallMs, r.cpuMs, r.peakKb,
                        static_cast<long long>(r.bytes), r.quality.psnr, r.quality.blurred, r.quality.change,
                        r.quality.same, r.quality.frames);
        }
        const Result &own = results[0];
        if (!own.error.isEmpty()) {
            missed << set.name + QStringLiteral(": ours failed");
            continue;
        }
        auto check = [&](bool ok, const QString &target) {
            if (!ok)
                missed << set.name + QStringLiteral(": ") + target;
            return ok ? "ok" : "MISSED";
        };
        if (!oursOnly && results[1].error.isEmpty())
            std::printf("library default / ours, encode time %.1fx\n", results[1].encodeMs / own.encodeMs);
        std::printf("ours: encode CPU / wall %.2f\n", own.encodeCpuMs / own.encodeMs);

        std::vector<GifskiSetting> settings;
        const Result *gifskiDefault = nullptr;
        bool gifskiFailed = false;
        for (int i = 0; i < results.size(); ++i) {
            if (!contenders[i].gifskiQuality)
                continue;
            gifskiFailed |= !results[i].error.isEmpty();
            settings.push_back(
                {contenders[i].gifskiQuality, double(results[i].bytes), results[i].quality.change});
            if (contenders[i].gifskiQuality == kGifskiDefault)
                gifskiDefault = &results[i];
        }
        if (!oursOnly && (gifskiFailed || !gifskiDefault)) {
            check(false, QStringLiteral("gifski failed"));
        } else if (!oursOnly) {
            QString where;
            const double theirs = gifskiChangeAt(settings, double(own.bytes), &where);
            const double change = own.quality.change - theirs;
            std::printf(
                "steadier than gifski at our bytes: change ours - gifski's %+.3f dB (gifski %.2f dB, %s) "
                "%s\n",
                change, theirs, qPrintable(where),
                check(change >= 0, QStringLiteral("change against gifski at our bytes")));
            const double cpu = gifskiDefault->cpuMs / own.encodeCpuMs;
            std::printf("gifski's default CPU / our encode CPU: %.1fx (target at least %.0fx) %s\n", cpu,
                        kGifskiCpuTarget,
                        check(cpu >= kGifskiCpuTarget, QStringLiteral("CPU against gifski")));
        }

        const Result &ffmpeg = results[oursOnly ? 1 : 2];
        if (!ffmpeg.error.isEmpty()) {
            check(false, QStringLiteral("ffmpeg failed"));
        } else {
            const double bytes = double(own.bytes) / double(ffmpeg.bytes);
            const double blurred = own.quality.blurred - ffmpeg.quality.blurred;
            const double change = own.quality.change - ffmpeg.quality.change;
            std::printf(
                "against ffmpeg's default: bytes ours / theirs %.4f %s; blurred ours - theirs %+.3f dB "
                "(target %+.1f) %s; change %+.3f dB %s\n",
                bytes, check(bytes <= 1, QStringLiteral("bytes against ffmpeg's default")), blurred,
                kBlurredMargin,
                check(blurred >= kBlurredMargin, QStringLiteral("blurred against ffmpeg's default")), change,
                check(change >= 0, QStringLiteral("change against ffmpeg's default")));
        }

        if (own.gifsicleGain) {
            std::printf("gifsicle -O3 gain over ours: %.2f %% (target under %.1f %%)%s %s\n",
                        *own.gifsicleGain, kGifsicleTarget,
                        own.gifsicleSame ? " (same pixels)" : " (OTHER PIXELS: not a lossless rewrite)",
                        check(*own.gifsicleGain < kGifsicleTarget && own.gifsicleSame,
                              QStringLiteral("gifsicle -O3")));
        } else {
            std::printf("gifsicle -O3 gain over ours: gifsicle failed %s\n",
                        check(false, QStringLiteral("gifsicle failed")));
        }
    }
    if (!missed.isEmpty()) {
        std::printf("\nMISSED:\n  %s\n", qPrintable(missed.join(QStringLiteral("\n  "))));
        return 2;
    }
    std::printf("\nall targets met\n");
    return 0;
}
