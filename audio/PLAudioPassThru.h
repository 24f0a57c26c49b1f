#pragma once
// Plays one input device of the audio system straight to one of its output devices at a volume
// (0...1), while active and both UIDs are set: a capture stream into a ring (converted to the
// output's rate when that differs), an output stream from it. An input the audio system doesn't
// list but the audio engine does (a muxed capture device's own sound) is taken as that device's
// input delegate instead: its blocks, of whatever rate and channel count, go into the ring as
// stereo (mono on both sides) at the output's rate. Every change of device or activity rebuilds
// the streams; deletion stops them for good. An input that cannot be opened is logged and the
// output plays silence.
// Threads: status changes (activity, devices, deletion) one at a time from any thread; the volume
// from any thread; isRunning and hasInput on the thread that changes the status; the streams'
// callbacks on the backend's real-time thread, the engine device's blocks on its own thread (as
// the callbacks, neither locking nor allocating).
#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioConverter.h"
#include "platform/audio/PLAudioRingBuffer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioDevice;

class PLAudioPassThru {
public:
    // UIDs are the backend's device UIDs. Without a backend, each build takes the built-in audio
    // devices' backend as it is then; with neither it never runs.
    explicit PLAudioPassThru(std::shared_ptr<PLAudioBackend> backend);
    ~PLAudioPassThru();
    PLAudioPassThru(const PLAudioPassThru&) = delete;
    PLAudioPassThru& operator=(const PLAudioPassThru&) = delete;

    // A change updates the status; the same value does nothing.
    void setActive(bool active);
    bool active() const { return active_.load(); }
    // Ignored once deleted; otherwise stored and the status updated (restarting a running one).
    void setAudioInputDeviceUID(const QString& uid);
    void setAudioOutputDeviceUID(const QString& uid);
    // Null once deleted.
    QString audioInputDeviceUID() const;
    QString audioOutputDeviceUID() const;
    // Clamped to 0...1 (NaN is refused); applies at once while running.
    void setVolume(double volume);
    double volume() const;
    // The output stream exists and runs.
    bool isRunning() const;
    // The input is taken: its stream exists, or the engine's device feeds the ring.
    bool hasInput() const;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    // What the capture callback writes into: a ring the output reads, converting the rate when the
    // output runs at another one (then writing into its target's ring).
    struct Feed {
        explicit Feed(std::size_t frames) : ring(frames, 2) {}
        PLAudioRingBuffer ring;
        std::unique_ptr<PLAudioRateConverter> converter;
        std::vector<float> scratch;
        std::shared_ptr<Feed> target;
    };
    class DeviceFeed;
    void _updateStatus();
    static PLAudioCaptureCallback capture(const std::shared_ptr<Feed>& feed);

    const std::shared_ptr<PLAudioBackend> backend_;   // null: the built-in audio devices' backend
    std::shared_ptr<PLAudioBackend> streamsBackend_;   // the one the open streams came from
    std::atomic<bool> deleted_{false};
    std::atomic<bool> active_{false};
    mutable std::mutex paramLock_;   // the UIDs and the volume
    QString audioInputDeviceUID_;
    QString audioOutputDeviceUID_;
    double volume_ = 1.0;
    std::atomic<float> appliedVolume_{1.0f};   // what the output callback reads
    std::shared_ptr<Feed> feed_;
    std::unique_ptr<PLAudioStream> inputStream_;
    std::unique_ptr<PLAudioStream> outputStream_;
    std::weak_ptr<PLAudioDevice> engineInput_;   // with deviceFeed_ listening to it
    std::shared_ptr<DeviceFeed> deviceFeed_;
};
