#pragma once
// Cameras and capture cards through V4L2 (libv4l2): formats by VIDIOC_ENUM_FMT, _FRAMESIZES and
// _FRAMEINTERVALS, memory-mapped streaming on a thread per stream, MJPEG decoded by libavcodec,
// EBUSY reported as Busy, ENODEV as Unplugged; udev tells when video4linux devices come and go.
#include "platform/capture/PLCaptureBackend.h"

#include <atomic>
#include <mutex>
#include <thread>

class PLV4L2CaptureBackend : public PLCaptureBackend {
public:
    PLV4L2CaptureBackend();
    ~PLV4L2CaptureBackend() override;

    QList<PLCaptureDeviceInfo> devices() override;
    std::unique_ptr<PLCaptureStream> open(const QString& uniqueID, const PLCaptureFormat& format, FrameHandler frames,
                                          StatusHandler statusChanged, PLCaptureStatus* status, QString* error) override;
    void setDevicesChangedHandler(std::function<void()> handler) override;

    // V4L2's code for ours and back; 0 when there is none.
    static uint32_t pixelFormatFromV4L2(uint32_t v4l2);
    static uint32_t v4l2FromPixelFormat(uint32_t code);

private:
    void monitor();
    std::mutex lock_;
    std::function<void()> changedHandler_;
    std::atomic<bool> quit_{false};
    int wakeFd_ = -1;
    std::thread monitor_;
};
