/*
 * Checks the ring in two ways: a scripted single-threaded sequence that hits wrapping, full and
 * empty states with exact counts, and a run with real producer and consumer threads. Both number
 * the samples in rising order, so a lost, repeated or misplaced sample shows up as a wrong value.
 */
#include "platform/audio/PLAudioRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::vector<float> ramp(std::size_t frames, int channels, float start)
{
    std::vector<float> v(frames * std::size_t(channels));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = start + float(i);
    return v;
}

TEST(PLAudioRingBuffer, WrapsAroundAndCountsOverrunsAndUnderruns)
{
    PLAudioRingBuffer ring(6, 2);   // rounds up to 8 frames
    ASSERT_EQ(ring.capacityFrames(), 8u);
    struct Step {
        const char* name;
        bool write;
        std::size_t frames, expected;
        std::uint64_t overrun, underrun;
    };
    // The counters run on: after the third step 11 frames were written and 3 read, which fills all
    // 8 slots. The overrun and underrun columns are running totals, not per step.
    const Step steps[] = {
        {"write 5", true, 5, 5, 0, 0},
        {"read 3", false, 3, 3, 0, 0},
        {"write 6 wraps the end", true, 6, 6, 0, 0},
        {"write 2 into 0 room", true, 2, 0, 2, 0},
        {"read 8 across the end", false, 8, 8, 2, 0},
        {"read 3 from empty", false, 3, 0, 2, 3},
    };
    // The next sample value to write and the next one to expect, counted in samples, two per
    // frame.
    float next = 0, expect = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.write) {
            const std::vector<float> in = ramp(s.frames, 2, next);
            EXPECT_EQ(ring.write(in.data(), s.frames), s.expected);
            next += float(2 * s.expected);   // frames left out are lost, the numbering goes on
        } else {
            // Prefilled with -1 so that the zeros expected after the last real frame must have
            // been written by the read.
            std::vector<float> out(s.frames * 2, -1.0f);
            EXPECT_EQ(ring.read(out.data(), s.frames), s.expected);
            for (std::size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i], i < 2 * s.expected ? expect + float(i) : 0.0f) << i;
            expect += float(2 * s.expected);
        }
        EXPECT_EQ(ring.overrunFrames(), s.overrun);
        EXPECT_EQ(ring.underrunFrames(), s.underrun);
    }
    const std::vector<float> in = ramp(3, 2, 0);
    ring.write(in.data(), 3);
    ring.drop();
    EXPECT_EQ(ring.readableFrames(), 0u);
    EXPECT_EQ(ring.writableFrames(), 8u);
}

TEST(PLAudioRingBuffer, OneProducerOneConsumerKeepTheOrder)
{
    PLAudioRingBuffer ring(64, 1);
    // Small enough for a float to hold each number exactly, so the comparison needs no tolerance.
    constexpr int kTotal = 200000;
    std::thread producer([&] {
        // Blocks of 7 in and 5 out do not divide the 64 slots, so copies split at varying places.
        float block[7];
        int sent = 0;
        while (sent < kTotal) {
            const int n = std::min(7, kTotal - sent);
            for (int i = 0; i < n; ++i)
                block[i] = float(sent + i);
            // Only this thread adds frames, so room seen here cannot shrink before the write and
            // no overrun is counted.
            if (ring.writableFrames() >= std::size_t(n)) {
                ring.write(block, std::size_t(n));
                sent += n;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int got = 0;
    bool inOrder = true;
    float block[5];
    while (got < kTotal) {
        const std::size_t n = std::min<std::size_t>(5, ring.readableFrames());
        if (!n) {
            std::this_thread::yield();
            continue;
        }
        ring.read(block, n);
        // A mismatch is only noted: leaving the loop early would stop the draining, and the
        // producer would wait for room while join waits for it.
        for (std::size_t i = 0; i < n; ++i)
            inOrder = inOrder && block[i] == float(got + int(i));
        got += int(n);
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.overrunFrames(), 0u);
    EXPECT_EQ(ring.underrunFrames(), 0u);
}

} // namespace
