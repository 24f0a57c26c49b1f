#include "platform/export/PLAVFExporter.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct VideoCodecChoice {
    const char* id;
    const char* encoder;
    AVPixelFormat pixFmt;
    int profile;   // -1: none
    bool evenSize;
    bool size4;
};

const VideoCodecChoice kVideoCodecs[] = {
    {PLAVFCodec::kJPEG, "mjpeg", AV_PIX_FMT_YUVJ422P, -1, false, false},
    {PLAVFCodec::kH264, "libx264", AV_PIX_FMT_YUV420P, -1, true, false},
    {PLAVFCodec::kHEVC, "libx265", AV_PIX_FMT_YUV420P10LE, -1, true, false},
    {PLAVFCodec::kProRes422, "prores_ks", AV_PIX_FMT_YUV422P10LE, 2, true, false},
    {PLAVFCodec::kProRes4444, "prores_ks", AV_PIX_FMT_YUVA444P10LE, 4, true, false},
    {PLAVFCodec::kHap, "hap", AV_PIX_FMT_RGBA, -1, false, true},
    {PLAVFCodec::kHapAlpha, "hap", AV_PIX_FMT_RGBA, -1, false, true},
    {PLAVFCodec::kHapQ, "hap", AV_PIX_FMT_RGBA, -1, false, true},
};

const VideoCodecChoice* findCodec(const QString& id)
{
    for (const auto& c : kVideoCodecs)
        if (id == QLatin1String(c.id))
            return &c;
    return nullptr;
}

QString averr(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

struct Item {
    QImage frame;
    qint64 pts = 0;
};

// What goes before each piece of sound in the ring.
struct ChunkHead {
    double hostTime;   // of its first frame; NaN when not known
    qint64 pos;        // frames offered before it (a piece left out still counts)
    qint32 frames;
    qint32 channels;
};

// A source of `from` channels as `to` (1..8): channel k goes to k % to, each output the mean of what
// goes to it; a mono source goes to every output, outputs past the source's are silence.
// `in(channel, frame)` reads a sample, `out(i, value)` writes the i-th interleaved one. No
// allocation: audio threads use it.
template <typename In, typename Out>
void mixChannels(int from, int to, qint64 frames, In in, Out out)
{
    float scale[8];
    for (int c = 0; c < to; ++c) {
        const int n = from == 1 ? 1 : (from - c + to - 1) / to;
        scale[c] = n > 0 ? 1.0f / float(n) : 0.0f;
    }
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < to; ++c) {
            float v = 0;
            if (from == 1)
                v = in(0, f);
            else
                for (int k = c; k < from; k += to)
                    v += in(k, f);
            out(f * to + c, v * scale[c]);
        }
}

// Bytes between the sound's callers and the writer: one producer at a time, one consumer; made at
// the start, never grown.
class SoundRing {
public:
    explicit SoundRing(size_t minBytes)
    {
        size_t cap = 1;
        while (cap < minBytes)
            cap <<= 1;
        cap_ = cap;
        data_.reset(new char[cap]);
    }
    // `write(put)` calls put(i, value) for each of the head's frames x channels samples, in place.
    template <typename Write>
    bool push(const ChunkHead& head, Write write)
    {
        const size_t body = size_t(head.frames) * size_t(head.channels) * sizeof(float);
        const size_t need = sizeof head + body;
        const uint64_t h = head_.load(std::memory_order_relaxed);
        const uint64_t t = tail_.load(std::memory_order_acquire);
        if (cap_ - size_t(h - t) < need)
            return false;
        put(h, &head, sizeof head);
        // Heads and samples are whole floats and the size a power of two: no float straddles the end.
        const uint64_t at = h + sizeof head;
        write([&](qint64 i, float v) { std::memcpy(data_.get() + size_t((at + uint64_t(i) * sizeof v) & (cap_ - 1)), &v, sizeof v); });
        head_.store(h + need, std::memory_order_release);
        return true;
    }
    // The next piece into `head` and `out`; false when none waits.
    bool pop(ChunkHead& head, std::vector<float>& out)
    {
        const uint64_t t = tail_.load(std::memory_order_relaxed);
        const uint64_t h = head_.load(std::memory_order_acquire);
        if (h - t < sizeof head)
            return false;
        get(t, &head, sizeof head);
        const size_t n = size_t(head.frames) * size_t(head.channels);
        out.resize(n);
        get(t + sizeof head, out.data(), n * sizeof(float));
        tail_.store(t + sizeof head + n * sizeof(float), std::memory_order_release);
        return true;
    }

private:
    void put(uint64_t at, const void* src, size_t n)
    {
        const size_t i = size_t(at & (cap_ - 1)), first = std::min(n, cap_ - i);
        std::memcpy(data_.get() + i, src, first);
        std::memcpy(data_.get(), static_cast<const char*>(src) + first, n - first);
    }
    void get(uint64_t at, void* dst, size_t n) const
    {
        const size_t i = size_t(at & (cap_ - 1)), first = std::min(n, cap_ - i);
        std::memcpy(dst, data_.get() + i, first);
        std::memcpy(static_cast<char*>(dst) + first, data_.get(), n - first);
    }
    size_t cap_ = 0;
    std::unique_ptr<char[]> data_;
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
};

}

struct PLAVFExporter::Impl {
    std::weak_ptr<PLAVFExporterDelegate> delegate;
    PLAVFExporter* owner = nullptr;
    QString path;
    int width = 0, height = 0;

    AVFormatContext* fmt = nullptr;
    AVCodecContext* venc = nullptr;
    AVStream* vstream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* vframe = nullptr;

    AVCodecContext* aenc = nullptr;
    AVStream* astream = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* aframe = nullptr;
    int channels = 0;
    int rate = 0;
    qint64 audioPts = 0;        // frames given to the encoder
    qint64 audioIn = 0;         // frames put into the fifo
    qint64 leadFrames = 0;      // the most sound the fifo holds back for pictures to come
    std::atomic<qint64> soundHeld{0};
    std::unique_ptr<SoundRing> ring;
    std::atomic<bool> ringClosed{true};
    std::atomic_flag producing = ATOMIC_FLAG_INIT;
    std::atomic<qint64> offered{0};
    std::atomic<double> origin{std::numeric_limits<double>::quiet_NaN()};
    // The writer's placing of the sound.
    bool soundPlaced = false;
    qint64 expectedPos = 0;     // the next frame's pos
    qint64 skipFrames = 0;      // sound from before the origin still to leave out
    std::vector<float> chunk, silence;
    qint64 videoEnd = -1;       // in the video's timescale: the last picture's end
    std::atomic<qint64> audioWritten{0};

    AVPacket* pkt = nullptr;

    mutable std::mutex lock;
    std::condition_variable wake, drained;
    std::deque<Item> queue;
    int queuedFrames = 0;
    bool stopping = false, finished = false, started = false;
    qint64 lastPts = -1;
    qint32 timescale = 0;
    std::thread writer;
    std::atomic<qint64> written{0}, dropped{0};
    bool slowReported = false;
    QString writeError;

    ~Impl() { release(); }

    void release()
    {
        if (sws)
            sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (swr)
            swr_free(&swr);
        if (fifo)
            av_audio_fifo_free(fifo);
        fifo = nullptr;
        av_packet_free(&pkt);
        if (fmt) {
            if (!(fmt->oformat->flags & AVFMT_NOFILE) && fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
        fmt = nullptr;
    }

    bool openVideo(const QVariantMap& vs, QString* error);
    bool openAudio(const QVariantMap& as, QString* error);
    bool drainEncoder(AVCodecContext* enc, AVStream* st, AVFrame* frame);
    bool encodeVideo(const QImage& img, qint64 pts);
    bool drainSound();
    // A piece from an audio thread, `in(channel, frame)` of `from` channels, into the ring in the
    // track's channels. Two sources at once (a device replacing another): the one already writing
    // keeps the track, and the other's piece takes no time in it, so the sound after stays on its
    // pictures. A full ring: the piece becomes silence.
    template <typename In>
    void offerSound(int from, int frames, double hostTime, In in)
    {
        if (producing.test_and_set(std::memory_order_acquire))
            return;
        const qint64 pos = offered.fetch_add(frames, std::memory_order_relaxed);
        ring->push(ChunkHead{hostTime, pos, frames, channels}, [&](auto put) { mixChannels(from, channels, frames, in, put); });
        producing.clear(std::memory_order_release);
    }
    // Time in the track with no sound of its own, under the same rule.
    void offerGap(qint64 frames)
    {
        if (frames <= 0 || producing.test_and_set(std::memory_order_acquire))
            return;
        offered.fetch_add(frames, std::memory_order_relaxed);
        producing.clear(std::memory_order_release);
    }
    bool feedSound(const float* interleaved, qint64 frames);
    bool feedSilence(qint64 frames);
    bool encodeAudio(qint64 limit, bool flush);
    // A timed piece that ends by the origin is from before the movie.
    bool beforeOrigin(double hostTime, double seconds) const
    {
        const double o = origin.load(std::memory_order_relaxed);
        return std::isfinite(hostTime) && std::isfinite(o) && hostTime + seconds <= o;
    }
    qint64 videoEndInSoundFrames() const
    {
        return videoEnd < 0 ? -1 : av_rescale(videoEnd, rate, timescale);
    }
    void run();
    void tellFinished(const QString& error)
    {
        const QString file = path;
        PLAVFExporter* self = owner;
        tellDelegate(delegate, [&](PLAVFExporterDelegate& del) { del.exporterFinishedWritingFile(self, file, error); });   // nothing of this is used after
    }
    // The delegate is held only for the call; off main its hold goes to main, so that a delegate
    // whose last owner this was (a plugin with widgets) is destroyed there.
    template <typename F>
    static void tellDelegate(const std::weak_ptr<PLAVFExporterDelegate>& weak, F&& call)
    {
        auto del = weak.lock();
        if (!del)
            return;
        call(*del);
        if (!isMainThread())
            runOnMain([held = std::move(del)] {});
    }
};

QString PLAVFExporter::refusalForCodec(const QString& codec)
{
    if (codec == QLatin1String(PLAVFCodec::kHapQAlpha))
        return QStringLiteral("HapQ Alpha can't be recorded here: no encoder for it is installed. Choose Hap Alpha or HapQ.");
    if (codec == QLatin1String(PLAVFCodec::kHap7Alpha))
        return QStringLiteral("Hap 7 Alpha can't be recorded here: no encoder for it is installed. Choose Hap Alpha.");
    const auto* c = findCodec(codec);
    if (!c)
        return QStringLiteral("The video codec \"%1\" is not known.").arg(codec);
    if (!avcodec_find_encoder_by_name(c->encoder))
        return QStringLiteral("The encoder %1 is not installed.").arg(QLatin1String(c->encoder));
    return QString();
}

bool PLAVFExporter::Impl::openVideo(const QVariantMap& vs, QString* error)
{
    const QString id = vs.value(QStringLiteral("AVVideoCodecKey")).toString();
    const QString refusal = refusalForCodec(id);
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    const VideoCodecChoice* choice = findCodec(id);
    width = vs.value(QStringLiteral("AVVideoWidthKey")).toInt();
    height = vs.value(QStringLiteral("AVVideoHeightKey")).toInt();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        *error = QStringLiteral("The frame size %1 x %2 can't be recorded.").arg(width).arg(height);
        return false;
    }
    // Encoders that subsample chroma or compress 4x4 blocks take sizes rounded down to suit.
    if (choice->evenSize) {
        width &= ~1;
        height &= ~1;
    }
    if (choice->size4) {
        width = std::max(4, width & ~3);
        height = std::max(4, height & ~3);
    }
    if (width <= 0 || height <= 0) {
        *error = QStringLiteral("The frame size is too small to record.");
        return false;
    }
    const double fps = vs.value(QStringLiteral("fps")).toDouble();
    const AVCodec* codec = avcodec_find_encoder_by_name(choice->encoder);
    auto open = [&](AVPixelFormat pixFmt, const char* profileName) -> int {
        avcodec_free_context(&venc);
        venc = avcodec_alloc_context3(codec);
        venc->width = width;
        venc->height = height;
        venc->pix_fmt = pixFmt;
        venc->time_base = AVRational{1, timescale};
        if (fps > 0)
            venc->framerate = av_d2q(fps, 100000);
        else
            venc->framerate = AVRational{timescale / 100 > 0 ? timescale : 3000, 100};
        venc->max_b_frames = 0;   // frames leave the encoder in the order they came
        // The encoder's own threads, one a core: a single one cannot keep up with a 60 Hz canvas at
        // 1280x720 in ProRes, nor in any codec on a busy machine, and its queue then drops frames.
        venc->thread_count = 0;
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        if (id == QLatin1String(PLAVFCodec::kJPEG)) {
            const double q = std::clamp(vs.value(QStringLiteral("AVVideoQualityKey"), 0.76).toDouble(), 0.0, 1.0);
            venc->flags |= AV_CODEC_FLAG_QSCALE;
            venc->global_quality = int(FF_QP2LAMBDA * (2 + (1.0 - q) * 29));
            venc->color_range = AVCOL_RANGE_JPEG;
        } else if (id == QLatin1String(PLAVFCodec::kH264)) {
            av_dict_set(&opts, "preset", "veryfast", 0);
            av_dict_set(&opts, "profile", "high", 0);
            av_dict_set(&opts, "crf", "18", 0);
        } else if (id == QLatin1String(PLAVFCodec::kHEVC)) {
            av_dict_set(&opts, "preset", "ultrafast", 0);
            av_dict_set(&opts, "profile", profileName, 0);
            av_dict_set(&opts, "x265-params", "log-level=error", 0);
            venc->codec_tag = MKTAG('h', 'v', 'c', '1');
        } else if (choice->profile >= 0) {
            av_dict_set_int(&opts, "profile", choice->profile, 0);   // the encoder's own option, not the context's
            av_dict_set(&opts, "vendor", "apl0", 0);
        } else if (id == QLatin1String(PLAVFCodec::kHap)) {
            av_dict_set(&opts, "format", "hap", 0);
        } else if (id == QLatin1String(PLAVFCodec::kHapAlpha)) {
            av_dict_set(&opts, "format", "hap_alpha", 0);
        } else if (id == QLatin1String(PLAVFCodec::kHapQ)) {
            av_dict_set(&opts, "format", "hap_q", 0);
        }
        const int rc = avcodec_open2(venc, codec, &opts);
        av_dict_free(&opts);
        return rc;
    };
    int rc = open(choice->pixFmt, "main10");
    if (rc < 0 && id == QLatin1String(PLAVFCodec::kHEVC)) {
        PLLog("HEVC: this x265 has no 10-bit Main10, recording 8-bit Main instead");
        rc = open(AV_PIX_FMT_YUV420P, "main");
    }
    if (rc < 0) {
        *error = QStringLiteral("The %1 encoder could not be opened: %2").arg(QLatin1String(choice->encoder), averr(rc));
        return false;
    }
    vstream = avformat_new_stream(fmt, nullptr);
    avcodec_parameters_from_context(vstream->codecpar, venc);
    vstream->time_base = venc->time_base;
    if (fps > 0)
        vstream->avg_frame_rate = venc->framerate;
    vframe = av_frame_alloc();
    vframe->format = venc->pix_fmt;
    vframe->width = width;
    vframe->height = height;
    if (av_frame_get_buffer(vframe, 0) < 0) {
        *error = QStringLiteral("Out of memory for a frame.");
        return false;
    }
    // The conversion into the encoder's pixel format on threads of its own too, one a core.
    sws = sws_alloc_context();
    if (sws) {
        av_opt_set_int(sws, "srcw", width, 0);
        av_opt_set_int(sws, "srch", height, 0);
        av_opt_set_int(sws, "src_format", AV_PIX_FMT_RGBA, 0);
        av_opt_set_int(sws, "dstw", width, 0);
        av_opt_set_int(sws, "dsth", height, 0);
        av_opt_set_int(sws, "dst_format", venc->pix_fmt, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(sws, "threads", 0, 0);
        if (sws_init_context(sws, nullptr, nullptr) < 0) {
            sws_freeContext(sws);
            sws = nullptr;
        }
    }
    if (!sws) {
        *error = QStringLiteral("No conversion to the encoder's pixel format.");
        return false;
    }
    return true;
}

bool PLAVFExporter::Impl::openAudio(const QVariantMap& as, QString* error)
{
    const quint32 format = as.value(QStringLiteral("AVFormatIDKey")).toUInt();
    rate = as.value(QStringLiteral("AVSampleRateKey")).toInt();
    channels = as.value(QStringLiteral("AVNumberOfChannelsKey"), 2).toInt();
    if (rate <= 0 || rate > 384000 || channels < 1 || channels > 8) {
        *error = QStringLiteral("The sound format (%1 Hz, %2 channels) can't be recorded.").arg(rate).arg(channels);
        return false;
    }
    const char* name = nullptr;
    AVSampleFormat sfmt = AV_SAMPLE_FMT_S16;
    if (format == PLAVFAudioFormat::kLPCM) {
        name = "pcm_s16le";
    } else if (format == PLAVFAudioFormat::kAAC) {
        name = "aac";
        sfmt = AV_SAMPLE_FMT_FLTP;
    } else if (format == PLAVFAudioFormat::kALAC) {
        name = "alac";
        sfmt = AV_SAMPLE_FMT_S16P;
    } else {
        *error = QStringLiteral("The sound format %1 is not known.").arg(format);
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        *error = QStringLiteral("The encoder %1 is not installed.").arg(QLatin1String(name));
        return false;
    }
    aenc = avcodec_alloc_context3(codec);
    aenc->sample_fmt = sfmt;
    aenc->sample_rate = rate;
    av_channel_layout_default(&aenc->ch_layout, channels);
    aenc->time_base = AVRational{1, rate};
    if (format == PLAVFAudioFormat::kAAC)
        aenc->bit_rate = 64000 * channels;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
        aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(aenc, codec, nullptr);
    if (rc < 0) {
        *error = QStringLiteral("The %1 encoder could not be opened: %2").arg(QLatin1String(name), averr(rc));
        return false;
    }
    astream = avformat_new_stream(fmt, nullptr);
    avcodec_parameters_from_context(astream->codecpar, aenc);
    astream->time_base = aenc->time_base;
    AVChannelLayout in;
    av_channel_layout_default(&in, channels);
    if (swr_alloc_set_opts2(&swr, &aenc->ch_layout, sfmt, rate, &in, AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        *error = QStringLiteral("No conversion to the sound encoder's format.");
        return false;
    }
    fifo = av_audio_fifo_alloc(sfmt, channels, 4096);
    leadFrames = qint64(std::llround(kSoundLeadSeconds * rate));
    // The muxer would hold sound written ahead until pictures come: no longer than the fifo does.
    fmt->max_interleave_delta = int64_t(kSoundLeadSeconds * AV_TIME_BASE);
    aframe = av_frame_alloc();
    // Some four seconds of the track's sound with the heads of small pieces: the writer looks
    // every few milliseconds, a stalled drive shows in the picture queue first.
    ring = std::make_unique<SoundRing>(size_t(rate) * 4 * (size_t(channels) * sizeof(float) + 1));
    return true;
}

PLAVFExporter::PLAVFExporter() : d(std::make_unique<Impl>())
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });   // encoders' statistics are noise in our log
    d->owner = this;
}

PLAVFExporter::~PLAVFExporter()
{
    stopExporting();
    // A delegate may drop the last owner from inside the finished-file report, on the writer.
    if (d->writer.joinable() && d->writer.get_id() == std::this_thread::get_id()) {
        d->writer.detach();
        return;
    }
    waitUntilFinished();
}

void PLAVFExporter::setDelegate(std::weak_ptr<PLAVFExporterDelegate> delegate)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->delegate = std::move(delegate);
}

bool PLAVFExporter::startExportingToFile(const QString& path, const QVariantMap& audioSettings,
                                         const QVariantMap& videoSettings, QString* errorOut)
{
    QString error;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        if (d->started)
            error = QStringLiteral("This exporter has written a file already.");
        d->started = true;
        d->path = path;
    }
    const QByteArray file = path.toUtf8();
    if (error.isEmpty() && avformat_alloc_output_context2(&d->fmt, nullptr, "mov", file.constData()) < 0)
        error = QStringLiteral("No QuickTime writer.");
    if (error.isEmpty()) {
        const double fps = videoSettings.value(QStringLiteral("fps")).toDouble();
        d->timescale = int(std::max(1.0, std::trunc((fps > 0 ? fps : videoSettings.value(QStringLiteral("canvasFPS"), 60).toDouble()) * 100)));
        d->openVideo(videoSettings, &error);
    }
    if (error.isEmpty() && !audioSettings.isEmpty())
        d->openAudio(audioSettings, &error);
    if (error.isEmpty()) {
        const int rc = avio_open(&d->fmt->pb, file.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            error = QStringLiteral("The file \"%1\" could not be made: %2").arg(path, averr(rc));
    }
    if (error.isEmpty()) {
        const int rc = avformat_write_header(d->fmt, nullptr);
        if (rc < 0)
            error = QStringLiteral("The movie's header could not be written: %1").arg(averr(rc));
    }
    if (!error.isEmpty()) {
        PLLog("ERR: movie export to %s refused: %s", qPrintable(path), qPrintable(error));
        d->release();
        {
            std::lock_guard<std::mutex> guard(d->lock);
            d->finished = true;
        }
        if (errorOut)
            *errorOut = error;
        d->tellFinished(error);
        return false;
    }
    d->pkt = av_packet_alloc();
    if (d->ring)
        d->ringClosed.store(false, std::memory_order_release);
    Impl::tellDelegate(d->delegate, [&](PLAVFExporterDelegate& del) { del.exporterStartedWritingFile(this, path); });
    std::lock_guard<std::mutex> guard(d->lock);
    d->writer = std::thread([impl = d.get()] { impl->run(); });
    return true;
}

QString PLAVFExporter::destination() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->path;
}

QImage PLAVFExporter::allocatePixelBufferForExport() const
{
    if (d->width <= 0 || d->height <= 0)
        return QImage();
    QImage img(d->width, d->height, QImage::Format_RGBA8888);
    return img;
}

void PLAVFExporter::exportPixelBuffer(const QImage& frame, qint64 value, qint32 timescale)
{
    if (frame.isNull() || frame.width() != d->width || frame.height() != d->height || timescale <= 0) {
        d->dropped++;
        return;
    }
    const qint64 pts = av_rescale(value, d->timescale, timescale);
    bool slow = false;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        if (!d->writer.joinable() || d->stopping || pts <= d->lastPts) {
            d->dropped++;
            return;
        }
        if (d->queuedFrames >= kQueueFrames) {
            d->dropped++;
            slow = !d->slowReported;
            d->slowReported = true;
        } else {
            d->lastPts = pts;
            Item item;
            item.frame = frame.format() == QImage::Format_RGBA8888 ? frame : frame.convertToFormat(QImage::Format_RGBA8888);
            item.pts = pts;
            d->queue.push_back(std::move(item));
            d->queuedFrames++;
        }
    }
    if (slow) {
        Impl::tellDelegate(d->delegate, [&](PLAVFExporterDelegate& del) { del.exporterReportsSlowDrive(this); });
        return;
    }
    d->wake.notify_one();
}

void PLAVFExporter::exportAudioBuffer(const float* const* planes, int channels, int frames, double rate, double hostTime)
{
    // Called on audio threads: no lock, no allocation, no log. The track's rate, channels and ring
    // are set before the ring opens and never change.
    if (!planes || frames <= 0 || channels < 1 || channels > 8 || !(rate > 0) || d->ringClosed.load(std::memory_order_acquire))
        return;
    if (d->beforeOrigin(hostTime, double(frames) / rate))
        return;
    if (rate != double(d->rate)) {
        const double n = double(frames) * d->rate / rate;
        // The writer fills the gap in the positions with silence when the next sound comes.
        d->offerGap(qint64(std::min(n + 0.5, double(std::numeric_limits<int>::max()))));
        return;
    }
    d->offerSound(channels, frames, hostTime, [&](int c, qint64 f) { return planes[c][f]; });
}

void PLAVFExporter::setAudioTimeOrigin(double hostTime)
{
    d->origin.store(hostTime);
}

void PLAVFExporter::stopExporting()
{
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->stopping = true;
    }
    d->ringClosed.store(true, std::memory_order_release);
    d->wake.notify_one();
}

void PLAVFExporter::waitUntilFinished()
{
    std::unique_lock<std::mutex> guard(d->lock);
    if (!d->started)
        return;
    d->drained.wait(guard, [&] { return d->finished; });
    guard.unlock();
    if (d->writer.joinable() && d->writer.get_id() != std::this_thread::get_id())
        d->writer.join();
}

bool PLAVFExporter::hasAudio() const { return d->aenc != nullptr; }

qint64 PLAVFExporter::audioFramesWritten() const { return d->audioWritten.load(); }
qint64 PLAVFExporter::pendingSoundFrames() const { return d->soundHeld.load(); }
qint64 PLAVFExporter::framesWritten() const { return d->written.load(); }
qint64 PLAVFExporter::framesDropped() const { return d->dropped.load(); }
int PLAVFExporter::pendingFrames() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->queuedFrames;
}

bool PLAVFExporter::Impl::drainEncoder(AVCodecContext* enc, AVStream* st, AVFrame* frame)
{
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        writeError = QStringLiteral("Encoding failed: %1").arg(averr(rc));
        return false;
    }
    while ((rc = avcodec_receive_packet(enc, pkt)) >= 0) {
        // A picture lasts a frame of the recording rate (timescale is that rate times 100): a
        // packet without a duration leaves the movie's last picture out of its edit list.
        if (enc == venc && pkt->duration <= 0)
            pkt->duration = 100;
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        const int wr = av_interleaved_write_frame(fmt, pkt);
        if (wr < 0) {
            writeError = QStringLiteral("Writing the movie failed: %1").arg(averr(wr));
            return false;
        }
    }
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
}

bool PLAVFExporter::Impl::encodeVideo(const QImage& img, qint64 pts)
{
    if (av_frame_make_writable(vframe) < 0)
        return false;
    const uint8_t* src[1] = {img.constBits()};
    const int stride[1] = {int(img.bytesPerLine())};
    sws_scale(sws, src, stride, 0, height, vframe->data, vframe->linesize);
    vframe->pts = pts;
    if (!drainEncoder(venc, vstream, vframe))
        return false;
    written++;
    videoEnd = pts + 100;
    return true;
}

bool PLAVFExporter::Impl::drainSound()
{
    ChunkHead head{};
    while (ring && ring->pop(head, chunk)) {
        if (!soundPlaced) {
            // The first piece lands at its time against the origin.
            soundPlaced = true;
            expectedPos = head.pos;
            const double o = origin.load();
            const qint64 offset = std::isfinite(o) && std::isfinite(head.hostTime) ? qint64(std::llround((head.hostTime - o) * rate)) : 0;
            if (offset > 0 && !feedSilence(offset))
                return false;
            skipFrames = std::max<qint64>(0, -offset);
        }
        qint64 from = 0;
        if (head.pos > expectedPos) {
            if (!feedSilence(head.pos - expectedPos))   // sound that did not fit
                return false;
        } else if (head.pos < expectedPos) {
            from = std::min<qint64>(head.frames, expectedPos - head.pos);   // a late piece of a second caller
        }
        expectedPos = std::max(expectedPos, head.pos + head.frames);
        const qint64 n = head.frames - from;
        if (n <= 0)
            continue;
        if (!feedSound(chunk.data() + from * channels, n))
            return false;
    }
    return true;
}

bool PLAVFExporter::Impl::feedSilence(qint64 frames)
{
    if (silence.size() < size_t(4096 * channels))
        silence.assign(size_t(4096 * channels), 0.0f);
    while (frames > 0) {
        const qint64 n = std::min<qint64>(frames, 4096);
        if (!feedSound(silence.data(), n))
            return false;
        frames -= n;
    }
    return true;
}

bool PLAVFExporter::Impl::feedSound(const float* interleaved, qint64 frames)
{
    if (skipFrames > 0) {
        const qint64 skip = std::min(skipFrames, frames);
        skipFrames -= skip;
        interleaved += skip * channels;
        frames -= skip;
    }
    if (frames <= 0)
        return true;
    const int in = int(frames);
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, channels, in, aenc->sample_fmt, 0) < 0)
        return false;
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(interleaved)};
    const int got = swr_convert(swr, out, in, src, in);
    if (got > 0) {
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got);
        audioIn += got;
    }
    av_freep(&out[0]);
    av_freep(&out);
    // Sound waits for its pictures, but only for the lead: past it, it is written in its place
    // without them, so a source that shows nothing for minutes holds no more than that.
    const qint64 past = audioIn - leadFrames;
    if (past > audioPts && !encodeAudio(past, false))
        return false;
    soundHeld.store(av_audio_fifo_size(fifo));
    return true;
}

// Encodes whole encoder frames up to `limit` frames of the track (no limit below 0); with
// `flush`, the rest up to it too.
bool PLAVFExporter::Impl::encodeAudio(qint64 limit, bool flush)
{
    const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
    for (;;) {
        qint64 room = av_audio_fifo_size(fifo);
        if (limit >= 0)
            room = std::min(room, limit - audioPts);
        if (room <= 0 || (room < frameSize && !flush))
            break;
        const int n = int(std::min<qint64>(frameSize, room));
        av_frame_unref(aframe);
        aframe->nb_samples = n;
        aframe->format = aenc->sample_fmt;
        aframe->sample_rate = aenc->sample_rate;
        av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
        if (av_frame_get_buffer(aframe, 0) < 0)
            return false;
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), n);
        // Held before written: the two never count a frame twice.
        soundHeld.store(av_audio_fifo_size(fifo));
        aframe->pts = audioPts;
        audioPts += n;
        audioWritten.store(audioPts);
        if (!drainEncoder(aenc, astream, aframe))
            return false;
    }
    soundHeld.store(av_audio_fifo_size(fifo));
    return true;
}

void PLAVFExporter::Impl::run()
{
    bool ok = true;
    for (;;) {
        Item item;
        bool have = false, stop = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Sound comes through the ring, which wakes nobody: look at it every few milliseconds.
            wake.wait_for(guard, std::chrono::milliseconds(aenc ? 5 : 500), [&] { return stopping || !queue.empty(); });
            if (!queue.empty()) {
                item = std::move(queue.front());
                queue.pop_front();
                queuedFrames--;
                have = true;
            } else {
                stop = stopping;
            }
        }
        if (ok && aenc)
            ok = drainSound() && encodeAudio(std::max<qint64>(0, videoEndInSoundFrames()), false);   // held back until pictures come
        if (ok && have)
            ok = encodeVideo(item.frame, item.pts);   // after a failure the rest is discarded, the file is still closed
        if (stop)
            break;
    }
    if (ok && aenc) {
        ok = drainSound();
        // The track lasts as long as the pictures: silence to their end, or cut there. Sound
        // already written past them (pictures that stopped for longer than the lead) is all kept.
        qint64 end = videoEndInSoundFrames();
        if (end >= 0 && audioPts > end)
            end = -1;
        if (ok && end >= 0 && audioIn < end)
            ok = feedSilence(end - audioIn);
        ok = ok && encodeAudio(end, true) && drainEncoder(aenc, astream, nullptr);
        soundHeld.store(0);   // what is left past the pictures is not written
    }
    if (ok)
        ok = drainEncoder(venc, vstream, nullptr);
    const int rc = av_write_trailer(fmt);
    if (ok && rc < 0) {
        ok = false;
        writeError = QStringLiteral("Finishing the movie failed: %1").arg(averr(rc));
    }
    if (fmt->pb && fmt->pb->error < 0 && writeError.isEmpty())
        writeError = QStringLiteral("Writing the movie failed: %1").arg(averr(fmt->pb->error));
    const QString error = writeError;
    release();
    if (!error.isEmpty())
        PLLog("ERR: movie %s: %s", qPrintable(path), qPrintable(error));
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    drained.notify_all();
    tellFinished(error);
}
