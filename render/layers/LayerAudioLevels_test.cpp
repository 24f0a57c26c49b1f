/*
 * Checks the level store from two sides: what a read returns after each kind of store, and what
 * readers see while a writer keeps storing. The first test runs on one thread and also counts
 * locks and allocations around the calls. The second runs one writer against a post-fader and a
 * pre-fader reader.
 */
#include "render/layers/LayerAudioLevels.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(LayerAudioLevels, AStoreAndAReadTakeNoLockAndZeroWhatHasNoChannels)
{
    const float post[3] = {0.25f, 0.5f, 0.75f}, pre[3] = {0.5f, 1.0f, 0.125f};
    struct Case {
        const char* what;
        const float* post;
        const float* pre;
        quint64 channels;
        float wantPost0, wantPre0;
    };
    const Case cases[] = {
        {"both", post, pre, 2, 0.25f, 0.5f},
        {"no channels", post, pre, 0, 0, 0},
        {"no pre-fader levels", post, nullptr, 1, 0.25f, 0},
        {"nothing", nullptr, nullptr, 0, 0, 0},
    };
    LayerAudioLevels levels;
    for (const Case& c : cases) {
        // No case expects 9, so a checked element or count that a read left unwritten fails.
        float gotPost[3] = {9, 9, 9}, gotPre[3] = {9, 9, 9};
        quint64 postCount = 9, preCount = 9;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            levels.store(c.post, c.pre, c.channels);
            postCount = levels.read(gotPost, false);
            preCount = levels.read(gotPre, true);
        });
        EXPECT_EQ(counts.locks, 0) << c.what;
        EXPECT_EQ(counts.allocations, 0) << c.what;
        EXPECT_EQ(postCount, c.channels) << c.what;
        EXPECT_EQ(preCount, c.channels) << c.what;
        EXPECT_EQ(gotPost[0], c.wantPost0) << c.what;
        EXPECT_EQ(gotPre[0], c.wantPre0) << c.what;
        // The expected value follows from the first element: a wanted 0.25 means the array was
        // copied, so its last element is 0.75; a wanted 0 means all zeros.
        EXPECT_EQ(gotPost[2], c.wantPost0 ? 0.75f : 0.0f) << c.what;
        EXPECT_EQ(gotPre[1], c.wantPre0 ? 1.0f : 0.0f) << c.what;
    }
}

TEST(LayerAudioLevels, AReadDuringStoresSeesOneWholeStore)
{
    // Each store writes one number everywhere: a read that mixed two stores would show two.
    LayerAudioLevels levels;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Counts up to 200000 convert to float exactly, so the readers can compare with equality.
        for (int i = 1; i <= 200000 && !stop.load(); ++i) {
            const float v[3] = {float(i), float(i), float(i)};
            const float w[3] = {-float(i), -float(i), -float(i)};
            levels.store(v, w, quint64(i));
        }
        // The readers loop until this is set, so they end once the writer has finished.
        stop = true;
    });
    auto reader = [&](bool preFader) {
        const float sign = preFader ? -1.0f : 1.0f;
        while (!stop.load()) {
            float got[3];
            const quint64 count = levels.read(got, preFader);
            if (count == 0)
                continue;   // before the first store
            for (float g : got)
                ASSERT_EQ(g, sign * float(count));
        }
    };
    std::thread post(reader, false), pre(reader, true);
    writer.join();
    post.join();
    pre.join();
}
