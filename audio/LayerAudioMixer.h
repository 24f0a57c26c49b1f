#pragma once
// Mixes streams that arrive from different threads at their own pace (each layer's post-fader
// audio, other applications' capture) into one stream on a 10 ms timer of its own, and hands the
// mix to a delegate. Every buffer plays a target delay after its time stamp; a member that drifts
// more than 10 ms off that schedule is spliced (a few ms skipped or repeated under a crossfade, or
// faded out and paused); the output rate follows the reference member's clock by a trim of at most
// ±0.05 %. Members leave by playing out what they hold. The mix runs through a peak limiter.
//
// Threads:
// - writeBuffer: producer side, any thread, one producer per key. It copies into the member's
//   ring and publishes with release stores; it allocates and logs nothing, and takes membersLock
//   only for the key lookup.
// - The tick (renderUntilTime, on the mix queue "com.palund.LayerAudioMixer") is the real-time
//   path: no allocation, no log, and no blocking lock: the render list, retiring and the
//   statistics use try-locks and catch up on a later tick. The delegate is called there.
//   Retired members are freed by the next setMemberKeys, off the tick.
// - setMemberKeys, start, stop, stats, prepareToBeDeleted: any thread.
//
// Time is seconds of one monotonic clock (PLAudioTime::hostTimeNow), the layer taps' host time.
// A mixer made with a scripted clock runs no timer: its owner drives the ticks with tick().
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class PLAudioPCMBuffer;
class LayerAudioMixer;
class LAMMember;
class PLAudioPeakLimiter;
class SerialQueue;

struct LayerAudioMixerStats {
    uint64_t framesDelivered = 0;
    uint64_t splices = 0;
    uint64_t dryRuns = 0;
    uint64_t refusedWrites = 0;
    uint64_t resyncs = 0;
    double trim = 0;
    double targetDelay = 0.03;
    uint32_t memberCount = 0;
    uint32_t playingCount = 0;
};

struct LayerAudioMixerMemberStats {
    int32_t state = 0;   // 0 waiting, 1 scheduled, 2 playing
    bool isReference = false;
    uint64_t splices = 0;
    uint64_t dryRuns = 0;
    double error = 0;
};

class LayerAudioMixerDelegate {
public:
    virtual ~LayerAudioMixerDelegate() = default;
    // On the mix queue. The buffer is the mixer's and is refilled on the next tick.
    virtual void layerAudioMixer(LayerAudioMixer* mixer, PLAudioPCMBuffer* deliversAudioBuffer) = 0;
};

class LayerAudioMixer : public MirxObject, public std::enable_shared_from_this<LayerAudioMixer> {
public:
    using Key = std::shared_ptr<MirxObject>;   // compared by identity
    using Clock = std::function<double()>;

    static constexpr uint32_t maxDeliveredFrames = 4800;

    // Null unless the format is 32-bit float, non-interleaved, rate above 0, 1 to 8 channels.
    // With a clock, no timer runs and ticks come from tick().
    static std::shared_ptr<LayerAudioMixer> createWithFormat(const PLAudioFormat& format, Clock scriptedClock = {});
    ~LayerAudioMixer() override;
    LayerAudioMixer(const LayerAudioMixer&) = delete;
    LayerAudioMixer& operator=(const LayerAudioMixer&) = delete;

    // The complete new set of members, in order; a key given again before its member finished
    // draining gets that member back with its audio.
    void setMemberKeys(const std::vector<Key>& keys);
    // Producer side; false without a member for the key, in another format, with a time stamp
    // that is not finite, or when full.
    bool writeBuffer(const PLAudioPCMBuffer* buffer, const Key& forMemberKey, double atTime);

    void start();
    void stop();
    bool running() const { return wantsRun_.load(); }
    bool limiterEnabled() const { return limiterOn_.load(); }
    void setLimiterEnabled(bool on) { limiterOn_.store(on); }

    LayerAudioMixerStats stats() const;
    bool getStats(LayerAudioMixerMemberStats* out, const Key& forMemberKey) const;

    const PLAudioFormat& format() const { return format_; }
    std::shared_ptr<LayerAudioMixerDelegate> delegate() const { return delegate_.load().lock(); }
    void setDelegate(const std::shared_ptr<LayerAudioMixerDelegate>& delegate) { delegate_.store(delegate); }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // One timer firing: renders until the clock's now, on the mix queue; waits for it. Also
    // runs whatever start/stop queued before it. Meant for mixers with a scripted clock.
    void tick();
    // The tick itself (mix queue only).
    void renderUntilTime(double now);

    uint32_t fadeFrames() const { return fadeFrames_; }
    int64_t maxSpliceFrames() const { return maxSpliceFrames_; }
    QString description() const override { return QStringLiteral("<LayerAudioMixer>"); }

private:
    using MemberPtr = std::shared_ptr<LAMMember>;
    LayerAudioMixer(const PLAudioFormat& format, Clock clock);

    MemberPtr memberForKey(const Key& key) const;
    void stopOnQueue();
    void scheduleTimer(uint64_t generation);
    void resetMember(LAMMember& m);
    void takeHeaders(LAMMember& m, double T, double& wanted);
    void spliceMemberIfNeeded(LAMMember& m);
    void addMember(LAMMember& m, float* const* planes, uint32_t frames, double t0, double R);
    void steer(double elapsed);
    void retireMembers();
    void publishStats();
    PLAudioPCMBuffer* outBufferForFrames(uint32_t frames);
    bool refreshRenderList();

    const PLAudioFormat format_;
    const bool scripted_;   // before clock_: it is read from the clock before that is moved in
    const Clock clock_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> wantsRun_{false};
    std::atomic<bool> limiterOn_{true};
    double sampleRate_ = 0;
    uint32_t channels_ = 0;
    uint32_t fadeFrames_ = 1;
    int64_t maxSpliceFrames_ = 0;
    std::unique_ptr<SerialQueue> mixQueue_;
    bool timerOn_ = false;          // mix queue only
    uint64_t timerGeneration_ = 0;  // mix queue only; a stopped timer's late firing is dropped
    double nextFire_ = 0;           // mix queue only

    std::mutex setLock_;
    mutable std::mutex membersLock_;   // the tables, draining, membersGeneration
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<const void*>()(k.get()); }
    };
    struct KeyEq {
        bool operator()(const Key& a, const Key& b) const { return a.get() == b.get(); }
    };
    std::unordered_map<Key, MemberPtr, KeyHash, KeyEq> memberTable_;
    bool hasMemberTable_ = true;
    std::vector<MemberPtr> members_;
    std::vector<MemberPtr> draining_;
    std::vector<MemberPtr> released_;   // left every list on the mix queue; freed off it
    uint64_t membersGeneration_ = 0;

    // Mix queue only.
    std::vector<MemberPtr> renderMembers_;
    uint64_t renderGeneration_ = ~uint64_t(0);
    bool clockRunning_ = false;
    double lastTime_ = 0;
    double carry_ = 0;
    double targetDelay_ = 0.03;
    double trim_ = 0;
    double trimIntegral_ = 0;
    LAMMember* reference_ = nullptr;   // one of renderMembers_
    uint64_t framesDelivered_ = 0, totalSplices_ = 0, totalDryRuns_ = 0, totalResyncs_ = 0;
    std::atomic<uint64_t> retiredRefused_{0};

    std::unique_ptr<PLAudioPeakLimiter> limiter_;
    std::shared_ptr<PLAudioPCMBuffer> outBuffers_[5];
    std::vector<float> fadeIn_, fadeOut_;

    mutable std::mutex statsLock_;
    LayerAudioMixerStats publishedStats_;
    std::atomic<std::weak_ptr<LayerAudioMixerDelegate>> delegate_;
};
