#pragma once
// Plays one input device of the audio system straight to one of its output devices at a volume
// (0...1), while active and both UIDs are set: a capture stream into a ring, an output stream
// from it. Every change of device or activity rebuilds the streams; deletion stops them for good.
// An input that cannot be opened is logged and the output plays silence.
// Threads: status changes (activity, devices, deletion) one at a time from any thread; the volume
// from any thread; the streams' callbacks on the backend's real-time thread.
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class PLAudioBackend;
class PLAudioRingBuffer;
class PLAudioStream;

class PLAudioPassThru {
public:
    // UIDs are the backend's device UIDs. Without a backend it never runs.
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
    // Both streams exist (the input could be opened).
    bool hasInput() const;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void _updateStatus();

    const std::shared_ptr<PLAudioBackend> backend_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> active_{false};
    mutable std::mutex paramLock_;   // the UIDs and the volume
    QString audioInputDeviceUID_;
    QString audioOutputDeviceUID_;
    double volume_ = 1.0;
    std::atomic<float> appliedVolume_{1.0f};   // what the output callback reads
    std::shared_ptr<PLAudioRingBuffer> ring_;
    std::unique_ptr<PLAudioStream> inputStream_;
    std::unique_ptr<PLAudioStream> outputStream_;
};
