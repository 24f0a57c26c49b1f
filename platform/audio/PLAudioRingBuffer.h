#pragma once
// A lock-free ring of interleaved float frames between one producer thread and one consumer thread
// (a device callback on either side). The storage is made once; write and read neither allocate
// nor lock, so both are safe on an audio thread. A write that does not fit keeps what fits and
// counts the frames left out (overrun); a read that finds too little fills the rest with silence
// and counts it (underrun).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class PLAudioRingBuffer {
public:
    // Room for at least `frames` frames of `channels` samples (rounded up to a power of two).
    PLAudioRingBuffer(std::size_t frames, int channels);
    PLAudioRingBuffer(const PLAudioRingBuffer&) = delete;
    PLAudioRingBuffer& operator=(const PLAudioRingBuffer&) = delete;

    int channels() const { return channels_; }
    std::size_t capacityFrames() const { return capacity_; }
    std::size_t readableFrames() const;
    std::size_t writableFrames() const;

    // Producer: the frames written (fewer than `frames` when full; the rest counts as overrun).
    std::size_t write(const float* interleaved, std::size_t frames);
    // Consumer: fills all `frames`; returns the frames that came from the ring, silence after them.
    std::size_t read(float* interleaved, std::size_t frames);
    // Consumer: forgets what waits to be read.
    void drop();

    std::uint64_t overrunFrames() const { return overrun_.load(std::memory_order_relaxed); }
    std::uint64_t underrunFrames() const { return underrun_.load(std::memory_order_relaxed); }

private:
    std::size_t capacity_;   // frames, a power of two
    int channels_;
    std::unique_ptr<float[]> data_;
    alignas(64) std::atomic<std::uint64_t> head_{0};   // frames ever written
    alignas(64) std::atomic<std::uint64_t> tail_{0};   // frames ever read
    std::atomic<std::uint64_t> overrun_{0}, underrun_{0};
};
