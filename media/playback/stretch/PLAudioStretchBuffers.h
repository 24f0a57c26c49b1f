#pragma once
// Per-channel buffers of the stretch kernels. They grow by doubling on the audio thread, which
// is the one allocation the kernels allow themselves; a failed growth leaves every channel as it
// was so the caller can drop that audio and go on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using PLAudioChannelBuffers = std::vector<std::vector<float>>;

// Doubles capacity until it holds `needed` frames and reallocates every channel, keeping its
// contents. False (and nothing changed) when memory cannot be had.
inline bool PLAudioGrowChannelBuffers(PLAudioChannelBuffers& buffers, int64_t& capacity, int64_t needed)
{
    if (needed <= capacity)
        return true;
    int64_t cap = capacity > 0 ? capacity : 1;
    while (cap < needed)
        cap *= 2;
    try {
        PLAudioChannelBuffers grown(buffers.size());
        for (size_t c = 0; c < buffers.size(); ++c) {
            grown[c].assign(size_t(cap), 0.0f);
            std::copy(buffers[c].begin(), buffers[c].end(), grown[c].begin());
        }
        buffers.swap(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity = cap;
    return true;
}

// Appends `frames` of input to a history whose first frame is absolute index `start`. History
// before `keepFrom` is dropped lazily: only when the new frames do not fit or more than half of
// the buffer is stale. The input is dropped when the history cannot grow.
inline void PLAudioAppendHistory(PLAudioChannelBuffers& history, int64_t& capacity, int64_t& start, int64_t& count,
                                 int64_t keepFrom, const float* const* input, int32_t frames)
{
    if (frames <= 0 || !input)
        return;
    const int64_t discard = keepFrom - start;
    if (discard > 0 && (count + frames > capacity || discard > capacity / 2)) {
        for (auto& b : history)
            std::memmove(b.data(), b.data() + discard, size_t(count - discard) * sizeof(float));
        start = keepFrom;
        count -= discard;
    }
    if (!PLAudioGrowChannelBuffers(history, capacity, count + frames))
        return;
    for (size_t c = 0; c < history.size(); ++c)
        std::memcpy(history[c].data() + count, input[c], size_t(frames) * sizeof(float));
    count += frames;
}

// Appends the first `hop` frames of every channel's accumulator to the pending output (when
// `emitting` and there is room), then shifts the accumulators left by a hop.
inline void PLAudioEmitHop(PLAudioChannelBuffers& accumulators, PLAudioChannelBuffers& pending,
                           int64_t& capacity, int64_t& count, int32_t hop, bool emitting)
{
    if (emitting && PLAudioGrowChannelBuffers(pending, capacity, count + hop)) {
        for (size_t c = 0; c < pending.size(); ++c)
            std::memcpy(pending[c].data() + count, accumulators[c].data(), size_t(hop) * sizeof(float));
        count += hop;
    }
    for (size_t c = 0; c < pending.size(); ++c) {
        std::vector<float>& acc = accumulators[c];
        std::memmove(acc.data(), acc.data() + hop, (acc.size() - size_t(hop)) * sizeof(float));
        std::fill(acc.end() - hop, acc.end(), 0.0f);
    }
}

// Hands out exactly `frames` of pending output (zero-filled when short) and drops what was given.
inline void PLAudioDeliverPending(PLAudioChannelBuffers& pending, int64_t& count, float* const* output,
                                  int32_t frames)
{
    const int64_t give = std::min<int64_t>(count, frames);
    for (size_t c = 0; c < pending.size(); ++c) {
        if (!output || !output[c])
            continue;
        std::memcpy(output[c], pending[c].data(), size_t(give) * sizeof(float));
        std::fill(output[c] + give, output[c] + frames, 0.0f);
    }
    for (auto& b : pending)
        std::memmove(b.data(), b.data() + give, size_t(count - give) * sizeof(float));
    count -= give;
}

// The call both kernels answer: with no output asked only append (once primed); otherwise prime
// with the input if needed, take the clock base before appending, and make units (hops or frames)
// at evenly spaced clock positions until `frames` are pending or a unit adds nothing.
template <class Prime, class Base, class Append, class Unit>
void PLAudioStretchDrive(bool primed, const float* const* input, int32_t inputFrames, int32_t outputFrames,
                         const int64_t& pending, Prime prime, Base base, Append append, Unit unit)
{
    const int32_t n = inputFrames, m = outputFrames;
    if (m < 1) {
        if (n > 0 && primed)
            append(input, n);
        return;
    }
    if (!primed)
        prime(input, n);
    const double b = base();
    if (primed && n > 0)
        append(input, n);
    const double q = double(std::max(n, 0)) / m;
    while (pending < m) {
        const int64_t before = pending;
        unit(b + double(pending) * q, q);
        if (pending == before)
            break;
    }
}
