/*
 * Decodes one track in fixed chunks on a serial queue and publishes them to the sample cache. The
 * producer's batches pass through _placeSamples into one chunk buffer, which _publishCurrentChunk
 * hands to the cache while striking the chunk from the pending set; eviction and silence filling
 * update the same set. Callers steer the loop through atomics, and it reads them again on each
 * turn. The pending set and the chunk under construction belong to the decode queue alone and so
 * need no lock. Creation queues the loop's block, startDecoding releases it once, and
 * cancelAndWait ends it for good.
 */
#include "media/playback/audio/PLAudioTrackDecoder.h"

#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>


namespace {

constexpr int64_t kChunk = PLAudioTrackDecoder::kChunkFrames;
// Clears the low 16 bits, giving the first frame of a chunk; this works only while the chunk size
// is a power of two.
constexpr int64_t kChunkMask = ~(kChunk - 1);
constexpr double kPlayBehindSeconds = 1.0;
constexpr double kPlayAheadSeconds = 4.0;
constexpr double kPreloadSeconds = 1.0;
constexpr double kEvictionGuardSeconds = 4.0;
constexpr double kColdRunSpacingSeconds = 0.075;
constexpr double kStartUpSeconds = 3.0;
constexpr double kIdleWaitSeconds = 0.1;
// How often a waiting loop looks for the audio thread's ring while the track plays.
constexpr double kHintLookSeconds = 0.01;
constexpr double kWatchdogFirstSeconds = 1.0;
constexpr double kWatchdogIntervalSeconds = 1.0;
constexpr double kWatchdogLeewaySeconds = 0.25;
constexpr double kBlockedReadSeconds = 2.0;
constexpr double kRetryBackOffSeconds = 10.0;
constexpr double kCancelWaitSeconds = 2.0;
// Compared with the count before the current abort, so the first three in a row retry at once and
// the fourth is the first to back off.
constexpr int32_t kBackOffAfterConsecutive = 3;
// The chunk range of a track without length: everything.
constexpr int64_t kLastChunkWithoutLength = 0x7FFFFFFFFFFE;

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    // An addition can overflow only when both operands have the same sign, so the sign of b alone
    // tells which limit was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// First frame of the chunk after `chunk`, saturated for the everything-run of a track without length.
int64_t chunkEndFrame(int64_t chunk)
{
    // The limit is 2^47 - 1. The stand-alone range's last chunk, 2^47 - 2, still ends at a
    // representable 2^63 - 65536; one chunk more would overflow the multiplication.
    if (chunk >= std::numeric_limits<int64_t>::max() / kChunk)
        return std::numeric_limits<int64_t>::max();
    return (chunk + 1) * kChunk;
}

QString describeLayout(const PLAudioChannelLayout& layout)
{
    return QStringLiteral("<layout tag 0x%1, %2 channels>")
        .arg(layout.tag, 0, 16)
        .arg(PLAudioChannelLayoutNumberOfChannels(layout));
}

} // namespace

// One timer thread checks every started decoder once a second (first after one second), holding
// each weakly; the thread ends when no decoder is left and starts again with the next one.
class PLAudioTrackDecoder::Watchdog {
public:
    static Watchdog& shared()
    {
        static Watchdog* watchdog = new Watchdog;   // never destroyed: decoders may outlive statics
        return *watchdog;
    }

    void add(const std::shared_ptr<PLAudioTrackDecoder>& decoder)
    {
        std::lock_guard g(lock_);
        entries_.push_back({decoder, decoder.get(), Clock::now() + toDuration(kWatchdogFirstSeconds)});
        if (!running_) {
            // Detached: nobody is left to join a thread that ends when its last decoder goes, and
            // it touches nothing once it has cleared running_ and let go of the lock.
            running_ = true;
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_all();
    }

    void remove(const PLAudioTrackDecoder* decoder)
    {
        // Does not notify the timer thread. If this was the last entry, the thread finds the list
        // empty at its next timed wake-up and ends then.
        std::lock_guard g(lock_);
        std::erase_if(entries_, [decoder](const Entry& e) { return e.key == decoder; });
    }

private:
    using Clock = std::chrono::steady_clock;
    // The raw key is only compared, never dereferenced. It is needed because the decoder's
    // destructor calls remove when the weak pointer has already expired.
    struct Entry {
        std::weak_ptr<PLAudioTrackDecoder> decoder;
        const PLAudioTrackDecoder* key;
        Clock::time_point due;
    };
    static Clock::duration toDuration(double seconds)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void run()
    {
        std::unique_lock l(lock_);
        for (;;) {
            std::erase_if(entries_, [](const Entry& e) { return e.decoder.expired(); });
            if (entries_.empty()) {
                // Cleared under the same lock that add holds, so an add either sees the thread
                // still running and its entry is picked up, or starts a new thread.
                running_ = false;
                return;
            }
            const Clock::time_point now = Clock::now();
            // Strong references keep these decoders alive through their ticks, which run after the
            // lock is released.
            std::vector<std::shared_ptr<PLAudioTrackDecoder>> due;
            Clock::time_point next = Clock::time_point::max();
            for (Entry& e : entries_) {
                if (e.due <= now) {
                    if (auto d = e.decoder.lock())
                        due.push_back(std::move(d));
                    e.due += toDuration(kWatchdogIntervalSeconds);
                    // After a long stall the missed checks are skipped: a decoder 5 s overdue gets
                    // one tick and its next a second from now, not five in quick succession.
                    if (e.due <= now)
                        e.due = now + toDuration(kWatchdogIntervalSeconds);
                }
                next = std::min(next, e.due);
            }
            // The ticks log and call into the producer, so they run unlocked; otherwise a slow one
            // would block add and remove on other threads.
            l.unlock();
            for (const auto& d : due)
                d->_watchdogTick();
            due.clear();   // may run a decoder's destructor, which takes the lock
            l.lock();
            // Sleeping 0.125 s past the earliest due time lets decoders that fall due close
            // together share one wake-up. The entry list was not empty above, so next is a real
            // time point here and the addition cannot overflow.
            wake_.wait_until(l, next + toDuration(kWatchdogLeewaySeconds) / 2);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    bool running_ = false;
};

// ---------------------------------------------------------------- chunk set

void PLAudioTrackDecoder::ChunkSet::insertRange(int64_t first, int64_t last)
{
    if (last < first)
        return;
    // Ranges are stored half-open, while the arguments are inclusive. Stored ranges never overlap
    // or touch: with [0,3) and [5,8) held, inserting 3 to 4 joins both neighbours and leaves the
    // single range [0,8).
    int64_t lo = first;
    int64_t hi = last + 1;
    auto it = ranges_.upper_bound(lo);
    if (it != ranges_.begin()) {
        auto prev = std::prev(it);
        // Equality counts as well, so a range that ends exactly where the new one begins is merged
        // rather than left as a neighbour.
        if (prev->second >= lo) {
            lo = prev->first;
            hi = std::max(hi, prev->second);
            it = ranges_.erase(prev);
        }
    }
    while (it != ranges_.end() && it->first <= hi) {
        hi = std::max(hi, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(lo, hi);
}

// Taking a chunk out of the middle splits its range: erasing 3 from [0,8) leaves [0,3) and [4,8).
// A chunk that is not held changes nothing.
void PLAudioTrackDecoder::ChunkSet::erase(int64_t chunk)
{
    auto it = ranges_.upper_bound(chunk);
    if (it == ranges_.begin())
        return;
    --it;
    // Both bounds are copied first because erasing the map entry invalidates the iterator.
    const int64_t lo = it->first;
    const int64_t hi = it->second;
    if (chunk >= hi)
        return;
    ranges_.erase(it);
    if (lo < chunk)
        ranges_.emplace(lo, chunk);
    if (chunk + 1 < hi)
        ranges_.emplace(chunk + 1, hi);
}

bool PLAudioTrackDecoder::ChunkSet::contains(int64_t chunk) const
{
    // upper_bound finds the first range starting after the chunk, so only the range just before it
    // can hold the chunk. The other lookups rest on the same step.
    auto it = ranges_.upper_bound(chunk);
    if (it == ranges_.begin())
        return false;
    --it;
    return chunk < it->second;
}

// With [0,3) and [5,8) held, 2 gives 2, 3 gives 5 and 8 gives -1.
int64_t PLAudioTrackDecoder::ChunkSet::firstAtOrAfter(int64_t chunk) const
{
    auto it = ranges_.upper_bound(chunk);
    if (it != ranges_.begin()) {
        auto prev = std::prev(it);
        if (chunk < prev->second)
            return chunk;
    }
    return it == ranges_.end() ? -1 : it->first;
}

// With [5,8) held, 6 gives 7. For a chunk that is not held it returns the chunk itself.
int64_t PLAudioTrackDecoder::ChunkSet::runEnd(int64_t chunk) const
{
    auto it = ranges_.upper_bound(chunk);
    if (it == ranges_.begin())
        return chunk;
    --it;
    return chunk < it->second ? it->second - 1 : chunk;
}

// ---------------------------------------------------------------- creation

std::shared_ptr<PLAudioTrackDecoder> PLAudioTrackDecoder::create(std::shared_ptr<PLAudioSampleProducer> producer,
                                                                 std::shared_ptr<PLAudioSampleCache> cache,
                                                                 PLError* error, Settings settings)
{
    if (!producer || !cache) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, 0, QStringLiteral("decoder needs a producer and a cache"));
        return nullptr;
    }
    const PLAudioChannelLayout layout = producer->mixChannelLayout();
    const int channels = PLAudioChannelLayoutNumberOfChannels(layout);
    const double rate = producer->nativeSampleRate();
    // Written as !(rate > 0) so that NaN is refused too; infinity needs the separate test.
    if (channels < 1 || channels > int(PLAudioPCMBuffer::kMaxChannels) || !(rate > 0) || !std::isfinite(rate)) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, 3,
                             QString::asprintf("producer has an unusable format (%s @ %0.0fhz)",
                                               qPrintable(describeLayout(layout)), rate));
        return nullptr;
    }
    std::shared_ptr<PLAudioTrackDecoder> decoder(
        new PLAudioTrackDecoder(std::move(producer), std::move(cache), std::move(settings)));
    // Has to follow construction: weak_from_this yields an empty pointer until a shared_ptr owns
    // the object.
    decoder->_armDecodeLoop();
    return decoder;
}

PLAudioTrackDecoder::PLAudioTrackDecoder(std::shared_ptr<PLAudioSampleProducer> producer,
                                         std::shared_ptr<PLAudioSampleCache> cache, Settings settings)
    : producer_(std::move(producer)),
      loopExitSem_(std::make_unique<PLWakeSemaphore>()),
      cache_(std::move(cache)),
      decodeQueue_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLMoviePlayer.PLAudioTrackDecoder"))),
      wakeSem_(std::make_unique<PLWakeSemaphore>()),
      startSem_(std::make_shared<PLWakeSemaphore>()),
      settings_(std::move(settings))
{
    mixChannelLayout_ = producer_->mixChannelLayout();
    channelCount_ = uint32_t(PLAudioChannelLayoutNumberOfChannels(mixChannelLayout_));
    nativeSampleRate_ = producer_->nativeSampleRate();
    decodeFormat_ = PLAudioPCMBuffer::standardFormat(nativeSampleRate_, channelCount_);
    decodeFormat_.channelLayout = mixChannelLayout_;
    // Only the start is raised to 0. An end of 0 or less is passed on as it is and makes the loop
    // treat the track as having no length.
    trackStartFrame_ = std::max<int64_t>(producer_->trackStartFrame(), 0);
    trackEndFrame_ = producer_->trackEndFrame();
    if (trackEndFrame_ > kMaxTrackFrames) {
        PLLog("\t\terr: track claims %lld frames, decoding the first %lld in %s", (long long)trackEndFrame_,
              (long long)kMaxTrackFrames, __PRETTY_FUNCTION__);
        trackEndFrame_ = kMaxTrackFrames;
    }
    // The decode loop takes its length back from the cache, so this must be set before decoding
    // starts.
    cache_->setTotalFrames(trackEndFrame_);
}

PLAudioTrackDecoder::~PLAudioTrackDecoder()
{
    // The watchdog's own thread can hold the last reference and so run this destructor; that is
    // why it lets go of its decoders without holding the lock taken here.
    Watchdog::shared().remove(this);
    startSem_->signal();   // a loop never started finds the decoder gone and returns
}

// ---------------------------------------------------------------- clock and hints

uint64_t PLAudioTrackDecoder::hostTicksNow() const
{
    return settings_.hostTicks ? settings_.hostTicks() : PLPlaybackClock::hostTimeNow();
}

double PLAudioTrackDecoder::hostSecondsNow() const { return PLPlaybackClock::hostSecondsForHostTime(hostTicksNow()); }

int64_t PLAudioTrackDecoder::framesForSeconds(double seconds) const
{
    return std::llround(seconds * nativeSampleRate_);
}

void PLAudioTrackDecoder::wake()
{
    wakeCount_.fetch_add(1, std::memory_order_relaxed);
    postCount_.fetch_add(1, std::memory_order_relaxed);
    wakeSem_->signal();
}

void PLAudioTrackDecoder::ring()
{
    wakeCount_.fetch_add(1, std::memory_order_relaxed);
    rung_.store(true, std::memory_order_release);
}

void PLAudioTrackDecoder::_waitForWake(double seconds)
{
    // A post (sem_post) from the audio thread would be a syscall there whenever this loop waits;
    // its hints only ring, and this looks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
    for (;;) {
        // Taking the flag with an exchange consumes the ring, so one ring ends one wait. Several
        // rings before a look count as one.
        if (rung_.exchange(false, std::memory_order_acq_rel))
            return;
        const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        const int64_t hint = playheadHintFrame_.load(std::memory_order_acquire);
        // A hint that changed since the last look means playback is moving, which shortens the
        // next slice to 10 ms. Otherwise a ring may go unseen for up to 100 ms, while a semaphore
        // post ends the slice at once.
        const bool playing = hint != hintAtLastLook_;
        hintAtLastLook_ = hint;
        if (wakeSem_->wait(std::min(left, playing ? kHintLookSeconds : kIdleWaitSeconds)))
            return;
    }
}

void PLAudioTrackDecoder::setPlayheadHintFrame(int64_t frame, int32_t direction)
{
    // The hint is stored before the ring, so a loop that has taken the ring reads this position or
    // a newer one.
    playheadHintFrame_.store(frame, std::memory_order_release);
    if (direction != 0)
        playheadDirection_.store(direction > 0 ? 1 : -1, std::memory_order_release);
    const int64_t chunk = frame / kChunk;
    // Only a change of chunk rings: going from frame 131071 to 131072 moves from chunk 1 to 2 and
    // rings, while further hints up to 196607 do not. A change of direction within a chunk is
    // noticed on the loop's next turn.
    if (lastSignaledHintChunk_.exchange(chunk, std::memory_order_acq_rel) != chunk)
        ring();
}

void PLAudioTrackDecoder::setPreloadHintFrame(int64_t frame)
{
    if (frame < 0) {
        preloadHintFrame_.store(-1, std::memory_order_release);
        return;
    }
    preloadHintFrame_.store(frame, std::memory_order_release);
    const int64_t chunk = frame / kChunk;
    if (lastSignaledPreloadChunk_.exchange(chunk, std::memory_order_acq_rel) != chunk)
        ring();
}

void PLAudioTrackDecoder::setStreamingMode(bool streaming)
{
    streamingMode_.store(streaming, std::memory_order_release);
    // The mode selects between windowed decoding and whole-track fill, so an idle loop is woken to
    // choose again.
    wake();
}

void PLAudioTrackDecoder::setCacheBudgetBytes(int64_t bytes)
{
    // 2 MiB per channel is eight chunks of float samples at 256 KiB each, so a stereo track never
    // gets a budget below 4 MiB.
    cacheBudgetBytes_.store(std::max<int64_t>(bytes, int64_t(channelCount_) * kMinCacheBudgetBytesPerChannel),
                            std::memory_order_release);
    wake();
}

// ---------------------------------------------------------------- start, watchdog, cancel

// The loop's block waits on the queue from creation on, so that starting (which the track source
// may do from its render path) is an atomic exchange and a semaphore post.
void PLAudioTrackDecoder::_armDecodeLoop()
{
    // The block holds the decoder weakly. A strong reference would keep an unstarted decoder alive
    // forever, since its destructor is one of the things that release the block.
    decodeQueue_->async([weak = weak_from_this(), start = startSem_] {
        start->waitForever();
        auto self = weak.lock();
        if (!self)
            return;   // let go of without a start
        // Reached when cancelAndWait released the block, possibly just after a start. The exit
        // semaphore is posted here as well, so a caller waiting for a started loop does not run
        // into the timeout.
        if (!self->decodeStarted_.load(std::memory_order_acquire) || self->cancelled_.load(std::memory_order_acquire)) {
            self->loopExitSem_->signal();
            return;
        }
        if (self->settings_.watchdogTimer)
            Watchdog::shared().add(self);
        // Holding self keeps the decoder alive until its loop returns, also when cancelAndWait gave up on it.
        self->_decodeLoop();
        self->loopExitSem_->signal();
    });
}

void PLAudioTrackDecoder::startDecoding()
{
    if (decodeStarted_.load() || cancelled_.load())
        return;
    // The exchange picks one winner among concurrent callers, so the semaphore is posted for a
    // start only once.
    if (decodeStarted_.exchange(true))
        return;
    // Stored before the post because the loop measures its start-up phase from this time.
    decodeStartHostSeconds_.store(hostSecondsNow());
    startSem_->signal();
}

void PLAudioTrackDecoder::_watchdogTick()
{
    // Zero means no read is in progress; the decode loop sets the time just before calling the
    // producer and clears it right after.
    const uint64_t started = produceStartHostTime_.load(std::memory_order_acquire);
    if (started == 0)
        return;
    const uint64_t now = hostTicksNow();
    // The ticks are unsigned, so a start that reads later than now would wrap to a huge elapsed
    // time without this comparison.
    const double elapsed = now > started ? PLPlaybackClock::hostSecondsForHostTime(now - started) : 0.0;
    if (!(elapsed > kBlockedReadSeconds))
        return;
    PLLog("*** wedge watchdog: audio read blocked %0.1fs, aborting reader (decoder %p)", elapsed, (void*)this);
    PLMoviePlayer::noteLoadDistress();
    // Set before the abort: the read may return at once, and the loop must then find the flag to
    // know why it ended. While a read stays blocked, each further tick aborts it again.
    watchdogFired_.store(true, std::memory_order_release);
    producer_->abortCurrentRun();
}

void PLAudioTrackDecoder::cancelAndWait()
{
    Watchdog::shared().remove(this);
    // Set before the abort and the wake-up, so whichever of the two frees the loop, it sees the
    // cancellation instead of beginning another run.
    cancelled_.store(true, std::memory_order_release);
    producer_->abortCurrentRun();
    wake();
    startSem_->signal();
    if (!decodeStarted_.load(std::memory_order_acquire))
        return;
    if (loopExitSem_->wait(kCancelWaitSeconds)) {
        loopExitSem_->signal();   // later waits pass too
        return;
    }
    PLLog("*** wedge watchdog: ABANDONING audio decoder %p- decode thread still blocked 2s after cancel, leaking it "
          "rather than hanging the caller",
          (void*)this);
    PLMoviePlayer::noteLoadDistress();
}

// ---------------------------------------------------------------- windows

PLAudioTrackDecoder::Window PLAudioTrackDecoder::clampedWindow(int64_t firstFrame, int64_t lastFrame) const
{
    Window w;
    // Division rounds towards zero, so slightly negative frames already give chunk 0; the clamp
    // handles those further below.
    w.first = std::max<int64_t>(firstFrame / kChunk, 0);
    w.last = lastFrame / kChunk;
    if (totalChunks_ > 0)
        w.last = std::min(w.last, totalChunks_ - 1);
    // Keeps the window at least one chunk wide. A window starting beyond the track becomes a
    // single index past its end, where nothing is pending.
    w.last = std::max(w.last, w.first);
    return w;
}

// At 48 kHz with the playhead at frame 100000, travelling forward covers frames 52000 to 292000,
// which is chunks 0 to 4. Travelling backward swaps the spans and gives chunks 0 to 2.
PLAudioTrackDecoder::Window PLAudioTrackDecoder::playWindow() const
{
    const int64_t hint = playheadHintFrame_.load(std::memory_order_acquire);
    const bool forward = playheadDirection_.load(std::memory_order_acquire) >= 0;
    const int64_t behind = framesForSeconds(forward ? kPlayBehindSeconds : kPlayAheadSeconds);
    const int64_t ahead = framesForSeconds(forward ? kPlayAheadSeconds : kPlayBehindSeconds);
    return clampedWindow(saturatingAdd(hint, -behind), saturatingAdd(hint, ahead));
}

PLAudioTrackDecoder::Window PLAudioTrackDecoder::preloadWindow() const
{
    const int64_t preload = preloadHintFrame_.load(std::memory_order_acquire);
    // The default window ends before it begins, so valid() is false for it.
    if (preload < 0)
        return {};
    const int64_t span = framesForSeconds(kPreloadSeconds);
    return clampedWindow(saturatingAdd(preload, -span), saturatingAdd(preload, span));
}

int64_t PLAudioTrackDecoder::hintChunk() const
{
    int64_t chunk = std::max<int64_t>(playheadHintFrame_.load(std::memory_order_acquire) / kChunk, 0);
    if (totalChunks_ > 0)
        chunk = std::min(chunk, totalChunks_ - 1);
    return chunk;
}

// ---------------------------------------------------------------- decode loop

void PLAudioTrackDecoder::_decodeLoop()
{
    // Without a length there is nothing to divide into pending chunks: one run reads to the end of
    // the track, and silence filling and eviction, which depend on the pending set, do nothing.
    totalFrames_ = cache_->totalFrames();
    if (totalFrames_ <= 0) {
        hasPendingSet_ = false;
        totalChunks_ = 0;
        _decodeRunFromChunk(0, kLastChunkWithoutLength, true);
        if (!cancelled_.load())
            cache_->setFullyDecoded(true);
        return;
    }
    // Rounds up so that a partial last chunk counts: 100000 frames make two chunks, the second
    // holding 34464 frames.
    totalChunks_ = (totalFrames_ + kChunk - 1) / kChunk;
    hasPendingSet_ = true;
    // Chunks wholly before the track's start are never pending, so they are neither decoded nor
    // filled with silence.
    pendingChunks_.insertRange(trackStartFrame_ / kChunk, totalChunks_ - 1);

    while (!cancelled_.load(std::memory_order_acquire)) {
        const double now = hostSecondsNow();
        // For the first 3 s a track that is not streaming is also decoded only around the playhead
        // and the preload target, before the long fill begins.
        const bool early = now - decodeStartHostSeconds_.load() < kStartUpSeconds;
        const bool streaming = streamingMode_.load(std::memory_order_acquire);
        const int64_t h = hintChunk();
        Window preload = preloadWindow();
        if (preload.valid() && preload.contains(h)) {
            // The jump has happened; a hint set meanwhile stays.
            int64_t expected = preloadHintFrame_.load();
            if (expected >= 0)
                preloadHintFrame_.compare_exchange_strong(expected, -1);
            preload = {};
        }

        if (pendingChunks_.empty()) {
            cache_->setFullyDecoded(true);
            _evictIfNeeded();
            // Checked again because eviction can put chunks back into the set; the loop then goes
            // round at once instead of waiting.
            if (pendingChunks_.empty())
                _waitForWake(kIdleWaitSeconds);
            continue;
        }

        if (isPending(h)) {
            // Cold seek: the playhead stands on undecoded audio.
            const double sinceLast = now - lastColdRunStartSeconds_;
            // Cold runs start at least 75 ms apart. During quick scrubbing the loop goes back to
            // read the hint again after the wait, so positions passed in between are not decoded
            // one by one. The flag lets the first cold run start without a delay.
            if (hadColdRun_ && sinceLast < kColdRunSpacingSeconds) {
                _waitForWake(kColdRunSpacingSeconds - sinceLast);
                continue;
            }
            const int64_t playhead = playheadHintFrame_.load(std::memory_order_acquire);
            const bool forward = playheadDirection_.load(std::memory_order_acquire) >= 0;
            // How far into its chunk the playhead stands. Frame 120000 lies in chunk 1 at 0.83, so
            // travelling forward takes chunk 2 along as well; only 11072 frames, about 0.23 s at
            // 48 kHz, remain before it is needed.
            const double position = double(playhead - h * kChunk) / double(kChunk);
            int64_t a = h;
            int64_t b = h;
            if (forward && position >= 0.75 && h + 1 < totalChunks_ && isPending(h + 1))
                b = h + 1;
            else if (!forward && position <= 0.25 && h > 0 && isPending(h - 1))
                a = h - 1;
            lastColdRunStartSeconds_ = now;
            hadColdRun_ = true;
            // Not open to re-aiming: the run is one or two chunks long and, unless cancelled, goes
            // through so that a landing can be reported.
            _decodeRunFromChunk(a, b, false);
            if (!cancelled_.load(std::memory_order_acquire)) {
                const int64_t lo = std::max(a * kChunk, trackStartFrame_);
                const int64_t hi = std::min(chunkEndFrame(b), totalFrames_) - 1;
                // The hint was read after h was chosen and may already lie elsewhere, so the
                // landing is held inside the run. For a run of chunk 1 alone, a playhead at 140000
                // lands on 131071.
                const int64_t landing = hi < lo ? lo : std::clamp(playhead, lo, hi);
                stage1LandingFrame_.store(landing, std::memory_order_release);
                stage1Generation_.fetch_add(1, std::memory_order_acq_rel);
            }
            continue;
        }

        if (streaming || early) {
            const Window play = playWindow();
            const int64_t f = pendingChunks_.firstAtOrAfter(play.first);
            // The first pending chunk may lie outside the window, in which case this window is
            // complete. The run below is cut at the window's end, so the loop looks at the hints
            // again before decoding further.
            if (f >= 0 && play.contains(f)) {
                _decodeRunFromChunk(f, std::min(pendingChunks_.runEnd(f), play.last), true);
                _handleWatchdogAfterRun();
                continue;
            }
            if (preload.valid()) {
                const int64_t p = pendingChunks_.firstAtOrAfter(preload.first);
                if (p >= 0 && preload.contains(p)) {
                    _decodeRunFromChunk(p, std::min(pendingChunks_.runEnd(p), preload.last), true);
                    continue;
                }
            }
            _waitForWake(kIdleWaitSeconds);
            continue;
        }

        // Whole-track fill: onwards from the playhead, then around the coming jump, then the rest.
        int64_t f = pendingChunks_.firstAtOrAfter(h);
        // Reached only when nothing is pending from the playhead to the end of the track, so a
        // jump target matters here only when it lies behind the playhead.
        if (f < 0 && preload.valid()) {
            const int64_t p = pendingChunks_.firstAtOrAfter(preload.first);
            if (p >= 0 && preload.contains(p))
                f = p;
        }
        // The set was not empty above and only this thread changes it, so the search from 0 always
        // finds a chunk. With 0 to 4 and 12 to 20 pending and the playhead in chunk 10, 12 to 20
        // are decoded first, then 0 to 4.
        if (f < 0)
            f = pendingChunks_.firstAtOrAfter(0);
        _decodeRunFromChunk(f, pendingChunks_.runEnd(f), true);
        _handleWatchdogAfterRun();
    }
}

void PLAudioTrackDecoder::_handleWatchdogAfterRun()
{
    // Taking the flag makes one abort count once, even if several ticks fired during the same
    // read.
    if (!watchdogFired_.exchange(false) || cancelled_.load())
        return;
    const int32_t before = watchdogConsecutive_.fetch_add(1);
    PLLog("*** wedge watchdog: read returned after abort, retrying with a fresh pipeline (decoder %p, consecutive %d)",
          (void*)this, before + 1);
    producer_->resetForRetry();
    if (before >= kBackOffAfterConsecutive)
        _waitForWake(kRetryBackOffSeconds);
}

void PLAudioTrackDecoder::_decodeRunFromChunk(int64_t first, int64_t last, bool allowReaimAbort)
{
    runStartFrame_ = first * kChunk;
    runEndFrame_ = totalFrames_ > 0 ? std::min(chunkEndFrame(last), totalFrames_) : chunkEndFrame(last);
    // The producer starts up to 8192 frames early, and _placeSamples discards what lies before the
    // run. A run of chunk 2 begins at frame 131072 but reads from 122880.
    const int64_t from = std::max<int64_t>(runStartFrame_ - kPrerollFrames, 0);
    const int64_t to = totalFrames_ > 0 ? runEndFrame_ : PLAudioSampleProducer::kEndOfTrackFrame;
    if (!producer_->beginRunFromFrame(from, to)) {
        _fillPendingChunksWithSilenceFromChunk(first, last);
        return;
    }
    _dropCurrentChunk();
    const float* channels[PLAudioSampleProducer::kMaxChannels] = {};
    while (!cancelled_.load(std::memory_order_acquire)) {
        if (allowReaimAbort) {
            const int64_t h = hintChunk();
            // Moving to a chunk that is already decoded does not interrupt the run; only undecoded
            // audio under the playhead does. The unfinished chunk is dropped unpublished and so
            // stays pending.
            if ((h < first || h > last) && isPending(h)) {
                // The playhead moved elsewhere; what is left of this run stays pending.
                producer_->endRun();
                _dropCurrentChunk();
                return;
            }
        }
        // Cleared before each batch, so a channel the producer leaves unset is null instead of
        // pointing at the previous batch's samples.
        std::fill(std::begin(channels), std::end(channels), nullptr);
        int64_t frameCount = 0;
        int64_t startFrame = 0;
        // Raised to at least 1 because 0 tells the watchdog that no read is in progress.
        produceStartHostTime_.store(std::max<uint64_t>(hostTicksNow(), 1), std::memory_order_release);
        const bool ok = producer_->produceNextSampleBatch(channels, frameCount, startFrame);
        produceStartHostTime_.store(0, std::memory_order_release);
        if (!ok || cancelled_.load(std::memory_order_acquire))
            break;
        // A batch that arrives ends the series of aborts, so the back-off counts only those
        // without a successful read in between.
        watchdogConsecutive_.store(0);
        _placeSamples(channels, frameCount, startFrame);
    }
    if (cancelled_.load(std::memory_order_acquire)) {
        producer_->endRun();
        _dropCurrentChunk();
        return;
    }
    // The last chunk is often only partly filled and no later batch would push it out, so it is
    // published here, also after a failed run.
    _publishCurrentChunk();
    if (producer_->lastRunFailed())
        PLLog("\t\terr: sample producer failed mid-run in %s", __PRETTY_FUNCTION__);
    producer_->endRun();
    // Chunks the producer did not deliver become silence and leave the pending set, so the loop
    // moves on instead of choosing the same gap again.
    _fillPendingChunksWithSilenceFromChunk(first, last);
}

void PLAudioTrackDecoder::_placeSamples(const float* const* channels, int64_t frameCount, int64_t atFrame)
{
    if (frameCount <= 0)
        return;
    // Trims the batch to the run, which removes the preroll and whatever reaches past the end. The
    // result is never negative, as the chunk mask below needs.
    const int64_t lo = std::max({atFrame, runStartFrame_, int64_t(0)});
    const int64_t hi = std::min(saturatingAdd(atFrame, frameCount), runEndFrame_);
    int64_t frame = lo;
    while (frame < hi) {
        const int64_t start = frame & kChunkMask;
        // Samples for another chunk complete the current one. A batch of 4096 frames at 63488 puts
        // 2048 frames at the end of chunk 0, publishes it, and puts the other 2048 at the start of
        // chunk 1.
        if (chunk_ && chunkStartFrame_ != start)
            _publishCurrentChunk();
        if (!chunk_) {
            chunk_ = PLAudioPCMBuffer::create(decodeFormat_, uint32_t(kChunk));   // zero-filled
            // Without a buffer the rest of the batch is lost; the chunk stays pending until a
            // later batch or the silence fill covers it.
            if (!chunk_)
                return;
            chunkStartFrame_ = start;
            chunkMaxWrittenOffset_ = 0;
        }
        const int64_t offset = frame - start;
        const int64_t count = std::min(hi, start + kChunk) - frame;
        float* const* dst = chunk_->floatChannelData();
        for (uint32_t c = 0; c < channelCount_; ++c) {
            // A missing channel is skipped and stays silent, because new chunk buffers are
            // zero-filled. The source offset counts from the untrimmed start of the batch.
            if (channels[c])
                std::memcpy(dst[c] + offset, channels[c] + (frame - atFrame), size_t(count) * sizeof(float));
        }
        // Keeps the highest end reached, so an overlapping batch that ends earlier cannot shorten
        // the chunk. Frames skipped below that mark stay zero.
        chunkMaxWrittenOffset_ = std::max(chunkMaxWrittenOffset_, uint32_t(offset + count));
        frame += count;
    }
}

void PLAudioTrackDecoder::_publishCurrentChunk()
{
    if (!chunk_)
        return;
    if (chunkMaxWrittenOffset_ > 0) {
        chunk_->setFrameLength(chunkMaxWrittenOffset_);
        cache_->addSegment(PLAudioPCMSegment::createWithStartFrame(chunkStartFrame_, chunk_));
        // Has to come before the eviction below, which can return chunks to the pending set;
        // erasing afterwards could remove one that must be decoded again.
        if (hasPendingSet_)
            pendingChunks_.erase(chunkStartFrame_ / kChunk);
        chunk_.reset();
        _evictIfNeeded();
    }
    _dropCurrentChunk();
}

void PLAudioTrackDecoder::_dropCurrentChunk()
{
    chunk_.reset();
    chunkMaxWrittenOffset_ = 0;
}

void PLAudioTrackDecoder::_fillPendingChunksWithSilenceFromChunk(int64_t first, int64_t last)
{
    if (!hasPendingSet_)
        return;
    last = std::min(last, totalChunks_ - 1);
    // Each step searches the set again by number, so erasing the current chunk does not disturb
    // the iteration.
    for (int64_t k = pendingChunks_.firstAtOrAfter(first); k >= 0 && k <= last;
         k = pendingChunks_.firstAtOrAfter(k + 1)) {
        const int64_t start = k * kChunk;
        if (start < totalFrames_)
            cache_->addSegment(
                PLAudioPCMSegment::createSilenceWithStartFrame(start, uint32_t(std::min(totalFrames_ - start, kChunk))));
        pendingChunks_.erase(k);
    }
}

void PLAudioTrackDecoder::_evictIfNeeded()
{
    // Without a pending set an evicted chunk could not be noted for decoding again, so nothing is
    // evicted from a track without length.
    if (!streamingMode_.load(std::memory_order_acquire) || !hasPendingSet_)
        return;
    while (cache_->residentBytes() > cacheBudgetBytes_.load(std::memory_order_acquire)) {
        const int64_t playhead = playheadHintFrame_.load(std::memory_order_acquire);
        // Protects 4 s on both sides of the playhead whatever its direction, so a reversal still
        // finds the audio just played.
        const int64_t guard = framesForSeconds(kEvictionGuardSeconds);
        const Window preload = preloadWindow();
        const int64_t preloadStart = preload.valid() ? preload.first * kChunk : 0;
        const int64_t preloadEnd = preload.valid() ? chunkEndFrame(preload.last) : 0;
        auto evicted = cache_->evictLeastRecentlyUsedSegmentProtectingFrames(
            saturatingAdd(playhead, -guard), saturatingAdd(playhead, guard), preloadStart, preloadEnd);
        // When the cache gives nothing up, the loop stops even above the budget, so the budget is
        // a target and not a hard limit.
        if (!evicted)
            break;
        // The chunk counts as undecoded again and is decoded anew once a window or the playhead
        // reaches it, so the cache can no longer be marked complete.
        pendingChunks_.insert(evicted->startFrame() / kChunk);
        cache_->setFullyDecoded(false);
    }
}
