// Play-through as the output device hears it: routed to the chosen channels only, following the
// system's default output when that is the choice.
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "plugins/audioanalysis/models/tests/AATestSupport.h"

#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace aatest;

namespace {

// Plays the part of the hardware: a two-channel input and four-channel outputs are registered with
// the shared device manager, and the test itself pushes input blocks and pulls output blocks. The
// engine's worker step, dsThreadProc, is called by hand between them, so everything happens in a
// fixed order on the test's thread.
class AAPlayThruTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString in = uniqueName("Mic");
        input = std::make_shared<PLAudioDevice>(in, in + "-uid");
        input->setMirxName(in);
        input->setInputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        PLAudioManager::defaultManager().addInputDevice(input);
        speakers = addOutput("Speakers");
        engine = AudioAnalysisEngine::create(uniqueName("Audio Analysis"), false);
        buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 1024);
        // The two channels get different levels, so a peak at the output tells which input channel
        // it came from: 0.5 is left, 0.25 is right.
        fillSine(buffer->floatChannelData()[0], 1024, 1000, 48000, 0.5);
        fillSine(buffer->floatChannelData()[1], 1024, 1000, 48000, 0.25);
        buffer->setFrameLength(1024);
    }
    void TearDown() override
    {
        // The engine goes first, while the devices it is connected to still exist.
        engine->prepareToBeDeleted();
        // The manager is shared by the whole process, so each device has to be taken out again.
        // The second output is null in tests that don't use one.
        for (const auto& d : {input, speakers, other})
            if (d) {
                PLAudioManager::defaultManager().removeDevice(d);
                d->prepareToBeDeleted();
            }
    }
    std::shared_ptr<PLAudioDevice> addOutput(const char* base)
    {
        const QString n = uniqueName(base);
        auto d = std::make_shared<PLAudioDevice>(n, n + "-uid");
        d->setMirxName(n);
        // Four channels, so that sound on the wrong pair can be seen. The format is set before the
        // device is registered, so it is complete once others can find it.
        d->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 4));
        PLAudioManager::defaultManager().addOutputDevice(d);
        return d;
    }
    // Call this after choosing the output. The first push finds no converters and just asks for
    // them; dsThreadProc then makes them, so later pushes can be heard.
    void start()
    {
        engine->setInputWithDeviceUID(input->deviceUID(), QString());
        engine->setOn(true);
        input->pushAudioBufferToInputDelegates(buffer.get(), nullptr);   // asks for converters
        engine->dsThreadProc();
    }
    // The loudest sample of each of the device's four channels after 1024 frames of input.
    std::vector<float> heard(const std::shared_ptr<PLAudioDevice>& device)
    {
        input->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        auto out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 4), 512);
        out->setFrameLength(512);
        // Cleared first, so a channel that nobody writes to reads as silence.
        for (std::uint32_t c = 0; c < 4; ++c)
            std::memset(out->floatChannelData()[c], 0, 512 * sizeof(float));
        device->pullAudioBufferFromOutputDelegates(out.get(), nullptr);
        std::vector<float> peaks(4, 0.0f);
        for (std::uint32_t c = 0; c < 4; ++c)
            for (std::uint32_t i = 0; i < 512; ++i)
                peaks[c] = std::max(peaks[c], std::fabs(out->floatChannelData()[c][i]));
        return peaks;
    }
    std::shared_ptr<PLAudioDevice> input, speakers, other;
    std::shared_ptr<AudioAnalysisEngine> engine;
    std::shared_ptr<PLAudioPCMBuffer> buffer;
};

// Rounds to hundredths so that peaks can be compared as whole vectors. Halves go away from zero:
// 0.125 becomes 0.13.
std::vector<float> near(std::vector<float> v)
{
    for (float& x : v)
        x = std::round(x * 100.0f) / 100.0f;
    return v;
}

} // namespace

TEST_F(AAPlayThruTest, RoutedToTheChosenChannelsOnly)
{
    // Selections count channels from 0, so (2, 3) is the device's channels 3-4. The analysed
    // channel is -1 for all, 0 for left and 1 for right.
    struct Case {
        const char* what;
        std::shared_ptr<const PLAudioChannelSelection> selection;
        std::int32_t channel;
        std::vector<float> peaks;
    };
    const Case cases[] = {
        {"channels 3-4, all analysed: the stereo input", PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3), -1, {0, 0, 0.5f, 0.25f}},
        {"channel 4, the right channel analysed", PLAudioChannelSelection::monoSelectionWithChannel(3), 1, {0, 0, 0, 0.25f}},
        {"channels 3-4, the left channel analysed: on both", PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3), 0, {0, 0, 0.5f, 0.5f}},
        {"automatic: the device's first two", nullptr, -1, {0.5f, 0.25f, 0, 0}},
        {"channels the device lacks: automatic", PLAudioChannelSelection::stereoSelectionWithLeftChannel(6, 7), -1, {0.5f, 0.25f, 0, 0}},
    };
    engine->setOutputWithDeviceUID(speakers->deviceUID(), QString());
    start();
    // One engine runs through all rows without a restart, so each row also checks the switch from
    // the one before. A change is heard only after a push that asks for the new fold, the worker
    // step that makes it, and one pull that uses up older audio.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->setActiveChannel(c.channel);
        engine->setPlayThruChannelSelection(c.selection);
        // Holds for the last row as well: a selection the device can't serve falls back to its
        // first channels and doesn't stop the sound.
        ASSERT_TRUE(engine->playThruRunning());
        input->pushAudioBufferToInputDelegates(buffer.get(), nullptr);   // asks for the new fold
        engine->dsThreadProc();
        heard(speakers);   // what was queued before the change
        EXPECT_EQ(near(heard(speakers)), c.peaks);
    }
    // No worker step and no block thrown away here: the gain must show in the very next block. The
    // last row left the automatic routing, so 0.5 and 0.25 become 0.25 and 0.125.
    engine->setGain(0.5);
    EXPECT_EQ(near(heard(speakers)), (std::vector<float>{0.25f, 0.13f, 0, 0}));
    // With neither a UID nor a name there is no output, and play-through ends.
    engine->setOutputWithDeviceUID(QString(), QString());
    EXPECT_FALSE(engine->playThruRunning());
}

TEST_F(AAPlayThruTest, DefaultOutputFollowsTheSystem)
{
    other = addOutput("Headphones");
    auto& manager = PLAudioManager::defaultManager();
    // UID and name are set together, and the check below makes sure that the manager finds the
    // device before the engine relies on it.
    manager.setDefaultOutputDeviceUID(speakers->deviceUID());
    manager.setDefaultOutputDeviceName(speakers->MirxName());
    ASSERT_EQ(manager.defaultOutputDevice(), speakers);
    // An empty UID with this name stands for whatever output the system uses, not for a fixed
    // device.
    engine->setOutputWithDeviceUID(QString(), AudioAnalysisEngine::kDefaultOutputName);
    start();
    EXPECT_EQ(engine->playThruOutputKind(), "default");
    EXPECT_GT(near(heard(speakers))[0], 0.0f);
    manager.setDefaultOutputDeviceUID(other->deviceUID());
    manager.setDefaultOutputDeviceName(other->MirxName());
    // Posted after the manager has its new values, so whoever handles it already finds the
    // headphones as the default.
    NotificationCenter::defaultCenter().post(PLAudioDefaultOutputDeviceChangedNotification);
    input->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    engine->dsThreadProc();   // converters for the new output
    heard(other);
    EXPECT_EQ(near(heard(other)), (std::vector<float>{0.5f, 0.25f, 0, 0}));
    // The input block pushed by this call still reaches the engine, but the old output must stay
    // silent.
    EXPECT_EQ(near(heard(speakers)), (std::vector<float>{0, 0, 0, 0}));
}

// An output chosen while it is missing is kept and played once it appears.
TEST_F(AAPlayThruTest, MissingOutputIsWaitedFor)
{
    const QString n = uniqueName("Later Out");
    // The UID is the one the device will have when it is added below; that match is what lets the
    // engine find it.
    engine->setOutputWithDeviceUID(n + "-uid", QString());
    start();
    EXPECT_FALSE(engine->playThruRunning());
    // The choice is remembered as a device even though nothing plays yet.
    EXPECT_EQ(engine->playThruOutputKind(), "device");
    other = std::make_shared<PLAudioDevice>(n, n + "-uid");
    other->setMirxName(n);
    other->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 4));
    PLAudioManager::defaultManager().addOutputDevice(other);
    NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    // Checked right after the post, with no worker step between: the notification itself must
    // start play-through.
    EXPECT_TRUE(engine->playThruRunning());
    // Play-through runs by now but has no converters for this output yet, so the push and the
    // worker step are needed again before anything is measured.
    input->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    engine->dsThreadProc();
    heard(other);
    EXPECT_EQ(near(heard(other)), (std::vector<float>{0.5f, 0.25f, 0, 0}));
}
