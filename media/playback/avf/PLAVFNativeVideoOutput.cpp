#include "media/playback/avf/PLAVFNativeVideoOutput.h"

#include "media/library/PLFFmpegLog.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMappedTextures.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/row.h>   // YuvConstants' layout, for the video-range tables below

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The process keeps one device per API and device name, opened on first use: opening one takes
// milliseconds to tens of them, and decoders share a device. A device that would not open is
// remembered with its reason, so later movies fall back at once.
struct PLAVFNativeHardware {
    struct Device {
        AVBufferRef* ref = nullptr;   // the process keeps it
        QByteArray reason;
    };
    static Device device(AVHWDeviceType type, const QByteArray& name)
    {
        static std::mutex lock;
        static auto* devices = new std::map<std::pair<int, QByteArray>, Device>;
        std::lock_guard g(lock);
        const auto key = std::make_pair(int(type), name);
        if (auto it = devices->find(key); it != devices->end())
            return it->second;
        Device d;
        PLFFmpegLogCapture capture;   // FFmpeg's complaint goes into our one line
        const int rc = av_hwdevice_ctx_create(&d.ref, type, name.isEmpty() ? nullptr : name.constData(), nullptr, 0);
        if (rc < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof text);
            d.ref = nullptr;
            d.reason = QByteArray(text);
            const QString detail = capture.take();
            if (!detail.isEmpty())
                d.reason += " (" + PLLogBounded(detail) + ")";
        }
        devices->emplace(key, d);
        return d;
    }

    // The device's layout when the decoder offers it; else the first software one, and the
    // output reopens its decoder in software.
    static AVPixelFormat pickFormat(AVCodecContext* ctx, const AVPixelFormat* formats)
    {
        auto* self = static_cast<PLAVFNativeVideoOutput*>(ctx->opaque);
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == self->hwFormat_)
                return *f;
        self->hwRefused_ = true;
        const AVPixelFormat* f = formats;
        for (; *f != AV_PIX_FMT_NONE; ++f) {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*f);
            if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
                break;
        }
        return *f;
    }
};

namespace {

// Every layer of a codec meets the same device and the same reason: the fallback is said once for
// the program, per codec and reason.
PLLogRepeats& fallbackLog()
{
    static PLLogRepeats* log = new PLLogRepeats(PLLogRepeats::Clock::duration::max(), 64);
    return *log;
}

} // namespace

namespace {

// Preferred first; each only when FFmpeg was built with it.
constexpr AVHWDeviceType kHardwareTypes[] = {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU, AV_HWDEVICE_TYPE_CUDA};

QString errorText(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QString::fromUtf8(text);
}

// Software decoders open in this process, for their share of the cores.
std::atomic<int> gLiveSoftwareDecoders{0};

// Software decoders take turns at the cores, a picture at a time, the one that has had the least
// of them lately first. The scheduler alone gives the cores to whichever decode threads are
// runnable: a layer that skipped ahead waits for its playhead and loses its part, and the layers
// that reach their key frames first in each group of pictures take the cores from the rest, turn
// after turn. The CPU time a decoder used in its turns counts, fading over a few groups of
// pictures, so that a layer that waited is served first once it decodes again; not the wall time
// it held them, which on a busy machine is also the drawing's and other programs' time: a layer
// whose turns were cut into would get ever fewer pictures. With no more decoders than
// cores no one waits.
class DecodeTurns {
public:
    using Usage = PLAVFNativeVideoOutput::DecodeUsage;

    void take(Usage& usage)
    {
        std::unique_lock lk(lock_);
        const quint64 ticket = next_++;
        waiting_.push_back({ticket, &usage});
        grantLocked(now());
        turn_.wait(lk, [&] { return usage.granted; });
        usage.granted = false;
        usage.since = threadSeconds();
    }
    void give(Usage& usage)
    {
        {
            std::lock_guard lk(lock_);
            const double t = now();
            usage.seconds = faded(usage, t) + std::max(0.0, threadSeconds() - usage.since);
            usage.at = t;
            --busy_;
            grantLocked(t);
        }
        turn_.notify_all();
    }

private:
    struct Waiter {
        quint64 ticket;
        Usage* usage;
    };
    static constexpr double kFadeSeconds = 2.0;

    static double now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // The calling thread's CPU time: take and give run on the decoder's own thread.
    static double threadSeconds()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    static double faded(const Usage& u, double t) { return u.seconds * std::exp(-(t - u.at) / kFadeSeconds); }

    void grantLocked(double t)
    {
        const int cores = std::max(1, av_cpu_count());
        bool granted = false;
        while (busy_ < cores && !waiting_.empty()) {
            auto best = waiting_.begin();
            for (auto it = std::next(best); it != waiting_.end(); ++it) {
                const double a = faded(*it->usage, t), b = faded(*best->usage, t);
                if (a < b || (a == b && it->ticket < best->ticket))
                    best = it;
            }
            best->usage->granted = true;
            waiting_.erase(best);
            ++busy_;
            granted = true;
        }
        if (granted)
            turn_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable turn_;
    std::vector<Waiter> waiting_;
    quint64 next_ = 0;
    int busy_ = 0;
};

DecodeTurns& decodeTurns()
{
    static auto* turns = new DecodeTurns;   // never destroyed: decode threads may outlive statics
    return *turns;
}

struct DecodeTurn {
    PLAVFNativeVideoOutput::DecodeUsage* usage;
    DecodeTurn(bool take, PLAVFNativeVideoOutput::DecodeUsage& u) : usage(take ? &u : nullptr)
    {
        if (usage)
            decodeTurns().take(*usage);
    }
    ~DecodeTurn()
    {
        if (usage)
            decodeTurns().give(*usage);
    }
    DecodeTurn(const DecodeTurn&) = delete;
    DecodeTurn& operator=(const DecodeTurn&) = delete;
};

// glibc raises its mmap threshold each time a mapped block is freed, up to 32 MB: from then on
// picture planes come from the per-thread arenas, where the decoders' threads free and make
// them again among each other's blocks. With many busy decoders the arenas fragment and the
// process grows by megabytes a second while the heap in use stays flat. Fixed at glibc's
// starting value, planes are mapped blocks of their own and go back to the system when freed.
void keepLargeBlocksMapped()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

} // namespace

bool PLAVFNativeVideoOutput::canHandleTrackInfo(const std::shared_ptr<PLMoviePlayerTrackInfo>& info)
{
    return info && info->trackType() == PLMoviePlayerTrackInfo::TrackTypeVideo && info->isNativelyDecodable();
}

PLAVFNativeVideoOutput::PLAVFNativeVideoOutput(std::shared_ptr<PLMoviePlayerTrackInfo> info) : info_(std::move(info)) {}

PLAVFNativeVideoOutput::~PLAVFNativeVideoOutput()
{
    convertAhead_.reset();   // its work uses the converter, its buffers and the pool below
    held_.reset();
    releaseCoreShare();
    avcodec_free_context(&codec_);
    avcodec_free_context(&keyFrameDecoder_);
    av_frame_free(&frame_);
    av_frame_free(&downloaded_);
    av_frame_free(&rgba_);
    for (AVFrame*& f : rgbaAhead_)
        av_frame_free(&f);
    sws_freeContext(sws_);
}

bool PLAVFNativeVideoOutput::decodesInHardware() const
{
    return codec_ && codec_->hw_device_ctx;
}

int PLAVFNativeVideoOutput::decoderThreadCount() const
{
    return codec_ ? codec_->thread_count : 0;
}

int PLAVFNativeVideoOutput::threadCountForSoftwareDecoder(int liveSoftwareDecoders, int cores)
{
    if (liveSoftwareDecoders <= 1)
        return 0;
    // Rounded up: twelve decoders on fifteen cores at one thread each would leave three idle.
    return std::max(1, (cores + liveSoftwareDecoders - 1) / liveSoftwareDecoders);
}

int PLAVFNativeVideoOutput::currentSoftwareShare()
{
    // The cores this process may run on, as FFmpeg counts them (a CPU set or affinity mask included).
    return threadCountForSoftwareDecoder(gLiveSoftwareDecoders.load(), std::max(1, av_cpu_count()));
}

bool PLAVFNativeVideoOutput::rebalanceAtKeyFrame(const PictureSink& sink, QString* message)
{
    // What the old decoder holds goes out first: the key frame starts afresh, so nothing after it
    // needs the old decoder's pictures.
    if (avcodec_send_packet(codec_, nullptr) >= 0)
        drain(codec_, sink);
    const AVCodec* codec = codec_->codec;
    avcodec_free_context(&codec_);
    dropUpTo_ = false;
    return openContext(codec, false, message);
}

void PLAVFNativeVideoOutput::releaseCoreShare()
{
    if (sharesCores_) {
        sharesCores_ = false;
        --gLiveSoftwareDecoders;
    }
}

bool PLAVFNativeVideoOutput::openHardwareDevice(const AVCodec* codec)
{
    const QByteArray name = qgetenv(kHardwareDeviceVariable);
    QByteArray reasons;
    for (const AVHWDeviceType type : kHardwareTypes) {
        const AVCodecHWConfig* config = nullptr;
        for (int i = 0; (config = avcodec_get_hw_config(codec, i)); ++i)
            if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && config->device_type == type)
                break;
        if (!config)
            continue;
        const auto device = PLAVFNativeHardware::device(type, name);
        if (device.ref && (codec_->hw_device_ctx = av_buffer_ref(device.ref))) {
            hwFormat_ = config->pix_fmt;
            return true;
        }
        reasons += QByteArray(reasons.isEmpty() ? "" : "; ") + av_hwdevice_get_type_name(type) + ": " + device.reason;
    }
    // A codec that no hardware API of this FFmpeg decodes is simply decoded in software.
    if (!reasons.isEmpty())
        fallbackLog().log("no hardware decoder for %s on %s (%s), decoding in software", codec->name,
              name.isEmpty() ? "the default device" : PLLogBoundedPath(QString::fromLocal8Bit(name)).constData(),
              reasons.constData());
    return false;
}

bool PLAVFNativeVideoOutput::openDecoder(const AVStream* stream, QString* message)
{
    if (codec_ || !stream) {
        *message = QStringLiteral("decoder already open");
        return false;
    }
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        *message = QStringLiteral("no decoder for %1").arg(QString::fromUtf8(avcodec_get_name(par->codec_id)));
        return false;
    }
    if (par->width <= 0 || par->height <= 0 || qint64(par->width) * par->height > PLAssetTrack::kMaxDecodePixels) {
        *message = QStringLiteral("picture size out of bounds");
        return false;
    }
    if (!frame_ && !(frame_ = av_frame_alloc())) {
        *message = QStringLiteral("no memory");
        return false;
    }
    keepLargeBlocksMapped();
    stream_ = stream;
    return openContext(codec, !hwRefused_, message);
}

bool PLAVFNativeVideoOutput::openContext(const AVCodec* codec, bool tryHardware, QString* message)
{
    const AVCodecParameters* par = stream_->codecpar;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) {
        avcodec_free_context(&codec_);
        *message = QStringLiteral("no memory");
        return false;
    }
    codec_->pkt_timebase = stream_->time_base;
    hwFormat_ = -1;
    if (tryHardware && openHardwareDevice(codec)) {
        // A hardware decoder runs on one thread, as its API expects.
        codec_->opaque = this;
        codec_->get_format = PLAVFNativeHardware::pickFormat;
        codec_->thread_count = 1;
    } else {
        if (!sharesCores_) {
            sharesCores_ = true;
            ++gLiveSoftwareDecoders;
        }
        requestedThreads_ = currentSoftwareShare();
        codec_->thread_count = requestedThreads_;
        codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    const int rc = avcodec_open2(codec_, codec, nullptr);
    if (rc < 0) {
        releaseCoreShare();
        avcodec_free_context(&codec_);
        *message = errorText(rc);
        return false;
    }
    timeBase_ = av_q2d(stream_->time_base);
    if ((codec_->active_thread_type & FF_THREAD_FRAME) && !keyFrameDecoder_) {
        // Without it the threaded decoder still plays: it only shows its first picture later.
        keyFrameDecoder_ = avcodec_alloc_context3(codec);
        if (!keyFrameDecoder_ || avcodec_parameters_to_context(keyFrameDecoder_, par) < 0)
            avcodec_free_context(&keyFrameDecoder_);
        if (keyFrameDecoder_) {
            keyFrameDecoder_->pkt_timebase = stream_->time_base;
            keyFrameDecoder_->thread_count = 1;
            if (avcodec_open2(keyFrameDecoder_, codec, nullptr) < 0)
                avcodec_free_context(&keyFrameDecoder_);
        }
    }
    return true;
}

void PLAVFNativeVideoOutput::flushDecoder()
{
    if (!codec_)
        return;
    avcodec_flush_buffers(codec_);
    takeHeld();   // a seek: the picture held back is not the next one any more
    lastTaken_ = false;
    keyFramePending_ = keyFrameDecoder_ != nullptr;
    dropUpTo_ = false;
}

const AVFrame* PLAVFNativeVideoOutput::pictureInMemory(const AVFrame* frame)
{
    if (!frame || frame->format != hwFormat_ || hwFormat_ < 0)
        return frame;
    if (!downloaded_ && !(downloaded_ = av_frame_alloc()))
        return nullptr;
    av_frame_unref(downloaded_);
    // The device's own transfer layout (NV12 for 8-bit pictures), which both converters take.
    const int rc = av_hwframe_transfer_data(downloaded_, frame, 0);
    if (rc < 0 || av_frame_copy_props(downloaded_, frame) < 0) {
        PLLog("\t\terr: couldn't download a decoded picture in %s: %s", __func__, qPrintable(errorText(rc)));
        return nullptr;
    }
    return downloaded_;
}

// The pictures of `ctx` go to the sink, but for the threaded decoder's copies of what the key
// frame decoder handed out.
void PLAVFNativeVideoOutput::drain(AVCodecContext* ctx, const PictureSink& sink)
{
    while (avcodec_receive_frame(ctx, frame_) == 0) {
        qint64 ts = frame_->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame_->pts;
        const double pts = double(ts) * timeBase_;
        bool shown = ts != AV_NOPTS_VALUE && !(frame_->flags & AV_FRAME_FLAG_CORRUPT);
        if (ctx == keyFrameDecoder_ && shown) {
            dropUpTo_ = true;
            dropUpToPts_ = pts;
        } else if (ctx != keyFrameDecoder_ && dropUpTo_) {
            dropUpTo_ = pts <= dropUpToPts_ + 1e-6;
            shown = shown && !dropUpTo_;
        }
        if (shown) {
            // The picture before goes out once this one's conversion has started, and goes up
            // while it runs.
            const auto before = takeHeld();
            const auto ahead = ctx == codec_ && lastTaken_ ? startConversionAhead(frame_, pts) : nullptr;
            if (before)
                handOut(before, sink);
            if (!ahead) {
                lastTaken_ = false;
                Picture picture{pts, [this] {
                                    lastTaken_ = true;
                                    return textureForFrame(pictureInMemory(frame_));
                                }};
                sink(picture);
            }
        }
        av_frame_unref(frame_);
    }
}

namespace {

// An RGBA frame of w x h in *f, the one there kept when it has that size; false (none) on failure.
bool rgbaFrameSized(AVFrame** f, int w, int h)
{
    if (*f && (*f)->width == w && (*f)->height == h)
        return true;
    av_frame_free(f);
    if (!(*f = av_frame_alloc()))
        return false;
    (*f)->format = AV_PIX_FMT_RGBA;
    (*f)->width = w;
    (*f)->height = h;
    if (av_frame_get_buffer(*f, 0) < 0) {
        av_frame_free(f);
        return false;
    }
    return true;
}

// What the converters are told of a picture's colours: the matrix and range the GPU pass takes
// too. The output is full range either way.
using Matrix = PLAVFYUVScene::Matrix;
struct ColourDetails {
    Matrix matrix = Matrix::BT601;
    bool full = false;
};

ColourDetails colourDetailsOf(const AVFrame* frame)
{
    return {PLAVFYUVScene::matrixOf(frame), PLAVFYUVScene::fullRangeOf(frame)};
}

SwsContext* newSwsConverter(int w, int h, AVPixelFormat format, int threads)
{
    SwsContext* sws = sws_alloc_context();
    const bool set = sws && av_opt_set_int(sws, "srcw", w, 0) >= 0 && av_opt_set_int(sws, "srch", h, 0) >= 0
                     && av_opt_set_int(sws, "src_format", format, 0) >= 0
                     && av_opt_set_int(sws, "dstw", w, 0) >= 0 && av_opt_set_int(sws, "dsth", h, 0) >= 0
                     && av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGBA, 0) >= 0
                     && av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0) >= 0
                     && av_opt_set_int(sws, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    return sws;
}

void setColourDetails(SwsContext* sws, ColourDetails details)
{
    const int* coefficients = sws_getCoefficients(details.matrix == Matrix::BT709    ? SWS_CS_ITU709
                                                  : details.matrix == Matrix::BT2020 ? SWS_CS_BT2020
                                                                                     : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(sws, coefficients, details.full, coefficients, 1, 0, 1 << 16, 1 << 16);
}

// libyuv's tables for RGBA bytes: its "ARGB" rows write B, G, R, A, so the planes go in as V for U
// with the tables made for that order (its Yvu ones), and R and B change places.
// Its video-range tables cap the blue coefficient at 2.0 where BT.601's is 2.017, BT.709's 2.112
// and BT.2020's 2.142, which leaves saturated blues up to 15 levels short; its x86 rows take the
// true value, so video range uses copies with it put back (64ths: 129, 135 and 137), checked once
// against the exact conversion. Where the check fails (another layout of the tables), video range
// stays with swscale; so do BT.2020 pictures where its tables for them fail the check (its
// full-range ones do: their green coefficients are rounded too coarsely).
struct LibyuvTables {
    alignas(64) libyuv::YuvConstants video601;   // the rows load the tables aligned
    alignas(64) libyuv::YuvConstants video709;
    alignas(64) libyuv::YuvConstants video2020;
    bool videoRange = false;
    bool video2020Exact = false, full2020Exact = false;
};

// The exact conversion's byte (R, G or B) of one sample, rounded and clamped.
int exactLevel(int channel, int y, int u, int v, ColourDetails details)
{
    const double kr = PLAVFYUVScene::redWeight(details.matrix), kb = PLAVFYUVScene::blueWeight(details.matrix);
    const double luma = details.full ? y : (y - 16) * 255.0 / 219.0;
    const double chroma = details.full ? 1.0 : 255.0 / 224.0;
    const double cb = (u - 128) * chroma, cr = (v - 128) * chroma;
    const double r = luma + 2 * (1 - kr) * cr, b = luma + 2 * (1 - kb) * cb;
    const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
    return int(std::clamp(std::lround(channel == 0 ? r : channel == 1 ? g : b), 0L, 255L));
}

bool tablesConvertExactly(const libyuv::YuvConstants* tables, ColourDetails details)
{
    // One sample a 2x2 block: greys, saturated colours and the range's ends, and chroma at its
    // ends with green mid-way, where coarse green coefficients add up (libyuv's full-range
    // BT.2020 ones come out 2 levels off there).
    constexpr int kSamples = 10;
    const std::uint8_t samples[kSamples][3] = {{16, 128, 128}, {235, 128, 128}, {60, 200, 128}, {128, 240, 16},
                                               {200, 40, 220}, {81, 90, 240},   {145, 54, 34},  {41, 240, 110},
                                               {128, 0, 0},    {128, 255, 255}};
    std::uint8_t y[2][2 * kSamples], u[kSamples], v[kSamples], rgba[2][2 * kSamples * 4];
    for (int i = 0; i < kSamples; ++i) {
        y[0][2 * i] = y[0][2 * i + 1] = y[1][2 * i] = y[1][2 * i + 1] = samples[i][0];
        u[i] = samples[i][1];
        v[i] = samples[i][2];
    }
    if (libyuv::I420ToARGBMatrix(y[0], 2 * kSamples, v, kSamples, u, kSamples, rgba[0], 2 * kSamples * 4, tables,
                                 2 * kSamples, 2)
        != 0)
        return false;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 2 * kSamples; ++x) {
            const std::uint8_t* s = samples[x / 2];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(rgba[row][x * 4 + c]) - exactLevel(c, s[0], s[1], s[2], details)) > 1)
                    return false;
            if (rgba[row][x * 4 + 3] != 255)
                return false;
        }
    return true;
}

const LibyuvTables& libyuvTables()
{
    static const LibyuvTables tables = [] {
        LibyuvTables t;
        t.video601 = libyuv::kYvuI601Constants;
        t.video709 = libyuv::kYvuH709Constants;
        t.video2020 = libyuv::kYvu2020Constants;
#if defined(__x86_64__) || defined(__i386__)
        // With U in V's place, blue is the second coefficient of each pair in the red row.
        for (std::size_t i = 1; i < sizeof t.video601.kUVToR; i += 2) {
            t.video601.kUVToR[i] = 129;
            t.video709.kUVToR[i] = 135;
            t.video2020.kUVToR[i] = 137;
        }
        t.videoRange = tablesConvertExactly(&t.video601, {Matrix::BT601, false})
                       && tablesConvertExactly(&t.video709, {Matrix::BT709, false});
        t.video2020Exact = t.videoRange && tablesConvertExactly(&t.video2020, {Matrix::BT2020, false});
#endif
        t.full2020Exact = tablesConvertExactly(&libyuv::kYvuV2020Constants, {Matrix::BT2020, true});
        if (!t.videoRange)
            PLLog("\t\twarn: libyuv's video-range tables could not be corrected; swscale converts video-range "
                  "pictures");
        return t;
    }();
    return tables;
}

const libyuv::YuvConstants* libyuvTablesFor(ColourDetails details)
{
    const LibyuvTables& t = libyuvTables();
    switch (details.matrix) {
    case Matrix::BT709:
        return details.full ? &libyuv::kYvuF709Constants : t.videoRange ? &t.video709 : nullptr;
    case Matrix::BT2020:
        return details.full ? (t.full2020Exact ? &libyuv::kYvuV2020Constants : nullptr)
                            : (t.video2020Exact ? &t.video2020 : nullptr);
    case Matrix::BT601:
        break;
    }
    return details.full ? &libyuv::kYvuJPEGConstants : t.videoRange ? &t.video601 : nullptr;
}

// The tables libyuv converts the picture with, or null where swscale does.
const libyuv::YuvConstants* libyuvTablesOf(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        // Subsampled chroma at an odd size is interpolated by swscale: left to it.
        if ((frame->width | frame->height) & 1)
            return nullptr;
        break;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:   // each chroma sample as it is, at any size
        break;
    default:
        return nullptr;
    }
    return libyuvTablesFor(colourDetailsOf(frame));
}

} // namespace

bool PLAVFNativeVideoOutput::convertsWithLibyuv(const AVFrame* frame)
{
    return libyuvTablesOf(frame) != nullptr;
}

bool PLAVFNativeVideoOutput::convertRowsWithLibyuv(const AVFrame* frame, int y, int rows, std::uint8_t* rgba,
                                                   int bytesPerRow)
{
    const libyuv::YuvConstants* tables = libyuvTablesOf(frame);
    const bool fullChroma = tables && (frame->format == AV_PIX_FMT_YUV444P || frame->format == AV_PIX_FMT_YUVJ444P);
    if (!tables || !rgba || y < 0 || rows <= 0 || y + rows > frame->height || ((y & 1) && !fullChroma))
        return false;
    const int w = frame->width;
    const bool halfHeight = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    const int cy = halfHeight ? y / 2 : y;
    const std::uint8_t* luma = frame->data[0] + qsizetype(y) * frame->linesize[0];
    const std::uint8_t* u = frame->data[1] + qsizetype(cy) * frame->linesize[1];
    const std::uint8_t* v = frame->data[2] + qsizetype(cy) * frame->linesize[2];
    std::uint8_t* out = rgba + qsizetype(y) * bytesPerRow;
    const int made = fullChroma ? libyuv::I444ToARGBMatrix(luma, frame->linesize[0], v, frame->linesize[2], u,
                                                          frame->linesize[1], out, bytesPerRow, tables, w, rows)
                     : halfHeight ? libyuv::I420ToARGBMatrix(luma, frame->linesize[0], v, frame->linesize[2], u,
                                                            frame->linesize[1], out, bytesPerRow, tables, w, rows)
                                  : libyuv::I422ToARGBMatrix(luma, frame->linesize[0], v, frame->linesize[2], u,
                                                            frame->linesize[1], out, bytesPerRow, tables, w, rows);
    return made == 0;
}

bool PLAVFNativeVideoOutput::convertWithSwscale(const AVFrame* frame, std::uint8_t* rgba, int bytesPerRow)
{
    if (!frame || !rgba)
        return false;
    SwsContext* sws = newSwsConverter(frame->width, frame->height, AVPixelFormat(frame->format), 1);
    if (!sws)
        return false;
    setColourDetails(sws, colourDetailsOf(frame));
    uint8_t* const dst[4] = {rgba, nullptr, nullptr, nullptr};
    const int dstStride[4] = {bytesPerRow, 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return rows == frame->height;
}

struct PLAVFNativeVideoOutput::Ahead {
    AVFrame* frame = nullptr;   // a reference to the decoded picture
    double pts = 0;
    std::shared_ptr<PLCPUPicture> kept;   // where the RGBA bytes go when they are kept...
    std::uint8_t* rgba = nullptr;         // ...else one of rgbaAhead_
    std::shared_ptr<PLMTLTexture> texture;   // the mapped texture whose texels `kept` holds: no upload
    int bytesPerRow = 0;
    bool converted = false;   // the queue's until `done`, then the decode thread's
    std::atomic<bool> done{false};
    ~Ahead() { av_frame_free(&frame); }
};

std::shared_ptr<PLAVFNativeVideoOutput::Ahead> PLAVFNativeVideoOutput::startConversionAhead(const AVFrame* frame, double pts)
{
    // Only what textureForFrame converts on the CPU (a picture in memory the GPU does not convert),
    // and only deeper than 8 bits: such a conversion takes longer than the frame threads take to
    // decode a picture. An 8-bit one takes less than the hand-off gains, and the queue's thread
    // would take a core from the frame threads.
    const int w = frame->width, h = frame->height;
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    const bool onGPU = convertsOnGPU();
    if (!layout || layout->comp[0].depth <= 8 || (hwFormat_ >= 0 && format == hwFormat_) || w <= 0 || h <= 0
        || qint64(w) * h > PLAssetTrack::kMaxDecodePixels || !PLMTLPool::global()
        || (onGPU && (format == AV_PIX_FMT_BGRA || PLAVFYUVScene::handlesFrame(frame))))
        return nullptr;
    auto ahead = std::make_shared<Ahead>();
    ahead->frame = av_frame_clone(frame);
    if (!ahead->frame)
        return nullptr;
    ahead->pts = pts;
    // On a software renderer the canvas may blend the kept bytes in place of the texture's, and
    // they are the texture's own texels where textures can be mapped.
    if (!onGPU) {
        PLMappedTexture m = PLMappedTextures::pictureFor(pictures_, w, h);
        ahead->kept = std::move(m.picture);
        ahead->texture = std::move(m.texture);
    }
    if (ahead->kept) {
        ahead->rgba = ahead->kept->row(0);
        ahead->bytesPerRow = int(ahead->kept->bytesPerRow);
    } else {
        AVFrame*& buffer = rgbaAhead_[nextAhead_];
        if (!rgbaFrameSized(&buffer, w, h))
            return nullptr;
        nextAhead_ ^= 1;   // the other goes up meanwhile
        ahead->rgba = buffer->data[0];
        ahead->bytesPerRow = buffer->linesize[0];
    }
    if (!convertAhead_)
        convertAhead_ = std::make_unique<SerialQueue>(QStringLiteral("NativeConvertAhead"));
    held_ = ahead;
    // The conversion runs on the queue as the ffmpeg tool's runs beside its uploads: the decode
    // thread uploads the picture before meanwhile and sends the next packets.
    convertAhead_->async([this, ahead, share = requestedThreads_] {
        const auto finish = [&ahead] {
            ahead->done.store(true);
            ahead->done.notify_all();
        };
        try {
            ahead->converted = prepareConverter(ahead->frame, share)
                               && convertWithSliceThreads(ahead->frame, ahead->rgba, ahead->bytesPerRow);
        } catch (...) {
            finish();   // not converted; the queue logs what was thrown
            throw;
        }
        finish();
    });
    return ahead;
}

std::shared_ptr<PLMTLTextureImage> PLAVFNativeVideoOutput::uploadConverted(const Ahead& ahead)
{
    auto pool = PLMTLPool::global();
    const int w = ahead.frame->width, h = ahead.frame->height;
    if (!ahead.converted)
        return nullptr;
    // A mapped texture holds the converted rows already.
    auto image = ahead.texture ? PLMTLTextureImage::create(ahead.texture) : pool ? pool->bgra8TexSized(QSizeF(w, h)) : nullptr;
    if (!image || image->texture()->width() != w || image->texture()->height() != h
        || (!ahead.texture
            && !image->texture()->replaceRegion(QRect(0, 0, w, h), 0, ahead.rgba, ahead.bytesPerRow, GL_RGBA,
                                                GL_UNSIGNED_BYTE)))
        return nullptr;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(ahead.frame->format));
    image->setOpaque(desc && !(desc->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)));
    if (ahead.kept)
        image->setCPUPicture(ahead.kept);
    return image;
}

std::shared_ptr<PLAVFNativeVideoOutput::Ahead> PLAVFNativeVideoOutput::takeHeld()
{
    if (!held_)
        return nullptr;
    // Its own flag rather than a sync with the queue: once the conversion has ended, as it mostly
    // has by now, this costs no trip through the queue's thread.
    held_->done.wait(false);
    return std::exchange(held_, nullptr);
}

void PLAVFNativeVideoOutput::handOut(const std::shared_ptr<Ahead>& ahead, const PictureSink& sink)
{
    lastTaken_ = false;
    Picture picture{ahead->pts, [this, ahead] {
                        lastTaken_ = true;
                        return uploadConverted(*ahead);
                    }};
    sink(picture);
}

bool PLAVFNativeVideoOutput::decodePacket(const AVPacket* packet, const PictureSink& sink)
{
    if (!codec_)
        return false;
    const DecodeTurn turn(!decodesInHardware(), decodeUsage_);
    // Layers come and go: at a key frame a software decoder takes its share of the cores as the
    // live decoders stand now, so that the first layers opened do not keep the cores from the rest.
    if (packet && (packet->flags & AV_PKT_FLAG_KEY) && !decodesInHardware() && sharesCores_
        && requestedThreads_ != currentSoftwareShare()) {
        QString message;
        if (!rebalanceAtKeyFrame(sink, &message)) {
            PLLog("\t\terr: couldn't reopen the decoder in %s: %s", __func__, qPrintable(message));
            return false;
        }
    }
    // Sent to the threaded decoder first, so that its threads work while this one decodes.
    int sent = avcodec_send_packet(codec_, packet);
    if (hwRefused_ && decodesInHardware()) {
        // The device turned the stream down when the decoder met its parameters: the same
        // packet again to a software decoder with FFmpeg's threads.
        fallbackLog().log("the %s device cannot decode this %s stream, decoding in software",
              av_hwdevice_get_type_name(reinterpret_cast<AVHWDeviceContext*>(codec_->hw_device_ctx->data)->type),
              avcodec_get_name(codec_->codec_id));
        const AVCodec* codec = codec_->codec;
        avcodec_free_context(&codec_);
        QString message;
        if (!openContext(codec, false, &message)) {
            PLLog("\t\terr: couldn't reopen the decoder in %s: %s", __func__, qPrintable(message));
            return false;
        }
        keyFramePending_ = keyFrameDecoder_ != nullptr;
        sent = avcodec_send_packet(codec_, packet);
    }
    if (keyFramePending_) {
        // The first packet after a seek: a key frame, whose picture comes first once the
        // decoder is told that no more follow.
        keyFramePending_ = false;
        if (packet && (packet->flags & AV_PKT_FLAG_KEY) && avcodec_send_packet(keyFrameDecoder_, packet) >= 0
            && avcodec_send_packet(keyFrameDecoder_, nullptr) >= 0)
            drain(keyFrameDecoder_, sink);
        avcodec_flush_buffers(keyFrameDecoder_);
    }
    drain(codec_, sink);
    if (!packet) {
        // The end: the picture held back is the last.
        if (const auto last = takeHeld())
            handOut(last, sink);
    }
    return sent >= 0 || sent == AVERROR_EOF;
}

bool PLAVFNativeVideoOutput::convertsOnGPU()
{
    // A software rasterizer runs a full-frame shader pass slower than swscale's SIMD converter,
    // and takes RGBA bytes faster than planes plus a pass: there the CPU converts.
    auto device = RenderProperties::global().device();
    return device && !device->isSoftwareRenderer();
}

std::shared_ptr<PLMTLTextureImage> PLAVFNativeVideoOutput::textureForFrame(const AVFrame* frame)
{
    auto pool = PLMTLPool::global();
    if (!pool || !frame)
        return nullptr;
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || qint64(w) * h > PLAssetTrack::kMaxDecodePixels)
        return nullptr;
    const auto format = AVPixelFormat(frame->format);
    const bool onGPU = convertsOnGPU();
    // A software rasterizer swizzles BGRA texel by texel, slower than swscale makes RGBA of it.
    // BGR0's pad byte is no alpha: the converter makes those pictures opaque.
    if (onGPU && format == AV_PIX_FMT_BGRA && frame->linesize[0] >= w * 4) {
        auto image = pool->bgra8TexSized(QSizeF(w, h));
        if (!image || !image->texture()->replaceRegion(QRect(0, 0, w, h), 0, frame->data[0], frame->linesize[0]))
            return nullptr;
        return image;
    }
    if (onGPU && PLAVFYUVScene::handlesFrame(frame) && !yuvScene_.failed()) {
        if (auto image = yuvScene_.convert(frame))
            return image;
        if (!yuvScene_.failed())
            return nullptr;
    }
    return convertOnCPU(*pool, frame, !onGPU);
}

bool PLAVFNativeVideoOutput::prepareConverter(const AVFrame* frame, int share)
{
    libyuv_ = convertsWithLibyuv(frame);
    if (libyuv_)
        return true;
    const int w = frame->width, h = frame->height;
    const auto format = AVPixelFormat(frame->format);
    // Deeper than 8 bits, swscale's conversion takes longer than the frame threads take to decode
    // (ProRes: about 3 ms a 1080p picture), and one thread converting alone keeps them waiting:
    // it then runs on the decoder's share of the cores (all of them for a sole decoder, a share of
    // 0). 8-bit pictures take its SIMD road, quicker than a hand-off to threads, band by band.
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    const bool deep = layout && layout->comp[0].depth > 8;
    const int threads = !deep ? 1 : share > 0 ? share : std::max(1, av_cpu_count());
    if (!sws_ || converterKey_.width != w || converterKey_.height != h || converterKey_.format != int(format)
        || converterKey_.threads != threads) {
        sws_freeContext(sws_);
        converterKey_ = {};
        sws_ = newSwsConverter(w, h, format, threads);
    }
    if (!sws_) {
        PLLog("\t\terr: no converter from %s in %s", av_get_pix_fmt_name(format), __func__);
        return false;
    }
    // The tables behind the colour details take longer to build than a frame takes to convert:
    // set again only for a new converter (a new size or layout) or new details.
    const ColourDetails details = colourDetailsOf(frame);
    const ConverterKey key{w, h, int(format), int(details.matrix), details.full, threads};
    if (key != converterKey_) {
        setColourDetails(sws_, details);
        converterKey_ = key;
    }
    return true;
}

std::shared_ptr<PLMTLTextureImage> PLAVFNativeVideoOutput::convertOnCPU(PLMTLPool& pool, const AVFrame* frame,
                                                                      bool keepBytes)
{
    const int w = frame->width, h = frame->height;
    const auto format = AVPixelFormat(frame->format);
    if (!prepareConverter(frame, requestedThreads_))
        return nullptr;
    // A layout without alpha (or a pad byte in its place) comes out at alpha 255 everywhere.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const bool opaque = desc && !(desc->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL));
    // On a software renderer the canvas may blend the kept bytes in place of the texture's, and
    // they are the texture's own texels where textures can be mapped: converted in place, nothing
    // goes up. With every kept picture still held the frame simply goes without.
    PLMappedTexture kept = keepBytes ? PLMappedTextures::pictureFor(pictures_, w, h) : PLMappedTexture{};
    std::shared_ptr<PLMTLTextureImage> image;
    if (kept.texture) {
        if (!convertAndUpload(nullptr, frame, kept.picture->row(0), int(kept.picture->bytesPerRow)))
            return nullptr;
        image = PLMTLTextureImage::create(std::move(kept.texture));
    } else {
        if (!rgbaFrameSized(&rgba_, w, h))
            return nullptr;
        image = pool.bgra8TexSized(QSizeF(w, h));
        std::uint8_t* out = kept.picture ? kept.picture->row(0) : rgba_->data[0];
        const int bytesPerRow = kept.picture ? int(kept.picture->bytesPerRow) : rgba_->linesize[0];
        if (!image || !convertAndUpload(image->texture().get(), frame, out, bytesPerRow))
            return nullptr;
    }
    if (!image)
        return nullptr;
    image->setOpaque(opaque);
    if (kept.picture)
        image->setCPUPicture(std::move(kept.picture));
    return image;
}

bool PLAVFNativeVideoOutput::convertWithSliceThreads(const AVFrame* frame, std::uint8_t* rgba, int bytesPerRow)
{
    AVFrame* out = av_frame_alloc();
    if (!out)
        return false;
    out->format = AV_PIX_FMT_RGBA;
    out->width = frame->width;
    out->height = frame->height;
    out->data[0] = rgba;
    out->linesize[0] = bytesPerRow;
    // The bytes stay the caller's: the reference only lends them to the converter.
    out->buf[0] = av_buffer_create(rgba, std::size_t(bytesPerRow) * std::size_t(frame->height),
                                   [](void*, uint8_t*) {}, nullptr, 0);
    const bool ok = out->buf[0] && sws_scale_frame(sws_, out, frame) >= 0;
    av_frame_free(&out);
    return ok;
}

bool PLAVFNativeVideoOutput::convertAndUpload(PLMTLTexture* texture, const AVFrame* frame, std::uint8_t* rgba,
                                              int bytesPerRow)
{
    // The pool's BGRA textures are RGBA8 storage: RGBA bytes go in as a plain copy, where BGRA
    // ones are swizzled texel by texel on a software rasterizer. Band by band, so that each
    // band is uploaded while it is still in the cache.
    const int w = frame->width, h = frame->height;
    if (!rgba || (texture && (texture->width() != w || texture->height() != h)) || bytesPerRow < w * 4
        || bytesPerRow % 4 != 0)
        return false;
    std::optional<PLGLContextGuard> guard;
    QOpenGLFunctions_4_5_Core* gl = nullptr;
    if (texture) {
        guard.emplace();
        if (!*guard)
            return false;
        gl = guard->gl();
        PLGL::clearErrors(gl);
        texture->waitForWrites();
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerRow / 4);
    }
    const auto upload = [&](int y, int rows) {
        if (gl)
            gl->glTextureSubImage2D(texture->name(), 0, 0, y, w, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                                    rgba + qsizetype(y) * bytesPerRow);
    };
    // The converter takes each band's own plane pointers; a palette stays where it is, and a
    // layout it cannot be cut into bands goes as one.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool bands = desc && !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM))
                       && (1 << desc->log2_chroma_h) <= kBandRows;
    const int bandRows = bands ? kBandRows : h;
    int done = 0;   // rows converted and uploaded; a filtering converter may lag behind its input
    bool ok = true;
    if (!libyuv_ && converterKey_.threads > 1) {
        ok = convertWithSliceThreads(frame, rgba, bytesPerRow);
        if (ok)
            upload(0, h);
        done = ok ? h : 0;
    }
    for (int y = done; y < h && ok; y += bandRows) {
        const int band = std::min(bandRows, h - y);
        if (libyuv_) {
            ok = convertRowsWithLibyuv(frame, y, band, rgba, bytesPerRow);
            if (ok)
                upload(y, band);
            done += ok ? band : 0;
            continue;
        }
        const uint8_t* src[AV_NUM_DATA_POINTERS] = {};
        for (int p = 0; p < AV_NUM_DATA_POINTERS && frame->data[p]; ++p) {
            const bool chroma = desc && (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
            src[p] = frame->data[p] + qsizetype(chroma ? y >> desc->log2_chroma_h : y) * frame->linesize[p];
        }
        uint8_t* const dst[4] = {rgba, nullptr, nullptr, nullptr};
        const int dstStride[4] = {bytesPerRow, 0, 0, 0};
        const int rows = sws_scale(sws_, src, frame->linesize, y, band, dst, dstStride);
        ok = rows >= 0 && done + rows <= h;
        if (ok && rows > 0) {
            upload(done, rows);
            done += rows;
        }
    }
    if (!gl)
        return ok && done == h;
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!PLGL::checkErrors(gl, "PLAVFNativeVideoOutput::convertAndUpload") || !ok || done != h)
        return false;
    texture->setWriteFence(PLGLFence::create());
    return true;
}
