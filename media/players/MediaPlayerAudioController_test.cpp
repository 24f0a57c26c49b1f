// The layer audio stage with a constant-signal provider and an output device the test pulls by
// hand: the road of one buffer (ramp, mute, taps, levels), internal-only switching, the deferred
// stop and its counter, and the stage's persistence.
#include "media/players/MediaPlayerAudioController.h"

#include "audio/LayerAudioTap.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioPeakLimiter.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/library/tests/PLMediaFixtures.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioTrackSource.h"
#include "media/players/MediaPlayerAudioProviderProtocol.h"
#include "media/players/PLHostClockAudioOutput.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// With buffers of this length, buffer n covers frames 256n to 256n + 255. The ramp test's frame
// arithmetic rests on that.
constexpr uint32_t kFrames = 256;
// A layout other than the provider's stereo default. LevelsAndChannelCountFollowTheSource expects
// a stage to meter one channel for it, although the device has two.
constexpr uint32_t kMonoTag = (100u << 16) | 1;

// Plays a constant level on every channel it is given (on the first `writes` only, the others left
// as they came).
class ConstantProvider : public PLAudioProvider {
public:
    // The default for `writes` has all bits set, which means no limit: the render takes the
    // smaller of it and the buffer's channel count.
    explicit ConstantProvider(float level, uint32_t tag = MediaPlayerAudioController::kStereoLayoutTag, uint32_t writes = ~0u)
        : level_(level), tag_(tag), writes_(writes) {}
    std::optional<PLAudioFormat> audioOutputFormat() const override
    {
        // The format and the routing are set by the stage and read by the tests, so both sit
        // behind this one lock. The render doesn't touch either of them and so takes no lock,
        // which the allocation and lock counts further down depend on.
        std::lock_guard g(lock_);
        return format_;
    }
    void setAudioOutputFormat(const PLAudioFormat& format) override
    {
        std::lock_guard g(lock_);
        format_ = format;
    }
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override
    {
        std::lock_guard g(lock_);
        return routing_;
    }
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing) override
    {
        std::lock_guard g(lock_);
        routing_ = routing;
    }
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        // Counted ahead of the hasAudio_ check, so a refused render counts as well. Tests read the
        // counter to learn that something pulls the provider, whatever comes of the pull.
        renders.fetch_add(1);
        if (!hasAudio_.load())
            return false;
        // Channels past `writes` are skipped, not zeroed. With `writes` at 1 and a stereo buffer,
        // channel 1 keeps what the caller left there, which is what the unwritten-channel test
        // needs.
        for (uint32_t c = 0; c < std::min(buffer.channelCount(), writes_); ++c)
            for (uint32_t i = 0; i < buffer.frameLength(); ++i)
                buffer.floatChannelData()[c][i] = level_;
        return true;
    }
    bool hasAudio() const override { return hasAudio_.load(); }
    uint32_t nativeAudioLayoutTag() const override { return tag_; }

    // Atomic because renders may run on an output's thread while the test's thread reads the
    // count.
    std::atomic<int> renders{0};
    std::atomic<bool> hasAudio_{true};

private:
    const float level_;
    const uint32_t tag_;
    const uint32_t writes_;
    mutable std::mutex lock_;
    std::optional<PLAudioFormat> format_;
    std::shared_ptr<const PLAudioOutputRouting> routing_;
};

// An output device whose buffers the test pulls.
class FakeOutputDevice : public PLAudioDevice {
public:
    // `bufferFrames` past kFrames: buffers longer than the device states, rendered in pieces.
    FakeOutputDevice(const QString& name, const QString& uid, uint32_t channels, uint32_t bufferFrames = kFrames)
        : PLAudioDevice(name, uid)
    {
        // The format and the frame limit are in place before the device is registered, so a stage
        // that picks it finds both. The limit stays at 256 when `bufferFrames` is 512, and such a
        // cycle therefore takes two pieces of 256.
        setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, channels));
        setExpectedMaxOutputFrameCount(kFrames);
        buffer_ = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, channels), bufferFrames);
    }
    // Starting sets a flag and launches no thread. Samples move when a test calls cycle() or
    // pull(), so a test knows exactly how many frames have gone by.
    void startOutput() override { setOutputRunning(true); }
    void stopOutput() override { setOutputRunning(false); }
    // One cycle: a cleared buffer filled by the delegates, as the device's thread runs it.
    void cycle()
    {
        const uint32_t frames = buffer_->frameCapacity();
        buffer_->setFrameLength(frames);
        // One buffer serves every cycle. Without the clearing, the previous cycle's samples would
        // still be in it when the delegates are asked for the next ones.
        for (uint32_t c = 0; c < buffer_->channelCount(); ++c)
            std::fill(buffer_->floatChannelData()[c], buffer_->floatChannelData()[c] + frames, 0.0f);
        // The time is made before the counter moves on, so the first cycle starts at sample 0, the
        // next at 256, then 512, one unbroken timeline at 48000 Hz.
        const PLAudioTime time = PLAudioTime::timeWithHostTime(PLAudioTime::hostTimeNow(), sampleTime_, 48000);
        sampleTime_ += frames;
        pullAudioBufferFromOutputDelegates(buffer_.get(), &time);
    }
    const PLAudioPCMBuffer& lastBuffer() const { return *buffer_; }
    // One cycle; the samples of channel 0.
    std::vector<float> pull()
    {
        cycle();
        // Returns a copy of the first 256 frames, even when the buffer is longer. The copy
        // outlives the next cycle but costs an allocation, so the tests that count allocations
        // measure cycle() and leave pull() outside.
        return {buffer_->floatChannelData()[0], buffer_->floatChannelData()[0] + kFrames};
    }

private:
    std::shared_ptr<PLAudioPCMBuffer> buffer_;
    int64_t sampleTime_ = 0;
};

// Collects what a tap delivers.
class TapRecorder : public LayerAudioTapDelegate {
public:
    void layerAudioTap(LayerAudioTap*, const PLAudioPCMBuffer& buffer, double) override
    {
        // The lock covers a delivery that comes on another thread while the test reads. Channel 0
        // is enough here, as the provider puts the same level on the channels it writes.
        std::lock_guard g(lock_);
        for (uint32_t i = 0; i < buffer.frameLength(); ++i)
            samples_.push_back(buffer.floatChannelData()[0][i]);
    }
    std::vector<float> samples() const
    {
        std::lock_guard g(lock_);
        return samples_;
    }

private:
    mutable std::mutex lock_;
    std::vector<float> samples_;
};

// Drops what it hears. It exists to be attached, since having a listener is what keeps a stage's
// output running without a provider.
class NullInputDelegate : public PLAudioInputDeviceDelegate {
public:
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer&, const PLAudioTime*) override {}
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
};

class Stage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a delay of 0 the deferred stop is due as soon as events run, so tests don't have to
        // sit through it. Clipping protection is off so that levels can be compared with plain
        // products of level and volume. Both settings are static and outlive the fixture, which is
        // why TearDown puts them back.
        MediaPlayerAudioController::setDeferredStopDelayForTesting(0);
        MediaPlayerAudioController::setAudioClippingProtection(false);
        device = std::make_shared<FakeOutputDevice>(QStringLiteral("Fake Out"), QStringLiteral("fake:out"), 2);
        wide = std::make_shared<FakeOutputDevice>(QStringLiteral("Wide Out"), QStringLiteral("fake:wide"), 4);
        auto& registry = PLAudioManager::defaultManager();
        // Each device gets its name before it is added, so it isn't listed without one. Tests then
        // ask for the second device as "Wide Out".
        for (const auto& d : {device, wide})
            d->setMirxName(registry.uniqueNameForDeviceNamed(d->deviceName()));
        registry.addOutputDevice(device);
        registry.addOutputDevice(wide);
        // Tests that make no request expect "fake:out", so the first device is made the default by
        // UID and by name, not whatever the machine offers.
        registry.setDefaultOutputDeviceUID(device->deviceUID());
        registry.setDefaultOutputDeviceName(device->MirxName());
        stage = MediaPlayerAudioController::create();
        // Set before any request is made, because a stage outside layer mode turns "<Internal
        // Only>" into the default output.
        stage->setLayerMode(true);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The stage goes first, while the devices it may be running on are still registered and
        // intact. The devices are then removed and torn down, and what this queued runs before the
        // next test.
        stage->prepareToBeDeleted();
        auto& registry = PLAudioManager::defaultManager();
        registry.removeDevice(device);
        registry.removeDevice(wide);
        device->prepareToBeDeleted();
        wide->prepareToBeDeleted();
        QCoreApplication::processEvents();
        MediaPlayerAudioController::setDeferredStopDelayForTesting(MediaPlayerAudioController::kDeferredStopSeconds);
        MediaPlayerAudioController::setAudioClippingProtection(true);
    }
    void play(const std::shared_ptr<ConstantProvider>& p)
    {
        // The provider goes in first so that applying the output finds something to play. A call
        // after clearAudioProvider() also cancels the pending stop, as the deferred stop test
        // checks.
        stage->setAudioProvider(p);
        stage->applyAudioOutput();
    }

    std::shared_ptr<FakeOutputDevice> device, wide;
    std::shared_ptr<MediaPlayerAudioController> stage;
};

} // namespace

TEST_F(Stage, TheVolumeRampsOverOneBufferAndMuteHoldsSilence)
{
    auto provider = std::make_shared<ConstantProvider>(0.5f);
    play(provider);
    ASSERT_TRUE(stage->outputRunning());
    EXPECT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("fake:out"));
    EXPECT_EQ(device->totalOutputs(), 1u);
    ASSERT_TRUE(provider->audioOutputFormat().has_value()) << "the provider hears the output's format";
    EXPECT_EQ(provider->audioOutputFormat()->streamDescription.channelsPerFrame, 2u);

    // The limiter delays what is heard by its look-ahead, limiting or not.
    std::vector<float> heard;
    // Joins the buffers into one stream, so that a frame can be looked up by its number across
    // buffer edges.
    auto pull = [&] {
        const auto b = device->pull();
        heard.insert(heard.end(), b.begin(), b.end());
    };
    pull();                    // frames 0..255: unity
    stage->setVolume(0.5);
    EXPECT_DOUBLE_EQ(stage->appliedVolume(), 0.5);
    pull();                    // 256..511: the ramp
    pull();                    // 512..767: half
    stage->muteButton()->setIntValue(1, true);
    // Mute takes the applied gain to 0 without touching the slider: the snapshot test restores a
    // muted stage whose slider still reads 0.3.
    EXPECT_EQ(stage->appliedVolume(), 0.0);
    pull();                    // 768..1023: the ramp down
    pull();
    pull();                    // 1024..: silence
    // The provider's frame n comes out at n + L. Six pulls make 1536 frames, and the last two of
    // them leave room for the shift: frame 1023, the end of the ramp down, is read at 1023 + L.
    const size_t L = PLAudioPeakLimiter::lookaheadFramesForSampleRate(48000);
    auto at = [&](size_t frame) { return heard.at(frame + L); };
    // Compared for exact equality, since a gain of 1 has to pass the samples through unchanged and
    // not merely close.
    for (size_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(at(k), 0.5f) << "unity gain leaves the signal untouched, frame " << k;
    // Frame 256 still has the old gain, 0.5 * 1. The middle frame, 384, must lie strictly between
    // 0.25 and 0.5, which leaves the exact shape of the ramp open. Frame 511 may miss 0.25 by 0.5
    // / 256, about 0.002.
    EXPECT_FLOAT_EQ(at(kFrames), 0.5f) << "the ramp starts at the previous gain";
    EXPECT_LT(at(kFrames + kFrames / 2), 0.5f);
    EXPECT_GT(at(kFrames + kFrames / 2), 0.25f);
    EXPECT_NEAR(at(2 * kFrames - 1), 0.25f, 0.5f / kFrames) << "and reaches the new one by the end of the buffer";
    for (size_t k = 2 * kFrames; k < 3 * kFrames; ++k)
        ASSERT_FLOAT_EQ(at(k), 0.25f);
    // The second ramp starts from the gain in force, 0.5 * 0.5 = 0.25, and falls to 0 over frames
    // 768 to 1023.
    EXPECT_FLOAT_EQ(at(3 * kFrames), 0.25f);
    EXPECT_NEAR(at(4 * kFrames - 1), 0.0f, 0.5f / kFrames);
    // The bound is on k + L because `heard` ends at 1536: the provider's last L frames are still
    // inside the limiter and can't be read.
    for (size_t k = 4 * kFrames; k + L < heard.size(); ++k)
        ASSERT_EQ(at(k), 0.0f) << "muted buffers stay silent";
}

TEST_F(Stage, TwoStagesOnOneDeviceAreMixed)
{
    auto other = MediaPlayerAudioController::create();
    other->setLayerMode(true);
    // Powers of two, so the sum 0.25 + 0.125 = 0.375 is exact in a float and rounding can't blur
    // the comparison.
    auto a = std::make_shared<ConstantProvider>(0.25f);
    auto b = std::make_shared<ConstantProvider>(0.125f);
    play(a);
    other->setAudioProvider(b);
    other->applyAudioOutput();
    device->pull();   // past the limiters' look-ahead
    // The second buffer is checked from its first sample, which holds as long as the look-ahead is
    // no longer than the one buffer dropped above.
    for (float s : device->pull())
        ASSERT_FLOAT_EQ(s, 0.375f);
    other->prepareToBeDeleted();
    EXPECT_EQ(device->totalOutputs(), 1u) << "a deleted stage leaves the device";
}

TEST_F(Stage, AChannelAStageLeavesUnwrittenCarriesNothingOfAnotherStage)
{
    // The first stage's provider writes its left channel only; the second stage renders after it.
    auto other = MediaPlayerAudioController::create();
    other->setLayerMode(true);
    // On channel 1 the first stage contributes nothing, so the expected sum there is the second
    // stage's 0.125 alone, against 0.25 + 0.125 = 0.375 on channel 0. Anything left in that
    // channel from an earlier render would show up as a surplus.
    play(std::make_shared<ConstantProvider>(0.25f, MediaPlayerAudioController::kStereoLayoutTag, 1));
    other->setAudioProvider(std::make_shared<ConstantProvider>(0.125f));
    other->applyAudioOutput();
    ASSERT_EQ(device->totalOutputs(), 2u);
    // Later cycles matter as much as the first, because leftovers from one cycle could only be
    // heard in the following ones. Cycles 1 and 2 are therefore checked in full.
    for (int cycle = 0; cycle < 3; ++cycle) {
        device->cycle();
        if (cycle == 0)
            continue;   // the limiters' look-ahead
        const PLAudioPCMBuffer& out = device->lastBuffer();
        for (uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_FLOAT_EQ(out.floatChannelData()[0][i], 0.375f) << "cycle " << cycle << ", frame " << i;
            ASSERT_FLOAT_EQ(out.floatChannelData()[1][i], 0.125f) << "cycle " << cycle << ", frame " << i;
        }
    }
    other->prepareToBeDeleted();
}

TEST_F(Stage, LevelsAndChannelCountFollowTheSource)
{
    // One row per source: its layout tag, the stage's volume and the channel count the meter
    // should report. The device has two channels in each row, so the 1 for the mono tag has to
    // come from the provider.
    struct Case {
        uint32_t tag;
        double volume;
        quint64 channels;
    };
    for (const Case c : {Case{MediaPlayerAudioController::kStereoLayoutTag, 1.0, 2}, Case{kMonoTag, 1.0, 1},
                         Case{MediaPlayerAudioController::kStereoLayoutTag, 0.0, 2}}) {
        auto layer = MediaPlayerAudioController::create();
        layer->setLayerMode(true);
        layer->setVolume(c.volume);
        auto provider = std::make_shared<ConstantProvider>(0.5f, c.tag);
        layer->setAudioProvider(provider);
        layer->applyAudioOutput();
        EXPECT_EQ(layer->meteredChannelCount(), c.channels);
        // Starts at -1, a value none of the checks below accept, so a read that wrote nothing
        // would fail them.
        float post[3] = {-1, -1, -1}, pre[3] = {-1, -1, -1};
        layer->readAudioLevelsPostFader(post, pre);   // the first read sets the baseline
        for (int i = 0; i < 4; ++i)
            device->pull();
        layer->readAudioLevelsPostFader(post, pre);
        // The provider's level is exactly 0.5 and the reading must be above it, so a reading is
        // not the bare sample value. It has to hold at volume 0 too, where only the level ahead of
        // the fader is left to measure.
        EXPECT_GT(pre[0], 0.5f) << "the meter measures before the fader";
        // At volume 1 the gain changes nothing and both readings agree. At volume 0 the one after
        // the fader is exactly 0 while the other stays above 0.5.
        if (c.volume == 1.0)
            EXPECT_FLOAT_EQ(post[0], pre[0]);
        else
            EXPECT_EQ(post[0], 0.0f) << "the post-fader level is the gained one";
        // The count drops to 0 at once, without waiting for the deferred stop of the output.
        ASSERT_TRUE(layer->clearAudioProvider(provider.get()));
        EXPECT_EQ(layer->meteredChannelCount(), 0u);
        layer->prepareToBeDeleted();
    }
}

TEST_F(Stage, TapsGetThePreAndPostFaderCopies)
{
    auto pre = std::make_shared<TapRecorder>();
    auto post = std::make_shared<TapRecorder>();
    // Delegates are attached before the taps are enabled, so no enabled tap lacks a receiver.
    stage->preFaderTap()->setDelegate(pre);
    stage->postFaderTap()->setDelegate(post);
    stage->preFaderTap()->setEnabled(true);
    stage->postFaderTap()->setEnabled(true);
    auto provider = std::make_shared<ConstantProvider>(0.5f);
    play(provider);
    stage->setVolume(0.5);
    device->pull();   // the ramp
    // Delivery may lag behind the pulls, so the wait keeps the device turning until both recorders
    // hold more than 4096 samples. That is over 16 buffers' worth, far beyond the one buffer in
    // which the volume ramps.
    ASSERT_TRUE(PLWaitFor([&] {
        device->pull();
        return pre->samples().size() > 4096 && post->samples().size() > 4096;
    }));
    const auto preSamples = pre->samples();
    const auto postSamples = post->samples();
    // The last samples are taken because the first ones may belong to the ramp. The copy ahead of
    // the fader stays at 0.5, the other settles at 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(preSamples.back(), 0.5f, 1e-3);
    EXPECT_NEAR(postSamples.back(), 0.25f, 1e-3);
}

TEST_F(Stage, AListenerKeepsTheOutputRunningWithoutAProvider)
{
    // Giving the stage a published name brings up its two source devices. The UIDs come from that
    // name: "A" gives "MirxLayerAudio:A" for the sound after the fader and the same with ":pre"
    // for the sound ahead of it.
    stage->setPublishedLayerName(QStringLiteral("A"));
    auto preDevice = stage->preFaderSourceDevice();
    auto postDevice = stage->postFaderSourceDevice();
    ASSERT_NE(preDevice, nullptr);
    ASSERT_NE(postDevice, nullptr);
    EXPECT_EQ(preDevice->deviceUID(), QStringLiteral("MirxLayerAudio:A:pre"));
    EXPECT_EQ(postDevice->deviceUID(), QStringLiteral("MirxLayerAudio:A"));
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID(QStringLiteral("MirxLayerAudio:A")), postDevice);

    auto listener = std::make_shared<NullInputDelegate>();
    preDevice->addInputDelegate(listener);
    // Waited for because the output need not be running when addInputDelegate() returns. No
    // provider is set at any point in this test, so the listener alone accounts for the start.
    ASSERT_TRUE(PLWaitFor([&] { return stage->outputRunning(); })) << "the listener starts the output";
    EXPECT_EQ(stage->meteredChannelCount(), 0u);
    for (float s : device->pull())
        ASSERT_EQ(s, 0.0f);

    // The device objects survive the rename and only their UIDs change, so the listener attached
    // under "A" is still attached and can be removed from the same object below.
    stage->setPublishedLayerName(QStringLiteral("B"));
    EXPECT_EQ(stage->preFaderSourceDevice(), preDevice) << "a rename keeps the devices";
    EXPECT_EQ(preDevice->deviceUID(), QStringLiteral("MirxLayerAudio:B:pre"));
    EXPECT_EQ(postDevice->deviceUID(), QStringLiteral("MirxLayerAudio:B"));

    preDevice->removeInputDelegate(listener);
    ASSERT_TRUE(PLWaitFor([&] { return !stage->outputRunning(); })) << "nobody listens: the output stops";
    // Retiring clears the stage's own pointers and the registry's entry. The lookup uses the name
    // "B", since that is the UID in force by now.
    stage->retirePublishedSourceDevices();
    EXPECT_EQ(stage->preFaderSourceDevice(), nullptr);
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID(QStringLiteral("MirxLayerAudio:B")), nullptr);
}

TEST_F(Stage, InternalOnlySwitchesToTheHostClockAndBack)
{
    int posted = 0;
    // Observes this stage's notifications alone. The token is declared after `posted`, so it goes
    // first at the end of the test and the callback can't reach a counter that is gone.
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        MediaPlayerAudioControllerInternalOnlyChangedNotification, stage.get(), [&](const PLNotification&) { ++posted; }));
    auto provider = std::make_shared<ConstantProvider>(0.5f);
    play(provider);
    ASSERT_EQ(device->totalOutputs(), 1u);

    stage->setAudioOutputName(QStringLiteral("<Internal Only>"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(stage->isInternalOnly());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(device->totalOutputs(), 0u) << "the device output stops";
    EXPECT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("MirxInternalOnlyAudioOutput:48000:2"));
    EXPECT_FALSE(stage->audioChannelsPopUpButton()->enabled()) << "no channel choice without a device";
    // The test doesn't cycle the device here, so further renders have to come from the stage's own
    // clock. More than two are asked for, which shows a running pull and not a single leftover
    // call.
    const int before = provider->renders.load();
    EXPECT_TRUE(PLWaitFor([&] { return provider->renders.load() > before + 2; })) << "the host clock pulls the provider";

    stage->setAudioOutputName(QStringLiteral("<Default Output>"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(stage->isInternalOnly());
    // One notification for each change: 1 for going internal-only, 2 after coming back.
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(device->totalOutputs(), 1u);
    EXPECT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("fake:out"));

    // A preview stage takes "<Internal Only>" as the default output.
    stage->setLayerMode(false);
    stage->setAudioOutputName(QStringLiteral("<Internal Only>"));
    EXPECT_FALSE(stage->isInternalOnly());
    EXPECT_EQ(stage->audioOutputName(), QStringLiteral("<Default Output>"));
}

TEST_F(Stage, TheDeferredStopWaitsForItsGenerationAndNobodyElse)
{
    auto provider = std::make_shared<ConstantProvider>(0.5f);
    auto stranger = std::make_shared<ConstantProvider>(0.5f);
    play(provider);
    // The caller names the provider it means to clear, and the stage acts if that is the one it
    // holds. A player that has already been replaced can't silence its successor this way, and
    // null clears nothing.
    EXPECT_FALSE(stage->clearAudioProvider(stranger.get())) << "another player's provider is not cleared";
    EXPECT_FALSE(stage->clearAudioProvider(nullptr));
    EXPECT_EQ(stage->audioProvider(), provider);

    // Each stop is tied to a count. The stop queued by the clear below carries a newer generation,
    // and the play() after it makes that one stale too.
    const quint64 generation = stage->audioStopGeneration();
    ASSERT_TRUE(stage->clearAudioProvider(provider.get()));
    EXPECT_GT(stage->audioStopGeneration(), generation) << "the stop counts a generation";
    // Has to come before events run: with the delay at 0, the stop would otherwise take effect in
    // the first processEvents() call.
    play(provider);   // a later update cancels it
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stage->outputRunning()) << "the cancelled stop did nothing";

    // The same clear with no play() after it: now the stop goes through, the stage leaves the
    // device and its device UID becomes null.
    ASSERT_TRUE(stage->clearAudioProvider(provider.get()));
    ASSERT_TRUE(PLWaitFor([&] { return !stage->outputRunning(); }));
    EXPECT_TRUE(stage->lastAudioDeviceUID().isNull());
    EXPECT_EQ(device->totalOutputs(), 0u);
}

// The system's devices go at quit while a layer's output still runs on one: the device, and with
// it the audio system it reaches (a JACK client), goes with its owners, not with the layer. At quit
// the layer's movie has gone first, so its output waits for the deferred stop, which never comes.
TEST(StageOnTheSystemsDevices, TheDeviceALayerPlaysOnGoesWithTheBuiltInDevices)
{
    // This test doesn't use the fixture, so it sets the two static settings itself. The full delay
    // is needed here, as the second case has to find the stop still pending when the devices go.
    MediaPlayerAudioController::setAudioClippingProtection(false);
    MediaPlayerAudioController::setDeferredStopDelayForTesting(MediaPlayerAudioController::kDeferredStopSeconds);
    struct Case {
        const char* when;
        bool movieGone;
    };
    for (const Case c : {Case{"playing", false}, Case{"the movie gone, the stop deferred", true}}) {
        SCOPED_TRACE(c.when);
        auto backend = std::make_shared<PLAudioScriptedBackend>();
        backend->deviceList = {PLScriptedDevice("s:spk", "Speakers", 0, 2)};
        backend->defaultOut = "s:spk";
        // The backend's ownership moves into the controller below. The weak pointer shows when it
        // is freed, and the raw one gives access to its streams for as long as the controller
        // lives.
        std::weak_ptr<PLAudioBackend> backendSeen = backend;
        PLAudioScriptedBackend* const system = backend.get();
        auto devices = std::make_unique<PLBuiltInAudioDevicesController>(std::move(backend));
        // Held weakly, so the test doesn't keep alive the very device whose end it wants to see.
        std::weak_ptr<PLAudioHardwareDevice> speakers = devices->deviceNamed("Speakers");
        ASSERT_FALSE(speakers.expired());

        auto stage = MediaPlayerAudioController::create();
        stage->setLayerMode(true);
        auto movie = std::make_shared<ConstantProvider>(0.5f);
        stage->setAudioProvider(movie);
        stage->applyAudioOutput();
        ASSERT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("s:spk"));
        PLAudioScriptedBackend::Stream* const stream = system->streamOf("s:spk", true);
        ASSERT_TRUE(stream);
        // Room for 256 frames of two channels, 512 floats. The second pass writes over the first,
        // so index 511 is a sample of the second buffer's last frame, by then past the limiter's
        // delay.
        std::vector<float> played(2 * kFrames, 0.0f);
        for (int cycle = 0; cycle < 2; ++cycle)   // past the limiter's look-ahead
            stream->render(played.data(), kFrames, cycle * kFrames);
        EXPECT_FLOAT_EQ(played[2 * kFrames - 1], 0.5f) << "the layer is heard on the device";
        // Clearing succeeds at once but the output runs on until the delay is over, so both cases
        // reach the next assertion with a running output.
        if (c.movieGone)
            ASSERT_TRUE(stage->clearAudioProvider(movie.get()));
        ASSERT_TRUE(stage->outputRunning());

        // Frees the controller with the stage still playing. Had the stage kept a strong
        // reference, the device would survive this line, and the backend could with it. The checks
        // follow directly, with no wait, so everything has to be gone when reset() returns.
        devices.reset();
        EXPECT_TRUE(speakers.expired()) << "the layer's output still holds the device";
        EXPECT_TRUE(backendSeen.expired()) << "the audio system outlives its devices";
        EXPECT_FALSE(stage->outputRunning());
        stage->prepareToBeDeleted();
    }
    MediaPlayerAudioController::setAudioClippingProtection(true);
}

TEST_F(Stage, AMissingDeviceFallsBackToTheDefaultAndReturns)
{
    auto provider = std::make_shared<ConstantProvider>(0.5f);
    play(provider);
    stage->setAudioOutputName(QStringLiteral("Wide Out"));
    EXPECT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("fake:wide"));
    // Moving to another device tells the provider the new format: the wide device has four
    // channels where the first had two.
    EXPECT_EQ(provider->audioOutputFormat()->streamDescription.channelsPerFrame, 4u);

    auto& registry = PLAudioManager::defaultManager();
    registry.removeDevice(wide);
    // After the removal the stage is asked to choose again. It plays on the default, yet keeps the
    // request, so the same call made once the device is back finds "Wide Out" again with no new
    // request.
    stage->applyAudioOutput();
    EXPECT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("fake:out")) << "played on the default meanwhile";
    EXPECT_EQ(stage->audioOutputName(), QStringLiteral("Wide Out")) << "the request stays";
    // The menu is rebuilt while the device is away. The request must still be the selected item,
    // with a tooltip that explains the fallback, rather than the selection jumping to the default.
    stage->updateAudioOutputsMenu();
    const auto missing = stage->audioOutputsPopUpButton()->selectedItem();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->title(), QStringLiteral("Wide Out"));
    EXPECT_EQ(missing->toolTip(), QStringLiteral("This device isn't connected. The default output is used until it is."));

    registry.addOutputDevice(wide);
    stage->applyAudioOutput();
    EXPECT_EQ(stage->lastAudioDeviceUID(), QStringLiteral("fake:wide"));
}

TEST_F(Stage, RequestsAreReadAsTheRulesSay)
{
    // Four ways to ask for the default, the empty string among them. They all end as a null
    // request, which is left out of the snapshot, while the title shown is "<Default Output>".
    for (const char* name : {"DefaultOutput", "<System Default Output>", "", "<Default Output>"}) {
        stage->setAudioOutputName(QString::fromLatin1(name));
        EXPECT_TRUE(stage->desiredAudioOutputName().isNull()) << name;
        EXPECT_EQ(stage->audioOutputName(), QStringLiteral("<Default Output>"));
        EXPECT_FALSE(stage->createSnapshot().contains(QStringLiteral("audioOutputName"))) << name;
    }
    stage->setAudioOutputName(42);
    EXPECT_TRUE(stage->desiredAudioOutputName().isNull()) << "a non-string is the default output";

    // The same pair is sent twice to show that the output decides. The first time no output is
    // named and the mapping falls back to automatic; after "Wide Out" is requested the pair is
    // kept.
    const auto pair = PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3);
    stage->setAudioChannelsValue(pair->persistedValue());
    EXPECT_TRUE(PLAudioChannelSelection::selectionWithPersistedValue(stage->audioChannelsValue())->isAutomatic())
        << "without a named output the mapping is automatic";
    stage->setAudioOutputName(QStringLiteral("Wide Out"));
    stage->setAudioChannelsValue(pair->persistedValue());
    EXPECT_TRUE(PLAudioChannelSelectionsEqual(stage->desiredChannelSelection(), pair));
    // Replaces a valid pair, so the automatic result shows that an unreadable value resets the
    // mapping and doesn't leave the earlier one in force.
    stage->setAudioChannelsValue(QStringLiteral("not a title"));
    EXPECT_TRUE(stage->desiredChannelSelection()->isAutomatic()) << "an unreadable request is automatic";
}

TEST_F(Stage, InternalOnlyIsALayersRequestWhicheverWayItComes)
{
    const QString internal = QStringLiteral("<Internal Only>");
    // A name for the failure message and a function that makes the request by one particular
    // route, so the same checks can run on a new stage for each route.
    struct Case { const char* name; std::function<void(MediaPlayerAudioController&)> ask; };
    const Case cases[] = {
        {"the request", [&](MediaPlayerAudioController& s) { s.setAudioOutputName(internal); }},
        {"a per-file attribute", [&](MediaPlayerAudioController& s) { s.setValue(internal, QStringLiteral("audioOutput")); }},
        {"the output control's attribute",
         [&](MediaPlayerAudioController& s) {
             s.setValue(QVariantMap{{QStringLiteral("selectedItemName"), internal}}, QStringLiteral("audioOutputControl"));
         }},
        {"a snapshot", [&](MediaPlayerAudioController& s) { s.loadSnapshot({{QStringLiteral("audioOutputName"), internal}}); }},
        {"an older snapshot",
         [&](MediaPlayerAudioController& s) {
             s.loadSnapshot({{QStringLiteral("audioOutputsPopUpButton"), QVariantMap{{QStringLiteral("selectedItemName"), internal}}}});
         }},
    };
    for (const Case& c : cases) {
        for (const bool layer : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (layer ? ", a layer" : ", a preview"));
            auto s = MediaPlayerAudioController::create();
            // The mode comes before the request, which is filtered as it arrives. A layer keeps
            // the internal-only request; a preview ends up with a null one and the default
            // output's title, whichever route was used.
            s->setLayerMode(layer);
            c.ask(*s);
            EXPECT_EQ(s->desiredAudioOutputName(), layer ? internal : QString());
            EXPECT_EQ(s->audioOutputName(), layer ? internal : MediaPlayerAudioController::kDefaultOutputTitle);
            s->prepareToBeDeleted();
        }
    }
}

TEST_F(Stage, SnapshotsAndAttributesRoundTrip)
{
    const auto pair = PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3);
    // Volume and mute are both set, so the snapshot has to store them apart. After the restore the
    // slider reads 0.3, the button 1 and the applied volume 0.
    stage->setVolume(0.3);
    stage->muteButton()->setIntValue(1, true);
    stage->setAudioOutputName(QStringLiteral("Wide Out"));
    // Set after the output's name, since a mapping without a named output would turn automatic.
    stage->setAudioChannelsValue(pair->persistedValue());
    QCoreApplication::processEvents();
    const QVariantMap snap = stage->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("audioOutputName")).toString(), QStringLiteral("Wide Out"));

    auto restored = MediaPlayerAudioController::create();
    restored->setLayerMode(true);
    restored->loadSnapshot(snap);
    EXPECT_NEAR(restored->volumeSlider()->rangedValue(), 0.3, 1e-9);
    EXPECT_EQ(restored->muteButton()->intValue(), 1);
    EXPECT_EQ(restored->appliedVolume(), 0.0);
    EXPECT_EQ(restored->audioOutputName(), QStringLiteral("Wide Out"));
    EXPECT_TRUE(PLAudioChannelSelectionsEqual(restored->desiredChannelSelection(), pair));

    // An older snapshot names the output and the mapping by their pop-ups' titles only.
    auto older = MediaPlayerAudioController::create();
    older->setLayerMode(true);
    older->loadSnapshot({{QStringLiteral("audioOutputsPopUpButton"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Wide Out")}}},
                         {QStringLiteral("audioChannelsPopUpButton"), QVariantMap{{QStringLiteral("selectedItemName"), pair->menuTitle()}}}});
    EXPECT_EQ(older->audioOutputName(), QStringLiteral("Wide Out"));
    EXPECT_TRUE(PLAudioChannelSelectionsEqual(older->desiredChannelSelection(), pair));

    // Per-file attributes: the output first, so the mapping is judged against it.
    auto clip = MediaPlayerAudioController::create();
    clip->setLayerMode(true);
    // The mapping is written ahead of the output on purpose. Were it applied first, no output
    // would be named yet and the pair would be lost to the automatic mapping.
    clip->loadAttributesFromDictionary({{QStringLiteral("audioChannels"), pair->persistedValue()},
                                        {QStringLiteral("audioOutput"), QStringLiteral("Wide Out")},
                                        {QStringLiteral("volume"), 0.75}});
    EXPECT_EQ(clip->audioOutputName(), QStringLiteral("Wide Out"));
    EXPECT_TRUE(PLAudioChannelSelectionsEqual(clip->desiredChannelSelection(), pair));
    EXPECT_DOUBLE_EQ(clip->appliedVolume(), 0.75);
    EXPECT_DOUBLE_EQ(clip->valueForAttributeKey(QStringLiteral("volume")).toDouble(), 0.75);
    EXPECT_EQ(clip->valueForAttributeKey(QStringLiteral("audioOutput")).toString(), QStringLiteral("Wide Out"));
    // "volume" yields the plain number, 0.75, while "volumeControl" yields a map describing the
    // whole control.
    EXPECT_FALSE(clip->valueForAttributeKey(QStringLiteral("volumeControl")).toMap().isEmpty()) << "the slider's snapshot";

    // Reset forgets every request.
    clip->resetToDefault();
    EXPECT_TRUE(clip->desiredAudioOutputName().isNull());
    EXPECT_DOUBLE_EQ(clip->appliedVolume(), 1.0);
    // A channel selection is still written after a reset, unlike the output's name, which a
    // snapshot leaves out when the default is requested.
    EXPECT_TRUE(clip->createSnapshot().value(QStringLiteral("audioChannelSelection")).isValid());

    for (auto& s : {restored, older, clip})
        s->prepareToBeDeleted();
}

// The last reference to a stage may go on its output's own thread (the stage was never torn
// down): it tears itself down there without waiting for itself.
TEST_F(Stage, AStageReleasedOnItsOutputThreadTearsDownThere)
{
    // A provider that may hold the last reference to the stage rendering it, and lets go of it
    // from inside that render.
    class Dropper : public ConstantProvider {
    public:
        Dropper() : ConstantProvider(0.5f) {}
        bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* time) override
        {
            std::shared_ptr<MediaPlayerAudioController> last;
            {
                std::lock_guard g(keepLock);
                // Moved to a local, so the lock is given up before the stage is destroyed. `last`
                // is released when this function returns, after the samples are written, so the
                // stage's teardown runs beneath its own render call. Later renders find `keep`
                // empty and just render.
                last = std::move(keep);
            }
            return ConstantProvider::renderAudioToBuffer(buffer, time);
        }
        std::mutex keepLock;
        std::shared_ptr<MediaPlayerAudioController> keep;
    };
    // A device buffer of two pieces: the second is not rendered by the stage released in the first.
    const auto twoPieces = std::make_shared<FakeOutputDevice>(QStringLiteral("Long Out"), QStringLiteral("fake:long"), 2, 2 * kFrames);
    twoPieces->setMirxName(PLAudioManager::defaultManager().uniqueNameForDeviceNamed(twoPieces->deviceName()));
    PLAudioManager::defaultManager().addOutputDevice(twoPieces);
    // `on` is the device to pull by hand. It is null for the internal-only case, where the stage's
    // own clock does the rendering.
    const struct {
        const char* what;
        bool internalOnly;
        std::shared_ptr<FakeOutputDevice> on;
    } cases[] = {{"device", false, device}, {"internal only", true, nullptr}, {"device buffer in two pieces", false, twoPieces}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool internalOnly = c.internalOnly;
        auto doomed = MediaPlayerAudioController::create();
        doomed->setLayerMode(true);
        if (internalOnly)
            doomed->setAudioOutputName(QStringLiteral("<Internal Only>"));
        else
            doomed->setAudioOutputName(c.on->MirxName());
        auto provider = std::make_shared<Dropper>();
        doomed->setAudioProvider(provider);
        doomed->applyAudioOutput();
        ASSERT_TRUE(doomed->outputRunning());
        // Taken before the strong reference is moved away; afterwards this is the test's only way
        // to see whether the stage is gone.
        std::weak_ptr<MediaPlayerAudioController> weak = doomed;
        {
            // Locked because an internal-only stage may already be rendering this provider on its
            // own thread. From here on the provider owns the stage and the stage its provider, a
            // loop that the next render breaks.
            std::lock_guard g(provider->keepLock);
            provider->keep = std::move(doomed);
        }
        // For a device, the test's thread is the output's thread: the stage goes inside pull(),
        // and the device must have no outputs by the time it returns. An internal-only stage goes
        // on its clock's thread, so the wait below covers that case.
        if (!internalOnly) {
            ASSERT_EQ(c.on->totalOutputs(), 1u);
            c.on->pull();
            EXPECT_EQ(c.on->totalOutputs(), 0u) << "the stage left the device";
        }
        EXPECT_TRUE(PLWaitFor([&] { return weak.expired(); }));
    }
    PLAudioManager::defaultManager().removeDevice(twoPieces);
    twoPieces->prepareToBeDeleted();
}

// Layers on the default output follow the layer defaults, previews always the preview defaults;
// a channel selection in the defaults maps the default output's channels.
TEST_F(Stage, TheAudioDefaultsChooseTheOutputWhereTheyApply)
{
    // These defaults are shared by the whole process. The three keys are removed ahead of each
    // case and again at the end, so that no case sees another's values and later tests start
    // without them.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QStringList keys{QStringLiteral("QTAudioDefaultDevice"), QStringLiteral("QTAudioDefaultChannelSelection"),
                           QStringLiteral("QTAudioPreviewDevice")};
    struct Case {
        bool layerMode;
        const char* request;        // null: the default output
        const char* layerDefault;   // "QTAudioDefaultDevice"
        const char* previewDefault; // "QTAudioPreviewDevice"
        const char* uid;
    } cases[] = {
        {true, nullptr, "Wide Out", nullptr, "fake:wide"},
        {true, "Fake Out", "Wide Out", nullptr, "fake:out"},      // the layer's own choice counts
        {true, nullptr, "<Default Output>", nullptr, "fake:out"}, // a default request in the defaults
        {false, "Fake Out", nullptr, "Wide Out", "fake:wide"},    // previews follow their defaults
        {false, nullptr, "Wide Out", nullptr, "fake:out"},
    };
    auto provider = std::make_shared<ConstantProvider>(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        for (const QString& key : keys)
            defaults.removeObjectForKey(key);
        if (c.layerDefault)
            defaults.setObject(QString::fromLatin1(c.layerDefault), QStringLiteral("QTAudioDefaultDevice"));
        if (c.previewDefault)
            defaults.setObject(QString::fromLatin1(c.previewDefault), QStringLiteral("QTAudioPreviewDevice"));
        stage->setLayerMode(c.layerMode);
        stage->setAudioProvider(provider);
        // An invalid QVariant stands for no request, which also clears the one left by the
        // previous case, as the same stage serves them all.
        stage->setAudioOutputName(c.request ? QVariant(QString::fromLatin1(c.request)) : QVariant());
        EXPECT_EQ(stage->lastAudioDeviceUID(), QString::fromLatin1(c.uid));
    }

    // The stage's request is the default output here, so both the device and the pair come from
    // the defaults. The pair reaches the provider as its routing, whose destination channels must
    // be 2 and 3.
    defaults.setObject(QStringLiteral("Wide Out"), QStringLiteral("QTAudioDefaultDevice"));
    defaults.setObject(PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3)->persistedValue(),
                       QStringLiteral("QTAudioDefaultChannelSelection"));
    stage->setLayerMode(true);
    stage->setAudioProvider(provider);
    stage->applyAudioOutput();
    const auto routing = provider->audioOutputRouting();
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->destinationChannels(), (QList<uint32_t>{2, 3}));
    for (const QString& key : keys)
        defaults.removeObjectForKey(key);
}

// Clipping protection is read for every buffer: on, the limiter keeps peaks under its ceiling;
// off, the peaks pass again.
TEST_F(Stage, ClippingProtectionTakesEffectOnTheNextBuffer)
{
    // Above full scale, so the two states are easy to tell apart: the peaks must stay at or below
    // 0.95 with protection on and rise above 1.0 with it off.
    auto provider = std::make_shared<ConstantProvider>(1.5f);
    play(provider);
    // On, off and on again, so that the change is seen in both directions on an output that keeps
    // running.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        MediaPlayerAudioController::setAudioClippingProtection(on);
        float loudest = 0;
        for (int i = 0; i < 8; ++i)
            for (float v : device->pull())
                loudest = i >= 4 ? std::max(loudest, std::fabs(v)) : loudest;
        if (on)
            EXPECT_LE(loudest, 0.95f);
        else
            EXPECT_GT(loudest, 1.0f) << "peaks pass again";
    }
}

// The road of one buffer, once warm, neither allocates nor locks: with one provider, and with the
// provider swapped (by another thread) between buffers.
TEST_F(Stage, TheOutputBufferNeitherAllocatesNorLocks)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    MediaPlayerAudioController::setAudioClippingProtection(true);
    const auto a = std::make_shared<ConstantProvider>(0.5f), b = std::make_shared<ConstantProvider>(0.25f);
    const struct {
        const char* what;
        bool swap;
    } cases[] = {{"one provider", false}, {"providers swapped between buffers", true}};
    for (const auto& c : cases) {
        play(a);
        ASSERT_TRUE(stage->outputRunning()) << c.what;
        dsptest::RealTimeCounts counted;
        // The first 32 cycles warm up uncounted, so one-time work there doesn't matter. The 400
        // after them must add up to zero allocations and zero locks.
        for (int i = 0; i < 32 + 400; ++i) {
            if (i < 32) {
                device->cycle();
            } else {
                // Only the cycle is inside the count. The thread made below and its provider swap
                // would both add to the numbers otherwise.
                const auto once = dsptest::realTimeCountsDuring([&] { device->cycle(); });
                counted.allocations += once.allocations;
                counted.locks += once.locks;
            }
            if (c.swap)
                std::thread([&] { stage->setAudioProvider(i % 2 ? a : b); }).join();
        }
        EXPECT_EQ(counted.allocations, 0) << c.what;
        EXPECT_EQ(counted.locks, 0) << c.what;
        // Zero counts would mean little if the provider had not been rendered, so its counter has
        // to show that it was.
        EXPECT_GT(a->renders.load(), 200) << c.what;
    }
}

// A movie's audio track as a layer plays it: the stage pulls the track source, which follows
// its transport clock.
class TrackSourceProvider : public PLAudioProvider {
public:
    // Passes format, routing and renders straight to the track source, so what the stage sets is
    // what the source works with.
    explicit TrackSourceProvider(std::shared_ptr<PLAudioTrackSource> source) : source_(std::move(source)) {}
    std::optional<PLAudioFormat> audioOutputFormat() const override { return source_->audioOutputFormat(); }
    void setAudioOutputFormat(const PLAudioFormat& format) override { source_->setAudioOutputFormat(format); }
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override
    {
        return source_->audioOutputRouting();
    }
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing) override
    {
        source_->setAudioOutputRouting(routing);
    }
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        return source_->renderAudioToBuffer(buffer, atTime);
    }
    // Constant, so the stage sees a provider with audio whatever the transport clock is doing.
    bool hasAudio() const override { return true; }
    uint32_t nativeAudioLayoutTag() const override { return MediaPlayerAudioController::kStereoLayoutTag; }

private:
    std::shared_ptr<PLAudioTrackSource> source_;
};

// The whole road of a playing movie's sound through the stage: clock, track source, renderer,
// limiter, meter. Short loops make the render split blocks at the wrap and ask for preloads.
TEST_F(Stage, APlayingMovieLayerNeitherAllocatesNorLocksOnTheOutputThread)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    MediaPlayerAudioController::setAudioClippingProtection(true);
    PLMediaFixtures media;
    // Three seconds of a 1000 Hz tone in uncompressed 16-bit stereo at 48000 Hz, the rate of the
    // fake device. The first case's end time of 3.0 is the length of this file.
    const QString path = media.make("sine.mov", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3",
                                                 "-ac", "2", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(path.isEmpty()) << media.lastError().toStdString();
    PLAssetTrack track;
    PLError error;
    // Picks the audio track out of the file. If there is none, `track` keeps its default type and
    // the assertion below reports the error.
    for (const PLAssetTrack& t : PLAssetTrack::tracksOfMovieAtPath(path, &error))
        if (t.mediaType == PLAssetTrack::MediaTypeAudio)
            track = t;
    ASSERT_EQ(track.mediaType, PLAssetTrack::MediaTypeAudio) << error.localizedDescription().toStdString();
    // `end` closes the range played, in seconds. The looped 0.3 s are 14400 frames, or 56.25
    // buffers of 256, so the wrap can't keep falling on a buffer's edge and the render has to
    // split blocks.
    const struct {
        const char* what;
        int64_t loopMode;
        double end;
        double rate;
    } cases[] = {
        {"forward through the track", PLPlaybackClock::LoopModeStop, 3.0, 1.0},
        {"looping a short range", PLPlaybackClock::LoopModeLoop, 0.3, 1.0},
        {"back and forth at half speed", PLPlaybackClock::LoopModePalindrome, 0.2, -0.5},
    };
    for (const auto& c : cases) {
        const auto source = PLAudioTrackSource::create(track, &error);
        ASSERT_NE(source, nullptr) << error.localizedDescription().toStdString();
        // Decoding is finished before anything is counted, so the counts and the peak don't depend
        // on how far the decoder has come.
        ASSERT_TRUE(PLWaitFor([&] { return source->fullyDecoded(); })) << c.what;
        const auto clock = std::make_shared<PLPlaybackClock>();
        // The range and loop mode are set before the clock is handed over, and the rate that
        // starts it comes last, so the movie doesn't move until the stage is ready to play it.
        clock->setEndTime(c.end);
        clock->setLoopMode(c.loopMode);
        source->setTransportClock(clock);
        const auto provider = std::make_shared<TrackSourceProvider>(source);
        stage->setAudioProvider(provider);
        stage->applyAudioOutput();
        ASSERT_TRUE(stage->outputRunning()) << c.what;
        // A negative rate has to start at the end of the range: the third case begins at 0.2 s and
        // runs back at half speed, the others begin at 0.
        clock->setRate(c.rate, c.rate > 0 ? 0.0 : c.end, false, PLPlaybackClock::hostTimeNow());
        dsptest::RealTimeCounts counted;
        float peak = 0;
        for (int i = 0; i < 32 + 400; ++i) {
            if (i < 32) {
                device->cycle();
                continue;
            }
            const auto once = dsptest::realTimeCountsDuring([&] { device->cycle(); });
            counted.allocations += once.allocations;
            counted.locks += once.locks;
            // A second cycle in each round, outside the count because pull() returns a new vector.
            // It supplies the samples for the peak, which shows that the counted cycles weren't
            // free of allocations merely because nothing played.
            const auto heard = device->pull();
            for (float s : heard)
                peak = std::max(peak, std::fabs(s));
        }
        EXPECT_EQ(counted.allocations, 0) << c.what;
        EXPECT_EQ(counted.locks, 0) << c.what;
        EXPECT_GT(peak, 0.05f) << c.what << ": the movie is heard";
        // Each case makes its own source. The provider leaves the stage before its source is torn
        // down, so the stage isn't left with a source that has ended.
        stage->clearAudioProvider(provider.get());
        source->prepareToBeDeleted();
    }
}

// A provider swapped out or cleared while the output's thread renders it is released off that
// thread (a provider's teardown frees and may log): by the thread that swapped, or on the main
// thread a moment later.
TEST_F(Stage, AProviderSwappedOutWhileItRendersIsReleasedOffTheOutputThread)
{
    class Marked : public ConstantProvider {
    public:
        Marked() : ConstantProvider(0.5f) {}
        // Records which thread ran the destructor. The slot is shared, so a copy of `on` can still
        // be read when the object is gone, and a default thread id in it means the provider is
        // still alive.
        ~Marked() override { on->store(std::this_thread::get_id()); }
        std::shared_ptr<std::atomic<std::thread::id>> on = std::make_shared<std::atomic<std::thread::id>>();
    };
    play(std::make_shared<Marked>());
    ASSERT_TRUE(stage->outputRunning());
    std::atomic<bool> stop{false};
    // Cycles the device without a pause, so swaps from the test's thread land at arbitrary points
    // of a render. One round may miss that moment, hence fifty for each way of letting go.
    std::thread output([&] {
        while (!stop.load())
            device->cycle();
    });
    for (const bool cleared : {false, true}) {
        for (int round = 0; round < 50; ++round) {
            auto p = std::make_shared<Marked>();
            stage->setAudioProvider(p);
            stage->applyAudioOutput();   // after a clear the output may have stopped
            // More than two renders show that the output's thread has really taken up this
            // provider before it is taken away.
            ASSERT_TRUE(PLWaitFor([&] { return p->renders.load() > 2; }));
            if (cleared)
                stage->clearAudioProvider(p.get());
            else
                stage->setAudioProvider(std::make_shared<Marked>());
            // The slot is copied before the test gives up its own reference. After the reset, what
            // still holds the provider is the stage or the render in progress, and the last of
            // them decides where it is destroyed.
            const auto on = p->on;
            p.reset();
            ASSERT_TRUE(PLWaitFor([&] { return on->load() != std::thread::id(); })) << (cleared ? "cleared" : "swapped") << ", round " << round;
            // The test's thread is both the one that swaps and the main one, so this single
            // comparison covers a release during the swap and one a moment later. The output
            // thread's id would fail it.
            EXPECT_EQ(on->load(), std::this_thread::get_id()) << (cleared ? "cleared" : "swapped") << ", round " << round;
        }
    }
    // The thread ends before TearDown, which removes and tears down the device it is cycling.
    stop.store(true);
    output.join();
}
