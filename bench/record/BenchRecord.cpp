// The movie recorder's road on a busy machine: per codec (h.264, ProRes 422, Hap, Hap Alpha), a
// 1280x720 counter picture offered at the canvas rate (60 frames a second) for N seconds into the
// recorder's frame ring, every frame kept (no rate limit), read back by its writer into the
// exporter, as a take of the recorder does. Prints the take's frames made, written and lost (ring
// full, read-back, encoder queue), checks that the file holds the written ones, and the CPU a
// frame (all threads) against the ffmpeg tool encoding the same frames with the same settings
// from a pipe. Unless "--quiet" is given, the whole run is under `stress-ng --cpu` of every core.
// The line before the last is "frames lost: N", the lost frames of all takes (aim 0, and every one
// counted: made == written + lost); the last is "ratio: X", the worse of ours / ffmpeg in CPU a
// frame (medians of the rounds). Both sides do the same work: the baseline reads every frame back
// from the same textures as the recorder's writer does (a draw at 1280x720 and a read on the
// software renderer) and pipes the pixels to the tool; its CPU is that read-back's in this process
// and the tool's. The sides alternate: which goes first flips every codec and every round.
//     bench_record [seconds, 60] [rounds, 1] [--quiet]
#include "../common/BenchArgs.h"
#include "../common/BenchTiming.h"

#include "io/video-out/models/VCFrameRing.h"
#include "io/video-out/models/VCMovieWriter.h"
#include "io/video-out/models/VCTakeCounter.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int W = 1280, H = 720, FPS = 60, Pictures = 30;

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Distinct moving pictures with their number on them, made before any timing.
std::vector<QImage> makePictures()
{
    std::vector<QImage> out;
    for (int i = 0; i < Pictures; ++i) {
        QImage img(W, H, QImage::Format_RGBA8888);
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < W; ++x)
                row[x] = 0xFF000000u | uint32_t(((x + i * 8) & 255) | (((y + i * 4) & 255) << 8) | (((x + y) & 255) << 16));
        }
        QPainter p(&img);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(200);
        p.setFont(f);
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
        out.push_back(img);
    }
    return out;
}

long framesInFile(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", path});
    if (!p.waitForFinished(600000))
        return -1;
    bool ok = false;
    const long n = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLong(&ok);
    return ok ? n : -1;
}

struct Take {
    VCTakeCounts counts;
    double cpuPerFrame = 0;
    long inFile = -1;
};

// One take along the recorder's road: the ring (fed on a thread of its own, as the render thread
// feeds it), the frame step keeping every frame, the writer, the exporter.
Take recorderTake(const char* codec, const std::vector<std::shared_ptr<PLMTLTextureImage>>& textures, int count,
                  const QString& path)
{
    auto exporter = std::make_shared<PLAVFExporter>();
    const QVariantMap video{{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(codec)},
                            {QStringLiteral("AVVideoWidthKey"), W},
                            {QStringLiteral("AVVideoHeightKey"), H},
                            {QStringLiteral("AVVideoQualityKey"), 0.76},
                            {QStringLiteral("fps"), 0},
                            {QStringLiteral("canvasFPS"), FPS}};
    constexpr qint32 timescale = FPS * 100;
    VCTakeCounter counter;
    Take take;
    {
        VCMovieWriter writer(counter);
        const std::weak_ptr<PLAVFExporter> target = exporter;
        qint64 startNs = 0;
        VCFrameRing ring(counter, [&](VCFrameRing::Arrival& a) {
            counter.frameKept();
            writer.write(target, a.frame, std::llround(double(a.ns - startNs) / 1e9 * timescale), timescale);
        });
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QString error;
        if (!exporter->startExportingToFile(path, {}, video, &error)) {
            std::fprintf(stderr, "bench_record: %s: %s\n", codec, qPrintable(error));
            return take;
        }
        const auto start = std::chrono::steady_clock::now();
        startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
        counter.begin();
        std::thread render([&] {
            for (int i = 0; i < count; ++i) {
                const auto when = start + std::chrono::microseconds(qint64(i) * 1000000 / FPS);
                std::this_thread::sleep_until(when);
                ring.take(textures[size_t(i % Pictures)],
                          std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
            }
        });
        render.join();
        while (ring.waiting() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        counter.end();
        writer.stop(target);
        writer.drain();
        exporter->waitUntilFinished();
        counter.setEncoder(long(exporter->framesWritten()), long(exporter->framesDropped()));
        take.cpuPerFrame = (cpuSeconds(RUSAGE_SELF) - cpu0) / std::max(1, count);
    }
    take.counts = counter.counts();
    take.inFile = framesInFile(path);
    return take;
}

// The tool's name of a read-back's pixel layout; null for one it is not given in.
QString rawFormat(QImage::Format f)
{
    switch (f) {
    case QImage::Format_RGBA8888: return QStringLiteral("rgba");
    case QImage::Format_RGBX8888: return QStringLiteral("rgb0");
    case QImage::Format_ARGB32: return QStringLiteral("bgra");
    case QImage::Format_RGB32: return QStringLiteral("bgr0");
    default: return QString();
    }
}

// The same settings as the exporter's: H.264 high, veryfast, CRF 18, no B-frames; ProRes 422
// (prores_ks profile 2, 10-bit 4:2:2); Hap and Hap Alpha (snappy, one chunk). Each frame read back
// from its texture at 1280x720 first, as the recorder's writer does.
double ffmpegTool(const char* codec, const std::vector<std::shared_ptr<PLMTLTextureImage>>& textures, int count,
                  const QString& path)
{
    // The layout the read-back gives, from a first read that is not counted.
    QImage first = CreateCGImageRefFromResizedPLMTLTextureImage(textures.front(), QSize(W, H));
    if (first.isNull())
        return 0;
    const QString layout = rawFormat(first.format()).isNull() ? QStringLiteral("rgba") : rawFormat(first.format());
    QStringList args{"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", layout, "-s", QStringLiteral("%1x%2").arg(W).arg(H),
                     "-r", QString::number(FPS), "-i", "-"};
    const QLatin1String id(codec);
    if (id == QLatin1String(PLAVFCodec::kH264))
        args << "-c:v" << "libx264" << "-preset" << "veryfast" << "-profile:v" << "high" << "-crf" << "18" << "-bf" << "0"
             << "-pix_fmt" << "yuv420p";
    else if (id == QLatin1String(PLAVFCodec::kProRes422))
        args << "-c:v" << "prores_ks" << "-profile:v" << "2" << "-vendor" << "apl0" << "-pix_fmt" << "yuv422p10le";
    else if (id == QLatin1String(PLAVFCodec::kHapAlpha))
        args << "-c:v" << "hap" << "-format" << "hap_alpha";
    else
        args << "-c:v" << "hap" << "-format" << "hap";
    args << path;
    const double children0 = cpuSeconds(RUSAGE_CHILDREN), self0 = cpuSeconds(RUSAGE_SELF);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForStarted())
        return 0;
    for (int i = 0; i < count; ++i) {
        QImage f = CreateCGImageRefFromResizedPLMTLTextureImage(textures[size_t(i % Pictures)], QSize(W, H));
        if (rawFormat(f.format()).isNull())
            f = f.convertToFormat(QImage::Format_RGBA8888);
        // Row by row where a row is padded (none at this width).
        for (int y = 0; y < f.height(); ++y)
            p.write(reinterpret_cast<const char*>(f.constScanLine(y)), qint64(f.width()) * 4);
        while (p.bytesToWrite() > 0)
            p.waitForBytesWritten(-1);
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return (cpuSeconds(RUSAGE_CHILDREN) - children0 + cpuSeconds(RUSAGE_SELF) - self0) / count;
}

} // namespace

int main(int argc, char** argv)
{
    bool quiet = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    const BenchArgs args = benchArgs(restCount, rest.data());
    const int seconds = std::max(1, int(args.number(0, 60)));
    const int rounds = std::max(1, int(args.number(1, 1)));
    const int count = seconds * FPS;
    QGuiApplication app(restCount, rest.data());
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes

    if (!RenderProperties::global().isConfigured()) {
        auto device = PLMTLDevice::createSystemDefaultDevice();
        if (!device) {
            std::fprintf(stderr, "bench_record: no GL 4.5 core context (needs an X server)\n");
            return 2;
        }
        RenderProperties::global().configureWithDevice(device);
        PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(device));
    }
    const auto pictures = makePictures();
    std::vector<std::shared_ptr<PLMTLTextureImage>> textures;
    for (const QImage& img : pictures)
        textures.push_back(PLMTLPool::global()->createFromNSBitmapImageRep(img));

    const char* codecs[] = {PLAVFCodec::kH264, PLAVFCodec::kProRes422, PLAVFCodec::kHap, PLAVFCodec::kHapAlpha};
    QProcess load;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (!quiet) {
        // Long enough for every take and baseline; stopped at the end.
        load.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(cores), QStringLiteral("--timeout"),
                                                 QStringLiteral("%1s").arg(seconds * 8 * rounds + 120), QStringLiteral("--quiet")});
        if (!load.waitForStarted()) {
            std::fprintf(stderr, "bench_record: stress-ng is missing (scripts/setup installs it); run with --quiet for no load\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::printf("%d s takes at %dx%d, %d frames a second, %d round(s) alternating, %s\n", seconds, W, H, FPS, rounds,
                quiet ? "on a quiet machine" : qPrintable(QStringLiteral("under stress-ng --cpu %1").arg(cores)));
    QTemporaryDir dir;
    double worst = 0;
    long lost = 0;
    bool counted = true;
    int turn = 0;
    for (const char* codec : codecs) {
        const QString name = QString::fromLatin1(codec);
        const QString oursPath = dir.filePath(QStringLiteral("ours-%1.mov").arg(name));
        const QString basePath = dir.filePath(QStringLiteral("ffmpeg-%1.mov").arg(name));
        std::vector<double> oursCPU, baseCPU;
        for (int r = 0; r < rounds; ++r, ++turn) {
            // Which side goes first flips every codec and every round.
            Take t;
            double base = 0;
            if (turn % 2 == 1)
                base = ffmpegTool(codec, textures, count, basePath);
            t = recorderTake(codec, textures, count, oursPath);
            if (turn % 2 == 0)
                base = ffmpegTool(codec, textures, count, basePath);
            QFile::remove(oursPath);
            QFile::remove(basePath);
            const VCTakeCounts& c = t.counts;
            const bool adds = c.made == count && c.made == c.thinned + c.written + c.lost() && t.inFile == c.written;
            counted = counted && adds;
            lost += c.lost();
            oursCPU.push_back(t.cpuPerFrame);
            baseCPU.push_back(base);
            std::printf("%s%s: made %ld, written %ld (file %ld), lost %ld (ring full %ld, read-back %ld, encoder %ld)%s; "
                        "CPU a frame: ours %.2f ms, ffmpeg with the same read-back %.2f ms, ratio %.2f (%s first)\n",
                        codec, rounds > 1 ? qPrintable(QStringLiteral(" round %1").arg(r)) : "", c.made, c.written, t.inFile,
                        c.lost(), c.refused, c.failed, c.encoderDropped, adds ? "" : " COUNTS DO NOT ADD UP",
                        t.cpuPerFrame * 1000, base * 1000, base > 0 ? t.cpuPerFrame / base : 0.0,
                        turn % 2 == 0 ? "ours" : "ffmpeg");
            std::fflush(stdout);
        }
        const double base = benchMedian(baseCPU);
        const double ratio = base > 0 ? benchMedian(oursCPU) / base : 0;
        if (rounds > 1)
            std::printf("%s: median ratio %.2f\n", codec, ratio);
        worst = std::max(worst, ratio);
    }
    if (load.state() != QProcess::NotRunning) {
        load.terminate();
        if (!load.waitForFinished(5000))
            load.kill();
        load.waitForFinished(5000);
    }
    std::printf("frames lost: %ld%s\n", lost, counted ? " (every one counted)" : " (NOT all counted)");
    benchPrintRatio(worst);
    return counted ? 0 : 1;
}
