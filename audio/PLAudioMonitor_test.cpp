/*
 * Runs a real monitor and provider between a fake microphone and a fake output unit, with the test
 * acting as both the input device and the render thread. Audio moves only when a test pushes to
 * the microphone and pulls from the output, and main-thread work runs only when the test drains
 * the event loop. The device manager and user defaults are shared by the whole process, so tests
 * have to undo what they put there.
 */
#include "audio/PLAudioMonitor.h"

#include "audio/PLAudioManager.h"
#include "audio/tests/LiveInputTestDevices.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

void drainMain()
{
    // Work queued while one pass is being handled may only be reached by a later pass, hence
    // several.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The output unit: remembers where it was pointed and hands its render block to the test.
class FakeOutput : public PLAudioMonitorOutput {
public:
    bool running() const override { return running_; }
    void stopOutput() override
    {
        // Only stops of a running output are counted, since the monitor also calls this before a
        // first start.
        if (running_)
            ++stops;
        running_ = false;
        block = nullptr;
    }
    void setDevice(const std::shared_ptr<PLAudioDevice>& d) override { device = d; }
    std::optional<PLAudioFormat> outputFormat() const override
    {
        if (!device || !device->outputFormat())
            return std::nullopt;
        return device->outputFormat();
    }
    bool startOutputWithBlock(RenderBlock b) override
    {
        block = std::move(b);
        running_ = true;
        ++starts;
        return true;
    }
    // One render cycle of `frames` into a buffer of the output's format; what the render block
    // itself allocated and locked (the output's render thread may be JACK's) is added to `counts`.
    std::shared_ptr<PLAudioPCMBuffer> pull(uint32_t frames = 256, dsptest::RealTimeCounts* counts = nullptr)
    {
        // Valid only between a start and a stop: without a device there is no format to
        // dereference, and stopOutput empties the block, which then throws when called.
        auto b = PLAudioPCMBuffer::create(*outputFormat(), frames);
        b->setFrameLength(frames);
        for (uint32_t c = 0; c < b->channelCount(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                b->floatChannelData()[c][i] = 9;   // must be overwritten
        // Only the block call is measured, so creating and filling the buffer does not add to the
        // counts.
        const auto once = dsptest::realTimeCountsDuring([&] { block(*b, nullptr); });
        if (counts) {
            counts->allocations += once.allocations;
            counts->locks += once.locks;
        }
        return b;
    }
    std::shared_ptr<PLAudioDevice> device;
    RenderBlock block;
    bool running_ = false;
    int starts = 0, stops = 0;
};

class Reports : public PLAudioMonitorDelegate {
public:
    void audioMonitorStateChanged(PLAudioMonitor*) override { ++calls; }
    int calls = 0;
};

std::shared_ptr<PLAudioDevice> outputDevice(const QString& name, const QString& uid, uint32_t channels = 2)
{
    auto d = std::make_shared<PLAudioDevice>(name, uid);
    d->setMirxName(name);
    d->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, channels));
    // Registration is what makes the device playable for the monitor, which looks it up by UID in
    // this manager and compares the pointers.
    PLAudioManager::defaultManager().addOutputDevice(d);
    return d;
}

struct MonitorFixture : ::testing::Test {
    void SetUp() override
    {
        output = std::make_shared<FakeOutput>();
        monitor = PLAudioMonitor::create(output);
        reports = std::make_shared<Reports>();
        monitor->setDelegate(reports);
        speakers = outputDevice("Speakers", "spk");
        phones = outputDevice("Phones", "hp", 4);
    }
    void TearDown() override
    {
        // The monitor goes first, dropping its observers, so that removing the devices cannot make
        // it apply again.
        monitor->prepareToBeDeleted();
        auto& m = PLAudioManager::defaultManager();
        // Iterates over a copy, because removeDevice changes the list.
        for (const auto& d : m.allDevices().lockCreateArrayCopy())
            m.removeDevice(d);
        // Clears the default output one test may have set, so the next does not inherit it.
        m.setDefaultOutputDeviceUID(QString());
        m.setDefaultOutputDeviceName(QString());
    }
    // Plays the source until the monitor's output runs and the provider has audio buffered.
    void play()
    {
        mic->push(256);   // the provider asks to tell the monitor, which starts the output
        monitor->provider()->waitForBuilds();
        // The availability report reaches the monitor through the main loop. Handling it runs
        // _apply, which sets format and routing on the provider and starts the output; the second
        // wait below covers builds that this causes.
        drainMain();
        mic->push(256);
        // Waiting before the last four pushes leaves their audio for the test to pull.
        monitor->provider()->waitForBuilds();
        for (int i = 0; i < 4; ++i)
            mic->push(256);
    }

    std::shared_ptr<FakeOutput> output;
    std::shared_ptr<PLAudioMonitor> monitor;
    std::shared_ptr<Reports> reports;
    std::shared_ptr<PLAudioDevice> speakers, phones;
    std::shared_ptr<FakeInputDevice> mic = std::make_shared<FakeInputDevice>("Mic", "mic", 2);
    // Declared after mic because its initializer uses it; members are destroyed in reverse, so the
    // registration also ends before the test's own reference to the device.
    RegisteredDevice micRegistration{mic};
};

} // namespace

TEST_F(MonitorFixture, CopiesTheSourceToTheOutputDevice)
{
    monitor->setOutputMode(PLAudioMonitor::OutputNamedDevice);
    monitor->setOutputDeviceUID("spk");
    monitor->useSourceDeviceWithUID("mic", "Mic");
    // Setting the source has already applied once, but the provider has no audio, so _apply
    // returned before starting the output.
    EXPECT_FALSE(monitor->running()) << "no audio yet";
    play();
    ASSERT_TRUE(monitor->running());
    EXPECT_EQ(output->device, speakers);
    EXPECT_TRUE(monitor->sourceHasAudio());
    EXPECT_EQ(monitor->sourceChannelCount(), 2u);

    // Gathers both renders below, so the ramping path and the plain unity path are each held to
    // zero allocations and locks.
    dsptest::RealTimeCounts counts;
    const auto b = output->pull(256, &counts);
    // The ramp runs from 0 to 1 over 256 frames, so frame 10 has gain 10/256, about 0.039, on a
    // source level of 0.1.
    EXPECT_FLOAT_EQ(b->floatChannelData()[0][10], 0.1f * (10.0f / 256)) << "fades in from silence";
    const auto c = output->pull(256, &counts);
    // The previous render ended at volume 1 and the volume is still 1, so the samples pass through
    // unscaled.
    EXPECT_FLOAT_EQ(c->floatChannelData()[0][10], 0.1f);
    EXPECT_FLOAT_EQ(c->floatChannelData()[1][10], 0.2f);
    if (DSP_COUNTS_REAL_TIME) {
        EXPECT_EQ(counts.allocations, 0) << "the render block allocated";
        EXPECT_EQ(counts.locks, 0) << "the render block locked";
    }
}

TEST_F(MonitorFixture, VolumeRampsFromThePreviousRender)
{
    monitor->setOutputMode(PLAudioMonitor::OutputNamedDevice);
    monitor->setOutputDeviceUID("spk");
    monitor->useSourceDeviceWithUID("mic", "Mic");
    play();
    ASSERT_TRUE(monitor->running());
    output->pull();   // fades in to 1.0

    struct Step {
        double volume;
        float atFirst, atLast;   // gain of frames 0 and 255
    };
    // A ramp stops one step short of its target: from 1.0 to 0.5, frame 255 has gain 1 - 0.498 =
    // 0.502, and the next buffer begins at exactly 0.5. The rows depend on their order, as each
    // starts from the volume the one before it left.
    const Step steps[] = {
        {0.5, 1.0f, 1.0f - 0.5f * 255 / 256},
        {1.0, 0.5f, 0.5f + 0.5f * 255 / 256},
        {1.0, 1.0f, 1.0f},   // unchanged at unity: no ramp
    };
    for (const Step& s : steps) {
        // Replaces what the pull below takes, so no step runs dry and resets the ramp to 0.
        mic->push(256);
        monitor->setVolume(s.volume);
        const auto b = output->pull();
        EXPECT_FLOAT_EQ(b->floatChannelData()[0][0], 0.1f * s.atFirst) << s.volume;
        EXPECT_FLOAT_EQ(b->floatChannelData()[0][255], 0.1f * s.atLast) << s.volume;
    }
    // Nothing buffered: silence, and the next audible render starts from 0.
    const auto dry = output->pull(4096);
    // The pull asks for more than was ever supplied: six pushes in play and three in the steps
    // make 9 * 256 = 2304 against 4096. A short supply yields a wholly silent buffer, from its
    // first frame to its last.
    EXPECT_EQ(dry->floatChannelData()[0][0], 0.0f);
    EXPECT_EQ(dry->floatChannelData()[1][4095], 0.0f);
}

TEST_F(MonitorFixture, SwitchingDevicesRestartsOnlyOnAChange)
{
    monitor->setOutputMode(PLAudioMonitor::OutputNamedDevice);
    monitor->setOutputDeviceUID("spk");
    monitor->useSourceDeviceWithUID("mic", "Mic");
    play();
    ASSERT_EQ(output->starts, 1);

    monitor->setOutputDeviceUID("hp");
    monitor->setOutputDeviceName("Phones");
    monitor->setChannelSelection(PLAudioChannelSelection::stereoSelectionWithPairIndex(1));
    // The setters above only store values; this one apply makes the switch, so it costs a single
    // stop and start.
    monitor->apply();
    EXPECT_EQ(output->stops, 1);
    EXPECT_EQ(output->starts, 2);
    EXPECT_EQ(output->device, phones);
    ASSERT_TRUE(monitor->provider()->audioOutputRouting());
    // Pair index 1 is the second stereo pair, channels 2 and 3, which the four-channel phones have
    // and the two-channel speakers do not.
    EXPECT_EQ(monitor->provider()->audioOutputRouting()->destinationChannels(), (QList<uint32_t>{2, 3}));

    monitor->apply();
    EXPECT_EQ(output->starts, 2) << "same device, still running";
    EXPECT_TRUE(monitor->resolvedChannelSelection()->isEqual(PLAudioChannelSelection::stereoSelectionWithPairIndex(1).get()));
}

TEST_F(MonitorFixture, AnAbsentNamedDeviceIsMissingAndReportedOnce)
{
    monitor->setOutputMode(PLAudioMonitor::OutputNamedDevice);
    monitor->setOutputDeviceName("Interface");
    monitor->useSourceDeviceWithUID("mic", "Mic");
    monitor->apply();
    EXPECT_TRUE(monitor->outputDeviceIsMissing());
    EXPECT_FALSE(monitor->running());
    EXPECT_FALSE(monitor->resolvedOutputDevice());
    // Setting the source already applied and reported the missing device. The explicit apply then
    // produced the same state string, so no second report followed.
    EXPECT_EQ(reports->calls, 1);

    monitor->setOutputMode(PLAudioMonitor::OutputOff);
    monitor->apply();
    EXPECT_FALSE(monitor->outputDeviceIsMissing());
    // Turning the output off clears the missing flag, which changes the state string and earns one
    // more report.
    EXPECT_EQ(reports->calls, 2);
}

TEST_F(MonitorFixture, DefaultModeReadsTheConfiguredDevice)
{
    auto& m = PLAudioManager::defaultManager();
    m.setDefaultOutputDeviceUID("spk");
    m.setDefaultOutputDeviceName("Speakers");
    monitor->setOutputMode(PLAudioMonitor::OutputDefault);
    monitor->setDefaultDeviceDefaultsKey("monitorDevice");
    monitor->setDefaultChannelLegacyDefaultsKey("monitorChannel");
    monitor->setDefaultChannelSelectionDefaultsKey("monitorChannelSelection");
    auto& defaults = UserDefaults::standardUserDefaults();

    struct Case {
        const char* what;
        QVariant value;
        std::shared_ptr<PLAudioDevice> expected;
    };
    // The first six rows name no device and must give the default output. The last two work
    // through one lookup, since the monitor passes the configured string as both UID and name.
    const Case cases[] = {
        {"system default", QStringLiteral("<System Default Output>"), speakers},
        {"default output", QStringLiteral("<Default Output>"), speakers},
        {"older default spelling", QStringLiteral("DefaultOutput"), speakers},
        {"empty", QStringLiteral(""), speakers},
        {"not a string", qint64(3), speakers},
        {"absent", QVariant(), speakers},
        {"a device by UID", QStringLiteral("hp"), phones},
        {"a device by name", QStringLiteral("Phones"), phones},
    };
    for (const Case& c : cases) {
        defaults.setObject(c.value, "monitorDevice");
        monitor->apply();
        EXPECT_EQ(monitor->resolvedOutputDevice(), c.expected) << c.what;
        // Default mode leaves this flag false in every row, whichever way the device was found.
        EXPECT_FALSE(monitor->outputDeviceIsMissing()) << c.what;
    }

    EXPECT_TRUE(monitor->resolvedChannelSelection()->isAutomatic()) << "no channel defaults";
    // One of the two channel keys holding a value is enough for the selection to be read. The
    // value 1 selects channels 2 and 3.
    defaults.setObject(qint64(1), "monitorChannel");
    monitor->apply();
    EXPECT_EQ(monitor->resolvedChannelSelection()->channels(), (QList<uint32_t>{2, 3}));
    // The defaults outlive this test, so leftover keys would be seen by later ones.
    defaults.removeObjectForKey("monitorChannel");
    defaults.removeObjectForKey("monitorDevice");
}

TEST_F(MonitorFixture, AnIdleSourceStopsTheOutputAfterTheDelayUnlessSuperseded)
{
    monitor->setOutputMode(PLAudioMonitor::OutputNamedDevice);
    monitor->setOutputDeviceUID("spk");
    monitor->useSourceDeviceWithUID("mic", "Mic");
    play();
    ASSERT_TRUE(monitor->running());

    micRegistration.unregister();   // the source goes away: no audio
    drainMain();
    EXPECT_FALSE(monitor->sourceHasAudio());
    EXPECT_TRUE(monitor->running()) << "kept open for the grace period";

    // The idle stop is called directly, so the test need not wait out the five-second delay. The
    // apply below raises the generation and parks a new stop, so the old number does nothing and
    // only the current one stops the output.
    const uint64_t parked = monitor->idleStopGeneration();
    monitor->apply();   // a later apply supersedes the parked stop
    monitor->_idleStopParkedAtGeneration(parked);
    EXPECT_TRUE(monitor->running());
    monitor->_idleStopParkedAtGeneration(monitor->idleStopGeneration());
    EXPECT_FALSE(monitor->running());

    // With no delay the stop comes on the next turn of the main loop.
    micRegistration.reregister();
    drainMain();
    play();
    ASSERT_TRUE(monitor->running());
    // Must precede the unregister, because the delay is read when the stop is scheduled, not when
    // it fires.
    monitor->setIdleStopDelay(-1);
    EXPECT_EQ(monitor->idleStopDelay(), 0.0);
    micRegistration.unregister();
    drainMain();
    EXPECT_FALSE(monitor->running());
}

TEST_F(MonitorFixture, FollowsARenamedSource)
{
    // The mode is still off here: renames are followed in any mode, while device-list changes are
    // not.
    monitor->useSourceDeviceWithUID("mic", "Mic");
    NotificationCenter::defaultCenter().post("PLAudioDeviceRenamedNotification", nullptr,
                                             {{"oldUID", "mic"}, {"newUID", "mic2"}, {"oldName", "Mic"}, {"newName", "Mic 2"}});
    EXPECT_EQ(monitor->sourceDeviceUID(), "mic2");
    EXPECT_EQ(monitor->sourceDeviceName(), "Mic 2");
    // The old name matches the stored "Mic 2" but the UID "other" does not match "mic2", so
    // nothing may change.
    NotificationCenter::defaultCenter().post("PLAudioDeviceRenamedNotification", nullptr,
                                             {{"oldUID", "other"}, {"newUID", "x"}, {"oldName", "Mic 2"}, {"newName", "y"}});
    EXPECT_EQ(monitor->sourceDeviceUID(), "mic2") << "a UID is stored: names are not compared";
}
