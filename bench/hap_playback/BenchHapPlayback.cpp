// bench_hap_playback: how many 1920 x 1080 Hap frames a second go from the file to a finished GL
// texture on our road (libavformat demux, HapDecoderFrame unpack with its chunks in parallel,
// PLMTLHapDecoderFrame upload of the compressed blocks, the YCoCg pass for Hap Q, waiting for
// each frame's command buffer as the video output does), against FFmpeg's own Hap decoder
// taking the same file to RGBA on the CPU (libavformat + libavcodec, frame threads as FFmpeg
// picks them). The movies (Hap and Hap Q, 4 snappy chunks) are made once with the ffmpeg tool
// in a temporary folder. The two roads alternate pass by pass so that machine load hits both
// alike; medians are printed, and the last line is the ratio for Hap (aim: 3x or better).
//
//     xvfb-run -a build/bench/hap_playback/bench_hap_playback [passes, default 7] [frames, default 60]
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/PLMTLHapDecoderComputeScene.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool makeMovie(const QString& path, const char* format, int frames)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v",
                       QString::number(frames), "-c:v", "hap", "-format", format, "-chunks", "4", "-compressor",
                       "snappy", path});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Demuxer {
    AVFormatContext* fmt = nullptr;
    int stream = -1;
    explicit Demuxer(const QString& path)
    {
        if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
            return;
        if (avformat_find_stream_info(fmt, nullptr) >= 0)
            stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    ~Demuxer() { avformat_close_input(&fmt); }
    const AVCodecParameters* par() const { return fmt->streams[stream]->codecpar; }
};

// Frames per second of our road over the whole file, 0 on a failure.
double ourPass(const QString& path, PLMTLHapDecoderComputeScene* scene)
{
    const auto start = Clock::now();
    Demuxer d(path);
    if (d.stream < 0)
        return 0;
    const uint32_t tag = d.par()->codec_tag;
    const uint32_t subType = (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | tag >> 24;
    const QSize size(d.par()->width, d.par()->height);
    auto queue = RenderProperties::global().bgCmdQueue();
    auto pool = PLMTLPool::global();
    AVPacket* pkt = av_packet_alloc();
    int frames = 0;
    bool ok = true;
    while (ok && av_read_frame(d.fmt, pkt) >= 0) {
        if (pkt->stream_index == d.stream) {
            auto hap = HapDecoderFrame::create(QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size),
                                               subType, size, 0.0);
            auto cb = queue->commandBuffer();
            auto frame = PLMTLHapDecoderFrame::create(hap, cb.get());
            ok = frame && frame->textureA();
            if (ok && frame->requiresFurtherProcessing())
                ok = scene->renderFrame(frame, pool->bgra8TexSized(frame->imgSize()), cb.get());
            cb->commit();
            cb->waitUntilCompleted();
            ++frames;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return ok && frames ? frames / s : 0;
}

double ffmpegPass(const QString& path)
{
    const auto start = Clock::now();
    Demuxer d(path);
    if (d.stream < 0)
        return 0;
    const AVCodec* codec = avcodec_find_decoder(d.par()->codec_id);
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, d.par()) < 0 || avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        return 0;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(d.fmt, pkt) >= 0) {
        if (pkt->stream_index == d.stream && avcodec_send_packet(dec, pkt) >= 0)
            drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return frames ? frames / s : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}

int main(int argc, char** argv)
{
    const int passes = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 1000) : 7;
    const int frames = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 10000) : 60;
    QGuiApplication app(argc, argv);
    auto device = PLMTLDevice::createSystemDefaultDevice();
    if (!device || !RenderProperties::global().configureWithDevice(device)) {
        std::fprintf(stderr, "bench_hap_playback: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(device));
    auto scene = PLMTLHapDecoderComputeScene::create(device);
    QTemporaryDir dir;
    if (!scene || !dir.isValid()) {
        std::fprintf(stderr, "bench_hap_playback: no hap compute scene or temporary folder\n");
        return 2;
    }
    double hapRatio = 0;
    for (const char* format : {"hap_q", "hap"}) {
        const QString path = dir.filePath(QStringLiteral("%1.mov").arg(format));
        if (!makeMovie(path, format, frames)) {
            std::fprintf(stderr, "bench_hap_playback: the ffmpeg tool could not make %s\n", qPrintable(path));
            return 2;
        }
        std::vector<double> ours, theirs;
        for (int i = 0; i < passes; ++i) {
            ours.push_back(ourPass(path, scene.get()));
            theirs.push_back(ffmpegPass(path));
            PLMTLPool::global()->housekeeping();
        }
        const double o = median(ours), t = median(theirs);
        if (o <= 0 || t <= 0) {
            std::fprintf(stderr, "bench_hap_playback: a %s pass failed\n", format);
            return 1;
        }
        std::printf("%-6s 1920x1080, %d frames: ours %.1f fps to GL texture, ffmpeg %.1f fps to RGBA, ratio %.2fx\n",
                    format, frames, o, t, o / t);
        if (std::string(format) == "hap")
            hapRatio = o / t;
    }
    std::printf("ratio %.2fx (hap, ours / ffmpeg; aim 3x)\n", hapRatio);
    RenderProperties::global().shutdown();
    return 0;
}
