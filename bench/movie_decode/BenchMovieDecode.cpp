// Frames per second of a 1920x1080 H.264 movie decoded to GL textures by the native video output,
// against the ffmpeg tool decoding the same file to nothing. Prints both and their ratio, and
// what the textures cost on the decoding thread.
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool runFFmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every picture of the file's first video stream to a texture; frames per second, 0 on failure.
// *uploadMs: the milliseconds spent making the textures, a frame.
double oursFPS(const QString& path, int* frames, bool upload, double* uploadMs)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(fmt, nullptr);
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    PLAVFNativeVideoOutput output;
    QString message;
    if (index < 0 || !output.openDecoder(fmt->streams[index], &message)) {
        avformat_close_input(&fmt);
        return 0;
    }
    std::shared_ptr<PLMTLTextureImage> last;
    *frames = 0;
    qint64 uploadNs = 0;
    QElapsedTimer uploadTimer;
    const auto sink = [&](PLAVFVideoOutput::Picture& p) {
        if (!upload) {
            ++*frames;
            return;
        }
        uploadTimer.start();
        if ((last = p.upload()))
            ++*frames;
        uploadNs += uploadTimer.nsecsElapsed();
    };
    AVPacket* pkt = av_packet_alloc();
    QElapsedTimer timer;
    timer.start();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index)
            output.decodePacket(pkt, sink);
        av_packet_unref(pkt);
    }
    output.decodePacket(nullptr, sink);
    unsigned char px[4];
    if (last)
        last->texture()->getBytes(px, 4, QRect(0, 0, 1, 1));   // waits for the last GPU work
    const double seconds = timer.nsecsElapsed() / 1e9;
    *uploadMs = *frames > 0 ? uploadNs / 1e6 / *frames : 0;
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return seconds > 0 ? *frames / seconds : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto device = PLMTLDevice::createSystemDefaultDevice();
    if (!device || !RenderProperties::global().configureWithDevice(device)) {
        std::fprintf(stderr, "bench_movie_decode: no GL 4.5 core context (needs an X server)\n");
        return 1;
    }
    PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(device));
    QTemporaryDir dir;
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("h264_1080.mp4");
    const int count = 240;
    if (argc <= 1
        && !runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", QString::number(count),
                       "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", path})) {
        std::fprintf(stderr, "bench_movie_decode: the ffmpeg tool could not make %s\n", qPrintable(path));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (!runFFmpeg({"-i", path, "-f", "null", "-"})) {
        std::fprintf(stderr, "bench_movie_decode: ffmpeg could not decode %s\n", qPrintable(path));
        return 1;
    }
    const double ffmpegSeconds = timer.nsecsElapsed() / 1e9;
    int frames = 0;
    int decodedFrames = 0;
    double uploadMs = 0;
    const double decodeOnly = oursFPS(path, &decodedFrames, false, &uploadMs);
    const double ours = oursFPS(path, &frames, true, &uploadMs);
    if (ours <= 0) {
        std::fprintf(stderr, "bench_movie_decode: decoding failed\n");
        return 1;
    }
    const double theirs = frames / ffmpegSeconds;
    std::printf("h264 1920x1080, %d frames: ours %.1f fps to GL texture, ffmpeg %.1f fps to null, ratio %.2fx (aim 0.95x)\n",
                frames, ours, theirs, ours / theirs);
    std::printf("decode alone %.1f fps; conversion and upload %.2f ms a frame, %s (%s)\n", decodeOnly, uploadMs,
                PLAVFNativeVideoOutput::convertsOnGPU() ? "planes up, converted on the GPU"
                                                        : "converted on the CPU, RGBA up",
                qPrintable(RenderProperties::global().device()->name()));
    return 0;
}
