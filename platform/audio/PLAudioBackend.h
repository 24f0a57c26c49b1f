#pragma once
// One audio system the device model reaches (JACK, the Pulse server, the null device of headless
// runs): it lists devices with ids that stay the same while a device comes and goes, names the
// default input and output, tells when the list changed, and opens streams whose callbacks run on
// the system's real-time thread. Listing and opening: any thread (a backend serialises itself).
// Callbacks get interleaved float samples and must neither allocate, lock, log nor block; the
// backend's own code in those callbacks doesn't either.
// A stream outlives its device: when the device goes away it moves to the default device (one
// log line) or waits, and goes back when the device returns; a lost server is waited for the
// same way. Destroying a stream stops its callbacks before it returns.
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct PLAudioDeviceInfo {
    QString uid;    // the backend's stable id: "jack:system", "null:output", ...
    QString name;   // what the system calls it
    int inputChannels = 0;    // what can be captured from it
    int outputChannels = 0;   // what can be played into it
    QList<double> sampleRates;   // the rates it runs at; the first is its current one
    bool virtualDevice = false;  // software, not hardware
    QString sysfsPath = {};      // its sound card below /sys ("/devices/.../sound/card1"), when the system tells it
    bool operator==(const PLAudioDeviceInfo&) const = default;
};

struct PLAudioStreamRequest {
    QString deviceUID;            // empty: the default device, following it when it changes
    int channels = 2;
    double sampleRate = 0;        // 0: the device's; a rate the device refuses gives its own (logged)
    std::uint32_t framesPerBuffer = 0;   // 0: the device's
};

// What a stream runs at, fixed while it is open: callbacks get at most maxFrames frames of
// `channels` samples at sampleRate.
struct PLAudioStreamFormat {
    double sampleRate = 0;
    int channels = 0;
    std::uint32_t maxFrames = 0;
};

// Output: fill `frames` frames (the buffer is silence when called). sampleTime counts frames of
// the system's clock since the stream started: frames of cycles the system went past without
// calling the stream are left out (a gap), and the times never go back.
using PLAudioRenderCallback = std::function<void(float* samples, std::uint32_t frames, std::uint64_t sampleTime)>;
// Output one plane per channel, as a system whose own buffers are planar keeps them: write every
// one of the `frames` frames of each plane (they hold what was there before).
using PLAudioPlanarRenderCallback = std::function<void(float* const* planes, std::uint32_t frames, std::uint64_t sampleTime)>;
// Input: the captured frames, valid during the call only.
using PLAudioCaptureCallback = std::function<void(const float* samples, std::uint32_t frames, std::uint64_t sampleTime)>;

// Another program playing audio now, whose sound can be captured on its own.
struct PLAudioApplicationInfo {
    QString id;        // the backend's id of the program's stream, valid while it plays
    QString name;      // the program's name as it gives it
    qint64 processID = 0;
    bool operator==(const PLAudioApplicationInfo&) const = default;
};

class PLAudioStream {
public:
    virtual ~PLAudioStream() = default;
    virtual PLAudioStreamFormat format() const = 0;
    // The device it plays into or captures from now; empty while it waits for one.
    virtual QString currentDeviceUID() const = 0;
    // Callbacks are being made.
    virtual bool isRunning() const = 0;
};

class PLAudioBackend {
public:
    virtual ~PLAudioBackend() = default;

    virtual QString apiName() const = 0;   // "JACK", "PulseAudio", "Null"
    virtual bool isAvailable() const = 0;
    // Everyone's devices but this program's own, in the system's order.
    virtual QList<PLAudioDeviceInfo> devices() = 0;
    // Empty when there is none.
    virtual QString defaultInputUID() = 0;
    virtual QString defaultOutputUID() = 0;
    // Called on the backend's own thread (never a real-time one, no lock of the backend held)
    // after the device list, a default device or the server's presence changed.
    virtual void setDevicesChangedHandler(std::function<void()> handler) = 0;

    // nullptr when there is no such device and no default to fall back on, or the system says
    // no (logged). The callback starts before this returns.
    virtual std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render) = 0;
    virtual std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture) = 0;
    // A system with planar buffers plays planar renders into them with no interleaved copy in
    // between; the others open openOutput's streams only.
    virtual bool rendersPlanar() const { return false; }
    virtual std::unique_ptr<PLAudioStream> openPlanarOutput(const PLAudioStreamRequest& request, PLAudioPlanarRenderCallback render)
    {
        (void)request, (void)render;
        return nullptr;
    }

    // Programs playing audio, this process left out; none where the system cannot capture them one
    // by one. The change handler is called when they come and go.
    virtual QList<PLAudioApplicationInfo> applications() { return {}; }
    // Captures only what one program plays (request.deviceUID is not used); nullptr when it has
    // stopped playing or the system cannot.
    virtual std::unique_ptr<PLAudioStream> openApplicationCapture(const QString& applicationID, const PLAudioStreamRequest& request,
                                                                  PLAudioCaptureCallback capture)
    {
        (void)applicationID, (void)request, (void)capture;
        return nullptr;
    }

    // Its owner is done with it (the program quits): streams that close from now on leave what
    // they hold of the system to its own close, asking nothing of a server that may not answer.
    virtual void close() {}
};
