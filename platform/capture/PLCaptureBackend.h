#pragma once
// What live capture asks of the machine: the capture devices attached now with their formats,
// opening one for frames, and word when devices come and go. The V4L2 backend serves cameras and
// capture cards; the test backend plays FFmpeg test sources with scripted formats, busy devices
// and unplugging. Frames arrive on the stream's own thread, and so does the sound of a muxed
// device; the handlers must not block long.
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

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

// A block of a muxed device's sound as the device delivered it: interleaved samples in memory that
// lives until the handler returns.
struct PLCapturedAudio {
    enum class SampleFormat { Int16, Float32 };
    SampleFormat sampleFormat = SampleFormat::Int16;
    double sampleRate = 0;
    int channels = 0;
    uint32_t frames = 0;
    const void* samples = nullptr;   // frames × channels, frame by frame
    double hostTime = std::numeric_limits<double>::quiet_NaN();   // of its first frame, on PLHostTimeSecondsNow's clock
};

// The format a muxed stream's sound comes in.
struct PLCapturedAudioFormat {
    PLCapturedAudio::SampleFormat sampleFormat = PLCapturedAudio::SampleFormat::Int16;
    double sampleRate = 0;
    int channels = 0;
    bool operator==(const PLCapturedAudioFormat&) const = default;
};

enum class PLCaptureStatus { Stopped, Running, Busy, Unplugged, Failed };

class PLCaptureStream {
public:
    virtual ~PLCaptureStream() = default;
    // Ends delivery; returns once no handler runs any more (at most about 2 s).
    virtual void stop() = 0;
    virtual PLCaptureStatus status() const = 0;
    // The format of the sound it delivers, known once it is open, before its first block (a
    // recording that starts with the stream sets up its track from it); none without sound.
    virtual std::optional<PLCapturedAudioFormat> audioFormat() const { return std::nullopt; }
};

class PLCaptureBackend {
public:
    using FrameHandler = std::function<void(const PLCapturedFrame&)>;
    using AudioHandler = std::function<void(const PLCapturedAudio&)>;
    // Called from the stream's thread when the device goes away or fails while streaming.
    using StatusHandler = std::function<void(PLCaptureStatus)>;

    virtual ~PLCaptureBackend() = default;
    virtual QList<PLCaptureDeviceInfo> devices() = 0;
    // Null with *status Busy, Unplugged or Failed (and an error text) when the device can't stream.
    virtual std::unique_ptr<PLCaptureStream> open(const QString& uniqueID, const PLCaptureFormat& format,
                                                  FrameHandler frames, StatusHandler statusChanged,
                                                  PLCaptureStatus* status, QString* error) = 0;
    // The same, with a muxed device's sound going to `audio` as well. A backend whose devices
    // carry no sound opens video only.
    virtual std::unique_ptr<PLCaptureStream> openWithAudio(const QString& uniqueID, const PLCaptureFormat& format,
                                                           FrameHandler frames, AudioHandler audio,
                                                           StatusHandler statusChanged, PLCaptureStatus* status,
                                                           QString* error)
    {
        (void)audio;
        return open(uniqueID, format, std::move(frames), std::move(statusChanged), status, error);
    }
    // Called from any thread when the device list may have changed.
    virtual void setDevicesChangedHandler(std::function<void()> handler) = 0;

    // The system's backend: V4L2, unless another was set (tests, and the test build's hooks).
    static std::shared_ptr<PLCaptureBackend> shared();
    static void setShared(std::shared_ptr<PLCaptureBackend> backend);
};
