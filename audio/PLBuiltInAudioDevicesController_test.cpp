/*
 * Drives the controller with a scripted backend and checks what reaches the registry, the device
 * objects and their delegates. A test edits the backend's device list or defaults and calls
 * changed(), which has run the refresh by the time it returns, so results are checked without
 * waiting. Audio is moved by hand in the same way, by calling a stream's capture or render
 * functions. The last test uses the null device instead, whose streams run on a timer, and
 * therefore has to wait.
 */
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/tests/PLAudioScriptedBackend.h"

#include "audio/PLAudioDeviceTaps.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLNullAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

namespace {

// Counts the posts of one notification.
struct PostCounter {
    // The observer captures this, so a counter has to stay where it was built for as long as it is
    // registered. It sees only posts made after its construction, which is why the tests create it
    // after start().
    explicit PostCounter(const QString& name)
        : token(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const PLNotification&) { ++count; }))
    {
    }
    ~PostCounter() { NotificationCenter::defaultCenter().removeObserver(token); }
    // Declared before token: members are built in this order, so the count exists before the
    // observer that increments it is registered.
    std::atomic<int> count{0};
    NotificationCenter::Token token;
};

bool contains(const PLAudioDeviceArray& list, const std::shared_ptr<PLAudioDevice>& d)
{
    return list.lockCreateArrayCopy().contains(d);
}

// Taps that only count: the registry asks the seam for a new input's two taps.
struct CountingTaps : PLAudioDeviceTaps {
    // Empty bodies are enough here: the tests check only whether a device has a tap controller,
    // not what it does.
    void updateTapsToBaseName(const QString&, const QString&, qint64, const QImage&, const QString&) override {}
    void updateTapsToolTip(const QString&) override {}
    void prepareToBeDeleted() override {}
};

// The registry and the taps seam are process-wide, so each test has to leave both as it found
// them. The controller is not made in SetUp: a test can still change the backend before start()
// lists the devices.
class HardwareDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any controller exists, because registering an input device already asks for
        // its taps.
        PLAudioDeviceTapsSeams::makeDeviceTaps.set([](const std::shared_ptr<PLAudioDevice>&, const QString&, const QString&, qint64,
                                                      const QImage&, const QString&) -> std::shared_ptr<PLAudioDeviceTaps> {
            return std::make_shared<CountingTaps>();
        });
        backend = std::make_shared<PLAudioScriptedBackend>();
        // The arguments are UID, name, input channels and output channels: one input, one output
        // and one device with both.
        backend->deviceList = {PLScriptedDevice("s:mic", "Microphone", 1, 0), PLScriptedDevice("s:spk", "Speakers", 0, 2),
                         PLScriptedDevice("s:box", "Interface", 2, 2)};
        backend->defaultIn = "s:mic";
        backend->defaultOut = "s:spk";
    }
    void TearDown() override
    {
        // The controller goes first, while the seam is still set, and takes its devices out of the
        // registry for the next test.
        controller.reset();
        PLAudioDeviceTapsSeams::makeDeviceTaps.set(nullptr);
    }
    void start() { controller = std::make_unique<PLBuiltInAudioDevicesController>(backend); }
    std::shared_ptr<PLAudioHardwareDevice> named(const QString& name) const { return controller->deviceNamed(name); }

    std::shared_ptr<PLAudioScriptedBackend> backend;
    std::unique_ptr<PLBuiltInAudioDevicesController> controller;
};

TEST_F(HardwareDevices, EachSystemDeviceIsFiledByItsFormatsWithThePseudoInputAmongTheDefaults)
{
    start();
    PLAudioManager& registry = PLAudioManager::defaultManager();
    struct Case {
        const char* name;
        bool input, output;
    };
    // The three devices cover input only, output only and both; a device with both has to appear
    // in both lists.
    for (const Case& c : {Case{"Microphone", true, false}, Case{"Speakers", false, true}, Case{"Interface", true, true}}) {
        SCOPED_TRACE(c.name);
        const auto d = named(c.name);
        ASSERT_TRUE(d);
        EXPECT_TRUE(contains(registry.allDevices(), d));
        EXPECT_EQ(contains(registry.inputs(), d), c.input);
        EXPECT_EQ(contains(registry.outputs(), d), c.output);
        EXPECT_EQ(d->tapController() != nullptr, c.input);   // an input gets its taps
        // The type name does not depend on the direction: "Speakers", with no input channels, gets
        // "Audio Inputs" too.
        EXPECT_EQ(d->deviceTypeName(), "Audio Inputs");
        EXPECT_EQ(d->deviceListingPriority(), 0);
        EXPECT_EQ(controller->inputDevices().contains(d), c.input);
        EXPECT_EQ(controller->outputDevices().contains(d), c.output);
        EXPECT_EQ(controller->deviceWithID(d->deviceID()), d);
    }
    const auto pseudo = controller->defaultInput();
    ASSERT_TRUE(pseudo);
    EXPECT_EQ(pseudo->deviceUID(), "kDefaultCAInputUID");
    EXPECT_EQ(pseudo->MirxName(), "<System Input>");
    EXPECT_TRUE(pseudo->listedWithDefaults());
    EXPECT_EQ(pseudo->deviceListingPriority(), -2);
    EXPECT_TRUE(contains(registry.inputs(), pseudo));
    EXPECT_EQ(pseudo->inputFormat()->streamDescription.channelsPerFrame, 1u);   // described from the default input
    EXPECT_EQ(controller->deviceNamed("<System Input>"), nullptr);             // not a listed real device
    EXPECT_EQ(registry.defaultInputDeviceUID(), "s:mic");
    EXPECT_EQ(registry.defaultOutputDeviceName(), "Speakers");
    EXPECT_EQ(controller->deviceWithID(PLAudioHardwareDevice::kNoDeviceID), nullptr);
    // No device may have ID 0, since refreshDeviceList uses 0 to mean that the system has no
    // default.
    EXPECT_EQ(controller->deviceWithID(0), nullptr);
    EXPECT_EQ(controller->deviceNamed(QString()), nullptr);

    controller.reset();   // at quit every device leaves the registry
    // pseudo still holds a reference, so this checks that the device was unregistered, not that it
    // was destroyed.
    EXPECT_FALSE(contains(registry.allDevices(), pseudo));
    EXPECT_EQ(registry.allDevices().lockCreateArrayCopy().size(), 0);
}

TEST_F(HardwareDevices, DevicesTheSystemNamesAlikeGetNumberedNames)
{
    // Listed after "s:mic", so the earlier device keeps the plain name and this one gets the
    // number.
    backend->deviceList.append(PLScriptedDevice("s:mic2", "Microphone", 1, 0));
    start();
    EXPECT_EQ(named("Microphone")->deviceUID(), "s:mic");
    ASSERT_TRUE(named("Microphone 2"));
    EXPECT_EQ(named("Microphone 2")->deviceUID(), "s:mic2");
    // The system's name stays as reported and only MirxName is numbered; the next refresh compares
    // against this one and sees no rename.
    EXPECT_EQ(named("Microphone 2")->deviceName(), "Microphone");
}

TEST_F(HardwareDevices, TypeThumbnailAndToolTipFollowTheDevicesKind)
{
    struct Case {
        int in, out;
        bool isVirtual;
        const char* thumbnail;
        const char* type;
        const char* toolTipLead;
    };
    // Being virtual decides before the channels do: 2/2 and 1/0 both give "waveform" when virtual.
    // Among the others, both directions, input only and output only each have their own thumbnail.
    const Case cases[] = {
        {2, 2, true, "waveform", "Virtual Devices", "A software audio device."},
        {2, 2, false, "audio.jack.stereo", "Audio Inputs", "An audio input connected to this computer."},
        {1, 0, false, "microphone", "Audio Inputs", "An audio input connected to this computer."},
        {1, 0, true, "waveform", "Virtual Devices", "A software audio device."},
        {0, 2, false, "speaker.wave", "Audio Inputs", "An audio input connected to this computer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbnail);
        backend->deviceList = {PLScriptedDevice("s:d", "D", c.in, c.out, c.isVirtual)};
        start();
        const auto d = named("D");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->thumbnailName(), c.thumbnail);
        EXPECT_FALSE(d->deviceThumbnail().isNull());
        EXPECT_EQ(d->deviceTypeName(), c.type);
        EXPECT_TRUE(d->deviceToolTip().startsWith(c.toolTipLead)) << qPrintable(d->deviceToolTip());
        EXPECT_EQ(d->virtualDevice(), c.isVirtual);
        // Needed before the next start(), which builds the new controller before it drops the old
        // one: two devices named "D" would then be registered at once.
        controller.reset();
    }
}

TEST_F(HardwareDevices, InputPushesPlanarBuffersAndOutputPullsFromTheDelegates)
{
    start();
    const auto box = named("Interface");
    auto rec = std::make_shared<PLAudioRecordingDelegate>();
    box->addInputDelegate(rec);
    EXPECT_TRUE(box->inputRunning());
    // The flag selects the direction: false is the capture stream, true the playback stream.
    PLAudioScriptedBackend::Stream* in = backend->streamOf("s:box", false);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->request.channels, 2);
    // Interleaved left 0.5, right -0.5; a callback longer than the unit's buffer comes in parts.
    std::vector<float> samples(2 * 20000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 2 ? -0.5f : 0.5f;
    in->capture(samples.data(), 256, 0);
    EXPECT_EQ(rec->buffers.load(), 1);
    EXPECT_EQ(rec->frames.load(), 256u);
    EXPECT_EQ(rec->last, std::make_pair(0.5f, -0.5f));
    in->capture(samples.data(), 20000, 256);
    // The first capture gave one buffer; the 20000 frames add two more, which makes 3, and no
    // frame is lost at the split: 256 + 20000 = 20256.
    EXPECT_EQ(rec->buffers.load(), 3);
    EXPECT_EQ(rec->frames.load(), 20256u);

    box->addOutputDelegate(rec);
    PLAudioScriptedBackend::Stream* out = backend->streamOf("s:box", true);
    ASSERT_TRUE(out);
    // Filled with 9.0 so that a sample the device never wrote cannot pass for output.
    std::vector<float> played(2 * 128, 9.0f);
    out->render(played.data(), 128, 0);
    EXPECT_EQ(rec->pulls.load(), 1);
    EXPECT_EQ(played[0], 0.25f);   // left: the delegate's level, right one more
    // Index 255 is 2 * 127 + 1, the right sample of the last of 128 frames, so the whole buffer
    // was reached.
    EXPECT_EQ(played[255], 1.25f);

    box->removeInputDelegate(rec);
    box->removeOutputDelegate(rec);
    EXPECT_FALSE(box->isRunning());
    EXPECT_TRUE(backend->open.empty());
}

TEST_F(HardwareDevices, APlanarOutputIsFilledInItsOwnPlanesByTheDelegatesInTurn)
{
    // Adds its level to what the delegates before it left, and may keep fewer frames.
    struct Adding : PLAudioOutputDeviceDelegate {
        void audioDeviceWillOutputAudioBuffer(PLAudioDevice*, PLAudioPCMBuffer& buffer, const PLAudioTime*) override
        {
            for (std::uint32_t c = 0; c < buffer.channelCount(); ++c)
                for (std::uint32_t i = 0; i < buffer.frameLength(); ++i)
                    buffer.floatChannelData()[c][i] += 0.5f;
            // 0 keeps all frames; any other value shortens the buffer, as a delegate with less to
            // play would.
            if (keep)
                buffer.setFrameLength(keep);
        }
        void audioDeviceWasRemoved(PLAudioDevice*) override {}
        std::uint32_t keep = 0;
    };
    // Set before the output stream is opened, so that the stream gets a planarRender function.
    backend->planar = true;
    start();
    const auto box = named("Interface");
    auto rec = std::make_shared<PLAudioRecordingDelegate>();
    auto adding = std::make_shared<Adding>();
    // The order matters: rec writes its levels and adding then adds to them. The other way round,
    // rec would overwrite the sum.
    box->addOutputDelegate(rec);
    box->addOutputDelegate(adding);
    PLAudioScriptedBackend::Stream* out = backend->streamOf("s:box", true);
    ASSERT_TRUE(out && out->planarRender);
    std::vector<float> left(20000), right(20000);
    float* planes[2] = {left.data(), right.data()};
    // Refills both planes with 9.0 before each callback, so values left from an earlier call
    // cannot satisfy a check.
    const auto play = [&](std::uint32_t frames) {
        std::fill(left.begin(), left.end(), 9.0f);
        std::fill(right.begin(), right.end(), 9.0f);
        out->planarRender(planes, frames, 0);
    };
    const auto framesOf = [&](float l, float r, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i)
            if (left[i] != l || right[i] != r)
                return false;
        return true;
    };
    play(128);
    // rec leaves 0.25 on the left and 1.25 on the right; 0.5 more makes 0.75 and 1.75.
    EXPECT_TRUE(framesOf(0.75f, 1.75f, 0, 128)) << "each delegate in list order, nothing left of what the planes held";
    adding->keep = 100;
    play(128);
    EXPECT_TRUE(framesOf(0.75f, 1.75f, 0, 100));
    EXPECT_TRUE(framesOf(0.0f, 0.0f, 100, 128)) << "what the delegates left out is silence";
    adding->keep = 0;
    // With only adding left, the result shows what the buffer held before it: 0.5 means it started
    // from silence, while planes left at 9.0 would give 9.5.
    box->removeOutputDelegate(rec);
    play(128);
    EXPECT_TRUE(framesOf(0.5f, 0.5f, 0, 128)) << "a delegate removed is not pulled again";
    play(20000);
    // Checking every frame also covers the joins: a part written to the wrong place would leave
    // 9.0 or a doubled level behind.
    EXPECT_TRUE(framesOf(0.5f, 0.5f, 0, 20000)) << "a callback longer than the unit's buffer";
    box->removeOutputDelegate(adding);
    EXPECT_FALSE(box->isRunning());
}

TEST_F(HardwareDevices, AnInputStartsOnlyWithChannelsAndRestartsOnItsOwnUnit)
{
    start();
    const auto speakers = named("Speakers");
    speakers->startInput();   // its input format has no channels
    EXPECT_FALSE(speakers->inputRunning());
    // The refusal comes early enough that no unit is made.
    EXPECT_EQ(speakers->auInput(), nullptr);

    const auto mic = named("Microphone");
    mic->startInput();
    ASSERT_TRUE(mic->inputRunning());
    const auto unit = mic->auInput();
    ASSERT_TRUE(unit);
    mic->stopInput();
    EXPECT_FALSE(mic->inputRunning());
    // stopInput closes the backend stream but the device keeps its unit, which the second start
    // uses again; one open stream at the end shows that none was left over.
    EXPECT_TRUE(backend->open.empty());
    mic->startInput();
    EXPECT_TRUE(mic->inputRunning());
    EXPECT_EQ(mic->auInput(), unit);
    EXPECT_EQ(backend->open.size(), 1u);
}

TEST_F(HardwareDevices, UnpluggingARunningDeviceStopsItTellsItsDelegatesAndUnregistersIt)
{
    start();
    const auto mic = named("Microphone");
    auto a = std::make_shared<PLAudioRecordingDelegate>(), b = std::make_shared<PLAudioRecordingDelegate>();
    mic->addInputDelegate(a);
    mic->addInputDelegate(b);
    ASSERT_TRUE(mic->inputRunning());
    // Kept to compare with the ID after the device has come back.
    const uint32_t id = mic->deviceID();
    PostCounter lists(PLAudioDevicesChangedNotification);
    // Removes "s:mic", the first entry in SetUp; the test's own reference keeps the object alive
    // for the checks that follow.
    backend->deviceList.removeFirst();
    backend->changed();
    EXPECT_TRUE(mic->deleted());
    EXPECT_FALSE(mic->inputRunning());
    EXPECT_EQ(backend->streamOf("s:mic", false), nullptr);
    EXPECT_EQ(a->removed.load(), 1);
    EXPECT_EQ(b->removed.load(), 1);
    // One post for the whole removal, although two delegates were told.
    EXPECT_EQ(lists.count.load(), 1);
    EXPECT_FALSE(contains(PLAudioManager::defaultManager().allDevices(), mic));
    EXPECT_EQ(named("Microphone"), nullptr);

    // It comes back: a new object with its ID, UID and name.
    backend->deviceList.prepend(PLScriptedDevice("s:mic", "Microphone", 1, 0));
    backend->changed();
    const auto again = named("Microphone");
    ASSERT_TRUE(again);
    EXPECT_NE(again, mic);
    // The ID goes with the UID across an unplugging, even though the device object is new.
    EXPECT_EQ(again->deviceID(), id);
    EXPECT_EQ(again->deviceUID(), "s:mic");
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID("s:mic"), again);
    again->addInputDelegate(a);
    EXPECT_TRUE(again->inputRunning());
}

TEST_F(HardwareDevices, DefaultsAndRenamesReachTheRegistry)
{
    start();
    PLAudioManager& registry = PLAudioManager::defaultManager();
    PostCounter outputs(PLAudioDefaultOutputDeviceChangedNotification);
    PostCounter inputs(kCAAudioDeviceDefaultInputChangedNotification);
    PostCounter renames(PLAudioDeviceRenamedNotification);
    struct Step {
        const char* in;
        const char* out;
        int outputPosts;   // in total
        int inputPosts;
    };
    // The counts are running totals from the start state of "s:mic" in and "s:spk" out. Step one
    // changes only the input (0, 1), step two only the output (1, 1), step three the input again
    // (1, 2), and empty defaults post nothing.
    for (const Step& s : {Step{"s:box", "s:spk", 0, 1}, Step{"s:box", "s:box", 1, 1}, Step{"s:mic", "s:box", 1, 2}, Step{"", "", 1, 2}}) {
        SCOPED_TRACE(s.in);
        backend->defaultIn = s.in;
        backend->defaultOut = s.out;
        backend->changed();
        EXPECT_EQ(outputs.count.load(), s.outputPosts);
        EXPECT_EQ(inputs.count.load(), s.inputPosts);
    }
    // No default: the last ones stay.
    EXPECT_EQ(registry.defaultInputDeviceUID(), "s:mic");
    EXPECT_EQ(registry.defaultOutputDeviceUID(), "s:box");
    EXPECT_EQ(registry.defaultOutputDeviceName(), "Interface");

    // Index 2 is "s:box"; its UID and ID stay the same, so the refresh takes this as a rename and
    // not as a new device.
    backend->deviceList[2].name = "Studio";
    backend->changed();
    // If the new name did not arrive, ID 0 gives a null device and the next assertion fails
    // cleanly instead of dereferencing null.
    const auto box = controller->deviceWithID(named("Studio") ? named("Studio")->deviceID() : 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->deviceUID(), "s:box");
    EXPECT_EQ(registry.deviceNamed("Studio"), box);
    EXPECT_EQ(renames.count.load(), 1);
}

// The headless backend: one device of both kinds whose streams a timer drives.
TEST(HardwareDevicesOnTheNullDevice, TheNullDeviceCapturesSilenceAndPullsItsOutput)
{
    PLBuiltInAudioDevicesController controller(std::make_shared<PLNullAudioDevice>());
    ASSERT_EQ(controller.hardwareAudioDevices().lockCreateArrayCopy().size(), 1);
    // Goes through the ID on purpose, so the lookup is exercised on this backend as well.
    const auto d = controller.deviceWithID(controller.hardwareAudioDevices().lockCreateArrayCopy().first()->deviceID());
    EXPECT_EQ(d->deviceUID(), PLNullAudioDevice::uid());
    EXPECT_EQ(PLAudioManager::defaultManager().defaultOutputDeviceUID(), PLNullAudioDevice::uid());
    auto rec = std::make_shared<PLAudioRecordingDelegate>();
    d->addInputDelegate(rec);
    d->addOutputDelegate(rec);
    // More than two callbacks each way show that the timer keeps running and did not fire just
    // once.
    EXPECT_TRUE(PLWaitFor([&] { return rec->buffers > 2 && rec->pulls > 2; }));
    d->removeInputDelegate(rec);
    d->removeOutputDelegate(rec);
    // Read after both delegates are removed, as the base for the checks below.
    const int buffers = rec->buffers, pulls = rec->pulls;
    EXPECT_FALSE(d->isRunning());
    // The condition never holds, so this is a plain 50 ms pause in which a late callback would
    // show up.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(rec->buffers.load(), buffers);   // no callback after the stop
    EXPECT_EQ(rec->pulls.load(), pulls);
}

} // namespace
