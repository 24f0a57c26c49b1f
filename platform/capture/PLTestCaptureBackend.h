#pragma once
// Capture devices made of FFmpeg test sources (testsrc2), for tests and the test hooks: the
// devices, their formats, a busy device and unplugging are scripted. Paced streams deliver at the
// format's rate on their own thread (a frame that could not go out in time is dropped, as a
// camera does, so the stream keeps to the host clock); unpaced ones deliver only what pump() asks,
// on its caller.
// A device listed as muxed carries a sine (kSineFrequency at kSinePeak, the same on both channels
// of 16-bit stereo at kSineSampleRate): before each frame its stream delivers the sound
// up to that frame's time, stamped on the host clock as if it had played since the stream opened.
// Its stream tells that format from the opening on, before the first frame brings any sound.
#include "platform/capture/PLCaptureBackend.h"

#include <mutex>
#include <set>

class PLTestCaptureBackend : public PLCaptureBackend, public std::enable_shared_from_this<PLTestCaptureBackend> {
public:
    static constexpr int kSineFrequency = 1000;
    static constexpr double kSinePeak = 0.125;
    static constexpr int kSineSampleRate = 48000;

    explicit PLTestCaptureBackend(bool paced = true);
    ~PLTestCaptureBackend() override;

    // "Test Camera" ("test-camera-1"): UYVY 1280x720, YUYV 640x480, NV12 and I420 320x240, 30 fps.
    static PLCaptureDeviceInfo standardDevice(const QString& uniqueID = QStringLiteral("test-camera-1"),
                                              const QString& name = QStringLiteral("Test Camera"));

    QList<PLCaptureDeviceInfo> devices() override;
    std::unique_ptr<PLCaptureStream> open(const QString& uniqueID, const PLCaptureFormat& format, FrameHandler frames,
                                          StatusHandler statusChanged, PLCaptureStatus* status, QString* error) override;
    std::unique_ptr<PLCaptureStream> openWithAudio(const QString& uniqueID, const PLCaptureFormat& format, FrameHandler frames,
                                                   AudioHandler audio, StatusHandler statusChanged, PLCaptureStatus* status,
                                                   QString* error) override;
    void setDevicesChangedHandler(std::function<void()> handler) override;

    void plug(const PLCaptureDeviceInfo& device);
    void unplug(const QString& uniqueID);        // open streams end with Unplugged
    void setBusy(const QString& uniqueID, bool busy);
    // Unpaced streams of the device deliver n frames now; returns how many were delivered.
    int pump(const QString& uniqueID, int n);

    class Stream;

private:
    void changed();
    mutable std::mutex lock_;
    bool paced_;
    QList<PLCaptureDeviceInfo> devices_;
    std::set<QString> busy_;
    std::vector<Stream*> streams_;
    std::function<void()> changedHandler_;
};
