#include "platform/capture/PLTestCaptureBackend.h"

#include "platform/foundation/PLLog.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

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

// testsrc2 through a format filter into a sink.
class TestSource {
public:
    TestSource(const PLCaptureFormat& f)
    {
        const char* pf = ffmpegPixelFormatName(f.pixelFormat);
        graph_ = avfilter_graph_alloc();
        if (!pf || !graph_ || f.width <= 0 || f.height <= 0)
            return;
        const double fps = f.minFrameDuration > 0 ? 1.0 / f.minFrameDuration : 30.0;
        if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) < 0)
            return;
        AVFilterInOut* in = avfilter_inout_alloc();
        in->name = av_strdup("out");
        in->filter_ctx = sink_;
        in->pad_idx = 0;
        in->next = nullptr;
        const QByteArray desc = QStringLiteral("testsrc2=size=%1x%2:rate=%3,format=%4")
                                    .arg(f.width).arg(f.height).arg(fps, 0, 'f', 3).arg(QLatin1String(pf)).toLatin1();
        const int r = avfilter_graph_parse_ptr(graph_, desc.constData(), &in, nullptr, nullptr);
        avfilter_inout_free(&in);
        if (r < 0 || avfilter_graph_config(graph_, nullptr) < 0) {
            sink_ = nullptr;
            return;
        }
        frame_ = av_frame_alloc();
    }
    ~TestSource()
    {
        av_frame_free(&frame_);
        avfilter_graph_free(&graph_);
    }
    bool ok() const { return sink_ && frame_; }
    // The next frame, valid until the next call.
    bool next(PLCapturedFrame& out, uint32_t code, double pts)
    {
        av_frame_unref(frame_);
        if (!ok() || av_buffersink_get_frame(sink_, frame_) < 0)
            return false;
        out.pixelFormat = code;
        out.width = frame_->width;
        out.height = frame_->height;
        out.planeCount = planesOf(code);
        for (int p = 0; p < out.planeCount; ++p) {
            out.planes[p] = frame_->data[p];
            out.bytesPerRow[p] = size_t(frame_->linesize[p]);
            out.planeHeight[p] = p == 0 ? size_t(frame_->height) : size_t((frame_->height + 1) / 2);
        }
        out.pts = pts;
        return true;
    }

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
};

} // namespace

class PLTestCaptureBackend::Stream : public PLCaptureStream {
public:
    Stream(std::shared_ptr<PLTestCaptureBackend> owner, QString uid, PLCaptureFormat format, FrameHandler frames,
           StatusHandler statusChanged, bool paced)
        : owner_(std::move(owner)), uid_(std::move(uid)), format_(format), source_(format), frames_(std::move(frames)),
          statusChanged_(std::move(statusChanged))
    {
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
    bool deliverOne()
    {
        std::lock_guard d(deliver_);
        if (status() != PLCaptureStatus::Running)
            return false;
        PLCapturedFrame f;
        if (!source_.next(f, format_.pixelFormat, double(count_) * frameDuration()))
            return false;
        ++count_;
        if (frames_)
            frames_(f);
        return true;
    }

private:
    double frameDuration() const { return format_.minFrameDuration > 0 ? format_.minFrameDuration : 1.0 / 30; }
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        for (int64_t i = 0;; ++i) {
            const auto due = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(double(i) * frameDuration()));
            {
                std::unique_lock g(lock_);
                wake_.wait_until(g, due, [this] { return status_ != PLCaptureStatus::Running; });
                if (status_ != PLCaptureStatus::Running)
                    return;
            }
            deliverOne();
        }
    }

    std::shared_ptr<PLTestCaptureBackend> owner_;
    QString uid_;
    PLCaptureFormat format_;
    TestSource source_;
    FrameHandler frames_;
    StatusHandler statusChanged_;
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
    auto fail = [&](PLCaptureStatus s, const QString& why) -> std::unique_ptr<PLCaptureStream> {
        if (status)
            *status = s;
        if (error)
            *error = why;
        return nullptr;
    };
    {
        std::lock_guard g(lock_);
        if (std::none_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d.uniqueID == uniqueID; }))
            return fail(PLCaptureStatus::Unplugged, QStringLiteral("no such device"));
        if (busy_.count(uniqueID))
            return fail(PLCaptureStatus::Busy, QStringLiteral("Device or resource busy"));
    }
    auto s = std::make_unique<Stream>(shared_from_this(), uniqueID, format, std::move(frames), std::move(statusChanged), paced_);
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
        devices_.removeIf([&](const auto& d) { return d.uniqueID == device.uniqueID; });
        devices_.append(device);
    }
    changed();
}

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

void PLTestCaptureBackend::setBusy(const QString& uniqueID, bool busy)
{
    std::lock_guard g(lock_);
    if (busy)
        busy_.insert(uniqueID);
    else
        busy_.erase(uniqueID);
}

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
