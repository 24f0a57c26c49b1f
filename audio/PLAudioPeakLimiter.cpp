/*
 * Keeps audio under a ceiling by delaying it L_ frames and lowering the gain before a loud sample
 * comes out. A call passes through beginCall, which checks the arguments and refreshes
 * rate-dependent state, and then processChunk, which takes a cheap quiet path or computes peaks,
 * envelope and gain. Each channel's delayed frames sit in its own ring just before the shared
 * position pos_. The quiet paths skip the peak and envelope history and mark that with
 * quietHistory_, so the full path rebuilds it first. Every path must give the same delay, or
 * switching between them would be heard.
 */
#include "audio/PLAudioPeakLimiter.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// The counters start at the maximum, meaning "never", and must stay there instead of wrapping to a
// small number.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

using Floats4 = float __attribute__((vector_size(16)));
using Bits4 = uint32_t __attribute__((vector_size(16)));

struct Loudest {
    float magnitude = 0;   // of the finite samples
    bool finite = true;
};

// The loudest of n samples, stride apart; four lanes at a time where they are adjacent.
[[gnu::hot]] Loudest loudestOf(const float* src, uint32_t stride, uint32_t n)
{
    Floats4 most = {}, nonFinite = {};   // x - x is 0 for a finite x, NaN otherwise
    uint32_t i = 0;
    if (stride == 1) {
        // Two chains, so one waits less for the other; the order changes neither a maximum nor
        // whether a NaN came in.
        Floats4 most2 = {}, nonFinite2 = {};
        for (; i + 8 <= n; i += 8) {
            Floats4 v, w;
            std::memcpy(&v, src + i, sizeof v);
            std::memcpy(&w, src + i + 4, sizeof w);
            // Clearing the sign bit gives the absolute value in each lane.
            const Floats4 m = Floats4(Bits4(v) & 0x7fffffffu);
            const Floats4 k = Floats4(Bits4(w) & 0x7fffffffu);
            // A comparison with NaN is false, so a NaN leaves the maximum alone and is reported
            // through nonFinite instead.
            most = m > most ? m : most;
            most2 = k > most2 ? k : most2;
            nonFinite += v - v;
            nonFinite2 += w - w;
        }
        most = most2 > most ? most2 : most;
        nonFinite += nonFinite2;
    }
    if (stride == 1)
        for (; i + 4 <= n; i += 4) {
            Floats4 v;
            std::memcpy(&v, src + i, sizeof v);
            const Floats4 m = Floats4(Bits4(v) & 0x7fffffffu);
            most = m > most ? m : most;
            nonFinite += v - v;
        }
    for (; i < n; ++i) {
        // Widened before multiplying, so a long interleaved buffer cannot overflow 32 bits.
        const float v = src[size_t(i) * stride];
        most[0] = std::fabs(v) > most[0] ? std::fabs(v) : most[0];
        nonFinite[0] += v - v;
    }
    Loudest out;
    for (int l = 0; l < 4; ++l) {
        out.magnitude = std::max(out.magnitude, most[l]);
        out.finite = out.finite && nonFinite[l] == 0;
    }
    return out;
}

using Ints4 = int32_t __attribute__((vector_size(16)));

// Whether every one of n planar samples has a magnitude of at most `limit`: never for a NaN, nor
// for an infinity under a finite limit. One comparison and one OR a lane, so nothing waits long.
[[gnu::hot]] bool allWithin(const float* src, uint32_t n, float limit)
{
    const Floats4 lim = {limit, limit, limit, limit};
    Ints4 out = {}, out2 = {};
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Floats4 v, w;
        std::memcpy(&v, src + i, sizeof v);
        std::memcpy(&w, src + i + 4, sizeof w);
        // The comparison is inverted after it is made, rather than written as "greater than", so
        // that a NaN, which fails every comparison, sets the bits and counts as outside.
        out |= ~(Floats4(Bits4(v) & 0x7fffffffu) <= lim);
        out2 |= ~(Floats4(Bits4(w) & 0x7fffffffu) <= lim);
    }
    out |= out2;
    bool within = (out[0] | out[1] | out[2] | out[3]) == 0;
    for (; i < n; ++i)
        within = within && std::fabs(src[i]) <= limit;
    return within;
}

struct ScanShift {
    float magnitude = 0;   // of the finite samples
    bool finite = true;
};

// The loudest of n planar samples while they move `by` (at least 4) frames later in place, the
// last `by` of them going to `held`; four lanes at a time, from the end.
[[gnu::hot]] ScanShift scanAndShift(float* buf, uint32_t n, uint32_t by, float* held)
{
    Floats4 most = {}, nonFinite = {};
    // Needs n >= by, since the subtraction is unsigned. With n = 10 and by = 4, frames 6 to 9 go
    // to held, then 2 to 5 move to 6 to 9, then 1 and 0 move to 5 and 4. The first 4 frames keep
    // stale samples for the caller to fill.
    const float* tail = buf + n - by;
    uint32_t i = 0;
    for (; i + 4 <= by; i += 4) {
        Floats4 v;
        std::memcpy(&v, tail + i, sizeof v);
        const Floats4 m = Floats4(Bits4(v) & 0x7fffffffu);
        most = m > most ? m : most;
        nonFinite += v - v;
        std::memcpy(held + i, &v, sizeof v);
    }
    for (; i < by; ++i) {
        const float v = tail[i];
        most[0] = std::fabs(v) > most[0] ? std::fabs(v) : most[0];
        nonFinite[0] += v - v;
        held[i] = v;
    }
    uint32_t j = n - by;
    // Runs from the end because source and destination overlap: going forward would overwrite
    // frames not yet read.
    for (; j >= 4; j -= 4) {
        Floats4 v;
        std::memcpy(&v, buf + j - 4, sizeof v);
        const Floats4 m = Floats4(Bits4(v) & 0x7fffffffu);
        most = m > most ? m : most;
        nonFinite += v - v;
        std::memcpy(buf + j - 4 + by, &v, sizeof v);
    }
    for (; j-- > 0;) {
        const float v = buf[j];
        most[0] = std::fabs(v) > most[0] ? std::fabs(v) : most[0];
        nonFinite[0] += v - v;
        buf[j + by] = v;
    }
    ScanShift out;
    for (int l = 0; l < 4; ++l) {
        out.magnitude = std::max(out.magnitude, most[l]);
        out.finite = out.finite && nonFinite[l] == 0;
    }
    return out;
}

// The quiet path is hot: its code is laid out with the rest of the audio callback's.
// GCC makes a memcpy of a size it knows is bounded (a ring's) into rep movsq, slow to start for
// the few hundred bytes of a buffer; this stays a vector loop.
[[gnu::optimize("no-tree-loop-distribute-patterns"), gnu::hot]] void copyFloats(float* __restrict dst, const float* __restrict src, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

// Four lanes at a time by hand: inlined where the ring's and the buffer's bounds meet, GCC
// left it a sample at a time.
[[gnu::hot]] inline void addFloats(float* __restrict dst, const float* __restrict src, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Floats4 a, b;
        std::memcpy(&a, dst + i, sizeof a);
        std::memcpy(&b, src + i, sizeof b);
        a += b;
        std::memcpy(dst + i, &a, sizeof a);
    }
    for (; i < n; ++i)
        dst[i] += src[i];
}

// Infinity would turn the gain into 0 and the output into NaN.
float sanitized(float v, float ceiling)
{
    // NaN becomes silence, and an infinity becomes the ceiling with its own sign.
    return std::isfinite(v) ? v : std::isnan(v) ? 0.0f : std::copysign(ceiling, v);
}
} // namespace

uint32_t PLAudioPeakLimiter::lookaheadFramesForSampleRate(double sampleRate)
{
    // One 750th of a second: 48000 gives 64 frames and 44100 gives 59, before the clamp. A rate
    // that yields NaN or infinity gets the minimum, as converting it to an integer would be
    // undefined.
    const double l = std::round(sampleRate / 750.0);
    if (!std::isfinite(l))
        return 8;
    return uint32_t(std::clamp(l, 8.0, double(kMaxLookahead)));
}

std::unique_ptr<PLAudioPeakLimiter> PLAudioPeakLimiter::createWithChannelCount(uint32_t channelCount)
{
    // Callers must handle null, the answer to a channel count of 0 or above kMaxChannels.
    if (channelCount < 1 || channelCount > kMaxChannels)
        return nullptr;
    return std::unique_ptr<PLAudioPeakLimiter>(new PLAudioPeakLimiter(channelCount));
}

PLAudioPeakLimiter::PLAudioPeakLimiter(uint32_t channelCount)
    : channelCount_(channelCount), rings_(new float[size_t(channelCount) * kRing]), peaks_(kRing + kMaxLookahead + 1),
      envelope_(kRing), gain_(kBlock)
{
    // new float[] leaves the samples uninitialized, so the rings are silenced here. L_ is set next
    // because internalReset clears that many frames.
    std::fill_n(rings_.get(), size_t(channelCount_) * kRing, 0.0f);
    L_ = lookaheadFramesForSampleRate(48000);
    internalReset();
}

[[gnu::hot]] void PLAudioPeakLimiter::prefetchForProcessing() const
{
    for (size_t at = 0; at < processingHotBytes(); at += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(this) + at);
    // Follows the channel count of the last routing map, if there was one, to avoid fetching rings
    // the next call is unlikely to use.
    const uint32_t channels = hasLastMap_ ? std::min(std::max(lastMap_.mixChannelCount, 1u), channelCount_) : channelCount_;
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < L_; i += 16)
            __builtin_prefetch(ringOf(ch) + ((pos_ - L_ + i) & kRingMask));
}

void PLAudioPeakLimiter::setCeiling(float ceiling)
{
    // NaN, infinity, zero and negative values are ignored and the previous ceiling stays.
    // processChannelData reads it once per call, so a change takes effect from the next call on.
    if (std::isfinite(ceiling) && ceiling > 0)
        ceiling_.store(ceiling);
}

void PLAudioPeakLimiter::setReleaseSeconds(double seconds)
{
    // Must stay above zero: beginCall divides by the product of this and the sample rate.
    if (std::isfinite(seconds) && seconds > 0)
        release_.store(seconds);
}

void PLAudioPeakLimiter::internalReset()
{
    // Only the L_ frames before pos_ are ever played from the ring, so clearing those is enough;
    // the next L_ frames out are silence. L_ must already have its new value.
    for (uint32_t c = 0; c < channelCount_; ++c) {
        for (uint32_t i = 1; i <= L_; ++i)
            ringOf(c)[(pos_ - i) & kRingMask] = 0.0f;
        channelEnd_[c] = pos_;
    }
    quietHistory_ = true;
    ePrev_ = 1;
    // "Never hot, never turned down" lets the very next chunk take the quiet path.
    sinceHot_ = sinceDown_ = std::numeric_limits<uint64_t>::max();
}

[[gnu::hot]] void PLAudioPeakLimiter::catchUpChannel(uint32_t ch)
{
    // A channel that was null or left out of some calls still has its last frames before its old
    // end, while pos_ moved on with the others. They are moved up to pos_, so the channel resumes
    // with its own delayed frames. With L_ = 64, an end of 100 and pos_ at 300, frames 36 to 99 go
    // to 236 to 299.
    const uint32_t end = channelEnd_[ch];
    if (end == pos_)
        return;
    float* ring = ringOf(ch);
    // Copied out first, because the old and new ranges may overlap in the ring.
    float held[kMaxLookahead];
    for (uint32_t i = 0; i < L_; ++i)
        held[i] = ring[(end - L_ + i) & kRingMask];
    for (uint32_t i = 0; i < L_; ++i)
        ring[(pos_ - L_ + i) & kRingMask] = held[i];
    channelEnd_[ch] = pos_;
}

void PLAudioPeakLimiter::setPeak(uint32_t at, float peak)
{
    // Peaks go through here rather than straight into peaks_, so the copy past the end stays equal
    // to the start of the ring.
    peaks_[at] = peak;
    if (at <= kMaxLookahead)
        peaks_[kRing + at] = peak;   // a window that starts near the end reads on without wrapping
}

[[gnu::hot]] bool PLAudioPeakLimiter::beginCall(float* const* channels, uint32_t channelCount, uint32_t stride, uint32_t frameCount,
                                                double sampleRate)
{
    // Written as a negation so that a NaN rate is refused too.
    if (!(sampleRate > 0) || stride == 0 || !channels || frameCount == 0)
        return false;
    const uint32_t c = std::min(channelCount_, channelCount);
    bool any = false;
    for (uint32_t i = 0; i < c; ++i)
        any = any || channels[i];
    // With no channel to work on, the call leaves the limiter's state as it was.
    if (!any)
        return false;
    // The look-ahead is counted in frames, so a new rate changes its length and the old history no
    // longer fits. L_ is updated before the reset, which uses it.
    if (sampleRate != sampleRate_) {
        sampleRate_ = sampleRate;
        L_ = lookaheadFramesForSampleRate(sampleRate);
        internalReset();
    }
    // The plain load keeps the costlier exchange out of the usual call; the exchange then takes
    // the request exactly once.
    if (resetRequested_.load(std::memory_order_relaxed) && resetRequested_.exchange(false))
        internalReset();
    const double release = release_.load();
    if (sampleRate != releaseRate_ || release != releaseSeconds_) {
        releaseRate_ = sampleRate;
        releaseSeconds_ = release;
        // The share of the remaining distance to full gain recovered per frame. At 48000 and 0.1
        // seconds that is about 1/4800, so after 4800 frames roughly 37% of the distance is left.
        // Recomputed only on a change, to spare the exponential.
        releaseStep_ = float(1.0 - std::exp(-1.0 / (sampleRate * release)));
    }
    return true;
}

[[gnu::hot]] void PLAudioPeakLimiter::processChannelData(float* const* channels, uint32_t channelCount, uint32_t stride,
                                            uint32_t frameCount, double sampleRate)
{
    if (!beginCall(channels, channelCount, stride, frameCount, sampleRate))
        return;
    const uint32_t c = std::min(channelCount_, channelCount);
    const bool on = enabled_.load();
    const float ceiling = ceiling_.load();
    const float target = 0.9999f * ceiling;
    const float a = releaseStep_;
    for (uint32_t done = 0; done < frameCount;) {
        // Each chunk is judged quiet or not by itself, so one loud spot does not send a whole long
        // call down the slower path.
        const uint32_t n = std::min(kMaxChunk, frameCount - done);
        processChunk(channels, c, stride, done, n, on, ceiling, target, a);
        done += n;
    }
}

[[gnu::hot]] bool PLAudioPeakLimiter::deviceChannels(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap, float** channels,
                                                     uint32_t* m)
{
    if (!buffer || !routingMap || buffer->frameLength() == 0)
        return false;
    const auto& sd = buffer->format().streamDescription;
    const uint32_t deviceChannels = std::min(buffer->channelCount(), PLAudioPCMBuffer::kMaxChannels);
    if (deviceChannels == 0 || !(sd.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat) || sd.bitsPerChannel != 32)
        return false;
    // The rings hold frames for the old destinations; under a new map they would come out on the
    // wrong device channels, hence the reset.
    if (!hasLastMap_ || !(*routingMap == lastMap_)) {
        lastMap_ = *routingMap;
        hasLastMap_ = true;
        internalReset();
    }
    *m = std::min({std::max(routingMap->mixChannelCount, 1u), channelCount_, kMaxChannels});
    bool taken[PLAudioPCMBuffer::kMaxChannels] = {};
    for (uint32_t i = 0; i < *m; ++i) {
        const int32_t d = routingMap->destChannels[i];
        // A channel with no usable destination stays null and is skipped later. The first to claim
        // a device channel keeps it: destinations {1, 1} give channel 0 device channel 1 and leave
        // channel 1 null, so no memory is limited twice.
        if (d < 0 || uint32_t(d) >= deviceChannels || taken[d])
            continue;
        taken[d] = true;
        channels[i] = buffer->floatChannelData()[d];
    }
    return true;
}

[[gnu::hot]] void PLAudioPeakLimiter::processDeviceBuffer(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap)
{
    float* channels[kMaxChannels] = {};
    uint32_t m = 0;
    // The map's channels are planar, so the stride is 1.
    if (deviceChannels(buffer, routingMap, channels, &m))
        processChannelData(channels, m, 1, buffer->frameLength(), buffer->format().streamDescription.sampleRate);
}

[[gnu::hot]] void PLAudioPeakLimiter::processDeviceBufferAddingInto(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap,
                                                                    float* const* into, uint32_t intoCount)
{
    if (!buffer)
        return;
    const uint32_t n = buffer->frameLength();
    // Bounded by both sides, so neither array is read past its channels.
    const uint32_t added = std::min({buffer->channelCount(), intoCount, PLAudioPCMBuffer::kMaxChannels});
    float* channels[kMaxChannels] = {};
    uint32_t m = 0;
    bool quietDone = false;
    // The device channel each limiter channel adds into, and the device channels added by it.
    bool addedByLimiter[PLAudioPCMBuffer::kMaxChannels] = {};
    if (deviceChannels(buffer, routingMap, channels, &m) &&
        beginCall(channels, m, 1, n, buffer->format().streamDescription.sampleRate)) {
        const uint32_t c = std::min(channelCount_, m);
        const uint32_t L = L_;
        // The same entry conditions as the quiet path in processChunk, and the two must stay in
        // step. n >= L keeps n - L from wrapping in addQuiet.
        if (n >= L && n <= kBlock && ePrev_ == 1.0f && sinceHot_ >= L && sinceDown_ >= L - 1) {
            float* targets[kMaxChannels] = {};
            for (uint32_t ch = 0; ch < c; ++ch) {
                if (!channels[ch])
                    continue;
                const uint32_t d = uint32_t(routingMap->destChannels[ch]);
                // A channel whose destination lies outside the mix gets no target, but addQuiet
                // still keeps its ring up to date.
                if (d < added) {
                    targets[ch] = into[d];
                    addedByLimiter[d] = true;
                }
            }
            // When this succeeds, the buffer keeps its input and the delayed sum is already in the
            // mix. Otherwise the loop below limits the buffer in place, so its contents afterwards
            // depend on the path taken.
            quietDone = addQuiet(channels, c, n, targets, enabled_.load(), ceiling_.load());
        }
        if (!quietDone) {
            const bool on = enabled_.load();
            const float ceiling = ceiling_.load();
            const float a = releaseStep_;
            for (uint32_t done = 0; done < n;) {
                const uint32_t k = std::min(kMaxChunk, n - done);
                processChunk(channels, c, 1, done, k, on, ceiling, 0.9999f * ceiling, a);
                done += k;
            }
        }
    }
    // Adds what the limiter has not: after the quiet path, only device channels it did not cover;
    // otherwise every channel up to the bound.
    for (uint32_t d = 0; d < added; ++d) {
        if (quietDone && addedByLimiter[d])
            continue;
        addFloats(into[d], buffer->floatChannelData()[d], n);
    }
}

[[gnu::hot]] bool PLAudioPeakLimiter::passQuietInPlace(float* const* channels, uint32_t c, uint32_t offset, uint32_t n, bool on,
                                          float ceiling)
{
    const uint32_t L = L_;
    float held[kMaxChannels][kMaxLookahead];
    float M = 0;
    bool allFinite = true;
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        catchUpChannel(ch);
        // Measures and shifts in one pass, betting that the chunk is quiet. The ring is not
        // written yet, so the bet can still be undone.
        const ScanShift seen = scanAndShift(channels[ch] + offset, n, L, held[ch]);
        M = std::max(M, seen.magnitude);
        allFinite = allFinite && seen.finite;
    }
    if (!allFinite || (on && M > ceiling)) {
        // Not quiet after all: the buffer is put back as it came, for the general path.
        for (uint32_t ch = 0; ch < c; ++ch) {
            if (!channels[ch])
                continue;
            float* buf = channels[ch] + offset;
            std::memmove(buf, buf + L, (n - L) * sizeof(float));
            copyFloats(buf + n - L, held[ch], L);
        }
        return false;
    }
    // The ring keeps only the look-ahead before pos_, so pos_ stays and the same few lines of it
    // are touched every buffer.
    const uint32_t w = pos_;
    // With L = 64 and n = 512, the ring's 64 frames go out first, input frames 0 to 447 already
    // follow them, and frames 448 to 511 replace the ring's. The ring has to be read into the
    // buffer before held overwrites it.
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        float* buf = channels[ch] + offset;
        float* ring = ringOf(ch);
        const uint32_t at = (w - L) & kRingMask;
        // The range may cross the end of the ring, so it is copied as two runs; the second is
        // empty when it does not.
        const uint32_t first = std::min(L, kRing - at);
        copyFloats(buf, ring + at, first);
        copyFloats(buf + first, ring, L - first);
        copyFloats(ring + at, held[ch], first);
        copyFloats(ring, held[ch] + first, L - first);
        channelEnd_[ch] = w;
    }
    // Neither peaks nor envelope were written for these frames, so the full path must not trust
    // what those arrays hold.
    quietHistory_ = true;
    sinceHot_ = saturatingAdd(sinceHot_, n);
    sinceDown_ = saturatingAdd(sinceDown_, n);
    return true;
}

[[gnu::hot]] bool PLAudioPeakLimiter::addQuiet(float* const* channels, uint32_t c, uint32_t n, float* const* into, bool on, float ceiling)
{
    const uint32_t L = L_;
    // Quiet: every sample finite and, when limiting, none over the ceiling.
    const float limit = on ? ceiling : std::numeric_limits<float>::max();
    // All channels are checked before the first sum, because samples added to the mix could not be
    // taken back out.
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        catchUpChannel(ch);
        if (!allWithin(channels[ch], n, limit))
            return false;
    }
    // As passQuietInPlace leaves it, and the same sums: the ring's look-ahead first, then the
    // buffer but for its tail, which the ring keeps in its place.
    const uint32_t w = pos_;
    const uint32_t at = (w - L) & kRingMask;
    const uint32_t first = std::min(L, kRing - at);
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        const float* buf = channels[ch];
        float* ring = ringOf(ch);
        if (float* out = into[ch]) {
            addFloats(out, ring + at, first);
            addFloats(out + first, ring, L - first);
            addFloats(out + L, buf, n - L);
        }
        // After the sums, since this overwrites the delayed frames they read.
        copyFloats(ring + at, buf + n - L, first);
        copyFloats(ring, buf + n - L + first, L - first);
        channelEnd_[ch] = w;
    }
    quietHistory_ = true;
    sinceHot_ = saturatingAdd(sinceHot_, n);
    sinceDown_ = saturatingAdd(sinceDown_, n);
    return true;
}

void PLAudioPeakLimiter::processChunk(float* const* channels, uint32_t c, uint32_t stride, uint32_t offset,
                                      uint32_t n, bool on, float ceiling, float target, float a)
{
    const uint32_t L = L_;
    // Most buffers pass quiet: one pass finds their peak and slides them by the look-ahead.
    if (stride == 1 && n >= L && n <= kBlock && ePrev_ == 1.0f && sinceHot_ >= L && sinceDown_ >= L - 1 &&
        passQuietInPlace(channels, c, offset, n, on, ceiling))
        return;
    // Whether the chunk may pass unchanged is known before any of it is written.
    float M = 0;
    bool finite[kMaxChannels] = {};
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        catchUpChannel(ch);
        const float* in = channels[ch] + size_t(offset) * stride;
        Loudest loudest = loudestOf(in, stride, n);
        finite[ch] = loudest.finite;
        // The samples are measured again as they will be stored, with NaN as 0 and infinities at
        // the ceiling, so one bad sample does not force the gain down.
        if (!loudest.finite) {
            loudest.magnitude = 0;
            for (uint32_t j = 0; j < n; ++j)
                loudest.magnitude = std::max(loudest.magnitude, std::fabs(sanitized(in[size_t(j) * stride], ceiling)));
        }
        M = std::max(M, loudest.magnitude);
    }
    // The gain is 1 for the whole chunk only if the envelope ended at 1, no hot peak lies in the
    // look-ahead, the last L - 1 envelope values were 1 and nothing new is over the ceiling.
    const bool quiet = ePrev_ == 1.0f && sinceHot_ >= L && sinceDown_ >= L - 1 && (!on || M <= ceiling);
    double sum = 0;
    if (!quiet) {
        // Rebuilds what the quiet paths skipped: L peaks of zero and L - 1 envelope values of 1,
        // as far back as the window and the average reach.
        if (quietHistory_) {
            for (uint32_t i = 1; i <= L; ++i)
                setPeak((pos_ - i) & kRingMask, 0.0f);
            for (uint32_t i = 1; i < L; ++i)
                envelope_[(pos_ - i) & kRingMask] = 1.0f;
            quietHistory_ = false;
        }
        // A moving average over the look-ahead, summed in the same order whatever the ring position.
        for (uint32_t i = 0; i + 1 < L; ++i)
            sum += envelope_[(pos_ - (L - 1) + i) & kRingMask];
    }
    float e = ePrev_;
    // Quiet and planar: the buffer slides by the look-ahead in place and only its last frames go
    // into the ring (the earlier ones are never read from it), the ring's frames out in front.
    bool allFinite = true;
    for (uint32_t ch = 0; ch < c; ++ch)
        allFinite = allFinite && (finite[ch] || !channels[ch]);
    if (quiet && stride == 1 && allFinite && n >= L && n <= kBlock) {
        const uint32_t w = pos_;
        for (uint32_t ch = 0; ch < c; ++ch) {
            if (!channels[ch])
                continue;
            float* buf = channels[ch] + offset;
            float* ring = ringOf(ch);
            const auto rangeAt = [](uint32_t at, uint32_t k, auto&& copy) {
                const uint32_t first = std::min(k, kRing - (at & kRingMask));
                copy(at & kRingMask, 0, first);
                copy(0, first, k - first);
            };
            rangeAt(w + n - L, L, [&](uint32_t at, uint32_t from, uint32_t k) { copyFloats(ring + at, buf + n - L + from, k); });
            std::memmove(buf + L, buf, (n - L) * sizeof(float));
            rangeAt(w - L, L, [&](uint32_t at, uint32_t to, uint32_t k) { copyFloats(buf + to, ring + at, k); });
            channelEnd_[ch] = (w + n) & kRingMask;
        }
        pos_ = (w + n) & kRingMask;
        quietHistory_ = true;
        sinceHot_ = saturatingAdd(sinceHot_, n);
        sinceDown_ = saturatingAdd(sinceDown_, n);
        return;
    }
    // In blocks the rings hold with the look-ahead: each block goes in (every channel, since the
    // output may be the input's own memory) before its delayed frames come out.
    for (uint32_t o = 0; o < n;) {
        // The ring has to hold a block plus the look-ahead, or new frames would overwrite delayed
        // ones before they are played.
        const uint32_t b = std::min(kBlock, n - o);
        const uint32_t w = pos_;
        for (uint32_t ch = 0; ch < c; ++ch) {
            if (!channels[ch])
                continue;
            const float* in = channels[ch] + size_t(offset + o) * stride;
            float* ring = ringOf(ch);
            for (uint32_t done = 0; done < b;) {
                const uint32_t at = (w + done) & kRingMask;
                // Runs stop at the end of the ring, so the inner loops need no mask.
                const uint32_t k = std::min(b - done, kRing - at);
                if (!finite[ch])
                    for (uint32_t j = 0; j < k; ++j)
                        ring[at + j] = sanitized(in[size_t(done + j) * stride], ceiling);
                else if (stride == 1)
                    copyFloats(ring + at, in + done, k);
                else
                    for (uint32_t j = 0; j < k; ++j)
                        ring[at + j] = in[size_t(done + j) * stride];
                done += k;
            }
            channelEnd_[ch] = (w + b) & kRingMask;
        }
        // Moved on before the output is written; from here on the block is addressed through w,
        // its start.
        pos_ = (w + b) & kRingMask;
        const auto writeOut = [&](uint32_t ch, auto&& sample) {
            float* out = channels[ch] + size_t(offset + o) * stride;
            const float* ring = ringOf(ch);
            for (uint32_t done = 0; done < b;) {
                const uint32_t at = (w - L + done) & kRingMask;
                const uint32_t k = std::min(b - done, kRing - at);
                if (stride == 1)
                    for (uint32_t j = 0; j < k; ++j)
                        out[done + j] = sample(ring[at + j], done + j);
                else
                    for (uint32_t j = 0; j < k; ++j)
                        out[size_t(done + j) * stride] = sample(ring[at + j], done + j);
                done += k;
            }
        };
        // Reached by quiet chunks that are interleaved, hold a non-finite sample, or are shorter
        // than L or longer than a block. The frames are only delayed.
        if (quiet) {
            for (uint32_t ch = 0; ch < c; ++ch) {
                if (!channels[ch])
                    continue;
                if (stride != 1) {
                    writeOut(ch, [](float v, uint32_t) { return v; });
                    continue;
                }
                float* out = channels[ch] + offset + o;
                for (uint32_t done = 0; done < b;) {
                    const uint32_t at = (w - L + done) & kRingMask;
                    const uint32_t k = std::min(b - done, kRing - at);
                    copyFloats(out + done, ringOf(ch) + at, k);
                    done += k;
                }
            }
            o += b;
            continue;
        }
        for (uint32_t j = 0; j < b; ++j) {
            // One peak for all channels gives them one gain, so the balance between them is kept.
            // With limiting off the peak is 0, and a lowered gain returns to 1 at the release
            // speed instead of jumping.
            float p = 0;
            if (on)
                for (uint32_t ch = 0; ch < c; ++ch)
                    if (channels[ch])
                        p = std::max(p, std::fabs(ringOf(ch)[(w + j) & kRingMask]));
            setPeak((w + j) & kRingMask, p);
        }
        for (uint32_t j = 0; j < b; ++j) {
            const uint32_t at = (w + j) & kRingMask;
            float need = 1.0f;
            if (on) {
                // Covers L + 1 frames, from the one about to be played to the newest. With a
                // ceiling of 1 and a peak of 2, need is 0.9999 / 2 = 0.49995; taking at least
                // target as divisor keeps it from exceeding 1.
                const float* window = peaks_.data() + ((w + j - L) & kRingMask);
                need = target / std::max(target, *std::max_element(window, window + L + 1));
            }
            float rise = e + (1 - e) * a;
            // A step too small to change the float, or one ending within 1e-5 of 1, finishes the
            // release. Without this the envelope might never equal 1 exactly, which the quiet test
            // requires.
            if (rise <= e || 1 - rise < 1e-5f)
                rise = 1;
            // Drops at once when a peak enters the window but rises only at the release speed; the
            // averaging below smooths the drop.
            e = std::min(need, rise);
            envelope_[at] = e;
            sinceDown_ = e < 1 ? 0 : saturatingAdd(sinceDown_, 1);
            sinceHot_ = peaks_[at] > ceiling ? 0 : saturatingAdd(sinceHot_, 1);
        }
        for (uint32_t j = 0; j < b; ++j) {
            // sum holds L - 1 values between frames: the newest is added, the mean taken, the
            // oldest removed. The frame played now is L frames old, and each of the L envelope
            // values averaged had it in its window, so none of them, nor their mean, exceeds the
            // gain it needs.
            sum += envelope_[(w + j) & kRingMask];
            gain_[j] = float(sum / L);
            sum -= envelope_[(w + j - (L - 1)) & kRingMask];
        }
        for (uint32_t ch = 0; ch < c; ++ch) {
            if (!channels[ch])
                continue;
            // The clamp is the final bound, for whatever rounding or a just-lowered ceiling leaves
            // above it.
            if (on)
                writeOut(ch, [&](float v, uint32_t j) { return std::clamp(v * gain_[j], -ceiling, ceiling); });
            else
                writeOut(ch, [&](float v, uint32_t j) { return v * gain_[j]; });
        }
        o += b;
    }
    if (quiet) {
        // The peaks of this chunk are forgotten and its envelope was 1 throughout.
        quietHistory_ = true;
        sinceHot_ = saturatingAdd(sinceHot_, n);
        sinceDown_ = saturatingAdd(sinceDown_, n);
    } else {
        // Carried to the next chunk; any value but exactly 1 keeps that chunk off the quiet paths.
        ePrev_ = e;
    }
}
