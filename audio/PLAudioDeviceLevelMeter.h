#pragma once
// Measures the loudness of any audio input device: a source receiver keeps it bound to the device,
// each device buffer is folded to stereo and measured by a layer audio meter, which keeps the
// ballistics. The fold converter for the device's format is built on the meter's own serial queue
// ("com.palund.PLAudioDeviceLevelMeter.build"); a converter built for an earlier device is dropped,
// and a format that cannot be folded is not tried again until the device changes.
// Threads: buffers on the device's input thread, which neither locks, allocates nor waits: it
// reads the published converter, and for a format it has none for asks once; the audio processing
// loop takes the ask and queues the build. Reads on any thread; device changes from the receiver;
// the rest on any thread. Retirement: prepareToBeDeleted, then release.
#include "audio/LayerAudioMeter.h"
#include "audio/LayerAudioMeterWeights.h"
#include "audio/PLAudioProcessingManager.h"
#include "audio/PLAudioPublished.h"
#include "audio/PLAudioSourceReceiver.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/SerialQueue.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class PLAudioChannelFoldConverter;
class PLAudioDevice;

class PLAudioDeviceLevelMeter : public MirxObject,
                                public PLAudioSourceReceiverDelegate,
                                public PLAudioProcessorProtocol,
                                public std::enable_shared_from_this<PLAudioDeviceLevelMeter> {
public:
    // Bound to no device. `clock` gives the reads' seconds of uptime (tests pass their own).
    static std::shared_ptr<PLAudioDeviceLevelMeter> create(LayerAudioMeter::Clock clock = {});
    ~PLAudioDeviceLevelMeter() override;
    PLAudioDeviceLevelMeter(const PLAudioDeviceLevelMeter&) = delete;
    PLAudioDeviceLevelMeter& operator=(const PLAudioDeviceLevelMeter&) = delete;

    // Once: unbinds and retires the receiver, drops the converter (a build under way is dropped).
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Binds by UID and/or name (a missing device is waited for); neither: no device.
    void useDeviceWithUID(const QString& uid, const QString& name);
    QString deviceUID() const;
    QString deviceName() const;
    // 1 when the last buffer was mono, 2 otherwise, 0 without audio.
    uint64_t channelCount() const { return channelCount_.load(); }

    // Left, right, mono in 0..1. After more than half a second without reads the meter starts
    // afresh, so old audio never decays into the display. Nothing for a null array.
    void readLevels(float* levels);
    // Queues the build a buffer asked for, then blocks until every build queued so far has run.
    // Not from the build queue's own tasks.
    void waitForPendingBuilds();
    // The queue builds run on (tests hold it to order a device change against a build).
    SerialQueue& buildQueue() { return buildQueue_; }

    void audioReceiverDeviceChanged(PLAudioSourceReceiver* receiver) override;
    void audioReceiver(PLAudioSourceReceiver* receiver, const PLAudioPCMBuffer& buffer, const PLAudioTime* time) override;
    // The processing loop's tick: queues the build a buffer asked for.
    void doAudioThreadProcAtTime(const PLAudioTime& time) override;

    QString description() const override;

    static constexpr double kReadRestartSeconds = 0.5;

private:
    explicit PLAudioDeviceLevelMeter(LayerAudioMeter::Clock clock);
    void queueAskedBuild();
    void build(uint64_t generation, const PLAudioFormat& format, uint32_t frameCapacity);

    std::atomic<bool> deleted_{false};
    const std::shared_ptr<PLAudioSourceReceiver> receiver_;
    const LayerAudioMeter::Clock clock_;
    std::weak_ptr<PLAudioDevice> lastDevice_;   // under stateLock_
    std::atomic<bool> measuring_{false};        // the meter's writer side: a buffer that finds it taken is skipped
    LayerAudioMeter meter_;
    const PLAudioRoutingMap stereoMap_;
    LayerAudioMeterWeights stereoWeights_;

    PLAudioPublished<PLAudioChannelFoldConverter> converter_;   // null until built for the device
    PLAudioFormatRequest askedFormat_;
    SerialQueue buildQueue_;
    std::mutex stateLock_;   // everything below up to deviceGeneration_, and taking the ask
    std::optional<PLAudioFormat> failedFormat_;
    uint64_t deviceGeneration_ = 0;

    std::atomic<uint64_t> channelCount_{0};
    std::mutex readLock_;   // lastReadTime_
    double lastReadTime_ = 0;
};
