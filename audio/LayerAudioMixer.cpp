/*
 * Mixes several input streams into planar float buffers and hands them to a delegate about every
 * 10 ms. Writers copy samples and a time stamp into a ring per key; on the mix queue,
 * renderUntilTime takes the stamps, plays each stream targetDelay_ after its stamp, corrects drift
 * by splices, limits the sum and delivers it, while steer trims the output rate to follow one
 * playing stream. membersLock_ guards the member lists and statsLock_ the published numbers; ring
 * positions are atomics between one writer and the queue. A key must be set with setMemberKeys
 * before writes to it are accepted, and prepareToBeDeleted ends all use.
 */
#include "audio/LayerAudioMixer.h"

#include "audio/PLAudioPeakLimiter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {
// A power of two, so that kRingMask can replace a modulo.
constexpr uint64_t kRingFrames = 65536;
constexpr uint64_t kRingMask = kRingFrames - 1;
// 57344 frames, which leaves 8192 behind the read position that a writer cannot overwrite. A
// splice jumps at most 8176 frames including its fade, so the old audio it repeats or fades out is
// still there.
constexpr uint64_t kMaxBuffered = 0xE000;
// Divides 2^32, so header indices go on at the right slot when the 32-bit counters wrap.
constexpr uint32_t kHeaderCount = 1024;
constexpr double kTickSeconds = 0.010;
// Must ascend, as outBufferForFrames takes the first that fits, and must end with
// maxDeliveredFrames, the largest chunk a tick asks for.
constexpr uint32_t kPoolCapacities[5] = {512, 1024, 2048, 4096, LayerAudioMixer::maxDeliveredFrames};

// Halves away from zero.
int64_t nearest(double x)
{
    return int64_t(std::round(x));
}
} // namespace

// One input stream: a ring per channel and a ring of buffer headers, single producer (the key's
// writer) and single consumer (the mix queue). Everything below the counters is the mix queue's.
class LAMMember {
public:
    // One accepted write: its first frame as a running position, its length and the caller's time
    // stamp.
    struct Header {
        uint64_t startPos = 0;
        uint32_t frames = 0;
        double time = 0;
    };

    // Returns null if the member or one of its rings cannot be allocated; setMemberKeys then goes
    // on without that key.
    static std::shared_ptr<LAMMember> createWithKey(const LayerAudioMixer::Key& key, uint32_t channels)
    {
        std::shared_ptr<LAMMember> m(new (std::nothrow) LAMMember(key, channels));
        if (!m)
            return nullptr;
        for (uint32_t c = 0; c < channels; ++c) {
            m->storage[c].reset(new (std::nothrow) float[kRingFrames]());
            if (!m->storage[c])
                return nullptr;
            m->planes[c] = m->storage[c].get();
        }
        return m;
    }

    const LayerAudioMixer::Key key;
    const uint32_t channels;
    std::unique_ptr<float[]> storage[PLAudioPCMBuffer::kMaxChannels];
    float* planes[PLAudioPCMBuffer::kMaxChannels] = {};
    // writePos and readPos are running frame counts, masked only when the ring is touched, so
    // writePos - readPos is what is buffered. The writer stores the first, the mix queue the
    // second.
    std::atomic<uint64_t> writePos{0};
    std::atomic<uint64_t> readPos{0};
    Header headers[kHeaderCount];
    std::atomic<uint32_t> headerWrite{0};
    std::atomic<uint32_t> headerRead{0};
    // Set when the key leaves the list: the member plays out what it holds and is then retired.
    std::atomic<bool> removed{false};
    std::atomic<uint64_t> refused{0};

    // 0 is idle, 1 is anchored and waiting for its start time, 2 is playing.
    int32_t state = 0;
    // The frame at anchorPos is due at anchorTime + targetDelay_.
    uint64_t anchorPos = 0;
    double anchorTime = 0;
    // Smoothed seconds of audio buffered beyond what the stamps call for: positive means playing
    // late and is cured by skipping, negative by repeating or pausing.
    double error = 0;
    // Where playing began after the last anchoring; a splice does not go back beyond it.
    uint64_t floorPos = 0;
    // Minus infinity differs from any finite stamp, so the first header after a reset starts a new
    // run.
    double arrivalTime = -std::numeric_limits<double>::infinity();
    uint64_t arrivalStart = 0, arrivalEnd = 0;
    // Where the outgoing side of a fade reads, apart from readPos, which has already moved on.
    uint64_t fadeOldPos = 0;
    uint32_t fadeLeft = 0;
    bool fadeHasOld = false;
    uint32_t fadeOutLeft = 0;
    bool resumeFade = false;
    uint64_t splices = 0, dryRuns = 0;
    LayerAudioMixerMemberStats published;   // under the mixer's statsLock

    // Adds frames [from, from + n) of the ring, times gains[i] (or 1 without), to dst.
    void addFrames(float* const* dst, uint32_t offset, uint64_t from, uint32_t n, const float* gains) const
    {
        // Adds to what is there, so dst must be cleared before the first member. Each index is
        // masked, so the range may cross the ring's end.
        for (uint32_t c = 0; c < channels; ++c) {
            float* out = dst[c] + offset;
            const float* ring = planes[c];
            for (uint32_t i = 0; i < n; ++i) {
                const float s = ring[(from + i) & kRingMask];
                out[i] += gains ? s * gains[i] : s;
            }
        }
    }

private:
    LAMMember(const LayerAudioMixer::Key& k, uint32_t ch) : key(k), channels(ch) {}
};

std::shared_ptr<LayerAudioMixer> LayerAudioMixer::createWithFormat(const PLAudioFormat& format, Clock scriptedClock)
{
    if (!PLAudioPCMBuffer::isPlanarFloat(format))
        return nullptr;
    std::shared_ptr<LayerAudioMixer> mixer(new (std::nothrow) LayerAudioMixer(format, std::move(scriptedClock)));
    // The constructor cannot report failure and returns early at a rate that leaves no splice
    // length, so its results are checked here.
    if (!mixer || mixer->maxSpliceFrames_ <= 0 || !mixer->limiter_)
        return nullptr;
    for (const auto& b : mixer->outBuffers_)
        if (!b)
            return nullptr;
    return mixer;
}

LayerAudioMixer::LayerAudioMixer(const PLAudioFormat& format, Clock clock)
    : format_(format), scripted_(bool(clock)), clock_(clock ? std::move(clock) : Clock(&PLAudioTime::hostTimeNow))
{
    sampleRate_ = format.streamDescription.sampleRate;
    channels_ = format.streamDescription.channelsPerFrame;
    // 5 ms, 240 frames at 48000 Hz.
    fadeFrames_ = uint32_t(std::max<int64_t>(1, nearest(0.005 * sampleRate_)));
    // At 48000 Hz this is min(7200, 7936) = 7200 frames; at 96000 Hz the ring's reserve decides:
    // min(14400, 7696) = 7696.
    maxSpliceFrames_ = std::min<int64_t>(nearest(0.15 * sampleRate_), 8176 - int64_t(fadeFrames_));
    if (maxSpliceFrames_ <= 0)
        return;
    mixQueue_ = std::make_unique<SerialQueue>(QStringLiteral("com.palund.LayerAudioMixer"));
    limiter_ = PLAudioPeakLimiter::createWithChannelCount(channels_);
    fadeIn_.resize(fadeFrames_);
    fadeOut_.resize(fadeFrames_);
    for (uint32_t i = 0; i < fadeFrames_; ++i) {
        // Taken at the middle of each step. The two ramps add up to 1, so a crossfade between
        // equal signals keeps their level.
        fadeIn_[i] = float((i + 0.5) / fadeFrames_);
        fadeOut_[i] = 1.0f - fadeIn_[i];
    }
    // Every pool buffer up front, so that no tick allocates.
    for (int i = 0; i < 5; ++i)
        outBuffers_[i] = PLAudioPCMBuffer::create(format_, kPoolCapacities[i]);
    // Up to 64 members, filling these lists on the mix queue allocates nothing.
    renderMembers_.reserve(64);
    released_.reserve(64);
}

LayerAudioMixer::~LayerAudioMixer()
{
    // Runs what was queued (those blocks find the mixer gone) and drops the pending timer firing.
    mixQueue_.reset();
}

void LayerAudioMixer::setMemberKeys(const std::vector<Key>& keys)
{
    if (deleted())
        return;
    // Held throughout, so that two callers cannot both make rings for the same key while
    // membersLock_ is free.
    std::lock_guard set(setLock_);
    std::vector<Key> fresh;
    std::vector<MemberPtr> retired;   // freed when this returns, outside the locks
    {
        std::lock_guard g(membersLock_);
        // The mix queue puts members here that it must not free itself. The new reserve lets its
        // next push_back calls go without an allocation.
        retired.swap(released_);
        released_.reserve(64);
        for (const Key& k : keys) {
            if (!k || memberTable_.count(k))
                continue;
            // A draining key still has its ring and is revived below, so it needs no new one.
            const bool isDraining = std::any_of(draining_.begin(), draining_.end(),
                                                [&](const MemberPtr& m) { return m->key.get() == k.get(); });
            const bool listed = std::any_of(fresh.begin(), fresh.end(), [&](const Key& f) { return f.get() == k.get(); });
            if (!isDraining && !listed)
                fresh.push_back(k);
        }
    }
    // The rings are made outside the lock.
    std::vector<MemberPtr> made;
    for (const Key& k : fresh)
        if (auto m = LAMMember::createWithKey(k, channels_))
            made.push_back(std::move(m));

    std::lock_guard g(membersLock_);
    // prepareToBeDeleted may have emptied the lists while the rings were being made; installing
    // them now would bring members back.
    if (!hasMemberTable_)
        return;
    for (const MemberPtr& m : made)
        memberTable_.emplace(m->key, m);
    std::vector<MemberPtr> next;
    for (const Key& k : keys) {
        if (!k)
            continue;
        auto it = memberTable_.find(k);
        if (it == memberTable_.end()) {
            auto d = std::find_if(draining_.begin(), draining_.end(), [&](const MemberPtr& m) { return m->key.get() == k.get(); });
            if (d == draining_.end())
                continue;   // its ring could not be made
            // Copied first, because d points into draining_ and the erase would drop that
            // reference.
            MemberPtr revived = *d;
            draining_.erase(d);
            revived->removed.store(false);
            it = memberTable_.emplace(k, revived).first;
        }
        // A key listed twice gives one member, or it would be mixed twice.
        if (std::find(next.begin(), next.end(), it->second) == next.end())
            next.push_back(it->second);
    }
    // Members no longer listed move to draining_ so that their buffered audio is still heard. Once
    // out of the table, new writes to their key are refused.
    for (const MemberPtr& m : members_) {
        if (std::find(next.begin(), next.end(), m) != next.end())
            continue;
        m->removed.store(true);
        memberTable_.erase(m->key);
        draining_.push_back(m);
    }
    members_ = std::move(next);
    // Tells refreshRenderList that its copy is out of date.
    ++membersGeneration_;
}

LayerAudioMixer::MemberPtr LayerAudioMixer::memberForKey(const Key& key) const
{
    // The returned shared pointer keeps the member alive after the lock is gone, even if it is
    // retired during a write.
    std::lock_guard g(membersLock_);
    auto it = memberTable_.find(key);
    return it == memberTable_.end() ? nullptr : it->second;
}

bool LayerAudioMixer::writeBuffer(const PLAudioPCMBuffer* buffer, const Key& key, double atTime)
{
    // A stamp that is not a number would schedule the member nowhere, and it would never drain.
    if (!buffer || !key || deleted() || !std::isfinite(atTime))
        return false;
    const MemberPtr m = memberForKey(key);
    if (!m)
        return false;
    if (!PLAudioFormatsMatch(buffer->format(), format_) || !buffer->floatChannelData()[0])
        return false;
    const uint32_t frames = buffer->frameLength();
    // An empty buffer succeeds without a header, since there is nothing to schedule.
    if (frames == 0)
        return true;
    const uint64_t w = m->writePos.load(std::memory_order_relaxed);
    // Pairs with the release in addMember: frames counted as free here have been read by the mix
    // queue.
    const uint64_t r = m->readPos.load(std::memory_order_acquire);
    const uint32_t hw = m->headerWrite.load(std::memory_order_relaxed);
    // A buffer is taken whole or not at all: with 57000 frames waiting, 512 more would make 57512,
    // above 57344, and are refused.
    if (w + frames - r > kMaxBuffered || hw - m->headerRead.load(std::memory_order_acquire) >= kHeaderCount) {
        m->refused.fetch_add(1);
        return false;
    }
    for (uint32_t c = 0; c < channels_; ++c) {
        const float* src = buffer->floatChannelData()[c];
        const uint64_t at = w & kRingMask;
        // Splits the copy at the ring's end: at slot 65400, 512 frames go as 136 there and 376
        // from slot 0.
        const uint64_t first = std::min<uint64_t>(frames, kRingFrames - at);
        std::memcpy(m->planes[c] + at, src, first * sizeof(float));
        if (first < frames)
            std::memcpy(m->planes[c], src + first, (frames - first) * sizeof(float));
    }
    m->headers[hw % kHeaderCount] = LAMMember::Header{w, frames, atTime};
    // Samples first, header last: whoever sees the new headerWrite also sees the frames it
    // describes.
    m->writePos.store(w + frames, std::memory_order_release);
    m->headerWrite.store(hw + 1, std::memory_order_release);
    return true;
}

void LayerAudioMixer::start()
{
    if (deleted())
        return;
    wantsRun_.store(true);
    std::weak_ptr<LayerAudioMixer> weak = weak_from_this();
    mixQueue_->async([weak] {
        auto self = weak.lock();
        if (!self || self->timerOn_ || self->deleted())
            return;
        // Makes the first render set a new time base instead of rendering the time spent stopped.
        self->clockRunning_ = false;
        self->timerOn_ = true;
        // Firings still queued from an earlier start carry an older number and end in
        // scheduleTimer.
        const uint64_t generation = ++self->timerGeneration_;
        self->nextFire_ = PLAudioTime::hostTimeNow();
        // With a clock passed in, no timer runs and tick drives the rendering.
        if (!self->scripted_)
            self->scheduleTimer(generation);
    });
}

void LayerAudioMixer::scheduleTimer(uint64_t generation)
{
    // Fires at once, then on a 10 ms grid. A late firing renders the whole elapsed time, so
    // missed firings are not made up.
    if (!timerOn_ || generation != timerGeneration_)
        return;
    renderUntilTime(clock_());
    const double t = PLAudioTime::hostTimeNow();
    // If a firing was due at 10.000 and rendering ends at 10.003, the next waits 7 ms for 10.010;
    // ending at 10.025, it follows at once and the grid moves there.
    nextFire_ = std::max(nextFire_ + kTickSeconds, t);
    std::weak_ptr<LayerAudioMixer> weak = weak_from_this();
    mixQueue_->asyncAfter(nextFire_ - t, [weak, generation] {
        if (auto self = weak.lock())
            self->scheduleTimer(generation);
    });
}

void LayerAudioMixer::tick()
{
    if (!mixQueue_)
        return;
    mixQueue_->sync([this] {
        // Does nothing before start or after stop. Both queue their work, so a tick called after
        // start finds it done.
        if (timerOn_ && !deleted())
            renderUntilTime(clock_());
    });
}

void LayerAudioMixer::stop()
{
    wantsRun_.store(false);
    std::weak_ptr<LayerAudioMixer> weak = weak_from_this();
    mixQueue_->async([weak] {
        if (auto self = weak.lock())
            self->stopOnQueue();
    });
}

void LayerAudioMixer::stopOnQueue()
{
    timerOn_ = false;
    ++timerGeneration_;
    clockRunning_ = false;
    trim_ = trimIntegral_ = 0;
    reference_ = nullptr;
    std::vector<MemberPtr> current;
    {
        std::lock_guard g(membersLock_);
        // Draining members are dropped without playing out. Their refused writes are kept here so
        // that the published total does not fall.
        for (const MemberPtr& m : draining_)
            retiredRefused_.fetch_add(m->refused.load());
        draining_.clear();
        ++membersGeneration_;
        // Copied so that the members can be reset without holding the lock against writers.
        current = members_;
    }
    for (const MemberPtr& m : current)
        resetMember(*m);
    renderMembers_.clear();
    // A number the generation count does not reach in practice, which forces the next refresh to
    // rebuild the list.
    renderGeneration_ = ~uint64_t(0);
    publishStats();
}

void LayerAudioMixer::resetMember(LAMMember& m)
{
    // Discards all that is buffered by moving the read side up to the write side; the member
    // starts afresh with its next header.
    const uint64_t w = m.writePos.load(std::memory_order_acquire);
    m.readPos.store(w, std::memory_order_release);
    m.headerRead.store(m.headerWrite.load(std::memory_order_acquire), std::memory_order_release);
    m.state = 0;
    m.error = 0;
    m.floorPos = w;
    m.arrivalTime = -std::numeric_limits<double>::infinity();
    m.fadeLeft = 0;
    m.fadeOutLeft = 0;
    m.resumeFade = false;
}

bool LayerAudioMixer::refreshRenderList()
{
    // Tries the lock and does not wait, so a caller inside setMemberKeys cannot delay the audio.
    std::unique_lock g(membersLock_, std::try_to_lock);
    if (!g.owns_lock())
        return false;   // the list of the last tick stays valid: it holds its members
    if (renderGeneration_ == membersGeneration_)
        return true;
    // Members that left both lists are handed to the next setMemberKeys to free, not freed here.
    for (MemberPtr& m : renderMembers_)
        if (m.use_count() == 1)
            released_.push_back(std::move(m));
    renderMembers_.clear();
    renderMembers_.insert(renderMembers_.end(), members_.begin(), members_.end());
    renderMembers_.insert(renderMembers_.end(), draining_.begin(), draining_.end());
    renderGeneration_ = membersGeneration_;
    // reference_ is a bare pointer and must not outlive the list entry that keeps its member
    // alive.
    if (reference_ && std::none_of(renderMembers_.begin(), renderMembers_.end(),
                                   [&](const MemberPtr& m) { return m.get() == reference_; }))
        reference_ = nullptr;
    return true;
}

void LayerAudioMixer::renderUntilTime(double now)
{
    if (deleted() || !std::isfinite(now))
        return;
    refreshRenderList();
    // The first call after a start delivers nothing: it empties the members and notes the time
    // from which the next call renders.
    if (!clockRunning_) {
        for (const MemberPtr& m : renderMembers_)
            resetMember(*m);
        clockRunning_ = true;
        lastTime_ = now;
        carry_ = 0;
        targetDelay_ = 0.03;
        limiter_->requestReset();
        publishStats();
        return;
    }
    const double elapsed = now - lastTime_;
    // No time has passed or the clock went back; lastTime_ stays, so nothing is rendered twice.
    if (!(elapsed > 0))
        return;
    // After a gap of over a second, such as a suspended process, the time is skipped and the
    // members are emptied instead of rendering it all at once.
    if (elapsed > 1.0) {
        for (const MemberPtr& m : renderMembers_)
            resetMember(*m);
        lastTime_ = now;
        carry_ = 0;
        ++totalResyncs_;
        publishStats();
        return;
    }
    const double R = (1.0 + trim_) * sampleRate_;
    // The fraction is carried over: at 48000 Hz with a trim of 0.0005, 10 ms gives 480.24 frames,
    // so four ticks deliver 480 and the fifth 481.
    const double x = elapsed * R + carry_;
    uint64_t frames = uint64_t(std::floor(x));
    carry_ = x - double(frames);

    double wanted = targetDelay_;
    for (const MemberPtr& m : renderMembers_)
        takeHeaders(*m, lastTime_, wanted);
    // The delay grows but does not shrink until the clock restarts. Going from 0.03 to 0.06 puts
    // playing members 30 ms ahead of their due time, hence the lower error, which the splice step
    // then corrects.
    if (wanted > targetDelay_) {
        for (const MemberPtr& m : renderMembers_)
            if (m->state == 2)
                m->error -= wanted - targetDelay_;
        targetDelay_ = wanted;
    }
    for (const MemberPtr& m : renderMembers_)
        spliceMemberIfNeeded(*m);

    limiter_->setEnabled(limiterOn_.load());
    // Held for the whole tick, so the delegate cannot go away between two chunks.
    const auto delegate = delegate_.load().lock();
    double t = lastTime_;
    while (frames > 0) {
        // A late tick can cover up to a second, so it may be delivered in several buffers, each
        // starting at its own time t.
        const uint32_t chunk = uint32_t(std::min<uint64_t>(frames, maxDeliveredFrames));
        if (PLAudioPCMBuffer* out = outBufferForFrames(chunk)) {
            out->setFrameLength(chunk);
            float* const* planes = out->floatChannelData();
            for (uint32_t c = 0; c < channels_; ++c)
                std::fill_n(planes[c], chunk, 0.0f);
            for (const MemberPtr& m : renderMembers_)
                addMember(*m, planes, chunk, t, R);
            // Must follow the last addMember, as the limiter has to see the full sum.
            limiter_->processChannelData(planes, channels_, 1, chunk, sampleRate_);
            if (delegate)
                delegate->layerAudioMixer(this, out);
        }
        framesDelivered_ += chunk;
        t += chunk / R;
        frames -= chunk;
    }
    lastTime_ = now;
    steer(elapsed);
    retireMembers();
    publishStats();
}

void LayerAudioMixer::takeHeaders(LAMMember& m, double T, double& wanted)
{
    const uint32_t hw = m.headerWrite.load(std::memory_order_acquire);
    uint32_t hr = m.headerRead.load(std::memory_order_relaxed);
    for (; hr != hw; ++hr) {
        // Reads new stamps in order of writing; T is the time at which the coming render starts.
        const LAMMember::Header h = m.headers[hr % kHeaderCount];
        const uint64_t c = h.startPos;
        const uint32_t g = h.frames;
        const double d = h.time;
        const uint64_t a = m.readPos.load(std::memory_order_relaxed);
        const double previousTime = m.arrivalTime;
        // Writes that follow on without a gap and bear the same stamp within 1 ms count as one
        // burst.
        const bool newRun = !(c == m.arrivalEnd && std::fabs(d - m.arrivalTime) < 0.001);
        if (newRun) {
            m.arrivalTime = d;
            m.arrivalStart = c;
        }
        m.arrivalEnd = c + g;
        const double L = double(m.arrivalEnd - m.arrivalStart) / sampleRate_;
        // A burst shows how much audio comes at once. Four writes of 512 at 48000 Hz make 42.7 ms
        // and ask for a delay of 64 ms; a single one, 10.7 ms, asks for nothing. The request stops
        // at 150 ms.
        if (L > 0.02)
            wanted = std::max(wanted, std::min(1.5 * L, 0.15));
        // Later writes of a burst share its stamp though their frames come later, so their stamp
        // says nothing about timing.
        if (!newRun)
            continue;
        const double duration = g / sampleRate_;
        if (m.state == 2) {
            double dt = duration;
            if (std::isfinite(previousTime) && d - previousTime > duration)
                dt = std::min(d - previousTime, 0.5);
            // Time until the read position reaches this buffer, less the time until it is due.
            // With 1920 frames ahead at 48000 Hz and 30 ms to go: 40 - 30 = +10 ms, playing late.
            const double measured = (double(int64_t(c - a))) / sampleRate_ - (d + targetDelay_ - T);
            // Smooths with a time constant of 0.5 s, so that one jittery stamp moves the error
            // little: after 10 ms the weight is about 0.02.
            m.error += (measured - m.error) * (1.0 - std::exp(-2.0 * dt));
        } else if (m.state == 1) {
            // While waiting, the earliest start that any run implies wins, since a late stamp
            // would otherwise delay the whole stream.
            if (c >= m.anchorPos)
                m.anchorTime = std::min(m.anchorTime, d - double(c - m.anchorPos) / sampleRate_);
        } else if (c + g > a) {
            // If part of the buffer is already behind the read position, the anchor moves to the
            // first unread frame and its time moves with it.
            m.anchorPos = std::max(a, c);
            m.anchorTime = d + double(m.anchorPos - c) / sampleRate_;
            // Skips frames without a header, which remain if a write lands between the two loads
            // in resetMember.
            if (c > a)
                m.readPos.store(m.anchorPos, std::memory_order_release);
            m.state = 1;
            m.error = 0;
            m.floorPos = m.anchorPos;
            m.fadeLeft = 0;
            m.fadeHasOld = false;
            m.fadeOutLeft = 0;
            m.resumeFade = false;
        }
    }
    m.headerRead.store(hw, std::memory_order_release);
}

void LayerAudioMixer::spliceMemberIfNeeded(LAMMember& m)
{
    // Waits for a running fade to end and leaves errors up to 10 ms to steer. Written so that a
    // NaN error returns too.
    if (m.state != 2 || m.fadeLeft > 0 || !(std::fabs(m.error) > 0.01))
        return;
    const int64_t n = nearest(m.error * sampleRate_);
    if (n == 0)
        return;
    const uint64_t r = m.readPos.load(std::memory_order_relaxed);
    const uint64_t w = m.writePos.load(std::memory_order_acquire);
    const uint64_t buffered = w - r;
    const uint64_t back = uint64_t(n < 0 ? -n : n);
    if (int64_t(back) > maxSpliceFrames_) {
        // Too far off for a splice: everything buffered is dropped and the next header anchors
        // anew.
        resetMember(m);
    } else if (n < 0 && (r < m.floorPos || r - m.floorPos < back)) {
        // Too little played since anchoring to repeat: fade out, fall silent for |n|, fade back in.
        const uint32_t d = buffered >= fadeFrames_ ? fadeFrames_ : 0;
        m.fadeOldPos = r;
        m.fadeOutLeft = d;
        m.anchorPos = r + d;
        // Start again after the fade and the pause: at 48000 Hz, n = -480 and d = 240 give 720
        // frames, 15 ms after lastTime_. The delay is taken off because addMember adds it.
        m.anchorTime = double(int64_t(d) - n) / sampleRate_ + lastTime_ - targetDelay_;
        m.readPos.store(m.anchorPos, std::memory_order_release);
        m.state = 1;
        m.resumeFade = true;
        m.error = 0;
    } else {
        // Both sides of the crossfade need fadeFrames_ of audio. If they are not there yet, the
        // error stays and the next tick tries again.
        if (buffered < fadeFrames_ || int64_t(r) + n + int64_t(fadeFrames_) > int64_t(w))
            return;
        m.fadeOldPos = r;
        m.fadeLeft = fadeFrames_;
        m.fadeHasOld = true;
        m.readPos.store(uint64_t(int64_t(r) + n), std::memory_order_release);
        // The jump has made up for the error; left in place, it would cause the same splice again.
        m.error = 0;
    }
    ++m.splices;
    ++totalSplices_;
}

void LayerAudioMixer::addMember(LAMMember& m, float* const* planes, uint32_t N, double t0, double R)
{
    // Runs ahead of the state check, as the member is already waiting (state 1) while its tail
    // fades. With 100 of 240 frames left, the ramp goes on at index 140.
    if (m.fadeOutLeft > 0) {
        const uint32_t k = std::min(m.fadeOutLeft, N);
        m.addFrames(planes, 0, m.fadeOldPos, k, fadeOut_.data() + (fadeFrames_ - m.fadeOutLeft));
        m.fadeOldPos += k;
        m.fadeOutLeft -= k;
    }
    uint32_t o = 0;
    if (m.state == 1) {
        const double e = m.anchorTime + targetDelay_;
        if (e >= t0 + N / R)
            return;
        // Starts inside this chunk: the frames before o stay silent. An offset rounded up to N
        // belongs to the next chunk.
        if (e > t0) {
            const int64_t off = nearest((e - t0) * R);
            if (off >= int64_t(N))
                return;
            o = uint32_t(off);
        } else if (e < t0) {
            // The start time has passed, so the frames that should have been heard by now are
            // skipped. If that is all there is, the member goes idle.
            const uint64_t s = uint64_t(nearest((t0 - e) * sampleRate_));
            const uint64_t r = m.readPos.load(std::memory_order_relaxed);
            const uint64_t w = m.writePos.load(std::memory_order_acquire);
            if (s >= w - r) {
                m.readPos.store(w, std::memory_order_release);
                m.state = 0;
                return;
            }
            m.readPos.store(r + s, std::memory_order_release);
        }
        m.state = 2;
        m.error = 0;
        m.fadeLeft = 0;
        if (m.resumeFade) {
            m.resumeFade = false;
            // Comes back from a pause: fades in alone, since the old audio has already faded out.
            m.fadeLeft = fadeFrames_;
            m.fadeHasOld = false;
        }
    }
    if (m.state != 2)
        return;
    const uint64_t r = m.readPos.load(std::memory_order_relaxed);
    const uint64_t w = m.writePos.load(std::memory_order_acquire);
    const uint32_t m_ = uint32_t(std::min<uint64_t>(w - r, N - o));
    uint32_t f = 0;
    if (m.fadeLeft > 0 && m_ > 0) {
        f = std::min(m.fadeLeft, m_);
        const uint32_t at = fadeFrames_ - m.fadeLeft;
        m.addFrames(planes, o, r, f, fadeIn_.data() + at);
        // The old side may reach the end of what is written, so it is cut off at w and not read
        // beyond.
        if (m.fadeHasOld && m.fadeOldPos < w)
            m.addFrames(planes, o, m.fadeOldPos, uint32_t(std::min<uint64_t>(f, w - m.fadeOldPos)), fadeOut_.data() + at);
        m.fadeOldPos += f;
        m.fadeLeft -= f;
    }
    m.addFrames(planes, o + f, r + f, m_ - f, nullptr);
    // Stored after the last read, because it hands these frames back to the writer.
    m.readPos.store(r + m_, std::memory_order_release);
    // The ring ran dry: the rest of the chunk stays silent and the next header anchors again. For
    // a removed member this is the expected end and no dry run.
    if (m_ < N - o) {
        m.state = 0;
        m.error = 0;
        m.fadeLeft = 0;
        if (!m.removed.load()) {
            ++m.dryRuns;
            ++totalDryRuns_;
        }
    }
}

void LayerAudioMixer::steer(double elapsed)
{
    // The reference is kept while it plays, so the rate does not swing between streams whose
    // errors differ.
    if (reference_ && (reference_->state != 2 || reference_->removed.load()))
        reference_ = nullptr;
    if (!reference_)
        for (const MemberPtr& m : renderMembers_)
            if (m->state == 2 && !m->removed.load()) {
                reference_ = m.get();
                break;
            }
    if (reference_) {
        const double E = reference_->error;
        // Audio piling up (E > 0) raises the rate so that more of it is used. An error of 1 ms
        // gives 0.00025; from 2 ms on the clamp at 0.0005 holds.
        const double p = 0.25 * E;
        // The integral stops growing once the trim is at its limit, but may still move when the
        // trim points against the error, so it can find its way back.
        if (std::fabs(p + trimIntegral_) < 0.0005 || (p + trimIntegral_) * E < 0)
            trimIntegral_ += E * 0.015625 * elapsed;
        trimIntegral_ = std::clamp(trimIntegral_, -0.0005, 0.0005);
        trim_ = std::clamp(p + trimIntegral_, -0.0005, 0.0005);
    } else {
        // With nothing to follow, the rate glides back to nominal over about 5 s instead of
        // jumping.
        trimIntegral_ *= std::exp(-elapsed / 5.0);
        trim_ = trimIntegral_;
    }
}

void LayerAudioMixer::retireMembers()
{
    bool any = false;
    // Looks without the lock first, as most ticks have nothing to retire.
    for (const MemberPtr& m : renderMembers_)
        any = any || (m->removed.load() && m->state == 0);
    if (!any)
        return;
    std::unique_lock g(membersLock_, std::try_to_lock);
    if (!g.owns_lock())
        return;   // next tick
    for (const MemberPtr& m : renderMembers_) {
        // An unread header means that a late write got in; the member stays until the next tick
        // has taken it.
        if (!m->removed.load() || m->state != 0
            || m->headerRead.load(std::memory_order_relaxed) != m->headerWrite.load(std::memory_order_acquire))
            continue;
        auto it = std::find(draining_.begin(), draining_.end(), m);
        if (it == draining_.end())
            continue;
        draining_.erase(it);   // no allocation: erase moves within the array
        ++membersGeneration_;
        // Moves the count over, so that the total in publishStats stays the same once the member
        // is gone.
        retiredRefused_.fetch_add(m->refused.load());
        if (reference_ == m.get())
            reference_ = nullptr;
    }
}

void LayerAudioMixer::publishStats()
{
    std::unique_lock g(statsLock_, std::try_to_lock);
    if (!g.owns_lock())
        return;   // a reader holds it for a copy; the next tick publishes
    uint32_t memberCount = 0, playing = 0;
    uint64_t refused = retiredRefused_.load();
    for (const MemberPtr& m : renderMembers_) {
        m->published = LayerAudioMixerMemberStats{m->state, m.get() == reference_, m->splices, m->dryRuns, m->error};
        // Draining members are left out of memberCount but still count as playing while they
        // sound.
        if (!m->removed.load())
            ++memberCount;
        if (m->state == 2)
            ++playing;
        refused += m->refused.load();
    }
    publishedStats_.framesDelivered = framesDelivered_;
    publishedStats_.splices = totalSplices_;
    publishedStats_.dryRuns = totalDryRuns_;
    publishedStats_.refusedWrites = refused;
    publishedStats_.resyncs = totalResyncs_;
    publishedStats_.trim = trim_;
    publishedStats_.targetDelay = targetDelay_;
    publishedStats_.memberCount = memberCount;
    publishedStats_.playingCount = playing;
}

PLAudioPCMBuffer* LayerAudioMixer::outBufferForFrames(uint32_t frames)
{
    const uint32_t want = std::min(frames, maxDeliveredFrames);
    // Takes the smallest that fits: 480 frames get the 512 buffer, 600 the one of 1024.
    for (const auto& b : outBuffers_)
        if (b && b->frameCapacity() >= want)
            return b.get();
    return nullptr;
}

LayerAudioMixerStats LayerAudioMixer::stats() const
{
    std::lock_guard g(statsLock_);
    return publishedStats_;
}

bool LayerAudioMixer::getStats(LayerAudioMixerMemberStats* out, const Key& key) const
{
    if (!out || !key)
        return false;
    // membersLock_ is free again before statsLock_ is taken, so the two are not held together
    // here. A draining key is not found and gives false.
    const MemberPtr m = memberForKey(key);
    if (!m)
        return false;
    std::lock_guard g(statsLock_);
    *out = m->published;
    return true;
}

void LayerAudioMixer::prepareToBeDeleted()
{
    // The first call does the work and later ones return; from here on, writes and new key lists
    // are turned away.
    if (deleted_.exchange(true))
        return;
    wantsRun_.store(false);
    // A tick already under way may hold the delegate and finish its delivery.
    delegate_.store({});
    std::weak_ptr<LayerAudioMixer> weak = weak_from_this();
    mixQueue_->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Comes before the lock below, because stopOnQueue takes membersLock_ itself.
        self->stopOnQueue();
        std::lock_guard g(self->membersLock_);
        self->members_.clear();
        self->draining_.clear();
        self->memberTable_.clear();
        // Keeps a setMemberKeys that got past the deleted check from filling the lists again.
        self->hasMemberTable_ = false;
        ++self->membersGeneration_;
        self->renderMembers_.clear();
    });
}
