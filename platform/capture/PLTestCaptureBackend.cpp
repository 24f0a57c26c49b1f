/*
 * Plays generated pictures and sound as if they came from capture devices. open() leads to
 * openWithAudio(), which checks the scripted device list and busy marks, then makes a Stream with
 * an FFmpeg picture source and, for a muxed device, a sine source. Frames leave through
 * deliverOne(), called by a paced stream's own thread and by pump(). The backend keeps plain
 * pointers to its open streams; a stream removes itself in stop() and holds the backend by
 * shared_ptr until then.
 */
#include "platform/capture/PLTestCaptureBackend.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <thread>

namespace {

// Null for a code the source can't draw, such as MJPEG: the description then comes out empty and
// the opening fails. Both NV12 codes draw the same pictures.
const char* ffmpegPixelFormatName(uint32_t code)
{
    switch (code) {
    case kPLPixelFormatUYVY: return "uyvy422";
    case kPLPixelFormatYUYV: return "yuyv422";
    case kPLPixelFormatNV12Video:
    case kPLPixelFormatNV12Full: return "nv12";
    case kPLPixelFormatI420: return "yuv420p";
    case kPLPixelFormatBGRA: return "bgra";
    case kPLPixelFormatRGBA: return "rgba";
    default: return nullptr;
    }
}

int planesOf(uint32_t code)
{
    switch (code) {
    case kPLPixelFormatNV12Video:
    case kPLPixelFormatNV12Full: return 2;
    case kPLPixelFormatI420: return 3;
    default: return 1;
    }
}

// An FFmpeg source filter chain, as a filter description, ending in the given sink.
class FilterGraphSource {
public:
    // Builds the graph sink first, so the parser has something to join the chain's end to. On
    // failure sink_ is set to null, which is what ok() looks at; the filter itself stays with the
    // graph, which the destructor frees.
    FilterGraphSource(const char* sink, const QByteArray& description)
    {
        graph_ = avfilter_graph_alloc();
        if (!graph_ || description.isEmpty()
            || avfilter_graph_create_filter(&sink_, avfilter_get_by_name(sink), "out", nullptr, nullptr, graph_) < 0) {
            sink_ = nullptr;
            return;
        }
        AVFilterInOut* in = avfilter_inout_alloc();
        // From the parser's side the sink's input is an open end, and "out" is the label FFmpeg
        // gives an unlabelled last output, so the two get linked.
        in->name = av_strdup("out");
        in->filter_ctx = sink_;
        in->pad_idx = 0;
        in->next = nullptr;
        const int r = avfilter_graph_parse_ptr(graph_, description.constData(), &in, nullptr, nullptr);
        avfilter_inout_free(&in);
        if (r < 0 || avfilter_graph_config(graph_, nullptr) < 0) {
            sink_ = nullptr;
            return;
        }
        frame_ = av_frame_alloc();
    }
    ~FilterGraphSource()
    {
        av_frame_free(&frame_);
        avfilter_graph_free(&graph_);
    }
    FilterGraphSource(const FilterGraphSource&) = delete;
    FilterGraphSource& operator=(const FilterGraphSource&) = delete;
    bool ok() const { return sink_ && frame_; }

protected:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// testsrc2 rounds its size down to whole chroma blocks of the format it draws in, so an odd
// size would come out a row or column short: it draws the next even size, and the frame is the
// format's size out of it, as a camera's odd frame holds its last chroma row whole.
QByteArray testPatternDescription(const PLCaptureFormat& f)
{
    const char* pf = ffmpegPixelFormatName(f.pixelFormat);
    if (!pf || f.width <= 0 || f.height <= 0)
        return {};
    // An unknown duration falls back to 30 fps, as frameDuration() does in the stream. The (n + 1)
    // & ~1 below rounds up to even: 121 x 75 is drawn as 122 x 76, while 1280 stays 1280.
    const double fps = f.minFrameDuration > 0 ? 1.0 / f.minFrameDuration : 30.0;
    return QStringLiteral("testsrc2=size=%1x%2:rate=%3,format=%4")
        .arg((f.width + 1) & ~1).arg((f.height + 1) & ~1).arg(fps, 0, 'f', 3).arg(QLatin1String(pf)).toLatin1();
}

// testsrc2 through a format filter into a sink.
class TestSource : public FilterGraphSource {
public:
    explicit TestSource(const PLCaptureFormat& f)
        : FilterGraphSource("buffersink", testPatternDescription(f)), width_(f.width), height_(f.height)
    {
    }
    // The next frame, of the format's size, valid until the next call.
    bool next(PLCapturedFrame& out, uint32_t code, double pts)
    {
        if (!ok())
            return false;
        av_frame_unref(frame_);
        if (av_buffersink_get_frame(sink_, frame_) < 0 || frame_->width < width_ || frame_->height < height_)
            return false;
        out.pixelFormat = code;
        out.width = width_;
        out.height = height_;
        out.planeCount = planesOf(code);
        for (int p = 0; p < out.planeCount; ++p) {
            out.planes[p] = frame_->data[p];
            out.bytesPerRow[p] = size_t(frame_->linesize[p]);
            out.planeHeight[p] = p == 0 ? size_t(height_) : size_t((height_ + 1) / 2);
        }
        out.pts = pts;
        return true;
    }

private:
    int width_, height_;
};

QByteArray sineDescription()
{
    const QString wave = QStringLiteral("%1*sin(2*PI*%2*t)").arg(PLTestCaptureBackend::kSinePeak).arg(PLTestCaptureBackend::kSineFrequency);
    // Two expressions parted by '|' make the two channels, both the same wave. aformat then turns
    // them into interleaved 16-bit samples, so data[0] holds both channels, as PLCapturedAudio
    // wants.
    return QStringLiteral("aevalsrc=%1|%1:s=%2:c=stereo,aformat=sample_fmts=s16")
        .arg(wave).arg(PLTestCaptureBackend::kSineSampleRate).toLatin1();
}

// A sine on both channels of a stereo 16-bit stream, from FFmpeg's expression source, taken a given number of frames at a time.
class SineSource : public FilterGraphSource {
public:
    SineSource() : FilterGraphSource("abuffersink", sineDescription()) {}
    static constexpr PLCapturedAudioFormat kFormat{PLCapturedAudio::SampleFormat::Int16, PLTestCaptureBackend::kSineSampleRate, 2};
    // The next n frames, valid until the next call.
    bool next(int n, PLCapturedAudio& out, double hostTime)
    {
        if (!ok() || n <= 0)
            return false;
        av_frame_unref(frame_);
        if (av_buffersink_get_samples(sink_, frame_, n) < 0 || frame_->nb_samples <= 0)
            return false;
        out.sampleFormat = kFormat.sampleFormat;
        out.sampleRate = kFormat.sampleRate;
        out.channels = kFormat.channels;
        out.frames = uint32_t(frame_->nb_samples);
        out.samples = frame_->data[0];
        out.hostTime = hostTime;
        return true;
    }
};

} // namespace

// One open device. Its status moves once, from Running to Stopped or Unplugged, and delivery ends
// with it. lock_ guards the status, deliver_ the counters and sources; where both are needed,
// deliver_ is taken first.
class PLTestCaptureBackend::Stream : public PLCaptureStream {
public:
    Stream(std::shared_ptr<PLTestCaptureBackend> owner, QString uid, PLCaptureFormat format, FrameHandler frames,
           AudioHandler audio, StatusHandler statusChanged, bool paced)
        : owner_(std::move(owner)), uid_(std::move(uid)), format_(format), source_(format), frames_(std::move(frames)),
          audio_(std::move(audio)), statusChanged_(std::move(statusChanged))
    {
        if (audio_)
            sine_ = std::make_unique<SineSource>();
        start_ = std::chrono::steady_clock::now();   // open once its sources are made: its first frame is due now
        if (paced)
            thread_ = std::thread([this] { run(); });
    }
    ~Stream() override { stop(); }

    bool ok() const { return source_.ok(); }
    QString uid() const { return uid_; }

    void stop() override
    {
        {
            std::lock_guard g(lock_);
            if (status_ == PLCaptureStatus::Running)
                status_ = PLCaptureStatus::Stopped;
            wake_.notify_all();
        }
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        // The local copy keeps the backend alive until its lock is released; the reset below may
        // drop the last reference. A second stop() finds owner_ null and skips this.
        if (auto o = owner_) {
            std::lock_guard g(o->lock_);
            std::erase(o->streams_, this);
        }
        owner_.reset();
    }
    PLCaptureStatus status() const override
    {
        std::lock_guard g(lock_);
        return status_;
    }
    std::optional<PLCapturedAudioFormat> audioFormat() const override
    {
        if (!sine_)
            return std::nullopt;
        return SineSource::kFormat;
    }
    // Called by the backend's unplug(), on that caller's thread. A stream that has already ended
    // is told nothing. The handler is copied under the lock and called after it, so it can ask for
    // status() without a deadlock.
    void unplugged()
    {
        StatusHandler h;
        {
            std::lock_guard g(lock_);
            if (status_ != PLCaptureStatus::Running)
                return;
            status_ = PLCaptureStatus::Unplugged;
            h = statusChanged_;
            wake_.notify_all();
        }
        if (h)
            h(PLCaptureStatus::Unplugged);
    }
    // The next frame, or with `frame` the one of that number when it is further on (the frames
    // between are dropped; their sound comes with it).
    bool deliverOne(int64_t frame = 0)
    {
        // One delivery at a time, handlers included, so a handler must not pump its own stream.
        std::lock_guard d(deliver_);
        if (status() != PLCaptureStatus::Running)
            return false;
        // With the default 0 the count stands; with a later number it jumps, and the sound owed
        // grows with it. The picture source still advances by one frame, so a drop shows in pts,
        // not in the pattern.
        count_ = std::max(count_, frame);
        PLCapturedFrame f;
        if (!source_.next(f, format_.pixelFormat, double(count_) * frameDuration()))
            return false;
        // Before the frame, so that a recipient has the sound up to a frame's time when the frame
        // arrives, and before ++count_, since the sound owed is worked out from this frame's
        // number.
        deliverSound();
        ++count_;
        // A null handler still counts as delivered, which lets pump() drive a stream for its
        // sound.
        if (frames_)
            frames_(f);
        return true;
    }

private:
    double frameDuration() const { return format_.minFrameDuration > 0 ? format_.minFrameDuration : 1.0 / 30; }
    // The sound up to this frame's time, stamped as if it had played from the stream's opening.
    void deliverSound()
    {
        if (!sine_)
            return;
        const double rate = PLTestCaptureBackend::kSineSampleRate;
        // Computed from the start rather than added up per frame, so rounding errors don't gather.
        // At 30 fps frame 0 owes nothing and frame 1 a thirtieth of the rate; a jump from frame 0
        // to frame 9 gives one block nine times as long.
        const int64_t due = std::llround(double(count_) * frameDuration() * rate);
        const double opened = std::chrono::duration<double>(start_.time_since_epoch()).count();
        PLCapturedAudio a;
        if (due > soundFrames_ && sine_->next(int(due - soundFrames_), a, opened + double(soundFrames_) / rate)) {
            soundFrames_ += a.frames;
            audio_(a);
        }
    }
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto start = start_;
        for (int64_t i = 0;; ++i) {
            const auto due = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(double(i) * frameDuration()));
            {
                std::unique_lock g(lock_);
                // Wakes early when stop() or unplugged() changes the status, which they do under
                // lock_ so the wake-up isn't lost.
                wake_.wait_until(g, due, [this] { return status_ != PLCaptureStatus::Running; });
                if (status_ != PLCaptureStatus::Running)
                    return;
            }
            // A camera keeps its clock: what a slow consumer kept it from delivering in time is
            // dropped, so its frames and sound stay on the host clock.
            const auto late = std::chrono::duration<double>(clock::now() - start).count() / frameDuration();
            // Rounds down to the frame whose time has come. Held up from frame 0 until 0.35 s at
            // 30 fps, late is 10.5, so frame 10 goes out and 1 to 9 are dropped; max() keeps i
            // when rounding would put late just below it.
            i = std::max(i, int64_t(late));
            deliverOne(i);
        }
    }

    std::shared_ptr<PLTestCaptureBackend> owner_;
    QString uid_;
    PLCaptureFormat format_;
    TestSource source_;
    FrameHandler frames_;
    AudioHandler audio_;
    std::unique_ptr<SineSource> sine_;   // for a muxed device's stream
    int64_t soundFrames_ = 0;
    StatusHandler statusChanged_;
    std::chrono::steady_clock::time_point start_;   // set before the thread, never after
    mutable std::mutex lock_;
    std::mutex deliver_;
    std::condition_variable wake_;
    PLCaptureStatus status_ = PLCaptureStatus::Running;
    int64_t count_ = 0;
    std::thread thread_;
};

PLTestCaptureBackend::PLTestCaptureBackend(bool paced) : paced_(paced) {}
PLTestCaptureBackend::~PLTestCaptureBackend() = default;

PLCaptureDeviceInfo PLTestCaptureBackend::standardDevice(const QString& uniqueID, const QString& name)
{
    PLCaptureDeviceInfo d;
    d.uniqueID = uniqueID;
    d.localizedName = name;
    d.modelID = QStringLiteral("testsrc2");
    d.transport = QStringLiteral("virt");
    const double t = 1.0 / 30;
    d.formats = {{kPLPixelFormatUYVY, 1280, 720, t, t}, {kPLPixelFormatYUYV, 640, 480, t, t},
                 {kPLPixelFormatNV12Video, 320, 240, t, t}, {kPLPixelFormatI420, 320, 240, t, t}};
    return d;
}

QList<PLCaptureDeviceInfo> PLTestCaptureBackend::devices()
{
    std::lock_guard g(lock_);
    return devices_;
}

std::unique_ptr<PLCaptureStream> PLTestCaptureBackend::open(const QString& uniqueID, const PLCaptureFormat& format,
                                                            FrameHandler frames, StatusHandler statusChanged,
                                                            PLCaptureStatus* status, QString* error)
{
    return openWithAudio(uniqueID, format, std::move(frames), nullptr, std::move(statusChanged), status, error);
}

// Checks under the lock but builds the stream outside it: a stream that fails is destroyed here,
// and its stop() takes the same lock. The format isn't compared with the device's list; it fails
// when the source can't draw it.
std::unique_ptr<PLCaptureStream> PLTestCaptureBackend::openWithAudio(const QString& uniqueID, const PLCaptureFormat& format,
                                                                     FrameHandler frames, AudioHandler audio,
                                                                     StatusHandler statusChanged, PLCaptureStatus* status,
                                                                     QString* error)
{
    auto fail = [&](PLCaptureStatus s, const QString& why) -> std::unique_ptr<PLCaptureStream> {
        if (status)
            *status = s;
        if (error)
            *error = why;
        return nullptr;
    };
    {
        std::lock_guard g(lock_);
        const auto d = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.uniqueID == uniqueID; });
        if (d == devices_.end())
            return fail(PLCaptureStatus::Unplugged, QStringLiteral("no such device"));
        if (busy_.count(uniqueID))
            return fail(PLCaptureStatus::Busy, QStringLiteral("Device or resource busy"));
        if (!d->muxed)
            audio = nullptr;   // a camera without sound of its own
    }
    auto s = std::make_unique<Stream>(shared_from_this(), uniqueID, format, std::move(frames), std::move(audio),
                                      std::move(statusChanged), paced_);
    if (!s->ok()) {
        s.reset();
        return fail(PLCaptureStatus::Failed, QStringLiteral("unsupported format ") + format.description());
    }
    {
        std::lock_guard g(lock_);
        streams_.push_back(s.get());
    }
    if (status)
        *status = PLCaptureStatus::Running;
    return s;
}

void PLTestCaptureBackend::setDevicesChangedHandler(std::function<void()> handler)
{
    std::lock_guard g(lock_);
    changedHandler_ = std::move(handler);
}

// Calls a copy with the lock released, so the handler may call devices().
void PLTestCaptureBackend::changed()
{
    std::function<void()> h;
    {
        std::lock_guard g(lock_);
        h = changedHandler_;
    }
    if (h)
        h();
}

void PLTestCaptureBackend::plug(const PLCaptureDeviceInfo& device)
{
    {
        std::lock_guard g(lock_);
        // A known ID is replaced and moves to the end of the list, so plugging again changes a
        // device's formats without duplicating it.
        devices_.removeIf([&](const auto& d) { return d.uniqueID == device.uniqueID; });
        devices_.append(device);
    }
    changed();
}

// Notes the device's streams under the lock and tells them after releasing it, since a status
// handler may call back into the backend. The change is reported even when no device had the ID.
void PLTestCaptureBackend::unplug(const QString& uniqueID)
{
    std::vector<Stream*> gone;
    {
        std::lock_guard g(lock_);
        devices_.removeIf([&](const auto& d) { return d.uniqueID == uniqueID; });
        for (auto* s : streams_)
            if (s->uid() == uniqueID)
                gone.push_back(s);
    }
    for (auto* s : gone)
        s->unplugged();
    changed();
}

// Affects later openings; streams already open go on, and the mark outlasts unplugging.
void PLTestCaptureBackend::setBusy(const QString& uniqueID, bool busy)
{
    std::lock_guard g(lock_);
    if (busy)
        busy_.insert(uniqueID);
    else
        busy_.erase(uniqueID);
}

// Gives each stream of the device one frame per round, on the caller's thread, and returns the sum
// over streams: two running streams and n = 3 make 6. Ended ones add 0.
int PLTestCaptureBackend::pump(const QString& uniqueID, int n)
{
    std::vector<Stream*> mine;
    {
        std::lock_guard g(lock_);
        for (auto* s : streams_)
            if (s->uid() == uniqueID)
                mine.push_back(s);
    }
    int delivered = 0;
    for (int i = 0; i < n; ++i)
        for (auto* s : mine)
            delivered += s->deliverOne() ? 1 : 0;
    return delivered;
}
