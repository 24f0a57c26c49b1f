// Prints, per codec, the exporter's dropped frames and CPU a frame (all its threads) while fed a
// 1920x1080 picture at 30 frames a second, and the ffmpeg tool's CPU a frame encoding the same
// frames with the same settings from a pipe. The last line is "ratio: X", the worse of ours /
// ffmpeg in CPU a frame (aim 1.2 or less).
#include "platform/export/PLAVFExporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080, FPS = 30;

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A moving test picture: 30 distinct frames, reused, made before any timing.
std::vector<QImage> makeFrames()
{
    std::vector<QImage> frames;
    for (int i = 0; i < FPS; ++i) {
        QImage img(W, H, QImage::Format_RGBA8888);
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < W; ++x)
                row[x] = 0xFF000000u | uint32_t(((x + i * 8) & 255) | (((y + i * 4) & 255) << 8) | (((x + y) & 255) << 16));
        }
        frames.push_back(img);
    }
    return frames;
}

struct Result {
    double cpuPerFrame = 0;
    qint64 dropped = 0;
};

Result ours(const char* codec, const std::vector<QImage>& frames, int count, const QString& path)
{
    PLAVFExporter ex;
    const QVariantMap video{{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(codec)},
                            {QStringLiteral("AVVideoWidthKey"), W},
                            {QStringLiteral("AVVideoHeightKey"), H},
                            {QStringLiteral("AVVideoQualityKey"), 0.76},
                            {QStringLiteral("fps"), FPS}};
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    if (!ex.startExportingToFile(path, {}, video))
        return {};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / FPS));
        ex.exportPixelBuffer(frames[size_t(i % FPS)], qint64(i) * 100, FPS * 100);
    }
    ex.stopExporting();
    ex.waitUntilFinished();
    return {(cpuSeconds(RUSAGE_SELF) - cpu0) / count, ex.framesDropped()};
}

// The same settings as the exporter's: H.264 high, veryfast, CRF 18, no B-frames; PJPEG 4:2:2
// at the quantiser quality 0.76 maps to.
double ffmpegTool(const char* codec, const std::vector<QImage>& frames, int count, const QString& path)
{
    QStringList args{"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", QStringLiteral("%1x%2").arg(W).arg(H),
                     "-r", QString::number(FPS), "-i", "-"};
    if (QLatin1String(codec) == QLatin1String(PLAVFCodec::kH264))
        args << "-c:v" << "libx264" << "-preset" << "veryfast" << "-profile:v" << "high" << "-crf" << "18" << "-bf" << "0"
             << "-pix_fmt" << "yuv420p";
    else
        args << "-c:v" << "mjpeg" << "-q:v" << QString::number(int(2 + (1.0 - 0.76) * 29)) << "-pix_fmt" << "yuvj422p";
    args << path;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForStarted())
        return 0;
    for (int i = 0; i < count; ++i) {
        const QImage& f = frames[size_t(i % FPS)];
        p.write(reinterpret_cast<const char*>(f.constBits()), f.sizeInBytes());
        while (p.bytesToWrite() > 0)
            p.waitForBytesWritten(-1);
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return (cpuSeconds(RUSAGE_CHILDREN) - cpu0) / count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int count = seconds * FPS;
    const auto frames = makeFrames();
    QTemporaryDir dir;
    double worst = 0;
    for (const char* codec : {PLAVFCodec::kH264, PLAVFCodec::kJPEG}) {
        const Result r = ours(codec, frames, count, dir.filePath(QStringLiteral("ours-%1.mov").arg(QLatin1String(codec))));
        const double base = ffmpegTool(codec, frames, count, dir.filePath(QStringLiteral("ffmpeg-%1.mov").arg(QLatin1String(codec))));
        const double ratio = base > 0 ? r.cpuPerFrame / base : 0;
        worst = std::max(worst, ratio);
        std::printf("%s: %d frames at 1080p30, dropped %lld; CPU a frame: ours %.2f ms, ffmpeg %.2f ms, ratio %.2f\n", codec,
                    count, r.dropped, r.cpuPerFrame * 1000, base * 1000, ratio);
    }
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
