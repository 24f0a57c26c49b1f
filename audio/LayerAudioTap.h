#pragma once
// One published point of a layer's audio stage (before or after the fader). The stage's output
// audio thread hands it each device buffer; the tap copies the mix channels into a lock-free ring
// of 16 blocks and wakes its own delivery thread ("com.palund.LayerAudioTap"), which folds the
// blocks to stereo, converts them to 48 kHz and hands them to its delegate with host seconds.
// Threads: ioWriteFromBuffer on one audio thread at a time (no lock, no allocation, no log);
// the delegate is called on the tap's delivery thread; everything else on any thread.
#include "audio/LayerAudioDeviceBuffer.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class LayerAudioTap;
class PLAudioChannelFold;
class PLAudioPCMBuffer;
class PLAudioTime;

class LayerAudioTapDelegate {
public:
    virtual ~LayerAudioTapDelegate() = default;
    // On the tap's thread. The buffer (published format) belongs to the tap and is refilled for
    // the next block: consume or copy it before returning. `time` is host seconds of frame 0.
    virtual void layerAudioTap(LayerAudioTap* tap, const PLAudioPCMBuffer& deliversAudioBuffer, double atTime) = 0;
};

class LayerAudioTap : public MirxObject, public std::enable_shared_from_this<LayerAudioTap> {
public:
    static constexpr uint32_t kRingBlocks = 16;
    static constexpr uint32_t kMaxPlanes = 8;
    static constexpr uint32_t kBlockFrames = 2048;

    // 32-bit float, non-interleaved, 48 kHz, 2 channels.
    static const PLAudioFormat& publishedFormat();
    static constexpr uint32_t maxDeliveredFrames() { return 4800; }
    // The time's host time in seconds when it is present and valid, else 0.
    static double hostTimeOfIOTime(const PLAudioTime* time);
    // The same clock now.
    static double hostTimeNow();
    // A fold of `count` channels to stereo, by the tag's layout when it names that many channels.
    static std::shared_ptr<const PLAudioChannelFold> stereoFoldForMixChannelCount(uint32_t count, uint32_t layoutTag);

    LayerAudioTap();
    ~LayerAudioTap() override;
    LayerAudioTap(const LayerAudioTap&) = delete;
    LayerAudioTap& operator=(const LayerAudioTap&) = delete;
    QString description() const override { return QStringLiteral("<LayerAudioTap>"); }

    // The first enable makes the ring and the delivery thread; each enable starts a new stream.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_.load(); }
    // A listener needs the stage's output running; YES is ignored once deleted.
    void setHoldsOutput(bool holdsOutput);
    bool holdsOutput() const { return holdsOutput_.load(); }
    uint64_t droppedBlockCount() const { return dropped_.load(); }

    // Audio thread. `hostTime` in host seconds (PLAudioTime's clock), 0 for none: the clock is
    // read instead.
    // Where ioWanted reads, for a caller that asks for it ahead of the buffer.
    const void* ioHotMemory() const { return &enabled_; }
    // Whether ioWriteFromBuffer would take the buffer: a disabled tap costs the caller no call.
    bool ioWanted() const { return enabled_.load(std::memory_order_relaxed); }
    void ioWriteFromBuffer(const PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap, uint32_t layoutTag,
                           double hostTime = 0);
    void ioWriteFromBuffer(const LayerAudioDeviceBuffer& buffer, const PLAudioRoutingMap* routingMap,
                           uint32_t layoutTag, double hostTime = 0);

    std::shared_ptr<LayerAudioTapDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<LayerAudioTapDelegate>& delegate);
    // Compares without taking a strong reference (a device checks it is still the delegate).
    bool delegateIs(const LayerAudioTapDelegate* delegate) const;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    struct Delivery;   // the delivery thread's own state

private:
    struct BlockHeader {
        uint32_t frames = 0;
        uint32_t channels = 0;
        uint32_t layoutTag = 0;
        uint32_t discontinuity = 0;
        double sampleRate = 0;
        double time = 0;
    };

    void _drain();
    // The published buffer of one block, or null; `time` becomes the time of its first frame.
    PLAudioPCMBuffer* _publishedBufferFromHeader(const BlockHeader& header, const float* const* planes, double& time);
    float* plane(uint32_t block, uint32_t p) const
    {
        return storage_.load(std::memory_order_acquire) + (size_t(block) * kMaxPlanes + p) * kBlockFrames;
    }

    std::atomic<bool> enabled_{false};
    std::atomic<bool> holdsOutput_{false};
    std::atomic<bool> deleted_{false};
    std::atomic<bool> restartPending_{false};
    std::atomic<float*> storage_{nullptr};
    BlockHeader headers_[kRingBlocks];
    alignas(64) std::atomic<uint32_t> writeCount_{0};
    alignas(64) std::atomic<uint32_t> readCount_{0};
    std::atomic<uint64_t> dropped_{0};
    // Audio thread only.
    bool ioPendingDiscontinuity_ = false;
    double ioExpectedTime_ = 0;

    std::mutex setupLock_;   // the one-time creation of the ring and the delivery thread
    std::shared_ptr<Delivery> delivery_;
    std::atomic<Delivery*> source_{nullptr};   // what the audio thread signals

    // Delivery thread only.
    std::shared_ptr<const PLAudioChannelFold> fold_;
    uint32_t foldChannels_ = 0, foldTag_ = 0;
    bool foldMade_ = false;
    std::unique_ptr<float[]> foldPlanes_;
    struct Converter;
    std::unique_ptr<Converter> converter_;
    std::shared_ptr<PLAudioPCMBuffer> outBuffer_;

    mutable std::mutex delegateLock_;
    std::weak_ptr<LayerAudioTapDelegate> delegate_;
    const LayerAudioTapDelegate* delegateRaw_ = nullptr;
};
