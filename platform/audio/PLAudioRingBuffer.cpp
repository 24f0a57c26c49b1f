/*
 * Moves interleaved frames between two threads through two counters that only grow: the producer
 * advances the head, the consumer the tail. Their difference is the fill level, so full and empty
 * need no spare slot, and masking a counter gives its place in the storage. Each side publishes
 * its counter after copying, which hands the frames or the freed room to the other side.
 */
#include "platform/audio/PLAudioRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

std::size_t powerOfTwoAtLeast(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

PLAudioRingBuffer::PLAudioRingBuffer(std::size_t frames, int channels)
    : capacity_(powerOfTwoAtLeast(std::max<std::size_t>(frames, 1))), channels_(std::max(channels, 1)),
      data_(new float[capacity_ * std::size_t(channels_)]())
{
}

std::size_t PLAudioRingBuffer::readableFrames() const
{
    // The other thread may move its counter meanwhile, but only in the caller's favour: the
    // consumer finds at least this many frames, the producer at least the matching room.
    return std::size_t(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire));
}

std::size_t PLAudioRingBuffer::writableFrames() const { return capacity_ - readableFrames(); }

std::size_t PLAudioRingBuffer::write(const float* interleaved, std::size_t frames)
{
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    // Acquire pairs with the consumer's release, so freed slots are overwritten only after they
    // have been copied out.
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t room = capacity_ - std::size_t(head - tail);
    const std::size_t n = std::min(frames, room);
    const std::size_t at = std::size_t(head & (capacity_ - 1));
    // The copy splits where the storage ends: with capacity 8 and head 5, six frames go to slots 5
    // to 7, then 0 to 2.
    const std::size_t first = std::min(n, capacity_ - at);
    const std::size_t ch = std::size_t(channels_);
    std::memcpy(data_.get() + at * ch, interleaved, first * ch * sizeof(float));
    std::memcpy(data_.get(), interleaved + first * ch, (n - first) * ch * sizeof(float));
    // Release comes after the copies; stored earlier, the head would let the consumer read
    // unwritten samples.
    head_.store(head + n, std::memory_order_release);
    if (n < frames)
        overrun_.fetch_add(frames - n, std::memory_order_relaxed);
    return n;
}

std::size_t PLAudioRingBuffer::read(float* interleaved, std::size_t frames)
{
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint64_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(frames, std::size_t(head - tail));
    const std::size_t at = std::size_t(tail & (capacity_ - 1));
    const std::size_t first = std::min(n, capacity_ - at);
    const std::size_t ch = std::size_t(channels_);
    std::memcpy(interleaved, data_.get() + at * ch, first * ch * sizeof(float));
    std::memcpy(interleaved + first * ch, data_.get(), (n - first) * ch * sizeof(float));
    std::memset(interleaved + n * ch, 0, (frames - n) * ch * sizeof(float));
    // Stored after the copies, since it gives the slots back to the producer.
    tail_.store(tail + n, std::memory_order_release);
    if (n < frames)
        underrun_.fetch_add(frames - n, std::memory_order_relaxed);
    return n;
}

void PLAudioRingBuffer::drop() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }
