/*
 * Drives the device with a fake capture input and a delegate that records what it is pushed. The
 * fixture's tests mark the source as running before the delegate is added, so no start gets in the
 * way, and then hand blocks and opening formats straight to the device. The two plain tests begin
 * with a stopped source instead and follow its start count against inputRunning(), also with
 * delegates added from another thread. There the order matters: a queued start runs only once the
 * main thread handles events.
 */
#include "audio/PLAVFAudioDevice.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Keeps what it is pushed: each buffer's rate, channels, samples (by channel) and host time.
class Keeper : public PLAudioInputDeviceDelegate {
public:
    struct Got {
        double rate;
        uint32_t channels;
        std::vector<std::vector<float>> samples;
        double hostTime;   // NaN without one
    };
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& b, const PLAudioTime* at) override
    {
        // A missing time and a time without a valid host time both end up as NAN, so a test can
        // tell them from a real time but not from each other.
        Got g{b.format().streamDescription.sampleRate, b.channelCount(), {}, at && at->isHostTimeValid() ? at->hostTime() : NAN};
        // Copied sample by sample, because the device fills the same buffer again for its next
        // piece.
        for (uint32_t c = 0; c < b.channelCount(); ++c)
            g.samples.emplace_back(b.floatChannelData()[c], b.floatChannelData()[c] + b.frameLength());
        got.push_back(std::move(g));
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
    std::vector<Got> got;
};

// A capture input under the test's control: start() counts each attempt, and running afterwards is
// whatever startWorks says, so a failed start still raises starts.
class Source : public PLAVFAudioCaptureSource {
public:
    bool isRunning() const override { return running; }
    void start() override
    {
        ++starts;
        running = startWorks;
    }
    bool running = false;
    bool startWorks = true;
    int starts = 0;
};

// The block only points at the samples, so the array has to outlive the call it is passed to.
// Nothing checks that it holds frames * channels values; the caller sees to that.
PLCapturedAudio block(const void* samples, uint32_t frames, int channels, double rate,
                      PLCapturedAudio::SampleFormat format = PLCapturedAudio::SampleFormat::Int16, double host = 100)
{
    PLCapturedAudio a;
    a.sampleFormat = format;
    a.sampleRate = rate;
    a.channels = channels;
    a.frames = frames;
    a.samples = samples;
    a.hostTime = host;
    return a;
}

// The fixture holds the source strongly since the device has only a weak pointer to it. Members
// are made in order, so source exists when device is created from it.
struct AVFAudioFeed : ::testing::Test {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<PLAVFAudioDevice> device = PLAVFAudioDevice::createWithName(QStringLiteral("Cam"), QStringLiteral("cam-1"), source);
    std::shared_ptr<Keeper> keeper = std::make_shared<Keeper>();
    void SetUp() override
    {
        source->running = true;   // listening alone starts nothing here
        device->addInputDelegate(keeper);
    }
    // Some tests tear the device down themselves, so this may be the second call.
    void TearDown() override { device->prepareToBeDeleted(); }
};

} // namespace

TEST_F(AVFAudioFeed, BlocksBecomePlanarFloatInTheirOwnFormat)
{
    EXPECT_EQ(device->deviceUID(), QStringLiteral("cam-1"));
    EXPECT_EQ(device->expectedMaxInputFrameCount(), PLAVFAudioDevice::kInitialMaxInputFrames);
    EXPECT_FALSE(device->inputFormat());

    // Three interleaved frames: the left channel is 16384, 32767, 0 and the right is -16384,
    // -32768, 8192. Divided by 32768 they give values a float holds exactly, which is why the
    // vectors can be compared for equality.
    const int16_t stereo[] = {16384, -16384, 32767, -32768, 0, 8192};
    device->receivedCapturedAudio(block(stereo, 3, 2, 48000));
    ASSERT_EQ(keeper->got.size(), 1u);
    const auto& a = keeper->got[0];
    EXPECT_EQ((std::pair{a.rate, a.channels}), (std::pair{48000.0, 2u}));
    EXPECT_EQ(a.samples[0], (std::vector<float>{0.5f, 32767 / 32768.0f, 0.0f}));
    EXPECT_EQ(a.samples[1], (std::vector<float>{-0.5f, -1.0f, 0.25f}));
    EXPECT_EQ(a.hostTime, 100);
    ASSERT_TRUE(device->inputFormat());
    EXPECT_TRUE(PLAudioFormatIsEqual(*device->inputFormat(), PLAudioPCMBuffer::standardFormat(48000, 2)));
    EXPECT_EQ(device->inputFormatSummary(), QStringLiteral("2 channels, 48 kHz"));

    // Another rate and channel count: adopted with the block, which comes through whole.
    std::vector<float> mono(700);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = std::sin(float(i) * 0.1f);
    // 700 frames are more than the initial 512, so the new buffer gets room for all 700 and the
    // block isn't split. Float samples are copied unscaled.
    device->receivedCapturedAudio(block(mono.data(), 700, 1, 44100, PLCapturedAudio::SampleFormat::Float32, NAN));
    ASSERT_EQ(keeper->got.size(), 2u);
    const auto& b = keeper->got[1];
    EXPECT_EQ((std::pair{b.rate, b.channels}), (std::pair{44100.0, 1u}));
    EXPECT_EQ(b.samples[0], mono);
    EXPECT_TRUE(std::isnan(b.hostTime));   // no time given, none passed on
    EXPECT_TRUE(PLAudioFormatIsEqual(*device->inputFormat(), PLAudioPCMBuffer::standardFormat(44100, 1)));
    EXPECT_EQ(device->expectedMaxInputFrameCount(), 700u);
}

// The first block fixes the piece length at 600, as that is above the minimum of 512. The second
// has the same format, so the buffer stays and 1500 frames are cut into 600, 600 and 300.
TEST_F(AVFAudioFeed, ABlockLongerThanTheFirstGoesOutInPiecesOfItsLengthAndTime)
{
    std::vector<int16_t> samples(1500);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i);
    device->receivedCapturedAudio(block(samples.data(), 600, 1, 48000));
    keeper->got.clear();
    device->receivedCapturedAudio(block(samples.data(), 1500, 1, 48000, PLCapturedAudio::SampleFormat::Int16, 10));
    ASSERT_EQ(keeper->got.size(), 3u);
    std::vector<float> joined;
    const size_t lengths[] = {600, 600, 300};
    for (size_t p = 0; p < 3; ++p) {
        const auto& g = keeper->got[p];
        EXPECT_EQ(g.samples[0].size(), lengths[p]) << p;
        // With a block time of 10, the pieces start at 10, 10.0125 and 10.025 seconds.
        EXPECT_DOUBLE_EQ(g.hostTime, 10 + double(p) * 600 / 48000) << p;
        joined.insert(joined.end(), g.samples[0].begin(), g.samples[0].end());
    }
    // The samples count upwards, so a frame lost, repeated or misplaced at a seam shows up at its
    // index.
    for (size_t i = 0; i < joined.size(); ++i)
        ASSERT_EQ(joined[i], float(i) / 32768) << i;
    // A longer block in an unchanged format leaves the announced maximum alone.
    EXPECT_EQ(device->expectedMaxInputFrameCount(), 600u);
}

TEST_F(AVFAudioFeed, BlocksItCannotTakeAndBlocksAfterTeardownAreDropped)
{
    const int16_t s[32] = {};
    // Each entry spoils one thing and keeps the rest acceptable, so each check is met by itself.
    // The nine-channel block has a single frame, which keeps it within the 32 samples of s.
    const PLCapturedAudio refused[] = {
        block(nullptr, 4, 2, 48000),
        block(s, 0, 2, 48000),
        block(s, 4, 0, 48000),
        block(s, 1, 9, 48000),   // more channels than a buffer carries
        block(s, 4, 2, 0),
        block(s, 4, 2, NAN),
        block(s, 4, 2, 48000, PLCapturedAudio::SampleFormat(7)),
    };
    for (const auto& a : refused)
        device->receivedCapturedAudio(a);
    EXPECT_TRUE(keeper->got.empty());
    EXPECT_FALSE(device->inputFormat());
    device->prepareToBeDeleted();
    // This block would have been accepted before the teardown, so only the deleted state can be
    // what drops it.
    device->receivedCapturedAudio(block(s, 4, 2, 48000));
    EXPECT_TRUE(keeper->got.empty());
}

// What a stream tells at its opening is the input format before any block comes (a recording
// started then sets up its track from it); after that the blocks' own format is.
TEST_F(AVFAudioFeed, TheFormatAStreamToldAtItsOpeningHoldsUntilABlockSaysOtherwise)
{
    using Format = PLCapturedAudio::SampleFormat;
    // False also when there is no input format at all.
    const auto is = [&](double rate, uint32_t channels) {
        const auto f = device->inputFormat();
        return f && PLAudioFormatIsEqual(*f, PLAudioPCMBuffer::standardFormat(rate, channels));
    };
    // The same rate, channel and sample format limits as for blocks, without the frame and sample
    // pointer cases, which an opening doesn't have.
    const PLCapturedAudioFormat untakeable[] = {
        {Format::Int16, 0, 2}, {Format::Int16, NAN, 2}, {Format::Int16, 48000, 0}, {Format::Int16, 48000, 9}, {Format(7), 48000, 2}};
    for (const auto& f : untakeable)
        device->streamOpenedWithFormat(f);
    EXPECT_FALSE(device->inputFormat());

    // No block has come, so the device has no buffer yet and the format can only be from the
    // opening.
    device->streamOpenedWithFormat({Format::Int16, 48000, 2});
    EXPECT_TRUE(is(48000, 2)) << "before any block";
    const int16_t s[8] = {};
    device->receivedCapturedAudio(block(s, 4, 2, 48000));
    EXPECT_TRUE(is(48000, 2));

    // Opened again telling another format while its blocks keep the one before: theirs counts.
    device->streamOpenedWithFormat({Format::Float32, 44100, 1});
    EXPECT_TRUE(is(44100, 1));
    // The device's buffer is still 48000 Hz stereo, so this block doesn't count as a new format.
    // Only the mark left by the opening makes it set the input format again; without that, 44100
    // Hz mono would stay.
    device->receivedCapturedAudio(block(s, 4, 2, 48000));
    EXPECT_TRUE(is(48000, 2));
    ASSERT_EQ(keeper->got.size(), 2u);
    EXPECT_EQ((std::pair{keeper->got[1].rate, keeper->got[1].channels}), (std::pair{48000.0, 2u}));

    device->prepareToBeDeleted();
    device->streamOpenedWithFormat({Format::Float32, 44100, 1});
    EXPECT_TRUE(is(48000, 2)) << "nothing once deleted";
}

// Walks one source through its cases in order, each relying on the state the last one left:
// stopped, started by listening, still running after the delegate left, then stopped by hand.
TEST(PLAVFAudioDevice, ListeningStartsAStoppedCaptureInputAndStoppingLeavesItRunning)
{
    EXPECT_FALSE(PLAVFAudioDevice::createWithName(QString(), QStringLiteral("cam"), {}));
    auto source = std::make_shared<Source>();
    auto device = PLAVFAudioDevice::createWithName(QStringLiteral("Cam"), QStringLiteral("cam"), source);
    auto keeper = std::make_shared<Keeper>();
    device->addInputDelegate(keeper);
    // The test runs on the main thread, so the start is done by the time addInputDelegate()
    // returns.
    EXPECT_EQ(source->starts, 1);
    EXPECT_TRUE(device->inputRunning());
    device->removeInputDelegate(keeper);
    EXPECT_FALSE(device->inputRunning());
    EXPECT_TRUE(source->running);
    // Already running: nothing to start, and the input stays marked not running.
    device->addInputDelegate(keeper);
    EXPECT_EQ(source->starts, 1);
    EXPECT_FALSE(device->inputRunning());
    device->removeInputDelegate(keeper);
    // Its capture input gone, or the device torn down: nothing starts.
    source->running = false;
    // The source is a temporary that nothing else owns, so it is gone once this statement ends and
    // the device's weak pointer has expired.
    auto orphan = PLAVFAudioDevice::createWithName(QStringLiteral("Gone"), QStringLiteral("gone"), std::make_shared<Source>());
    orphan->addInputDelegate(keeper);
    EXPECT_FALSE(orphan->inputRunning());
    device->prepareToBeDeleted();
    // The source is stopped and could be started, so the unchanged count is down to the teardown.
    device->addInputDelegate(keeper);
    EXPECT_EQ(source->starts, 1);
    EXPECT_EQ(device->deviceTypeName(), QStringLiteral("Network"));
    orphan->prepareToBeDeleted();
}

// The input is marked running only by a start that made the capture input run: a failed start
// leaves it not running (the next delegate tries again), and a start queued from another thread
// marks it once the main thread has made it, unless the delegates left meanwhile.
TEST(PLAVFAudioDevice, TheInputIsMarkedRunningOnlyOnceItsStartMadeTheCaptureInputRun)
{
    auto source = std::make_shared<Source>();
    auto device = PLAVFAudioDevice::createWithName(QStringLiteral("Cam"), QStringLiteral("cam"), source);
    auto keeper = std::make_shared<Keeper>();
    source->startWorks = false;
    device->addInputDelegate(keeper);
    EXPECT_EQ(source->starts, 1);
    EXPECT_FALSE(device->inputRunning());
    source->startWorks = true;
    device->addInputDelegate(keeper);   // the rule applied again: tried again
    EXPECT_EQ(source->starts, 2);
    EXPECT_TRUE(device->inputRunning());
    device->removeInputDelegate(keeper);
    source->running = false;

    // Joined at once, so the calls have returned before the next check, while the main thread has
    // handled no events in between. That is also why f may capture locals by reference.
    const auto fromAnotherThread = [](const std::function<void()>& f) { std::thread(f).join(); };
    fromAnotherThread([&] { device->addInputDelegate(keeper); });
    EXPECT_EQ(source->starts, 2);
    EXPECT_FALSE(device->inputRunning());   // queued, not yet made
    EXPECT_TRUE(PLWaitFor([&] { return device->inputRunning(); }));
    EXPECT_EQ(source->starts, 3);
    device->removeInputDelegate(keeper);
    source->running = false;

    // The add queues a start with the current stop count and the remove raises that count, so the
    // start finds a mismatch and returns before it reaches the source.
    fromAnotherThread([&] {
        device->addInputDelegate(keeper);
        device->removeInputDelegate(keeper);
    });
    QCoreApplication::processEvents();   // the queued start runs
    EXPECT_EQ(source->starts, 3);   // nobody listened by then
    EXPECT_FALSE(device->inputRunning());
    device->prepareToBeDeleted();
}
