#pragma once
// What the time-stretch renderer needs of a stretch kernel: it is fed planar float audio at the
// output rate and normal speed and asked for a different number of output frames.
// Thread affinity: the renderer's audio thread for everything, except that an implementation may
// allow setTransposeFactor from another thread (it says so). Nothing here allocates except the
// geometric growth of a kernel's own buffers.
#include <atomic>
#include <cstdint>

class PLAudioStretchKernel {
public:
    virtual ~PLAudioStretchKernel() = default;

    // Appends inputFrames of input (one pointer per channel) and writes exactly outputFrames to
    // output, zero-filled when the kernel has less.
    virtual void processInput(const float* const* input, int32_t inputFrames, float* const* output,
                              int32_t outputFrames) = 0;
    // Pitch factor, 1 = unchanged.
    virtual void setTransposeFactor(double factor) = 0;
    // Whether setTransposeFactor changes the pitch. A kernel that cannot is said so once, by the
    // thread that asks for a transposition: setTransposeFactor runs on the render thread, which
    // never logs.
    virtual bool transposes() const { return true; }
    bool firstUntransposedRequest() { return !untransposedSaid_.exchange(true, std::memory_order_relaxed); }
    // Input frames needed to prime at a new position for a rate of this magnitude.
    virtual int32_t outputSeekLengthForRate(double rate) const = 0;
    // Resets and primes; the first output frame then corresponds to input frame
    // outputSeekPrerollFrames().
    virtual void outputSeekWithInput(const float* const* input, int32_t inputFrames) = 0;
    // Forgets all audio.
    virtual void reset() = 0;
    virtual uint32_t channelCount() const = 0;
    virtual int32_t inputLatencyFrames() const = 0;
    virtual int32_t outputLatencyFrames() const = 0;
    // Whether re-priming costs so much that the renderer should avoid it on jumps.
    virtual bool primeIsExpensive() const = 0;
    // Input frames wanted before the seek target; a kernel that needs none keeps 0.
    virtual int32_t outputSeekPrerollFrames() const { return 0; }
    // Whether, primed and fed at ratio 1 without transposition, the kernel plays its input straight
    // through (its first output frame the input frame outputSeekPrerollFrames()), so that its
    // caller may read the input itself meanwhile and leave the kernel idle.
    virtual bool passesThroughAtUnity() const { return false; }
    // While every frame under the output still to come is the input passed straight through: the
    // input frames given since priming that have not been output yet. Otherwise -1.
    virtual int64_t passThroughBacklog() const { return -1; }

private:
    std::atomic<bool> untransposedSaid_{false};
};
