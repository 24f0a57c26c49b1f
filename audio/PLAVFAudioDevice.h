#pragma once
// The sound that a muxed capture device delivers with its video, as an input device of the audio
// engine: named like its capture input, with the capture device's unique ID for its UID, so the
// input's "Camera Audio" finds it. The input owns it (made, registered, fed and torn down with the
// input) and hands it every block of sound the device delivers; the device makes each block into
// planar float and pushes it, with its host time, to its input delegates, then as a sample buffer
// to its CM input delegates. Its input format is that of the blocks: the first block, and the
// first after a change of rate or channels, sets it and the largest frame count delegates get.
// A stream that tells its format when it opens sets it before any block comes, so a recording
// started with the stream has it; the first block after sets it from itself again.
// Gaining a delegate starts a stopped capture input, and the input is marked running once that
// start has made it run (on the main thread: at once there, later from elsewhere); a start that
// fails leaves it not running, to be tried again by the next delegate. A capture input already
// running was not started for the delegates: the input stays marked not running. Losing the last
// delegate never stops the capture input, as its video may still be in use.
// Threads: blocks come on the capture stream's thread, one stream at a time; that path neither
// locks nor allocates, but for a new format (its buffer is made again), the first block after an
// opening told one, and the sample buffers made while CM delegates listen. The rest: any thread.
#include "audio/PLAudioDevice.h"
#include "platform/capture/PLCaptureBackend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What the device asks of the capture input that feeds it.
class PLAVFAudioCaptureSource {
public:
    virtual ~PLAVFAudioCaptureSource() = default;
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
};

class PLAVFAudioDevice : public PLAudioDevice {
public:
    static constexpr uint32_t kInitialMaxInputFrames = 512;

    // Null (logged) without a name. The capture input is held weakly: it owns the device.
    static std::shared_ptr<PLAVFAudioDevice> createWithName(const QString& name, const QString& uniqueID,
                                                            std::weak_ptr<PLAVFAudioCaptureSource> captureDevice);
    PLAVFAudioDevice(const QString& name, const QString& uniqueID, std::weak_ptr<PLAVFAudioCaptureSource> captureDevice);

    void startInput() override;
    // Marks the input not running, also against a start still queued; the capture input runs on.
    void stopInput() override;

    QString deviceTypeName() const override;   // "Network"
    qint64 deviceListingPriority() const override { return 1; }
    QString deviceToolTip() const override;

    // One block of the capture device's sound, on the stream's thread. Nothing once deleted, for a
    // block without samples, or of a rate, channel count (above PLAudioPCMBuffer::kMaxChannels) or
    // sample format the device cannot take. A block longer than the largest frame count goes out
    // in pieces.
    // A new format whose buffer cannot be made leaves no input format until one can.
    void receivedCapturedAudio(const PLCapturedAudio& audio);
    // The format the capture stream told at its opening, before its first block; any thread.
    // Nothing once deleted or for a format the blocks could not have.
    void streamOpenedWithFormat(const PLCapturedAudioFormat& format);

private:
    const std::weak_ptr<PLAVFAudioCaptureSource> captureDevice_;
    // Each stopInput counts one, so a start queued before it doesn't mark the input running.
    std::mutex runningLock_;
    uint64_t stops_ = 0;
    // The stream thread's own: the buffer blocks are made into, in the adopted format.
    std::shared_ptr<PLAudioPCMBuffer> buffer_;
    // Set when an opening told the format: the next block sets it from its own.
    std::atomic<bool> told_{false};
};
