#pragma once
// Fills one track's sample cache from a sample producer in chunks of 65,536 frames, in the order
// playback needs them: the chunk under the playhead after a jump into undecoded audio (a cold
// seek), a window around the playhead in the direction of travel, a window around a coming jump
// target (the preload hint), and then, unless streaming, the rest of the track. Streaming keeps
// the cache under a byte budget by evicting chunks far from the playhead and decoding them again
// when they are needed. A watchdog aborts producer reads blocked for more than 2 s and notes load
// distress on the movie player's latch, so new movie loads wait while the file system recovers.
//
// Thread affinity: the decode loop runs alone on the decoder's serial queue
// ("com.palund.PLMoviePlayer.PLAudioTrackDecoder"). setPlayheadHintFrame, setPreloadHintFrame and
// startDecoding may be called from the device audio thread: the hints are atomic stores only (the
// loop looks at them on its own wake-ups, every 10 ms while they keep changing), the start an
// atomic exchange and, once in the decoder's life, a semaphore post; never a lock, allocation or
// wait.
// The preload, streaming and budget setters and the read accessors are lock-free from any thread.
// The watchdog runs on a shared timer thread and touches only atomics and the producer's
// abortCurrentRun. cancelAndWait runs on the owner's thread and blocks it for at most 2 s.
// A started decoder lives until its loop has returned: owners call cancelAndWait before they let go.
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/basics/PLWakeSemaphore.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLError.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class PLAudioSampleProducer;
class SerialQueue;

// Outside the class so that it can default an argument of the class's own factory.
struct PLAudioTrackDecoderSettings {
    // "Now" in host ticks (start-up phase, cold-run spacing, the watchdog's elapsed time);
    // the program's monotonic clock when empty.
    PLPlaybackClock::HostTickSource hostTicks;
    // Off: no timer checks for hung reads; tests call _watchdogTick themselves.
    bool watchdogTimer = true;
};

class PLAudioTrackDecoder : public MirxObject, public std::enable_shared_from_this<PLAudioTrackDecoder> {
public:
    static constexpr int64_t kChunkFrames = 65536;
    static constexpr int64_t kDefaultCacheBudgetBytes = 46137344;   // 44 MiB
    static constexpr int64_t kMinCacheBudgetBytesPerChannel = 2097152;
    static constexpr int64_t kPrerollFrames = 8192;
    // Track lengths come from the file: beyond this (about four days at 48 kHz) only this much is
    // decoded, so a broken duration cannot make the decoder build millions of silent chunks.
    static constexpr int64_t kMaxTrackFrames = int64_t(1) << 34;

    using Settings = PLAudioTrackDecoderSettings;

    // Null with *error in the audio-source error domain: code 0 without a producer or a cache,
    // code 3 when the producer's mix layout has not 1 to 8 channels or its rate is not a finite
    // number above 0. Sets the cache's total frames to the producer's track end (at most
    // kMaxTrackFrames).
    static std::shared_ptr<PLAudioTrackDecoder> create(std::shared_ptr<PLAudioSampleProducer> producer,
                                                       std::shared_ptr<PLAudioSampleCache> cache,
                                                       PLError* error = nullptr, Settings settings = {});
    ~PLAudioTrackDecoder() override;
    PLAudioTrackDecoder(const PLAudioTrackDecoder&) = delete;
    PLAudioTrackDecoder& operator=(const PLAudioTrackDecoder&) = delete;

    // Starts the watchdog and the decode loop, once; nothing after cancelAndWait. Real-time safe
    // (an atomic exchange and a semaphore post), so a render may start a deferred decoder.
    void startDecoding();
    bool decodingStarted() const { return decodeStarted_.load(std::memory_order_acquire); }

    // Audio thread. Direction: > 0 forward, < 0 backward, 0 keeps the last one. Rings for the loop
    // (an atomic it looks at) only when the frame's chunk differs from the chunk of the last hint
    // that rang.
    void setPlayheadHintFrame(int64_t frame, int32_t direction);
    // A negative frame clears the hint without waking the loop.
    void setPreloadHintFrame(int64_t frame);
    bool streamingMode() const { return streamingMode_.load(std::memory_order_acquire); }
    void setStreamingMode(bool streaming);
    int64_t cacheBudgetBytes() const { return cacheBudgetBytes_.load(std::memory_order_acquire); }
    // At least channel count × 2 MiB.
    void setCacheBudgetBytes(int64_t bytes);

    // Where the last cold seek landed; the generation counts cold runs, and the landing frame is
    // stored before the generation moves.
    int64_t stage1LandingFrame() const { return stage1LandingFrame_.load(std::memory_order_acquire); }
    uint64_t stage1Generation() const { return stage1Generation_.load(std::memory_order_acquire); }

    int64_t trackStartFrame() const { return trackStartFrame_; }
    int64_t trackEndFrame() const { return trackEndFrame_; }
    double nativeSampleRate() const { return nativeSampleRate_; }
    uint32_t channelCount() const { return channelCount_; }
    const PLAudioChannelLayout& mixChannelLayout() const { return mixChannelLayout_; }
    // 32-bit float, non-interleaved, at the native rate with the mix layout.
    const PLAudioFormat& decodeFormat() const { return decodeFormat_; }

    // Stops decoding, aborts the producer's run and waits up to 2 s for the loop to return. A loop
    // still blocked then is abandoned (logged, load distress noted); it ends when its read returns.
    void cancelAndWait();

    // One watchdog check, as the timer makes it every second.
    void _watchdogTick();
    // Times the loop was woken early (hints into new chunks, setters); for tests.
    uint64_t _wakeCount() const { return wakeCount_.load(std::memory_order_relaxed); }
    // Of those, the ones that posted its semaphore (the setters; hints only ring).
    uint64_t _postCount() const { return postCount_.load(std::memory_order_relaxed); }

private:
    PLAudioTrackDecoder(std::shared_ptr<PLAudioSampleProducer> producer, std::shared_ptr<PLAudioSampleCache> cache,
                        Settings settings);

    // Chunk indices kept as ranges, so a long track costs a few entries rather than one per chunk.
    class ChunkSet {
    public:
        void insertRange(int64_t first, int64_t last);   // inclusive
        void insert(int64_t chunk) { insertRange(chunk, chunk); }
        void erase(int64_t chunk);
        bool contains(int64_t chunk) const;
        bool empty() const { return ranges_.empty(); }
        // The lowest chunk at or after `chunk`, or -1.
        int64_t firstAtOrAfter(int64_t chunk) const;
        // The last chunk of the consecutive run that holds `chunk` (which must be held).
        int64_t runEnd(int64_t chunk) const;

    private:
        std::map<int64_t, int64_t> ranges_;   // first -> one past the last
    };
    struct Window {
        int64_t first = 0;
        int64_t last = -1;
        bool valid() const { return last >= first; }
        bool contains(int64_t chunk) const { return chunk >= first && chunk <= last; }
    };
    class Watchdog;

    void _armDecodeLoop();
    uint64_t hostTicksNow() const;
    double hostSecondsNow() const;
    int64_t framesForSeconds(double seconds) const;
    void wake();
    // A wake-up the audio thread asks for: no syscall, the loop sees it at its next look.
    void ring();
    // Decode queue: waits up to `seconds` for a post or a ring. A ring is looked for every 10 ms
    // while the playhead hint moves (the track is playing), else every 100 ms.
    void _waitForWake(double seconds);

    void _decodeLoop();
    void _decodeRunFromChunk(int64_t first, int64_t last, bool allowReaimAbort);
    void _placeSamples(const float* const* channels, int64_t frameCount, int64_t atFrame);
    void _publishCurrentChunk();
    void _dropCurrentChunk();
    void _fillPendingChunksWithSilenceFromChunk(int64_t first, int64_t last);
    void _evictIfNeeded();
    void _handleWatchdogAfterRun();

    Window clampedWindow(int64_t firstFrame, int64_t lastFrame) const;
    Window playWindow() const;
    Window preloadWindow() const;   // invalid without a preload hint
    int64_t hintChunk() const;
    bool isPending(int64_t chunk) const { return hasPendingSet_ && pendingChunks_.contains(chunk); }

    std::shared_ptr<PLAudioSampleProducer> producer_;
    std::atomic<uint64_t> produceStartHostTime_{0};
    std::atomic<bool> watchdogFired_{false};
    std::atomic<int32_t> watchdogConsecutive_{0};
    std::unique_ptr<PLWakeSemaphore> loopExitSem_;
    std::shared_ptr<PLAudioSampleCache> cache_;
    std::unique_ptr<SerialQueue> decodeQueue_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int64_t> playheadHintFrame_{0};
    std::atomic<int32_t> playheadDirection_{1};
    std::atomic<int64_t> preloadHintFrame_{-1};
    std::atomic<bool> streamingMode_{false};
    std::atomic<int64_t> cacheBudgetBytes_{kDefaultCacheBudgetBytes};
    std::atomic<int64_t> lastSignaledHintChunk_{-1};
    std::atomic<int64_t> lastSignaledPreloadChunk_{-1};
    std::unique_ptr<PLWakeSemaphore> wakeSem_;
    std::shared_ptr<PLWakeSemaphore> startSem_;   // shared with the waiting loop block, which may outlive the decoder
    std::atomic<uint64_t> wakeCount_{0};
    std::atomic<uint64_t> postCount_{0};
    std::atomic<bool> rung_{false};
    std::atomic<bool> decodeStarted_{false};
    std::atomic<int64_t> stage1LandingFrame_{0};
    std::atomic<uint64_t> stage1Generation_{0};
    int64_t trackStartFrame_ = 0;
    int64_t trackEndFrame_ = 0;
    std::atomic<double> decodeStartHostSeconds_{0};

    // Decode queue only.
    bool hasPendingSet_ = false;
    ChunkSet pendingChunks_;
    int64_t totalChunks_ = 0;
    int64_t totalFrames_ = 0;
    int64_t hintAtLastLook_ = -1;
    double lastColdRunStartSeconds_ = 0;
    bool hadColdRun_ = false;
    std::shared_ptr<PLAudioPCMBuffer> chunk_;
    int64_t chunkStartFrame_ = 0;
    uint32_t chunkMaxWrittenOffset_ = 0;   // one past the last frame written
    int64_t runStartFrame_ = 0;
    int64_t runEndFrame_ = 0;

    uint32_t channelCount_ = 0;
    double nativeSampleRate_ = 0;
    PLAudioChannelLayout mixChannelLayout_;
    PLAudioFormat decodeFormat_;
    Settings settings_;
};
