/*
 * Finds V4L2 capture nodes, opens one in a requested format and hands its frames to a callback.
 * Each listing probes the nodes afresh, and open() looks up its device through the same probe, so
 * the ID is what links a listed device to a later open(). A stream negotiates its format first,
 * then maps and queues its buffers, then starts streaming and its thread, which dequeues a buffer,
 * delivers it and queues it again. A separate monitor thread waits on udev and calls the change
 * handler. Both threads are ended by clearing or setting an atomic flag, writing an eventfd and
 * joining.
 */
#include "platform/capture/PLV4L2CaptureBackend.h"

#include "platform/foundation/PLLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <libudev.h>
#include <libv4l2.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Retries a call that a signal interrupted, so callers see only real results; on failure errno
// still holds the reason, which they pass to statusForErrno().
int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = v4l2_ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// Anything not known to mean "in use" or "gone" counts as Failed, for instance EINVAL or EIO.
PLCaptureStatus statusForErrno(int e)
{
    if (e == EBUSY)
        return PLCaptureStatus::Busy;
    if (e == ENODEV || e == ENOENT || e == ENXIO)
        return PLCaptureStatus::Unplugged;
    return PLCaptureStatus::Failed;
}

// Pairs the public description with the /dev path, which open() needs but devices() doesn't give
// out.
struct Node {
    QString path;
    PLCaptureDeviceInfo info;
};

// Walks three nested enumerations, pixel format, frame size and frame interval, each ending when
// the driver refuses the next index. One entry comes out per combination.
QList<PLCaptureFormat> formatsOf(int fd)
{
    QList<PLCaptureFormat> out;
    v4l2_fmtdesc fd_{};
    fd_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (fd_.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &fd_) == 0; ++fd_.index) {
        // libv4l2 also lists formats it would produce by converting; skipping them leaves what the
        // device delivers itself.
        if (fd_.flags & V4L2_FMT_FLAG_EMULATED)
            continue;
        const uint32_t code = PLV4L2CaptureBackend::pixelFormatFromV4L2(fd_.pixelformat);
        if (!code)
            continue;
        v4l2_frmsizeenum fs{};
        fs.pixel_format = fd_.pixelformat;
        for (fs.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
            uint32_t w = 0, h = 0;
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                w = fs.discrete.width;
                h = fs.discrete.height;
            } else {
                // A stepwise or continuous range is offered only at its largest size.
                w = fs.stepwise.max_width;
                h = fs.stepwise.max_height;
            }
            v4l2_frmivalenum fi{};
            fi.pixel_format = fd_.pixelformat;
            fi.width = w;
            fi.height = h;
            bool any = false;
            for (fi.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &fi) == 0; ++fi.index) {
                if (fi.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                    // V4L2 gives seconds per frame as a fraction, so 1/30 becomes about 0.0333; a
                    // zero denominator yields 0 instead of a division by zero.
                    const double d = fi.discrete.denominator ? double(fi.discrete.numerator) / fi.discrete.denominator : 0;
                    out.append({code, int(w), int(h), d, d});
                } else {
                    const auto& sw = fi.stepwise;
                    const double mn = sw.min.denominator ? double(sw.min.numerator) / sw.min.denominator : 0;
                    const double mx = sw.max.denominator ? double(sw.max.numerator) / sw.max.denominator : 0;
                    // Here the shortest and longest durations differ, so the entry stands for a
                    // range of rates.
                    out.append({code, int(w), int(h), mn, mx});
                }
                any = true;
                if (fi.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                    break;
            }
            // A size without interval information is still offered, with durations of 0; open()
            // then leaves the device's rate alone.
            if (!any)
                out.append({code, int(w), int(h), 0, 0});
            // A range is described wholly by its entry at index 0, so there is nothing further to
            // enumerate.
            if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
    return out;
}

QList<Node> listNodes()
{
    QList<Node> nodes;
    for (int i = 0; i < 64; ++i) {
        const QString path = QStringLiteral("/dev/video%1").arg(i);
        const int fd = v4l2_open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
        // Node numbers can have gaps, so a node that won't open is skipped and the search goes on.
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // One physical device may own several nodes: capabilities describes the whole device,
            // device_caps just this node. Without the distinction a metadata node could pass for a
            // camera.
            const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
                Node n;
                n.path = path;
                const QString bus = QString::fromUtf8(reinterpret_cast<const char*>(cap.bus_info));
                // The bus position serves as the ID, which tells two cameras of the same model
                // apart; the path stands in when the driver reports no bus.
                n.info.uniqueID = QStringLiteral("v4l2:") + (bus.isEmpty() ? path : bus);
                n.info.localizedName = QString::fromUtf8(reinterpret_cast<const char*>(cap.card));
                n.info.modelID = QString::fromUtf8(reinterpret_cast<const char*>(cap.driver));
                n.info.transport = bus.startsWith(QLatin1String("usb")) ? QStringLiteral("usb ") : QStringLiteral("othr");
                n.info.formats = formatsOf(fd);
                // Nodes of one device can share a bus string. The first one found is kept, so an
                // ID names a single path when open() looks it up.
                if (std::none_of(nodes.begin(), nodes.end(), [&](const Node& o) { return o.info.uniqueID == n.info.uniqueID; }))
                    nodes.append(n);
            }
        }
        v4l2_close(fd);
    }
    return nodes;
}

class V4L2Stream : public PLCaptureStream {
public:
    // Takes ownership of fd: from here on the destructor closes it, also when mapBuffers() or
    // streamOn() fails.
    V4L2Stream(int fd, uint32_t code, v4l2_pix_format pix, PLCaptureBackend::FrameHandler frames,
               PLCaptureBackend::StatusHandler statusChanged)
        : fd_(fd), code_(code), pix_(pix), frames_(std::move(frames)), statusChanged_(std::move(statusChanged))
    {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~V4L2Stream() override
    {
        // The thread must have ended before the buffers are unmapped and the decoder freed, since
        // deliver() reads both.
        stop();
        for (auto& b : buffers_)
            if (b.start)
                v4l2_munmap(b.start, b.length);
        if (decoder_)
            avcodec_free_context(&decoder_);
        av_frame_free(&decoded_);
        av_packet_free(&packet_);
        if (fd_ >= 0)
            v4l2_close(fd_);
        if (wake_ >= 0)
            ::close(wake_);
    }

    // Must run before streamOn(): it leaves every mapped buffer queued, so the driver has
    // somewhere to write from the first frame.
    bool mapBuffers(QString* error)
    {
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant a different count than the four asked for; with fewer than two, it
        // could not fill one while another is being delivered.
        if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = req.type;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0)
                return false;
            void* p = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED)
                return false;
            // Pushed in index order, so a position in buffers_ equals the V4L2 buffer index that
            // run() gets back from VIDIOC_DQBUF.
            buffers_.push_back({p, b.length});
            if (xioctl(fd_, VIDIOC_QBUF, &b) < 0)
                return false;
        }
        if (code_ == kPLPixelFormatMJPEG) {
            const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            decoder_ = c ? avcodec_alloc_context3(c) : nullptr;
            if (!decoder_ || avcodec_open2(decoder_, c, nullptr) < 0)
                return false;
            decoded_ = av_frame_alloc();
            packet_ = av_packet_alloc();
        }
        return true;
    }

    // Returns 0 or the errno of the failed start.
    int streamOn()
    {
        v4l2_buf_type t = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &t) < 0)
            return errno;
        // Set before the thread starts, because run() leaves its loop as soon as it sees running_
        // false.
        running_ = true;
        streaming_ = true;
        thread_ = std::thread([this] { run(); });
        return 0;
    }

    void stop() override
    {
        // A stream that failed on its thread has ended its loop but still needs joining.
        running_ = false;
        // Makes the eventfd readable, so a poll() in progress returns at once instead of at its
        // timeout.
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        // A handler may call stop() on the stream's own thread, which cannot join itself.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        // The exchange lets just one call turn streaming off, however often stop() runs; the
        // destructor calls it again.
        if (streaming_.exchange(false)) {
            v4l2_buf_type t = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd_, VIDIOC_STREAMOFF, &t);
        }
        // Unplugged or Failed, set by fail(), is kept as the reason the stream ended.
        if (status_ == PLCaptureStatus::Running)
            status_ = PLCaptureStatus::Stopped;
    }
    PLCaptureStatus status() const override { return status_.load(); }

private:
    void run()
    {
        while (running_) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // The 200 ms timeout only bounds how long the loop goes without looking at running_
            // again.
            const int r = ::poll(p, 2, 200);
            if (!running_)
                return;
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                continue;
            if (p[0].revents & (POLLERR | POLLHUP)) {
                fail(PLCaptureStatus::Unplugged);
                return;
            }
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
                // The descriptor is non-blocking, so a wakeup without a filled buffer ends here
                // and the loop polls again.
                if (errno == EAGAIN)
                    continue;
                fail(statusForErrno(errno) == PLCaptureStatus::Failed ? PLCaptureStatus::Failed : PLCaptureStatus::Unplugged);
                return;
            }
            // The frame handler gets pointers into the mapped buffer or the decoder's frame, valid
            // only during the call; it must copy what it wants to keep.
            if (b.index < buffers_.size())
                deliver(static_cast<const uint8_t*>(buffers_[b.index].start), b.bytesused,
                        double(b.timestamp.tv_sec) + double(b.timestamp.tv_usec) * 1e-6);
            // Returned to the driver only after delivery, since the driver may overwrite the
            // buffer from this point on.
            if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) {
                fail(statusForErrno(errno));
                return;
            }
        }
    }

    // Runs on the stream's thread. The status is stored before the callback, so a handler that
    // asks status() sees the new one. Streaming is left on for stop() to end.
    void fail(PLCaptureStatus s)
    {
        status_ = s;
        running_ = false;
        if (statusChanged_)
            statusChanged_(s);
    }

    // Describes the planes in place without copying pixels; only MJPEG goes through a decoder
    // first.
    void deliver(const uint8_t* data, size_t used, double pts)
    {
        PLCapturedFrame f;
        f.width = int(pix_.width);
        f.height = int(pix_.height);
        f.pts = pts;
        if (code_ == kPLPixelFormatMJPEG) {
            packet_->data = const_cast<uint8_t*>(data);
            packet_->size = int(used);
            // A damaged picture costs just that frame; the stream goes on with the next.
            if (avcodec_send_packet(decoder_, packet_) < 0 || avcodec_receive_frame(decoder_, decoded_) < 0)
                return;
            const int fmt = decoded_->format;
            if (fmt != AV_PIX_FMT_YUVJ420P && fmt != AV_PIX_FMT_YUV420P && fmt != AV_PIX_FMT_YUVJ422P && fmt != AV_PIX_FMT_YUV422P)
                return;
            // 4:2:2 is read as 4:2:0 by skipping every other chroma row.
            const size_t step = (fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUV422P) ? 2 : 1;
            f.pixelFormat = kPLPixelFormatI420;
            f.width = decoded_->width;
            f.height = decoded_->height;
            f.planeCount = 3;
            for (int i = 0; i < 3; ++i) {
                f.planes[i] = decoded_->data[i];
                // For 4:2:2 at 640x480 with a chroma linesize of 320, the stride becomes 640 over
                // 240 rows, so rows 0, 2, 4 and so on are read.
                f.bytesPerRow[i] = size_t(decoded_->linesize[i]) * (i ? step : 1);
                // Rounded up, so the last row of an odd height has chroma: 75 rows need 38.
                f.planeHeight[i] = i ? size_t(f.height + 1) / 2 : size_t(f.height);
            }
            frames_(f);
            av_frame_unref(decoded_);
            return;
        }
        const size_t bpl = pix_.bytesperline;
        f.pixelFormat = code_;
        f.planes[0] = data;
        f.bytesPerRow[0] = bpl;
        f.planeHeight[0] = pix_.height;
        // Grows to the bytes the whole layout takes. NV12 at 1280x720 with 1280 bytes per line:
        // 921600 for luma plus 1280 * 360 = 460800 for chroma, 1382400 in all.
        size_t need = bpl * pix_.height;
        if (code_ == kPLPixelFormatNV12Video) {
            f.planeCount = 2;
            f.planes[1] = data + need;
            f.bytesPerRow[1] = bpl;
            f.planeHeight[1] = (pix_.height + 1) / 2;
            need += bpl * f.planeHeight[1];
        } else if (code_ == kPLPixelFormatI420) {
            f.planeCount = 3;
            const size_t ch = (pix_.height + 1) / 2;
            f.planes[1] = data + need;
            f.bytesPerRow[1] = bpl / 2;
            f.planeHeight[1] = ch;
            // With the same numbers the second plane starts at 921600 and this one 640 * 360 =
            // 230400 bytes later, at 1152000.
            f.planes[2] = data + need + bpl / 2 * ch;
            f.bytesPerRow[2] = bpl / 2;
            f.planeHeight[2] = ch;
            need += bpl * ch;
        }
        // The plane pointers above may reach past the data received, so they go to the handler
        // only after this check. The log line is written once per stream, not per frame.
        if (used < need) {
            if (!shortLogged_) {
                PLLog("\t\terr: capture frame of %zu bytes is shorter than its %zu-byte layout, dropped", used, need);
                shortLogged_ = true;
            }
            return;
        }
        frames_(f);
    }

    struct Mapped {
        void* start;
        size_t length;
    };
    int fd_;
    int wake_ = -1;
    uint32_t code_;
    v4l2_pix_format pix_;
    PLCaptureBackend::FrameHandler frames_;
    PLCaptureBackend::StatusHandler statusChanged_;
    std::vector<Mapped> buffers_;
    std::atomic<bool> running_{false};
    // Kept apart from running_, because fail() clears that one while the driver is still streaming
    // and stop() has yet to turn it off.
    std::atomic<bool> streaming_{false};
    std::atomic<PLCaptureStatus> status_{PLCaptureStatus::Running};
    bool shortLogged_ = false;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::thread thread_;
};

} // namespace

uint32_t PLV4L2CaptureBackend::pixelFormatFromV4L2(uint32_t v)
{
    switch (v) {
    case V4L2_PIX_FMT_UYVY: return kPLPixelFormatUYVY;
    case V4L2_PIX_FMT_YUYV: return kPLPixelFormatYUYV;
    case V4L2_PIX_FMT_NV12: return kPLPixelFormatNV12Video;
    case V4L2_PIX_FMT_YUV420: return kPLPixelFormatI420;
    case V4L2_PIX_FMT_MJPEG: return kPLPixelFormatMJPEG;
    // V4L2 names this format in the reverse of its byte order; in memory it is B, G, R, A.
    case V4L2_PIX_FMT_ABGR32: return kPLPixelFormatBGRA;
    default: return 0;
    }
}

uint32_t PLV4L2CaptureBackend::v4l2FromPixelFormat(uint32_t code)
{
    switch (code) {
    case kPLPixelFormatUYVY: return V4L2_PIX_FMT_UYVY;
    case kPLPixelFormatYUYV: return V4L2_PIX_FMT_YUYV;
    // Both NV12 ranges share one V4L2 code, so converting there and back turns NV12Full into
    // NV12Video.
    case kPLPixelFormatNV12Video:
    case kPLPixelFormatNV12Full: return V4L2_PIX_FMT_NV12;
    case kPLPixelFormatI420: return V4L2_PIX_FMT_YUV420;
    case kPLPixelFormatMJPEG: return V4L2_PIX_FMT_MJPEG;
    case kPLPixelFormatBGRA: return V4L2_PIX_FMT_ABGR32;
    default: return 0;
    }
}

PLV4L2CaptureBackend::PLV4L2CaptureBackend()
{
    // Created before the thread, which polls it from its first pass.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    monitor_ = std::thread([this] { monitor(); });
}

PLV4L2CaptureBackend::~PLV4L2CaptureBackend()
{
    // Set before the write, so that the awakened monitor finds it true; the eventfd is closed only
    // after the join, as the thread polls it until then.
    quit_ = true;
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    if (monitor_.joinable())
        monitor_.join();
    ::close(wakeFd_);
}

void PLV4L2CaptureBackend::monitor()
{
    udev* u = udev_new();
    // The "udev" source reports events after udev has processed them, not straight from the
    // kernel.
    udev_monitor* m = u ? udev_monitor_new_from_netlink(u, "udev") : nullptr;
    if (!m || udev_monitor_filter_add_match_subsystem_devtype(m, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(m) < 0) {
        if (m)
            udev_monitor_unref(m);
        if (u)
            udev_unref(u);
        return;   // no hot-plug: the list is read again on each reload
    }
    while (!quit_) {
        pollfd p[2] = {{udev_monitor_get_fd(m), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // There is no timeout: only a device event or the destructor's write to wakeFd_ wakes
        // this.
        if (::poll(p, 2, -1) <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            // The event is taken off the queue, or poll() would return for it again; its contents
            // don't matter, as the handler is just told that something changed.
            if (udev_device* d = udev_monitor_receive_device(m))
                udev_device_unref(d);
            std::function<void()> h;
            {
                std::lock_guard g(lock_);
                // Copied so that the handler runs without lock_ held and may itself call
                // setDevicesChangedHandler(). It runs on the monitor thread.
                h = changedHandler_;
            }
            if (h)
                h();
        }
    }
    udev_monitor_unref(m);
    udev_unref(u);
}

QList<PLCaptureDeviceInfo> PLV4L2CaptureBackend::devices()
{
    QList<PLCaptureDeviceInfo> out;
    for (const auto& n : listNodes())
        out.append(n.info);
    return out;
}

std::unique_ptr<PLCaptureStream> PLV4L2CaptureBackend::open(const QString& uniqueID, const PLCaptureFormat& format,
                                                            FrameHandler frames, StatusHandler statusChanged,
                                                            PLCaptureStatus* status, QString* error)
{
    QString why;
    // Callers may pass null for status or error; why has to be set before this is called.
    auto fail = [&](PLCaptureStatus s) -> std::unique_ptr<PLCaptureStream> {
        if (status)
            *status = s;
        if (error)
            *error = why;
        return nullptr;
    };
    QString path;
    for (const auto& n : listNodes())
        if (n.info.uniqueID == uniqueID)
            path = n.path;
    if (path.isEmpty()) {
        why = QStringLiteral("no such device");
        return fail(PLCaptureStatus::Unplugged);
    }
    const int fd = v4l2_open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        why = QString::fromLocal8Bit(strerror(errno));
        return fail(statusForErrno(errno));
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Reading the current format first gives VIDIOC_S_FMT a filled structure, and is the final
    // answer when the caller names no pixel format or size.
    if (xioctl(fd, VIDIOC_G_FMT, &fmt) < 0) {
        why = QString::fromLocal8Bit(strerror(errno));
        // Taken before v4l2_close(), which can change errno.
        const auto s = statusForErrno(errno);
        v4l2_close(fd);
        return fail(s);
    }
    if (format.pixelFormat && format.width > 0 && format.height > 0) {
        fmt.fmt.pix.pixelformat = v4l2FromPixelFormat(format.pixelFormat);
        fmt.fmt.pix.width = uint32_t(format.width);
        fmt.fmt.pix.height = uint32_t(format.height);
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd, VIDIOC_S_FMT, &fmt) < 0) {
            why = QString::fromLocal8Bit(strerror(errno));
            const auto s = statusForErrno(errno);
            v4l2_close(fd);
            return fail(s);
        }
    }
    // The driver may adjust what was asked, so code and size are taken from its answer; the stream
    // can differ from the requested format.
    const uint32_t code = pixelFormatFromV4L2(fmt.fmt.pix.pixelformat);
    if (!code || fmt.fmt.pix.width > 16384 || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0) {
        why = QStringLiteral("unsupported format");
        v4l2_close(fd);
        return fail(PLCaptureStatus::Failed);
    }
    if (format.minFrameDuration > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1000;
        // Rounded to the nearest thousandth of a frame per second: 1/30 s gives 1000/30000, and
        // 1001/30000 s gives 1000/29970.
        parm.parm.capture.timeperframe.denominator = uint32_t(1000.0 / format.minFrameDuration + 0.5);
        xioctl(fd, VIDIOC_S_PARM, &parm);   // a device that keeps its rate still streams
    }
    auto s = std::make_unique<V4L2Stream>(fd, code, fmt.fmt.pix, std::move(frames), std::move(statusChanged));
    if (!s->mapBuffers(&why))
        return fail(statusForErrno(errno));
    if (const int e = s->streamOn()) {
        why = QString::fromLocal8Bit(strerror(e));
        return fail(statusForErrno(e));
    }
    if (status)
        *status = PLCaptureStatus::Running;
    return s;
}

// The lock pairs with the copy in monitor(), which may read the handler at the same moment.
void PLV4L2CaptureBackend::setDevicesChangedHandler(std::function<void()> handler)
{
    std::lock_guard g(lock_);
    changedHandler_ = std::move(handler);
}
