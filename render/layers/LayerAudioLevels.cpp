#include "render/layers/LayerAudioLevels.h"

void LayerAudioLevels::store(const float* postFader, const float* preFader, quint64 channelCount)
{
    bool expected = false;
    while (!storing_.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed))
        expected = false;
    const unsigned next = current_.load(std::memory_order_relaxed) ^ 1u;
    Slot& slot = slots_[next];
    // Odd while it changes, for a reader still on it from before the last flip.
    const unsigned seq = slot.seq.load(std::memory_order_relaxed);
    slot.seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < 3; ++i) {
        slot.postFader[i].store(channelCount && postFader ? postFader[i] : 0.0f, std::memory_order_relaxed);
        slot.preFader[i].store(channelCount && preFader ? preFader[i] : 0.0f, std::memory_order_relaxed);
    }
    slot.channelCount.store(channelCount, std::memory_order_relaxed);
    slot.seq.store(seq + 2, std::memory_order_release);
    current_.store(next, std::memory_order_release);
    storing_.store(false, std::memory_order_release);
}

quint64 LayerAudioLevels::read(float* levels, bool preFader) const
{
    for (;;) {
        const Slot& slot = slots_[current_.load(std::memory_order_acquire)];
        const unsigned before = slot.seq.load(std::memory_order_acquire);
        const std::atomic<float>* from = preFader ? slot.preFader : slot.postFader;
        float got[3];
        for (int i = 0; i < 3; ++i)
            got[i] = from[i].load(std::memory_order_relaxed);
        const quint64 count = slot.channelCount.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(before & 1u) && slot.seq.load(std::memory_order_relaxed) == before) {
            for (int i = 0; i < 3; ++i)
                levels[i] = got[i];
            return count;
        }
    }
}
