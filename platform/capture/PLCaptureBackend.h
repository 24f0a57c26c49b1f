#pragma once
// What live capture asks of the machine: the capture devices attached now with their formats,
// opening one for frames, and word when devices come and go. The V4L2 backend serves cameras and
// capture cards; the test backend plays FFmpeg test sources with scripted formats, busy devices
// and unplugging. Frames arrive on the stream's own thread; the handlers must not block long.
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Four-character codes, first character in the most significant byte.
constexpr uint32_t PLFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
inline constexpr uint32_t kPLPixelFormatUYVY = PLFourCC('2', 'v', 'u', 'y');
inline constexpr uint32_t kPLPixelFormatYUYV = PLFourCC('y', 'u', 'v', 's');
inline constexpr uint32_t kPLPixelFormatNV12Video = PLFourCC('4', '2', '0', 'v');
inline constexpr uint32_t kPLPixelFormatNV12Full = PLFourCC('4', '2', '0', 'f');
inline constexpr uint32_t kPLPixelFormatI420 = PLFourCC('y', '4', '2', '0');
inline constexpr uint32_t kPLPixelFormatBGRA = PLFourCC('B', 'G', 'R', 'A');
inline constexpr uint32_t kPLPixelFormatRGBA = PLFourCC('R', 'G', 'B', 'A');
inline constexpr uint32_t kPLPixelFormatMJPEG = PLFourCC('j', 'p', 'e', 'g');   // decoded before delivery

QString PLStringFromFourCC(uint32_t code);

// One mode a device offers; minFrameDuration == maxFrameDuration for a fixed rate.
struct PLCaptureFormat {
    uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    double minFrameDuration = 0;   // seconds; 0 unknown
    double maxFrameDuration = 0;
    QString description() const;   // "1920 x 1080, '2vuy', 30.00 fps"
    bool operator==(const PLCaptureFormat&) const = default;
};

struct PLCaptureDeviceInfo {
    QString uniqueID;
    QString localizedName;
    QString modelID;
    QString transport;        // "usb ", "virt" …, as four characters
    bool muxed = false;       // carries its own audio
    QList<PLCaptureFormat> formats;
};

// A frame as the device delivered it: up to three planes in memory that lives until the handler
// returns.
struct PLCapturedFrame {
    uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    int planeCount = 1;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    size_t bytesPerRow[3] = {0, 0, 0};
    size_t planeHeight[3] = {0, 0, 0};
    double pts = 0;   // seconds
};

enum class PLCaptureStatus { Stopped, Running, Busy, Unplugged, Failed };

class PLCaptureStream {
public:
    virtual ~PLCaptureStream() = default;
    // Ends delivery; returns once no handler runs any more (at most about 2 s).
    virtual void stop() = 0;
    virtual PLCaptureStatus status() const = 0;
};

class PLCaptureBackend {
public:
    using FrameHandler = std::function<void(const PLCapturedFrame&)>;
    // Called from the stream's thread when the device goes away or fails while streaming.
    using StatusHandler = std::function<void(PLCaptureStatus)>;

    virtual ~PLCaptureBackend() = default;
    virtual QList<PLCaptureDeviceInfo> devices() = 0;
    // Null with *status Busy, Unplugged or Failed (and an error text) when the device can't stream.
    virtual std::unique_ptr<PLCaptureStream> open(const QString& uniqueID, const PLCaptureFormat& format,
                                                  FrameHandler frames, StatusHandler statusChanged,
                                                  PLCaptureStatus* status, QString* error) = 0;
    // Called from any thread when the device list may have changed.
    virtual void setDevicesChangedHandler(std::function<void()> handler) = 0;

    // The system's backend: V4L2, or the test backend when MIRX_CAPTURE_BACKEND=test (or one set).
    static std::shared_ptr<PLCaptureBackend> shared();
    static void setShared(std::shared_ptr<PLCaptureBackend> backend);
};
