#include "audio/LayerAudioTap.h"

#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/PLPollUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Delivered {
    uint32_t frames, capacity;
    double time;
    std::vector<float> left, right;
};

// Copies every published buffer; can hold the tap's thread inside the first delivery.
class Recorder : public LayerAudioTapDelegate {
public:
    void layerAudioTap(LayerAudioTap*, const PLAudioPCMBuffer& b, double time) override
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(PLAudioFormatsMatch(b.format(), LayerAudioTap::publishedFormat()));
        const float* const* p = b.floatChannelData();
        got.push_back({b.frameLength(), b.frameCapacity(), time, {p[0], p[0] + b.frameLength()},
                       {p[1], p[1] + b.frameLength()}});
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return !hold; });
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return got.size();
    }
    bool waitFor(size_t n)
    {
        return PLPollUntil([&] { return count() >= n; }, 10);
    }
    void release()
    {
        std::lock_guard lock(mutex);
        hold = false;
        cv.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Delivered> got;
    bool hold = false, entered = false;
};

// Planar device buffers the test fills per channel with f(channel, frame).
struct DeviceBuffer {
    std::vector<std::vector<float>> data;
    std::vector<const float*> planes;
    uint32_t frames;
    double rate;
    template <typename F>
    DeviceBuffer(uint32_t channels, uint32_t frames, double rate, F f) : data(channels), frames(frames), rate(rate)
    {
        for (uint32_t c = 0; c < channels; ++c) {
            data[c].resize(frames);
            for (uint32_t i = 0; i < frames; ++i)
                data[c][i] = f(c, i);
            planes.push_back(data[c].data());
        }
    }
    LayerAudioDeviceBuffer view() const
    {
        return LayerAudioDeviceBuffer::planar(planes.data(), frames, uint32_t(planes.size()), rate);
    }
};

struct LayerAudioTapFixture : ::testing::Test {
    std::shared_ptr<LayerAudioTap> tap = std::make_shared<LayerAudioTap>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    PLAudioRoutingMap stereo;
    LayerAudioTapFixture()
    {
        tap->setDelegate(recorder);
        tap->setEnabled(true);
    }
    ~LayerAudioTapFixture() override
    {
        recorder->release();
        tap->prepareToBeDeleted();
    }
};

PLAudioRoutingMap mapOf(std::initializer_list<int32_t> dest)
{
    PLAudioRoutingMap m;
    m.mixChannelCount = uint32_t(dest.size());
    int i = 0;
    for (int32_t d : dest)
        m.destChannels[i++] = d;
    return m;
}

} // namespace

TEST_F(LayerAudioTapFixture, BlocksAndPublishedSizes)
{
    struct Case {
        const char* what;
        double rate;
        uint32_t frames;
        std::vector<uint32_t> delivered;   // frame lengths, 0 = not checked
        uint32_t capacity;                 // of the first buffer
    };
    const Case cases[] = {
        {"48 kHz passes as is", 48000, 512, {512}, 512},
        {"5000 frames are three blocks", 48000, 5000, {2048, 2048, 904}, 2048},
        {"44.1 kHz is converted", 44100, 2048, {0}, 2294},
    };
    double t = 10;
    for (const Case& c : cases) {
        {
            std::lock_guard lock(recorder->mutex);
            recorder->got.clear();
        }
        DeviceBuffer b(2, c.frames, c.rate, [](uint32_t, uint32_t i) { return float(i % 100) / 100; });
        tap->ioWriteFromBuffer(b.view(), &stereo, PLChannelLayoutTag::Stereo, t);
        t += 1;
        ASSERT_TRUE(recorder->waitFor(c.delivered.size())) << c.what;
        std::lock_guard lock(recorder->mutex);
        ASSERT_EQ(recorder->got.size(), c.delivered.size()) << c.what;
        EXPECT_EQ(recorder->got[0].capacity, c.capacity) << c.what;
        for (size_t i = 0; i < c.delivered.size(); ++i)
            if (c.delivered[i])
                EXPECT_EQ(recorder->got[i].frames, c.delivered[i]) << c.what << " " << i;
    }
    std::lock_guard lock(recorder->mutex);
    EXPECT_GT(recorder->got[0].frames, 2048u);   // the 44.1 kHz block grew
}

TEST_F(LayerAudioTapFixture, ChannelsAreMappedAndFolded)
{
    const auto fold = LayerAudioTap::stereoFoldForMixChannelCount(6, PLChannelLayoutTag::MPEG_5_1_A);
    const auto blind = LayerAudioTap::stereoFoldForMixChannelCount(6, PLChannelLayoutTag::Quadraphonic);
    const auto noLayout = PLAudioChannelFold::foldFromChannelLayout(
        std::nullopt, 6, PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo), 0);
    ASSERT_TRUE(fold && blind && noLayout);
    EXPECT_TRUE(blind->isEqualToFold(*noLayout));   // a tag of another channel count is not used
    EXPECT_FALSE(fold->isEqualToFold(*noLayout));

    auto expectFolded = [&](const PLAudioChannelFold& f, const float* sample, int side) {
        float v = 0;
        for (int c = 0; c < 6; ++c)
            v += f.gainFromSourceChannel(c, side) * sample[c];
        return v;
    };
    const float six[6] = {0.1f, 0.2f, 0.3f, 0.05f, 0.15f, 0.25f};
    struct Case {
        const char* what;
        uint32_t deviceChannels;
        PLAudioRoutingMap map;
        uint32_t tag;
        float left, right;
    };
    const Case cases[] = {
        {"mono on both sides", 1, mapOf({0}), PLChannelLayoutTag::Mono, 0.1f, 0.1f},
        {"stereo from channels 3 and 1", 4, mapOf({3, 1}), PLChannelLayoutTag::Stereo, 0.05f, 0.2f},
        {"absent channels are silent", 2, mapOf({-1, 7}), PLChannelLayoutTag::Stereo, 0, 0},
        {"5.1 by its layout", 6, mapOf({0, 1, 2, 3, 4, 5}), PLChannelLayoutTag::MPEG_5_1_A,
         expectFolded(*fold, six, 0), expectFolded(*fold, six, 1)},
        {"6 channels of another tag", 6, mapOf({0, 1, 2, 3, 4, 5}), PLChannelLayoutTag::Quadraphonic,
         expectFolded(*noLayout, six, 0), expectFolded(*noLayout, six, 1)},
    };
    double t = 10;
    size_t n = 0;
    for (const Case& c : cases) {
        DeviceBuffer b(c.deviceChannels, 256, 48000, [&](uint32_t ch, uint32_t) { return six[ch]; });
        tap->ioWriteFromBuffer(b.view(), &c.map, c.tag, t);
        t += 1;
        ASSERT_TRUE(recorder->waitFor(++n)) << c.what;
        std::lock_guard lock(recorder->mutex);
        const Delivered& d = recorder->got.back();
        EXPECT_NEAR(d.left[100], c.left, 1e-6) << c.what;
        EXPECT_NEAR(d.right[100], c.right, 1e-6) << c.what;
    }
}

TEST_F(LayerAudioTapFixture, InterleavedBuffersAndUnsupportedInput)
{
    std::vector<float> inter(3 * 128);
    for (uint32_t i = 0; i < 128; ++i)
        inter[i * 3 + 0] = 0.1f, inter[i * 3 + 1] = 0.2f, inter[i * 3 + 2] = 0.3f;
    const auto map = mapOf({2, 0});
    auto view = LayerAudioDeviceBuffer::interleavedRun(inter.data(), 128, 3, 48000);

    auto shortRun = view;
    shortRun.interleavedBytes -= 4;
    auto notFloat = view;
    notFloat.isFloat32 = false;
    auto noRate = view;
    noRate.sampleRate = 0;
    for (const auto& bad : {shortRun, notFloat, noRate})
        tap->ioWriteFromBuffer(bad, &map, PLChannelLayoutTag::Stereo, 1.0);
    tap->ioWriteFromBuffer(view, nullptr, PLChannelLayoutTag::Stereo, 1.0);

    tap->ioWriteFromBuffer(view, &map, PLChannelLayoutTag::Stereo, 1.0);
    ASSERT_TRUE(recorder->waitFor(1));
    std::lock_guard lock(recorder->mutex);
    ASSERT_EQ(recorder->got.size(), 1u);   // the unsupported ones were ignored
    EXPECT_FLOAT_EQ(recorder->got[0].left[5], 0.3f);
    EXPECT_FLOAT_EQ(recorder->got[0].right[5], 0.1f);
    EXPECT_DOUBLE_EQ(recorder->got[0].time, 1.0);
}

// At 44.1 kHz a discontinuity resets the converter, which puts the block's first output frame
// exactly on the block's own time; without one the converter's delay shifts it.
TEST_F(LayerAudioTapFixture, DiscontinuitiesResetTheConverter)
{
    DeviceBuffer b(2, 2048, 44100, [](uint32_t, uint32_t i) { return float(i) / 4096; });
    const double dur = 2048.0 / 44100;
    struct Step {
        const char* what;
        double time;
        bool reset;
        bool reenable;
    };
    const Step steps[] = {
        {"first after the enable", 5.0, true, false},
        {"contiguous", 5.0 + dur, false, false},
        {"within 5 ms of the expected start", 5.0 + 2 * dur + dur + 0.004, false, false},
        {"a gap", 7.0, true, false},
        {"contiguous again", 7.0 + dur, false, false},
        {"after a re-enable", 7.0 + 2 * dur, true, true},
    };
    size_t n = 0;
    for (const Step& s : steps) {
        if (s.reenable) {
            tap->setEnabled(false);
            tap->setEnabled(true);
        }
        tap->ioWriteFromBuffer(b.view(), &stereo, PLChannelLayoutTag::Stereo, s.time);
        ASSERT_TRUE(recorder->waitFor(++n)) << s.what;
        std::lock_guard lock(recorder->mutex);
        const double t = recorder->got.back().time;
        if (s.reset)
            EXPECT_EQ(t, s.time) << s.what;
        else
            EXPECT_NE(t, s.time) << s.what;
        EXPECT_NEAR(t, s.time, 2.0 / 44100) << s.what;
    }
}

TEST_F(LayerAudioTapFixture, AFullRingDropsTheBufferAndMarksTheNextBlock)
{
    recorder->hold = true;
    DeviceBuffer b(2, 2048, 44100, [](uint32_t, uint32_t) { return 0.5f; });
    const double dur = 2048.0 / 44100;
    tap->ioWriteFromBuffer(b.view(), &stereo, 0, 1.0);
    ASSERT_TRUE(PLPollUntil([&] { std::lock_guard l(recorder->mutex); return recorder->entered; }, 10));
    // The tap's thread is held inside the first delivery: 16 more blocks fill the ring.
    double t = 1.0 + dur;
    for (int i = 0; i < 16; ++i, t += dur)
        tap->ioWriteFromBuffer(b.view(), &stereo, 0, t);
    EXPECT_EQ(tap->droppedBlockCount(), 0u);
    tap->ioWriteFromBuffer(b.view(), &stereo, 0, t);
    tap->ioWriteFromBuffer(b.view(), &stereo, 0, t + dur);
    EXPECT_EQ(tap->droppedBlockCount(), 2u);   // one per buffer that met the full ring
    recorder->release();
    ASSERT_TRUE(recorder->waitFor(17));
    const double resumed = t + 2 * dur;
    tap->ioWriteFromBuffer(b.view(), &stereo, 0, resumed);
    ASSERT_TRUE(recorder->waitFor(18));
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->got.size(), 18u);
    EXPECT_EQ(recorder->got.back().time, resumed);   // a discontinuity: the converter restarted
}

TEST_F(LayerAudioTapFixture, StateFlagsAndTeardown)
{
    EXPECT_TRUE(tap->enabled());
    tap->setHoldsOutput(true);
    EXPECT_TRUE(tap->holdsOutput());
    tap->setEnabled(false);
    DeviceBuffer b(2, 64, 48000, [](uint32_t, uint32_t) { return 1.f; });
    tap->ioWriteFromBuffer(b.view(), &stereo, 0, 1.0);   // disabled: nothing
    tap->prepareToBeDeleted();
    EXPECT_FALSE(tap->holdsOutput());
    tap->setHoldsOutput(true);   // ignored once deleted
    EXPECT_FALSE(tap->holdsOutput());
    tap->setEnabled(true);
    EXPECT_FALSE(tap->enabled());
    tap->ioWriteFromBuffer(b.view(), &stereo, 0, 2.0);
    EXPECT_EQ(recorder->count(), 0u);

    // A tap that was never enabled has no ring: writes do nothing.
    LayerAudioTap idle;
    idle.ioWriteFromBuffer(b.view(), &stereo, 0, 1.0);
    EXPECT_EQ(idle.droppedBlockCount(), 0u);
}

// One audio thread writes a running count while the tap's thread delivers it: every delivered
// buffer continues the count or starts after a counted overrun. TSan watches the ring.
TEST(LayerAudioTapStress, WritesAndReadsAcrossThreads)
{
    auto tap = std::make_shared<LayerAudioTap>();
    struct Checker : LayerAudioTapDelegate {
        std::atomic<uint64_t> frames{0}, gaps{0}, broken{0};
        float next = 0;
        void layerAudioTap(LayerAudioTap*, const PLAudioPCMBuffer& b, double) override
        {
            const float* l = b.floatChannelData()[0];
            const float* r = b.floatChannelData()[1];
            if (l[0] != next)
                gaps.fetch_add(1);
            for (uint32_t i = 0; i < b.frameLength(); ++i)
                if (l[i] != l[0] + float(i) || r[i] != -l[i])
                    broken.fetch_add(1);
            next = l[0] + float(b.frameLength());
            frames.fetch_add(b.frameLength());
        }
    };
    auto checker = std::make_shared<Checker>();
    tap->setDelegate(checker);
    tap->setEnabled(true);
    PLAudioRoutingMap stereo;
    const uint32_t frames = 256, buffers = 4000;   // counts stay exact in float
    std::thread audio([&] {
        std::vector<float> l(frames), r(frames);
        const float* planes[2] = {l.data(), r.data()};
        for (uint32_t n = 0; n < buffers; ++n) {
            for (uint32_t i = 0; i < frames; ++i)
                l[i] = float(n * frames + i), r[i] = -l[i];
            tap->ioWriteFromBuffer(LayerAudioDeviceBuffer::planar(planes, frames, 2, 48000), &stereo, 0,
                                   1.0 + n * double(frames) / 48000);
            if (n % 64 == 0)
                std::this_thread::yield();
        }
    });
    audio.join();
    ASSERT_TRUE(PLPollUntil([&] { return checker->frames.load() + tap->droppedBlockCount() * frames >= uint64_t(frames) * buffers; }, 20));
    EXPECT_EQ(checker->broken.load(), 0u);
    EXPECT_LE(checker->gaps.load(), tap->droppedBlockCount());
    EXPECT_EQ(checker->frames.load() + tap->droppedBlockCount() * frames, uint64_t(frames) * buffers);
    tap->prepareToBeDeleted();
}
