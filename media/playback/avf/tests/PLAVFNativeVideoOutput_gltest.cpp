#include "media/playback/avf/PLAVFNativeVideoOutput.h"

#include "AVFTestMovies.h"

#include "platform/gpu/tests/KeptBytes.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

using namespace avftest;

namespace {

// The first picture of a movie, decoded by FFmpeg, converted to `format` when it is not that already.
AVFrame* firstPicture(const QString& path, AVPixelFormat format)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return nullptr;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodecParameters* par = fmt->streams[0]->codecpar;
    AVCodecContext* dec = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(dec, par);
    avcodec_open2(dec, dec->codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(fmt, pkt) >= 0) {
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        got = avcodec_receive_frame(dec, frame) == 0;
    }
    if (!got) {
        avcodec_send_packet(dec, nullptr);
        got = avcodec_receive_frame(dec, frame) == 0;
    }
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (!got || frame->format == format)
        return got ? frame : (av_frame_free(&frame), nullptr);
    AVFrame* out = av_frame_alloc();
    out->format = format;
    out->width = frame->width;
    out->height = frame->height;
    out->colorspace = frame->colorspace;
    out->color_range = frame->color_range;
    av_frame_get_buffer(out, 0);
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, format, SWS_POINT, nullptr, nullptr, nullptr);
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
    sws_freeContext(sws);
    av_frame_free(&frame);
    return out;
}

std::vector<unsigned char> cpuBGRA(const AVFrame* f)
{
    std::vector<unsigned char> px(size_t(f->width) * f->height * 4);
    SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                     AV_PIX_FMT_BGRA, SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    const bool bt2020 = f->colorspace == AVCOL_SPC_BT2020_NCL || f->colorspace == AVCOL_SPC_BT2020_CL;
    const int* coef = sws_getCoefficients(f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                                          : bt2020                         ? SWS_CS_BT2020
                                                                           : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(sws, coef, f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P,
                             coef, 1, 0, 1 << 16, 1 << 16);
    uint8_t* dst[4] = {px.data()};
    int stride[4] = {f->width * 4};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(sws);
    return px;
}


// Decodes the packets left in the movie and drains the decoder; frees the packet and the movie.
void decodeTheRest(AVFormatContext* fmt, AVPacket* pkt, PLAVFNativeVideoOutput& output,
                   const PLAVFVideoOutput::PictureSink& sink)
{
    while (av_read_frame(fmt, pkt) >= 0) {
        output.decodePacket(pkt, sink);
        av_packet_unref(pkt);
    }
    output.decodePacket(nullptr, sink);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
}

// The hardware device setting as it was before a test changed it, put back at its end.
struct DeviceVariableKept {
    const QByteArray before = qgetenv(PLAVFNativeVideoOutput::kHardwareDeviceVariable);
    ~DeviceVariableKept()
    {
        if (before.isNull())
            qunsetenv(PLAVFNativeVideoOutput::kHardwareDeviceVariable);
        else
            qputenv(PLAVFNativeVideoOutput::kHardwareDeviceVariable, before);
    }
};

} // namespace

// Both converters (the GPU pass over the planes, which hardware renderers use, and the CPU one
// of software renderers and other layouts) match FFmpeg's own, within rounding and chroma siting.
TEST(PLAVFNativeVideoOutputGL, ConvertsPlanesLikeFFmpeg)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    struct Case {
        const char* name;
        QStringList encode;
        AVPixelFormat layout;
        bool unmarkRange;   // a full-range layout whose frame does not say so
        bool zeroPad;       // the fourth byte of each pixel cleared (BGR0's is padding, not alpha)
    };
    const Case cases[] = {
        {"BT.601 video range", {"-pix_fmt", "yuv420p"}, AV_PIX_FMT_YUV420P, false, false},
        {"BT.709 video range", {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "tv"}, AV_PIX_FMT_YUV420P, false, false},
        {"full range", {"-pix_fmt", "yuvj420p"}, AV_PIX_FMT_YUVJ420P, false, false},
        {"full range by layout alone", {"-pix_fmt", "yuvj420p"}, AV_PIX_FMT_YUVJ420P, true, false},
        {"two planes", {"-pix_fmt", "yuv420p"}, AV_PIX_FMT_NV12, false, false},
        {"BT.2020 video range", {"-pix_fmt", "yuv420p", "-colorspace", "bt2020nc", "-color_range", "tv"},
         AV_PIX_FMT_YUV420P, false, false},
        {"BT.2020 full range", {"-pix_fmt", "yuvj420p", "-colorspace", "bt2020nc"}, AV_PIX_FMT_YUVJ420P, false, false},
        // Constant luminance: only the matrix's weights are taken from it.
        {"BT.2020 constant luminance, two planes", {"-pix_fmt", "yuv420p", "-colorspace", "bt2020c"}, AV_PIX_FMT_NV12,
         false, false},
        {"BT.2020, 4:4:4", {"-pix_fmt", "yuv444p", "-colorspace", "bt2020nc"}, AV_PIX_FMT_YUV444P, false, false},
        // Deeper pictures are converted by the converter's slice threads.
        {"10 bits, 4:2:2", {"-pix_fmt", "yuv444p"}, AV_PIX_FMT_YUV422P10LE, false, false},
        {"10 bits, 4:2:2, BT.709", {"-pix_fmt", "yuv444p", "-colorspace", "bt709", "-color_range", "tv"},
         AV_PIX_FMT_YUV422P10LE, false, false},
        {"10 bits, 4:2:2, BT.2020", {"-pix_fmt", "yuv444p", "-colorspace", "bt2020nc", "-color_range", "tv"},
         AV_PIX_FMT_YUV422P10LE, false, false},
        {"not 4:2:0", {"-pix_fmt", "yuv444p"}, AV_PIX_FMT_YUV444P, false, false},
        {"BGRA", {"-pix_fmt", "yuv444p"}, AV_PIX_FMT_BGRA, false, false},
        {"BGR0", {"-pix_fmt", "yuv444p"}, AV_PIX_FMT_BGR0, false, true},
    };
    // One output for all cases: its converter must follow each picture's layout and colour details.
    PLAVFNativeVideoOutput output;
    PLAVFYUVScene scene;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = movieDir().filePath(QStringLiteral("colours%1.mp4").arg(n++));
        // Flat colour blocks, so chroma siting hardly matters away from edges.
        ASSERT_TRUE(runFFmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-frames:v", "1", "-c:v",
                                          "libx264", "-qp", "0"} + c.encode + QStringList{path}));
        AVFrame* frame = firstPicture(path, c.layout);
        ASSERT_TRUE(frame);
        if (c.unmarkRange)
            frame->color_range = AVCOL_RANGE_UNSPECIFIED;
        for (int y = 0; c.zeroPad && y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                frame->data[0][y * frame->linesize[0] + x * 4 + 3] = 0;
        const auto ref = cpuBGRA(frame);
        std::vector<std::pair<const char*, std::shared_ptr<PLMTLTextureImage>>> converted;
        converted.emplace_back("output", output.textureForFrame(frame));
        if (PLAVFYUVScene::handlesFrame(frame))
            converted.emplace_back("GPU pass", scene.convert(frame));
        for (const auto& [converter, image] : converted) {
            SCOPED_TRACE(converter);
            ASSERT_TRUE(image);
            const int w = frame->width, h = frame->height;
            std::vector<unsigned char> px(size_t(w) * h * 4);
            ASSERT_TRUE(image->texture()->getBytes(px.data(), w * 4, QRect(0, 0, w, h)));
            int within = 0, opaque = 0;
            double sum = 0;
            for (size_t i = 0; i < px.size(); i += 4) {
                opaque += px[i + 3] == 255;
                for (int k = 0; k < 3; ++k)
                    sum += std::abs(int(px[i + k]) - int(ref[i + k]));
                bool ok = true;
                for (int k = 0; k < 3; ++k)
                    ok = ok && std::abs(int(px[i + k]) - int(ref[i + k])) <= 6;
                within += ok;
            }
            EXPECT_EQ(opaque, int(px.size() / 4)) << "an opaque picture";
            EXPECT_EQ(image->opaque(), c.layout != AV_PIX_FMT_BGRA) << "called opaque unless its layout has alpha";
            EXPECT_GE(within, int(px.size() / 4 * 0.9)) << "pixels within 6 levels of FFmpeg's conversion";
            EXPECT_LT(sum / (px.size() / 4 * 3), 3.5) << "mean difference in levels (chroma siting at edges)";
            // Inside the flat blocks siting plays no part: matrix and range must be right there.
            int flat = 0, flatWithin = 0;
            for (int y = 2; y < h - 2; ++y) {
                for (int x = 2; x < w - 2; ++x) {
                    const size_t i = (size_t(y) * w + x) * 4;
                    bool same = true;
                    for (int dy = -2; dy <= 2 && same; ++dy)
                        for (int dx = -2; dx <= 2 && same; ++dx)
                            same = std::memcmp(&ref[i], &ref[(size_t(y + dy) * w + x + dx) * 4], 3) == 0;
                    if (!same)
                        continue;
                    ++flat;
                    bool ok = true;
                    for (int k = 0; k < 3; ++k)
                        ok = ok && std::abs(int(px[i + k]) - int(ref[i + k])) <= 3;
                    flatWithin += ok;
                }
            }
            EXPECT_GT(flat, w * h / 4) << "the picture has flat blocks";
            EXPECT_GE(flatWithin, int(flat * 0.999)) << "flat pixels within 3 levels of FFmpeg's conversion";
            // A software renderer's converted picture keeps its bytes: the texture's texels, row for row.
            if (std::strcmp(converter, "output") == 0 && !PLAVFNativeVideoOutput::convertsOnGPU())
                EXPECT_EQ(gputest::texelsUnlikeKeptBytes(*image), 0);
            else
                EXPECT_FALSE(image->cpuPicture()) << "a GPU conversion keeps no bytes";
        }
        av_frame_free(&frame);
    }
}

// Samples above the video range (which cameras and grading leave in) come out as the exact
// conversion has them, clamped: swscale's own 4:4:4 road wraps blue round to 0 at Y 236, U 255.
TEST(PLAVFNativeVideoOutputGL, KeepsSamplesAboveTheVideoRange)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    struct Sample {
        int y, u, v;
    };
    const Sample samples[] = {{236, 255, 0}, {241, 252, 128}, {255, 255, 255},
                              {250, 128, 255}, {245, 0, 0},    {4, 128, 128}};
    // Each sample over a whole row, wide enough for the SIMD rows.
    const int w = 256, h = int(std::size(samples));
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV444P;
    frame->width = w;
    frame->height = h;
    frame->color_range = AVCOL_RANGE_MPEG;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int row = 0; row < h; ++row) {
        std::memset(frame->data[0] + row * frame->linesize[0], samples[row].y, w);
        std::memset(frame->data[1] + row * frame->linesize[1], samples[row].u, w);
        std::memset(frame->data[2] + row * frame->linesize[2], samples[row].v, w);
    }
    PLAVFNativeVideoOutput output;
    const auto image = output.textureForFrame(frame);
    ASSERT_TRUE(image);
    std::vector<unsigned char> px(size_t(w) * h * 4);
    ASSERT_TRUE(image->texture()->getBytes(px.data(), w * 4, QRect(0, 0, w, h)));
    for (int row = 0; row < h; ++row) {
        const Sample& s = samples[row];
        SCOPED_TRACE(testing::Message() << "Y " << s.y << ", U " << s.u << ", V " << s.v);
        // BT.601 at video range, as an unmarked picture is taken.
        const double luma = (s.y - 16) * 255.0 / 219.0;
        const double cb = (s.u - 128) * 255.0 / 224.0, cr = (s.v - 128) * 255.0 / 224.0;
        const double r = luma + 1.402 * cr, b = luma + 1.772 * cb, g = (luma - 0.299 * r - 0.114 * b) / 0.587;
        const int exact[3] = {int(std::clamp(std::lround(b), 0L, 255L)), int(std::clamp(std::lround(g), 0L, 255L)),
                              int(std::clamp(std::lround(r), 0L, 255L))};   // as the texture gives them: B, G, R
        int off = 0;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                off += std::abs(int(px[(size_t(row) * w + x) * 4 + k]) - exact[k]) > 1;
        EXPECT_EQ(off, 0) << "levels more than 1 off (B " << exact[0] << " G " << exact[1] << " R " << exact[2]
                          << "); the row starts with B " << int(px[size_t(row) * w * 4]) << " G "
                          << int(px[size_t(row) * w * 4 + 1]) << " R " << int(px[size_t(row) * w * 4 + 2]);
    }
    av_frame_free(&frame);
}

// The counter movie again, 10 bits a sample (lossless, so every frame is a key frame): its
// pictures convert on the CPU ahead of the one handed out.
QString deepCounterMovie()
{
    static QString path;
    static std::once_flag once;
    std::call_once(once, [] { path = makeCounterMovie("counter10.mp4", "yuv420p10le"); });
    return path;
}

// After a seek the first pictures may come from a decoder without frame delay, and pictures deeper
// than 8 bits are held back by one while they convert: whatever the sink takes, before a seek
// and after, every picture from the key frame on comes out once, in order, showing its frame.
TEST(PLAVFNativeVideoOutputGL, AfterASeekEachPictureComesOutOnceInOrder)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    enum Takes { None, First, Every, EveryOther, FromTheTenth };
    struct Case {
        const char* name;
        bool seek;
        int target;   // the frame sought
        Takes takes;
        bool takenBeforeSeek;   // a picture is held when the seek comes
    };
    const Case cases[] = {
        {"no seek", false, 0, Every, false},
        {"no seek, every other one taken", false, 0, EveryOther, false},
        {"no seek, taken from the tenth", false, 0, FromTheTenth, false},
        {"to the start, the first taken", true, 0, First, false},
        {"into a group, none taken", true, 20, None, false},
        {"into a group, the first taken", true, 20, First, false},
        {"into a group while one is held, every one taken", true, 20, Every, true},
        {"to the last group, every one taken", true, 50, Every, false},
    };
    const std::pair<QString, int> movies[] = {{counterMovie(), 15}, {deepCounterMovie(), 1}};   // and their key frames
    for (const auto& [movie, keyEvery] : movies) {
        ASSERT_FALSE(movie.isEmpty()) << "the ffmpeg tool could not make a counter movie";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(movie.toStdString());
            AVFormatContext* fmt = nullptr;
            ASSERT_GE(avformat_open_input(&fmt, movie.toUtf8().constData(), nullptr, nullptr), 0);
            AVStream* st = fmt->streams[0];
            PLAVFNativeVideoOutput output;
            QString message;
            ASSERT_TRUE(output.openDecoder(st, &message)) << message.toStdString();
            AVPacket* pkt = av_packet_alloc();
            if (c.seek) {
                // The first packets go in and out before the seek, as when a playhead jumps.
                for (int i = 0; i < 25 && av_read_frame(fmt, pkt) >= 0; ++i) {
                    output.decodePacket(pkt, [&](PLAVFVideoOutput::Picture& p) {
                        if (c.takenBeforeSeek) {
                            EXPECT_GE(frameIndexOf(p.upload()), 0);
                        }
                    });
                    av_packet_unref(pkt);
                }
                const qint64 ts = std::llround(c.target / kFps / av_q2d(st->time_base));
                ASSERT_GE(av_seek_frame(fmt, 0, ts, AVSEEK_FLAG_BACKWARD), 0);
                output.flushDecoder();
            }
            std::vector<int> times;
            std::vector<std::pair<int, int>> shown;   // picture, frame
            const auto sink = [&](PLAVFVideoOutput::Picture& p) {
                const int n = int(times.size());
                times.push_back(int(std::lround(p.ptsSeconds * kFps)));
                const bool take = c.takes == Every || (c.takes == First && n == 0) || (c.takes == EveryOther && n % 2 == 0)
                                  || (c.takes == FromTheTenth && n >= 10);
                if (take)
                    shown.emplace_back(n, frameIndexOf(p.upload()));
            };
            decodeTheRest(fmt, pkt, output, sink);

            const int first = c.target / keyEvery * keyEvery;
            std::vector<int> expected;
            for (int n = first; n < kFrames; ++n)
                expected.push_back(n);
            EXPECT_EQ(times, expected);
            EXPECT_EQ(shown.empty(), c.takes == None);
            for (const auto& [n, frame] : shown)
                EXPECT_EQ(frame, times[size_t(n)]) << "picture " << n;
        }
    }
}

// A hardware device that will not open leaves the movie to software decoding: one line saying
// so and why for the first of its movies (not one per layer), FFmpeg's frame threads, and every
// picture right. Another device is another reason, said once again.
TEST(PLAVFNativeVideoOutputGL, WithoutAHardwareDeviceDecodesInSoftwareAfterOneLine)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    // Whether this FFmpeg has any of the hardware decoders for H.264: without one there is
    // nothing to fall back from, and nothing is logged.
    bool hardwareBuild = false;
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    for (int i = 0; const AVCodecHWConfig* c = avcodec_get_hw_config(h264, i); ++i)
        for (const AVHWDeviceType t : {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU, AV_HWDEVICE_TYPE_CUDA})
            hardwareBuild = hardwareBuild || ((c->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && c->device_type == t);
    const DeviceVariableKept kept;
    for (const char* device : {"/dev/null", "/nonexistent/renderD128"}) {
        SCOPED_TRACE(device);
        qputenv(PLAVFNativeVideoOutput::kHardwareDeviceVariable, device);
        // Several layers: the later ones meet the remembered failure and say nothing more.
        for (int load = 0; load < 3; ++load) {
            SCOPED_TRACE(load);
            PLLogCapture log;
            AVFormatContext* fmt = nullptr;
            ASSERT_GE(avformat_open_input(&fmt, counterMovie().toUtf8().constData(), nullptr, nullptr), 0);
            PLAVFNativeVideoOutput output;
            QString message;
            ASSERT_TRUE(output.openDecoder(fmt->streams[0], &message)) << message.toStdString();
            EXPECT_FALSE(output.decodesInHardware());
            const int lines = hardwareBuild && load == 0 ? 1 : 0;
            EXPECT_EQ(log.count("decoding in software"), lines);
            EXPECT_EQ(log.count(device), lines) << "the line names the device";
            std::vector<int> shown;
            const auto sink = [&](PLAVFVideoOutput::Picture& p) { shown.push_back(frameIndexOf(p.upload())); };
            decodeTheRest(fmt, av_packet_alloc(), output, sink);
            std::vector<int> expected(kFrames);
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(log.count("decoding in software"), lines) << "no line while decoding";
        }
    }
}

// One software decoder takes FFmpeg's own thread count; several share the cores (rounded up, so
// that none stay idle), so twenty layers of a movie do not start a thread a core each. A decoder
// opened first gives up its cores at its next key frame once another opens, and every frame
// still comes out once across the change.
TEST(PLAVFNativeVideoOutputGL, SoftwareDecodersShareTheCores)
{
    struct Case { int live, cores, threads; };
    for (const Case& c : {Case{0, 8, 0}, Case{1, 8, 0}, Case{2, 8, 4}, Case{3, 8, 3}, Case{12, 15, 2}, Case{20, 8, 1}, Case{2, 1, 1}})
        EXPECT_EQ(PLAVFNativeVideoOutput::threadCountForSoftwareDecoder(c.live, c.cores), c.threads)
            << c.live << " decoders on " << c.cores << " cores";

    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    const DeviceVariableKept kept;
    qputenv(PLAVFNativeVideoOutput::kHardwareDeviceVariable, "/nonexistent/renderD128");
    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, counterMovie().toUtf8().constData(), nullptr, nullptr), 0);
    const int cores = std::max(1, av_cpu_count());
    QString message;
    int ownChoice = 0;   // FFmpeg's, for a decoder alone
    {
        // The first decoder alone is part way into the movie, with pictures in its threads, when
        // the second opens.
        PLAVFNativeVideoOutput first, second;
        ASSERT_TRUE(first.openDecoder(fmt->streams[0], &message)) << message.toStdString();
        ownChoice = first.decoderThreadCount();
        std::vector<int> shown;
        const auto sink = [&](PLAVFVideoOutput::Picture& p) { shown.push_back(frameIndexOf(p.upload())); };
        AVPacket* pkt = av_packet_alloc();
        for (int i = 0; i < 20 && av_read_frame(fmt, pkt) >= 0; ++i) {
            first.decodePacket(pkt, sink);
            av_packet_unref(pkt);
        }
        ASSERT_TRUE(second.openDecoder(fmt->streams[0], &message)) << message.toStdString();
        const int share = PLAVFNativeVideoOutput::threadCountForSoftwareDecoder(2, cores);
        EXPECT_EQ(second.decoderThreadCount(), share);
        decodeTheRest(fmt, pkt, first, sink);
        EXPECT_EQ(first.decoderThreadCount(), share) << "the first decoder kept FFmpeg's count";
        std::vector<int> expected(kFrames);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(shown, expected);
    }
    fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, counterMovie().toUtf8().constData(), nullptr, nullptr), 0);
    PLAVFNativeVideoOutput alone;   // the others gave their share back
    ASSERT_TRUE(alone.openDecoder(fmt->streams[0], &message)) << message.toStdString();
    EXPECT_EQ(alone.decoderThreadCount(), ownChoice);
    avformat_close_input(&fmt);
}

// Twenty layers of a movie free and make picture buffers on many threads: those must be mapped
// blocks of their own, given back when freed, or the arenas fragment and the process grows
// without end. glibc alone raises its
// threshold past the first mapped block freed, and the next picture comes from an arena.
TEST(PLAVFNativeVideoOutputGL, PictureSizedBlocksStayMappedOnceADecoderOpened)
{
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, counterMovie().toUtf8().constData(), nullptr, nullptr), 0);
    PLAVFNativeVideoOutput output;
    QString message;
    ASSERT_TRUE(output.openDecoder(fmt->streams[0], &message)) << message.toStdString();
    // A 1080p RGBA picture twice (the second after the first was freed), then a luma plane.
    for (const size_t bytes : {size_t(8) << 20, size_t(8) << 20, size_t(2) << 20}) {
        const size_t mappedBefore = mallinfo2().hblkhd;
        auto* block = static_cast<volatile char*>(malloc(bytes));
        ASSERT_TRUE(block);
        block[0] = 1;
        EXPECT_GE(mallinfo2().hblkhd, mappedBefore + bytes) << bytes << " bytes came from an arena";
        free(const_cast<char*>(block));
    }
    avformat_close_input(&fmt);
}
