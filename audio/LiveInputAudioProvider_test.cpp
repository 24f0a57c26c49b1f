/*
 * Drives a live input provider without audio hardware: fake devices push buffers in by hand,
 * renders pull them out by hand, and the tests check the samples, the availability calls and the
 * loop guard's verdicts. Pushes, renders and the main queue are all worked from the test body, so
 * nothing moves until a test makes it: a push only leaves a request, waitForBuilds carries it out,
 * and drainMain delivers what was posted to the main thread. The first fixture follows one
 * provider's audio path from device to render; the second links providers and stages into graphs
 * and looks only at who gets blocked.
 */
#include "audio/LiveInputAudioProvider.h"

#include "audio/tests/LiveInputTestDevices.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/PLLogSink.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cmath>

namespace {

// Delegate calls and loop notifications go through the main thread's queue.
void drainMain()
{
    // Several passes, because a handler run in one pass may post further events, as when a loop
    // notification makes a provider evaluate again.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class Availability : public LiveInputAudioProviderDelegate {
public:
    void liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider*) override { ++calls; }
    // A plain int is enough: the delegate is told on the main thread, which here is the test's own
    // thread while it runs drainMain.
    int calls = 0;
};

struct ProviderFixture : ::testing::Test {
    void SetUp() override
    {
        provider = LiveInputAudioProvider::create();
        availability = std::make_shared<Availability>();
        provider->setDelegate(availability);
        provider->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        // Its 512 frames are the largest render a test can ask for unless it puts a bigger buffer
        // here, as the 1024-frame test does.
        out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 512);
    }
    void TearDown() override { provider->prepareToBeDeleted(); }

    // Pushes until a pipeline is installed and the pre-roll is there.
    void prime(FakeInputDevice& device, uint32_t frames = 256, const TestSample& sample = TestChannelLevel)
    {
        // The order of these steps matters. The first buffer after an attach does not lead to a
        // pipeline yet; only once the delegate has been told does the next buffer ask for one.
        device.push(frames, sample);   // asks to tell the delegate
        provider->waitForBuilds();     // which is told on the main thread
        drainMain();                   // which ends the wait for a route
        device.push(frames, sample);   // asks for the pipeline
        provider->waitForBuilds();
        // With the default size this queues 4 x 256 = 1024 frames in the finished pipeline, enough
        // for the pre-roll and for a few 256-frame renders without another push.
        for (int i = 0; i < 4; ++i)
            device.push(frames, sample);
    }
    bool render(uint32_t frames = 256)
    {
        // The frame length is the size of the request, so it is set again before each render. A
        // false result means no audio was handed out, and at() then says nothing about this
        // render.
        out->setFrameLength(frames);
        return provider->renderAudioToBuffer(*out, nullptr);
    }
    float at(uint32_t channel, uint32_t frame = 10) const { return out->floatChannelData()[channel][frame]; }

    std::shared_ptr<LiveInputAudioProvider> provider;
    // The fixture has to own this, since the provider keeps only a weak reference to its delegate.
    std::shared_ptr<Availability> availability;
    std::shared_ptr<PLAudioPCMBuffer> out;
};

TEST_F(ProviderFixture, NoDeviceOrNoBufferMeansNoAudio)
{
    EXPECT_FALSE(provider->hasAudio());
    EXPECT_FALSE(render());
    // The device can be found by UID for as long as this object keeps it registered. Nothing is
    // pushed into it, so the provider is attached yet has no audio.
    RegisteredDevice quiet(std::make_shared<FakeInputDevice>("Quiet", "lia:quiet"));
    provider->useDeviceWithUID("lia:quiet", "Quiet");
    EXPECT_TRUE(provider->deviceAttached());
    EXPECT_FALSE(provider->hasAudio()) << "bound, but nothing arrived yet";
    EXPECT_EQ(provider->sourceChannelCount(), 2u) << "from the device's input format";
}

TEST_F(ProviderFixture, StereoDeviceFillsLeftAndRight)
{
    auto dev = std::make_shared<FakeInputDevice>("Stereo In", "lia:st", 2);
    RegisteredDevice reg(dev);
    provider->useDeviceWithUID("lia:st", QString());
    prime(*dev);
    EXPECT_TRUE(provider->hasAudio());
    ASSERT_TRUE(render());
    EXPECT_FLOAT_EQ(at(0), 0.1f);
    EXPECT_FLOAT_EQ(at(1), 0.2f);
    // Both calls arrive through the drainMain inside prime. The check is a lower bound, so extra
    // calls do not fail it.
    EXPECT_GE(availability->calls, 2) << "told at the device change and at the first audio";
}

TEST_F(ProviderFixture, ChannelSelectionsPickTheirDeviceChannels)
{
    struct Case {
        const char* what;
        PLAudioChannelSelection::Ptr selection;
        float left, right;
    };
    // Channels count from 0 and the test signal gives channel n the level (n + 1) / 10, so the
    // pair 4, 5 must read 0.5 and 0.6. A left level of -1 marks the mono case, where no exact
    // level is expected, only the same positive one on both sides.
    const Case cases[] = {
        {"a stereo pair", PLAudioChannelSelection::stereoSelectionWithLeftChannel(4, 5), 0.5f, 0.6f},
        {"one channel on both sides", PLAudioChannelSelection::monoSelectionWithChannel(2), -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = LiveInputAudioProvider::create();
        // prime and render work on the fixture's provider, so the fresh one takes its place for
        // this round. The swap at the end of the round puts the original back for the next case
        // and for TearDown.
        provider.swap(p);
        provider->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        auto dev = std::make_shared<FakeInputDevice>("Eight", QStringLiteral("lia:8:%1").arg(c.what), 8);
        RegisteredDevice reg(dev);
        provider->setInputChannelSelection(c.selection);
        provider->useDeviceWithUID(dev->deviceUID(), QString());
        prime(*dev);
        ASSERT_TRUE(render());
        if (c.left >= 0) {
            EXPECT_FLOAT_EQ(at(0), c.left);
            EXPECT_FLOAT_EQ(at(1), c.right);
        } else {
            EXPECT_GT(at(0), 0.f);
            EXPECT_FLOAT_EQ(at(0), at(1));
            EXPECT_NEAR(at(0) / 0.3f, std::round(at(0) / 0.3f * 1000) / 1000, 1e-3) << "only channel 2 is heard";
        }
        provider->prepareToBeDeleted();
        provider.swap(p);
    }
}

TEST_F(ProviderFixture, AnEqualSelectionKeepsThePipelineAndAnotherRebuildsIt)
{
    auto dev = std::make_shared<FakeInputDevice>("Four", "lia:4", 4);
    RegisteredDevice reg(dev);
    provider->setInputChannelSelection(PLAudioChannelSelection::stereoSelectionWithLeftChannel(0, 1));
    provider->useDeviceWithUID("lia:4", QString());
    prime(*dev);
    ASSERT_TRUE(render());
    // This is a new object with the same channels, so the comparison has to be by value. If the
    // pointer were compared, the pipeline would be dropped and the next render would fail.
    provider->setInputChannelSelection(PLAudioChannelSelection::stereoSelectionWithLeftChannel(0, 1));
    EXPECT_TRUE(render()) << "an equal selection changes nothing";
    provider->setInputChannelSelection(PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3));
    EXPECT_FALSE(render()) << "waits for the new pipeline";
    prime(*dev);
    ASSERT_TRUE(render());
    EXPECT_FLOAT_EQ(at(0), 0.3f);
    EXPECT_FLOAT_EQ(at(1), 0.4f);
}

TEST_F(ProviderFixture, DeviceFormatChangeRebuildsAndPlaysOn)
{
    auto dev = std::make_shared<FakeInputDevice>("Changing", "lia:chg", 2, 48000);
    RegisteredDevice reg(dev);
    provider->useDeviceWithUID("lia:chg", QString());
    prime(*dev);
    ASSERT_TRUE(render());
    // Taken before the format changes, so that the calls made during the first priming are not
    // counted as the answer to the new channel count.
    const int told = availability->calls;
    dev->setFormat(1, 44100);
    // 441 frames at 44100 Hz last 10 ms, which become about 480 frames at the stage's 48000 Hz,
    // more than one 256-frame render takes.
    prime(*dev, 441);
    EXPECT_GT(availability->calls, told) << "a new channel count is an availability change";
    EXPECT_EQ(provider->sourceChannelCount(), 1u);
    EXPECT_EQ(provider->nativeAudioLayoutTag(), PLChannelLayoutTag::Mono);
    // The rebuild runs on its own queue and may land before, during or after the priming: audio
    // arriving after it plays. From here the device delivers one buffer per output cycle, as a
    // running device does: priming again (six buffers at once) would overrun the gate and leave
    // less than the pre-roll after its clear, every time.
    // A bounded wait, not a count of tries: a slow machine (or ThreadSanitizer) runs it later.
    bool played = false;
    // The render comes first in each pass, so a success ends the loop before another push and
    // leaves its samples in the buffer for the checks below. 500 passes of 10 ms allow at least 5
    // seconds.
    for (int i = 0; i < 500 && !(played = render()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        drainMain();
        dev->push(441);
    }
    ASSERT_TRUE(played);
    EXPECT_NEAR(at(0, 100), at(1, 100), 1e-6) << "mono on both sides";
    EXPECT_GT(at(0, 100), 0.f);
}

TEST_F(ProviderFixture, MissingDeviceThenBack)
{
    auto first = std::make_shared<FakeInputDevice>("Coming", "lia:come");
    RegisteredDevice reg(first);
    provider->useDeviceWithUID("lia:come", "Coming");
    prime(*first);
    ASSERT_TRUE(provider->hasAudio());
    // Unregistering makes the device missing, but the binding stays: the provider keeps the UID
    // and waits for it.
    reg.unregister();
    first->prepareToBeDeleted();
    EXPECT_TRUE(provider->deviceIsMissing());
    EXPECT_FALSE(provider->hasAudio());
    EXPECT_EQ(provider->deviceUID(), "lia:come");

    // Another object with the same UID, which shows that the provider rebinds by UID and not by
    // pointer. Audio heard from the first device must not count for this one.
    auto second = std::make_shared<FakeInputDevice>("Coming", "lia:come");
    RegisteredDevice back(second);
    EXPECT_TRUE(provider->deviceAttached());
    EXPECT_FALSE(provider->hasAudio()) << "no audio from the returned device yet";
    prime(*second);
    EXPECT_TRUE(provider->hasAudio());
    EXPECT_TRUE(render());
}

TEST_F(ProviderFixture, NonFloatOutputFormatsAreRefusedAndLoggedOnce)
{
    QList<QByteArray> lines;
    PLLogSetSink([&](const QByteArray& line) { lines << line; });
    PLAudioStreamBasicDescription d;
    d.sampleRate = 48000;
    d.formatID = PLAudioStreamBasicDescription::kFormatLinearPCM;
    d.formatFlags = PLAudioStreamBasicDescription::kFlagIsSignedInteger;
    d.bitsPerChannel = 16;
    d.channelsPerFrame = 2;
    // Two channels of 16 bits make 2 x 2 = 4 bytes per frame, and a packet is one frame.
    d.bytesPerFrame = d.bytesPerPacket = 4;
    d.framesPerPacket = 1;
    PLAudioFormat int16{d, std::nullopt};
    for (int i = 0; i < 3; ++i)
        provider->setAudioOutputFormat(int16);
    // The sink refers to the local list of lines, so it has to be removed before the test returns.
    PLLogSetSink(nullptr);
    int refused = 0;
    for (const auto& l : lines)
        refused += l.contains("Float32 only");
    EXPECT_EQ(refused, 1);
    // A refused format leaves the earlier one in force, here the 32-bit float format given in
    // SetUp.
    EXPECT_EQ(provider->audioOutputFormat()->streamDescription.bitsPerChannel, 32u);
}

TEST_F(ProviderFixture, RoutingPlacesMixChannelsAndSkipsMissingOutputs)
{
    auto dev = std::make_shared<FakeInputDevice>("Routed", "lia:route", 2);
    RegisteredDevice reg(dev);
    out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 4), 512);
    provider->setAudioOutputFormat(out->format());
    // Left goes to output 2 and right to output 7. The buffer has outputs 0 to 3, so right is
    // dropped rather than moved elsewhere, and the unrouted outputs 0 and 1 must read zero.
    provider->setAudioOutputRouting(PLAudioOutputRouting::stereoRoutingToLeftChannel(2, 7));
    provider->useDeviceWithUID("lia:route", QString());
    prime(*dev);
    ASSERT_TRUE(render());
    EXPECT_FLOAT_EQ(at(0), 0.f);
    EXPECT_FLOAT_EQ(at(1), 0.f);
    EXPECT_FLOAT_EQ(at(2), 0.1f);
    EXPECT_FLOAT_EQ(at(3), 0.f) << "channel 7 does not exist here";
}

TEST_F(ProviderFixture, BiggerRenderRequestsRebuildOnce)
{
    auto dev = std::make_shared<FakeInputDevice>("Big", "lia:big", 2);
    RegisteredDevice reg(dev);
    out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 1024);
    provider->useDeviceWithUID("lia:big", QString());
    prime(*dev);
    // The refused render is also what makes the larger size known; the build itself is asked for
    // by the next device buffer, so a render alone would not get there.
    EXPECT_FALSE(render(1024)) << "the pipeline serves 512 frames";
    dev->push(256);   // requests the 1024-frame build
    provider->waitForBuilds();
    for (int i = 0; i < 5; ++i)
        dev->push(256);
    // The five pushes after the build bring 5 x 256 = 1280 frames, which covers the 1024 asked
    // for.
    EXPECT_TRUE(render(1024));
}

TEST_F(ProviderFixture, OverrunDropsWaitingAudioAndResumesFresh)
{
    auto dev = std::make_shared<FakeInputDevice>("Flood", "lia:flood", 2);
    RegisteredDevice reg(dev);
    provider->useDeviceWithUID("lia:flood", QString());
    prime(*dev);
    ASSERT_TRUE(render());
    // 20 x 256 = 5120 frames arrive with no render in between, far more than the queue lets wait.
    // The level 0.9 marks them as old, against 0.25 for the fresh audio.
    for (int i = 0; i < 20; ++i)   // the output stalls meanwhile
        dev->push(256, [](uint32_t, uint64_t) { return 0.9f; });
    EXPECT_FALSE(render()) << "all that waited is dropped";
    for (int i = 0; i < 3; ++i)
        dev->push(256, [](uint32_t, uint64_t) { return 0.25f; });
    // At most the buffer that tripped the gate is older than the fresh audio.
    ASSERT_TRUE(render());
    // The first render may still hold the one old buffer of 256 frames, so only this second one is
    // checked, at its first and last frame, to show that it is fresh throughout.
    ASSERT_TRUE(render());
    EXPECT_FLOAT_EQ(at(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(at(0, 255), 0.25f);
}

TEST_F(ProviderFixture, NativeLayoutOfSixChannelsWithoutLayoutIsDiscrete)
{
    auto dev = std::make_shared<FakeInputDevice>("Six", "lia:six", 6);
    RegisteredDevice reg(dev);
    provider->useDeviceWithUID("lia:six", QString());
    dev->push(64);
    provider->waitForBuilds();   // the format seen is taken off the audio thread
    // The tag joins the discrete kind with the channel count, here 6.
    EXPECT_EQ(provider->nativeAudioLayoutTag(), PLChannelLayoutTag::DiscreteInOrder | 6);
}

// ---- Feedback loops

struct LoopFixture : ::testing::Test {
    std::shared_ptr<LiveInputAudioProvider> providerOn(const std::shared_ptr<FakeStage>& consumer, const std::shared_ptr<PLAudioDevice>& device)
    {
        auto p = LiveInputAudioProvider::create();
        // The consumer is set before the device, so the guard can judge the attach against the
        // right stage. A null consumer is allowed and has its own cases.
        p->setConsumerStage(consumer);
        p->useDeviceWithUID(device->deviceUID(), QString());
        providers.push_back(p);
        drainMain();
        return p;
    }
    void TearDown() override
    {
        for (auto& p : providers)
            p->prepareToBeDeleted();
    }
    // Providers hold their consumer stage weakly, so the fixture keeps both stages alive for the
    // whole test.
    std::shared_ptr<FakeStage> a = std::make_shared<FakeStage>(), b = std::make_shared<FakeStage>();
    std::vector<std::shared_ptr<LiveInputAudioProvider>> providers;
};

TEST_F(LoopFixture, OwnDeviceAndMixesContainingTheStageLoop)
{
    RegisteredDevice ownA(std::make_shared<FakeLayerDevice>("Layer A", "MirxLayerAudio:A", QList<std::shared_ptr<LayerAudioStage>>{a}));
    RegisteredDevice mixAB(std::make_shared<FakeLayerDevice>("Main Output", "lia:mix", QList<std::shared_ptr<LayerAudioStage>>{b, a}));
    RegisteredDevice emptyMix(std::make_shared<FakeLayerDevice>("Empty Group", "lia:emptymix", QList<std::shared_ptr<LayerAudioStage>>{}));
    RegisteredDevice hardware(std::make_shared<FakeInputDevice>("Hardware", "lia:hw"));
    struct Case {
        const char* what;
        std::shared_ptr<PLAudioDevice> device;
        bool withConsumer;
        bool blocked;
        bool wouldLoop;   // for stage a, whatever the provider
    };
    // The last two flags differ for the empty mix. It carries no stage, so it cannot loop into a,
    // yet without a consumer a device of layer audio is blocked all the same. A hardware input
    // belongs to no layer and is let through even without a consumer.
    const Case cases[] = {
        {"the layer's own device", ownA.device, true, true, true},
        {"a mix that holds the layer", mixAB.device, true, true, true},
        {"a hardware input", hardware.device, true, false, false},
        {"a hardware input, no consumer", hardware.device, false, false, false},
        {"layer audio without a consumer", ownA.device, false, true, true},
        {"an empty mix without a consumer", emptyMix.device, false, true, false},
        {"an empty mix with a consumer", emptyMix.device, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = providerOn(c.withConsumer ? a : nullptr, c.device);
        EXPECT_EQ(p->loopBlocked(), c.blocked);
        EXPECT_EQ(LiveInputAudioProvider::stageWouldLoopWithDevice(a, c.device, nullptr), c.wouldLoop);
        // Retired in each round so that its link from device to stage does not count in the next
        // case's walk. TearDown calls this again on the same provider, so a second call has to be
        // harmless.
        p->prepareToBeDeleted();
    }
}

TEST_F(LoopFixture, TwoProvidersClosingACycleBlockOneUntilThePartnerGoes)
{
    RegisteredDevice devA(std::make_shared<FakeLayerDevice>("Layer A", "MirxLayerAudio:A", QList<std::shared_ptr<LayerAudioStage>>{a}));
    RegisteredDevice devB(std::make_shared<FakeLayerDevice>("Layer B", "MirxLayerAudio:B", QList<std::shared_ptr<LayerAudioStage>>{b}));
    auto first = providerOn(b, devA.device);    // A's audio into B
    EXPECT_FALSE(first->loopBlocked());
    // The walk starts at b, the stage device B carries, and finds that the first provider feeds b
    // from a, so a is reached through one provider.
    EXPECT_TRUE(LiveInputAudioProvider::stageWouldLoopWithDevice(a, devB.device, nullptr)) << "B carries A now";
    auto second = providerOn(a, devB.device);   // B's audio into A closes the cycle
    EXPECT_TRUE(second->loopBlocked());
    // Blocking one link is enough to open the ring: the second provider drops B's audio, so
    // nothing of B gets back through A.
    EXPECT_FALSE(first->loopBlocked()) << "evaluated again after the notification, it sees no cycle";
    EXPECT_FALSE(second->hasAudio());

    first->prepareToBeDeleted();
    // The second provider hears of the partner's retirement through the main queue, so its block
    // is lifted only after this.
    drainMain();
    EXPECT_FALSE(first->loopBlocked());
    EXPECT_FALSE(second->loopBlocked()) << "the partner is gone";
}

TEST_F(LoopFixture, ConsumerGivenAfterTheDeviceIsJudged)
{
    RegisteredDevice devA(std::make_shared<FakeLayerDevice>("Layer A", "MirxLayerAudio:A", QList<std::shared_ptr<LayerAudioStage>>{a}));
    auto p = providerOn(nullptr, devA.device);
    EXPECT_TRUE(p->loopBlocked());
    // No drainMain follows, so the verdict has to change within the call: A's audio into b is no
    // loop, and into a it is one again.
    p->setConsumerStage(b);
    EXPECT_FALSE(p->loopBlocked());
    p->setConsumerStage(a);
    EXPECT_TRUE(p->loopBlocked());
}

} // namespace
