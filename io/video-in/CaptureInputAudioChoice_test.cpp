/*
 * Tests the choice value alone, then a capture input acting on it: which device UID is resolved,
 * when a change is posted, how a muxed camera's sound becomes an audio device, and when
 * play-through runs. Most tests walk a table of cases or of cumulative steps. The inputs run on a
 * test capture backend, while audio devices and observers go into shared default objects that
 * outlive a test. The helpers therefore undo their registrations in their destructors, and an
 * input that registers its own device has to be torn down.
 */
#include "io/video-in/CaptureInputAudioChoice.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioHardwareDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "audio/PLAudioPassThru.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Choice = CaptureInputAudioChoice;

// Audio inputs registered for one test and gone after it.
struct AudioInputs {
    // What the destructor walks. A device registered without add() is not in it and has to be
    // removed by hand, as the system's default input is further down.
    std::vector<std::shared_ptr<PLAudioDevice>> devices;
    std::shared_ptr<PLAudioDevice> add(const QString& name, const QString& uid, bool asInput = true)
    {
        auto d = std::make_shared<PLAudioDevice>(name, uid);
        d->setMirxName(name);
        if (asInput)
            PLAudioManager::defaultManager().addInputDevice(d);
        else
            PLAudioManager::defaultManager().addOutputDevice(d);
        devices.push_back(d);
        return d;
    }
    ~AudioInputs()
    {
        for (const auto& d : devices)
            PLAudioManager::defaultManager().removeDevice(d);
    }
};

// Counts the audio-source posts of one object from construction on. The observer captures this, so
// an instance has to stay where it was built until its destructor removes the token; a copy would
// keep a count that no longer moves.
struct Posts {
    int count = 0;
    NotificationCenter::Token token;
    explicit Posts(const void* object)
    {
        token = NotificationCenter::defaultCenter().addObserver(CaptureInputAudioSourceChangedNotification, object,
                                                               [this](const PLNotification&) { ++count; });
    }
    ~Posts() { NotificationCenter::defaultCenter().removeObserver(token); }
};

// The UID is "cam-1" whatever the flags, which is what the muxed tests look for. A caller that
// needs to pump frames or unplug the camera asks for the backend through backendOut; it is the
// same object the input was created with.
std::shared_ptr<CaptureInput> makeInput(bool muxed = false, bool network = false,
                                        std::shared_ptr<PLTestCaptureBackend>* backendOut = nullptr)
{
    auto d = PLTestCaptureBackend::standardDevice(QStringLiteral("cam-1"), QStringLiteral("Cam"));
    d.muxed = muxed;
    if (network) {
        d.transport = QStringLiteral("wifi");
        d.modelID = QStringLiteral("iOS Device");
    }
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    backend->plug(d);
    if (backendOut)
        *backendOut = backend;
    return CaptureInput::create(d, backend);
}

} // namespace

TEST(CaptureInputAudioChoice, SnapshotsRoundTripAndAnythingElseIsNoSound)
{
    const QString uid = QStringLiteral("mic-1");
    const QString name = QStringLiteral("Mic");
    // The name is dropped along with the missing UID. Equality compares all three fields, so a
    // name left behind would make this differ from noSound().
    EXPECT_EQ(Choice::deviceWithUID(QString(), name), Choice::noSound());
    // The rows written by hand hold int modes, while snapshot() writes a qint64; both pass as
    // numbers. With mode 2, a UID of 7 is no string, becomes null and gives no sound, whereas a
    // name of 3 costs only the name and the device is kept.
    struct Case {
        const char* what;
        QVariant snapshot;
        Choice expected;
    } cases[] = {
        {"no sound", Choice::noSound().snapshot(), Choice::noSound()},
        {"camera audio", Choice::cameraAudio().snapshot(), Choice::cameraAudio()},
        {"named input", Choice::deviceWithUID(uid, name).snapshot(), Choice::deviceWithUID(uid, name)},
        {"named input without its name", QVariantMap{{"mode", 2}, {"uid", uid}}, Choice(Choice::Device, uid, QString())},
        {"named input without a UID", QVariantMap{{"mode", 2}, {"name", name}}, Choice::noSound()},
        {"named input with a number for UID", QVariantMap{{"mode", 2}, {"uid", 7}, {"name", name}}, Choice::noSound()},
        {"name not a string", QVariantMap{{"mode", 2}, {"uid", uid}, {"name", 3}}, Choice(Choice::Device, uid, QString())},
        {"unknown mode", QVariantMap{{"mode", 5}, {"uid", uid}}, Choice::noSound()},
        {"mode as text", QVariantMap{{"mode", "1"}}, Choice::noSound()},
        {"no mode", QVariantMap{{"uid", uid}}, Choice::noSound()},
        {"not a dictionary", QVariantList{1, uid}, Choice::noSound()},
        {"nothing", QVariant(), Choice::noSound()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Choice::choiceFromSnapshot(c.snapshot), c.expected) << c.what;
    // Only a named input writes its UID and name.
    EXPECT_EQ(Choice(Choice::CameraAudio, uid, name).snapshot(), (QVariantMap{{"mode", 1}}));
    // Variants holding different integer types compare by value, so the int 2 here equals the
    // qint64 2 that was stored.
    EXPECT_EQ(Choice::deviceWithUID(uid, name).snapshot(), (QVariantMap{{"mode", 2}, {"uid", uid}, {"name", name}}));
}

// Two inputs are registered, and "cam-mic" is deliberately not one of them. A pairing resolves to
// its UID even so, while a named input has to be found among the registered devices, by UID or
// else by name.
TEST(CaptureInputAudio, ResolvesOneInputFromTheChoiceAndThePairing)
{
    AudioInputs audio;
    audio.add(QStringLiteral("Desk Mic"), QStringLiteral("mic-desk"));
    audio.add(QStringLiteral("Booth"), QStringLiteral("mic-booth"));
    const QString paired = QStringLiteral("cam-mic");
    // storedAfter differs from choice in one row: "mic-booth" is found by UID, so its old name
    // "Old Booth" is replaced by "Booth". When the device is found by name instead, "mic-gone"
    // resolves to "mic-desk" but the stored UID stays "mic-gone". The two flags describe the
    // pairing, so they are expected false whenever the pairing is not what plays.
    struct Case {
        const char* what;
        Choice choice;
        QString pairedUID;
        bool pairedNonCamera;
        bool network;
        QString resolved;
        bool nonCamera;
        bool networkFlag;
        Choice storedAfter;
    } cases[] = {
        {"no sound ignores the pairing", Choice::noSound(), paired, true, false, {}, false, false, Choice::noSound()},
        {"camera audio plays the pairing", Choice::cameraAudio(), paired, false, false, paired, false, false, Choice::cameraAudio()},
        {"a capture card's digital audio", Choice::cameraAudio(), paired, true, false, paired, true, false, Choice::cameraAudio()},
        {"camera audio unpaired", Choice::cameraAudio(), {}, true, false, {}, false, false, Choice::cameraAudio()},
        {"network stream, paired", Choice::cameraAudio(), paired, false, true, paired, false, true, Choice::cameraAudio()},
        {"network stream, unpaired", Choice::cameraAudio(), {}, false, true, {}, false, false, Choice::cameraAudio()},
        {"a named input", Choice::deviceWithUID("mic-booth", "Booth"), paired, true, true, "mic-booth", false, false,
         Choice::deviceWithUID("mic-booth", "Booth")},
        {"renamed since: the name follows", Choice::deviceWithUID("mic-booth", "Old Booth"), {}, false, false, "mic-booth",
         false, false, Choice::deviceWithUID("mic-booth", "Booth")},
        {"gone, but its name is connected", Choice::deviceWithUID("mic-gone", "Desk Mic"), {}, false, false, "mic-desk", false,
         false, Choice::deviceWithUID("mic-gone", "Desk Mic")},
        {"gone and nothing of its name", Choice::deviceWithUID("mic-gone", "Gone"), paired, false, false, {}, false, false,
         Choice::deviceWithUID("mic-gone", "Gone")},
    };
    for (const auto& c : cases) {
        // The network rows are muxed as well, and such an input starts out paired with itself. The
        // next line replaces that pairing, with a null UID in the unpaired row.
        auto input = makeInput(c.network, c.network);
        input->setPairedAudioUID(c.pairedUID, c.pairedNonCamera);
        input->setAudioChoice(c.choice);
        EXPECT_EQ(input->resolvedAudioInputUID(), c.resolved) << c.what;
        // A null and an empty QString compare equal, so the check above cannot tell them apart;
        // null is what stands for no input.
        EXPECT_EQ(input->resolvedAudioInputUID().isNull(), c.resolved.isNull()) << c.what;
        EXPECT_EQ(input->audioIsNonCameraDevice(), c.nonCamera) << c.what;
        EXPECT_EQ(input->audioIsNetworkStream(), c.networkFlag) << c.what;
        EXPECT_EQ(input->audioChoice(), c.storedAfter) << c.what;
        // Tearing down has to clear the resolved input and both flags in every row, whatever
        // choice is still stored.
        input->prepareToBeDeleted();
        EXPECT_TRUE(input->resolvedAudioInputUID().isNull()) << c.what;
        EXPECT_FALSE(input->audioIsNonCameraDevice() || input->audioIsNetworkStream()) << c.what;
    }
}

// The expected counts are running totals over one input, so the steps depend on their order. A
// pairing change posts only while camera audio is chosen: it counts in the first rows and not
// under no sound or a named input. The non-camera flag counts as part of what plays, so changing
// it alone raises the total from 1 to 2.
TEST(CaptureInputAudio, PostsOnlyWhenWhatItPlaysChanges)
{
    // "mic-desk" has to be registered for the later step that picks it: it then resolves to a
    // device, a change from no sound, and the total goes from 3 to 4.
    AudioInputs audio;
    audio.add(QStringLiteral("Desk Mic"), QStringLiteral("mic-desk"));
    auto input = makeInput();
    // A new input plays its camera's audio, not yet paired, and has posted nothing.
    EXPECT_EQ(input->audioChoice(), Choice::cameraAudio());
    EXPECT_TRUE(input->resolvedAudioInputUID().isNull());
    Posts posts(input.get());
    struct Step {
        const char* what;
        std::function<void()> act;
        int posts;
    } steps[] = {
        {"paired", [&] { input->setPairedAudioUID("cam-mic", false); }, 1},
        {"the same pairing", [&] { input->setPairedAudioUID("cam-mic", false); }, 1},
        {"only the flag", [&] { input->setPairedAudioUID("cam-mic", true); }, 2},
        {"camera audio again", [&] { input->setAudioChoice(Choice::cameraAudio()); }, 2},
        {"no sound", [&] { input->setAudioChoice(Choice::noSound()); }, 3},
        {"a pairing change under no sound", [&] { input->setPairedAudioUID("other", false); }, 3},
        {"a named input", [&] { input->setAudioChoice(Choice::deviceWithUID("mic-desk", "Desk Mic")); }, 4},
        {"the same named input", [&] { input->setAudioChoice(Choice::deviceWithUID("mic-desk", "Desk Mic")); }, 4},
        {"a pairing change under a named input", [&] { input->setPairedAudioUID(QString(), true); }, 4},
        {"devices changed, nothing new", [&] { input->audioInputsChanged(); }, 4},
    };
    // The steps that repeat a value expect the total of the row before, which shows that setting
    // the same thing again stays silent.
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(posts.count, s.posts) << s.what;
    }
    // Once deleted, every setter is ignored.
    input->prepareToBeDeleted();
    // Both values differ from what is stored, so a setter that still worked would show. The null
    // pairing expected below is the one left by the table's pairing change under the named input.
    input->setAudioChoice(Choice::noSound());
    input->setPairedAudioUID("late", false);
    EXPECT_EQ(input->audioChoice(), Choice::deviceWithUID("mic-desk", "Desk Mic"));
    EXPECT_EQ(input->pairedAudioUID(), QString());
    // Teardown itself posts nothing either, although it clears the resolved input.
    EXPECT_EQ(posts.count, 4);
}

// Being a network stream is asked in two ways. The device can be one while its audio is not: the
// audio counts only when something is paired, which a muxed device has from creation. The last
// line's network camera is not muxed and stays unpaired until it is told otherwise.
TEST(CaptureInputAudio, AMuxedDevicePairsWithItselfFromTheStart)
{
    auto muxed = makeInput(true);
    EXPECT_EQ(muxed->pairedAudioUID(), QStringLiteral("cam-1"));
    EXPECT_EQ(muxed->resolvedAudioInputUID(), QStringLiteral("cam-1"));
    EXPECT_FALSE(muxed->audioIsNetworkStream());
    auto phone = makeInput(true, true);
    EXPECT_TRUE(phone->deviceIsNetworkStream());
    EXPECT_TRUE(phone->audioIsNetworkStream());
    EXPECT_TRUE(makeInput(false, true)->resolvedAudioInputUID().isNull());
}

namespace {

// The left channel of what a device pushes, and whether it was told the device went.
class Listener : public PLAudioInputDeviceDelegate {
public:
    // Appends to what came before, so successive buffers join into one signal that can be measured
    // as a whole. The samples are copied, so nothing here refers to the buffer after the call;
    // rate and channels are those of the latest buffer.
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& b, const PLAudioTime*) override
    {
        rate = b.format().streamDescription.sampleRate;
        channels = b.channelCount();
        left.insert(left.end(), b.floatChannelData()[0], b.floatChannelData()[0] + b.frameLength());
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override { removed = true; }
    std::vector<float> left;
    double rate = 0;
    uint32_t channels = 0;
    bool removed = false;
};

} // namespace

// Follows one muxed input through its life: its device is registered at creation, the first
// listener starts the camera, stopping ends the flow, and teardown takes the device out again.
// Each stage builds on the one before.
TEST(CaptureInputAudio, AMuxedDevicesOwnSoundIsAnInputOfTheEngineWhileTheInputLives)
{
    auto& manager = PLAudioManager::defaultManager();
    EXPECT_FALSE(makeInput()->audioDevice());   // a plain camera has none
    std::shared_ptr<PLTestCaptureBackend> backend;
    auto input = makeInput(true, false, &backend);
    // This reference keeps the device alive past its removal, so that deleted() can still be asked
    // at the end.
    const auto own = input->audioDevice();
    ASSERT_TRUE(own);
    EXPECT_TRUE(manager.inputs().lockContainsObject(own));
    EXPECT_EQ(own->MirxName(), input->MirxName());
    EXPECT_EQ(own->deviceUID(), QStringLiteral("cam-1"));
    // "Camera Audio" plays it, and it is offered among the inputs to pick.
    EXPECT_EQ(input->associatedAudioDevice(), own);
    const auto pickable = CaptureInput::pickableAudioInputs();
    EXPECT_TRUE(pickable.contains(Choice::deviceWithUID("cam-1", input->MirxName())));

    // Listening to it starts the camera, whose sine it then carries.
    auto listener = std::make_shared<Listener>();
    // There is no start() call in this test; adding the delegate alone has to set the camera
    // running.
    own->addInputDelegate(listener);
    EXPECT_TRUE(input->isRunning());
    ASSERT_TRUE(own->inputFormat()) << "the stream's format, told at its opening before any sound";
    EXPECT_EQ(own->inputFormatSummary(), QStringLiteral("2 channels, 48 kHz"));
    EXPECT_EQ(backend->pump(QStringLiteral("cam-1"), 31), 31);   // a second of sound
    EXPECT_EQ((std::pair{listener->rate, listener->channels}), (std::pair{48000.0, 2u}));
    ASSERT_EQ(listener->left.size(), 48000u);
    // Two measures of the sine over exactly one second, which the size check above guarantees. The
    // root mean square of a sine is its peak divided by the square root of 2. Each cycle crosses
    // zero upwards once, so the crossings in one second equal the frequency in hertz, give or take
    // the cycles cut at the ends.
    double sum = 0;
    int crossings = 0;
    // The first sample has no predecessor, so the test on i comes first and keeps left[i - 1] in
    // range.
    for (size_t i = 0; i < listener->left.size(); ++i) {
        sum += double(listener->left[i]) * listener->left[i];
        crossings += i > 0 && listener->left[i - 1] < 0 && listener->left[i] >= 0;
    }
    EXPECT_NEAR(std::sqrt(sum / 48000), PLTestCaptureBackend::kSinePeak / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(crossings, PLTestCaptureBackend::kSineFrequency, 2);
    ASSERT_TRUE(own->inputFormat());
    EXPECT_EQ(own->inputFormatSummary(), QStringLiteral("2 channels, 48 kHz"));

    // Stopped, the camera sends no more; torn down, its device leaves the engine.
    input->stop();
    // The same call returned 31 while the camera ran; 0 means that no frame was taken.
    EXPECT_EQ(backend->pump(QStringLiteral("cam-1"), 3), 0);
    input->prepareToBeDeleted();
    // The device is listed in two places, the inputs and all devices, and has to leave both.
    EXPECT_FALSE(manager.inputs().lockContainsObject(own));
    EXPECT_FALSE(manager.allDevices().lockContainsObject(own));
    EXPECT_TRUE(own->deleted());
    EXPECT_TRUE(listener->removed);
    EXPECT_FALSE(input->associatedAudioDevice());
}

// A project's camera keeps the name it was given, and its own sound goes by that name too.
TEST(CaptureInputAudio, AMuxedDevicesSoundIsListedUnderTheInputsNewName)
{
    auto& manager = PLAudioManager::defaultManager();
    auto input = makeInput(true);
    const auto own = input->audioDevice();
    ASSERT_TRUE(own);
    // A name can arrive by loading a snapshot or through the setter, and both have to reach the
    // camera's audio device. The rows share one input, so the second also shows that a name
    // already changed once is replaced again. The UID stays "cam-1" throughout.
    const struct {
        const char* how;
        QString name;
        std::function<void()> rename;
    } cases[] = {
        {"loaded", QStringLiteral("Stage Cam"), [&] { input->loadSnapshot({{QStringLiteral("MirxName"), QStringLiteral("Stage Cam")}}); }},
        {"renamed", QStringLiteral("Desk Cam"), [&] { input->setMirxName(QStringLiteral("Desk Cam")); }},
    };
    for (const auto& c : cases) {
        c.rename();
        // The other checks compare against the new name and mean nothing unless the input itself
        // took it, so this one ends the test.
        ASSERT_EQ(input->MirxName(), c.name) << c.how;
        EXPECT_EQ(own->MirxName(), c.name) << c.how;
        EXPECT_EQ(manager.deviceNamed(c.name), own) << c.how;
        EXPECT_EQ(own->deviceUID(), QStringLiteral("cam-1")) << c.how;
        EXPECT_TRUE(CaptureInput::pickableAudioInputs().contains(Choice::deviceWithUID("cam-1", c.name))) << c.how;
    }
    // Takes the camera's device out of the shared manager, so that later tests do not find a "Desk
    // Cam" there.
    input->prepareToBeDeleted();
}

TEST(CaptureInputAudio, TheAssociatedDeviceIsTheEnginesInputAndTheTapHandsItOn)
{
    AudioInputs audio;
    auto desk = audio.add(QStringLiteral("Desk Mic"), QStringLiteral("mic-desk"));
    audio.add(QStringLiteral("Speakers"), QStringLiteral("spk"), false);   // known, but not an input
    auto input = makeInput();
    // The "spk" row separates being known from being an input: the device is registered, but as an
    // output, and must not be returned.
    struct Case {
        Choice choice;
        std::shared_ptr<PLAudioDevice> expected;
    } cases[] = {
        {Choice::deviceWithUID("mic-desk", "Desk Mic"), desk},
        {Choice::deviceWithUID("spk", "Speakers"), nullptr},
        {Choice::deviceWithUID("gone", "Gone"), nullptr},
        {Choice::noSound(), nullptr},
    };
    for (const auto& c : cases) {
        input->setAudioChoice(c.choice);
        EXPECT_EQ(input->associatedAudioDevice(), c.expected) << c.choice.deviceUID().toStdString();
    }
    // The table ends on no sound, so the microphone is chosen again before the input starts.
    input->setAudioChoice(Choice::deviceWithUID("mic-desk", "Desk Mic"));
    input->start();
    // The tap is looked at only once the input runs, and the next line goes through the pointer,
    // so a missing tap has to end the test here.
    ASSERT_TRUE(input->sTap());
    EXPECT_EQ(input->sTap()->associatedAudioDevice(), desk);
    // What a layer playing the camera's live-input item asks for its sound.
    EXPECT_EQ(PLTapSend::suggestedAudioDeviceForTapNamed(input->MirxName()), desk);
    // The choice changes while the input is running, and the suggestion has to follow without a
    // restart.
    input->setAudioChoice(Choice::noSound());
    EXPECT_EQ(PLTapSend::suggestedAudioDeviceForTapNamed(input->MirxName()), nullptr);
    input->stop();
    // What can be picked: every visible input with a UID, by its display name; not the system's
    // default input, which is no device of its own.
    auto system = std::make_shared<PLAudioHardwareSystem>(std::make_shared<PLAudioScriptedBackend>());
    const auto systemInput = PLAudioHardwareDevice::createForDefaultInput(system);
    // Its UID must not be empty, or its absence from the list below could be put down to a missing
    // UID rather than to its being the default input.
    ASSERT_FALSE(systemInput->deviceUID().isEmpty());
    PLAudioManager::defaultManager().addInputDevice(systemInput);
    // The list is taken while the default input is registered, and that device is removed before
    // the checks, since the AudioInputs helper does not know of it.
    const auto pickable = CaptureInput::pickableAudioInputs();
    PLAudioManager::defaultManager().removeDevice(systemInput);
    EXPECT_TRUE(pickable.contains(Choice::deviceWithUID("mic-desk", "Desk Mic")));
    // Compares UIDs alone, so neither device can slip in under another name.
    for (const QString& uid : {QStringLiteral("spk"), systemInput->deviceUID()})
        EXPECT_FALSE(std::any_of(pickable.begin(), pickable.end(), [&](const Choice& c) { return c.deviceUID() == uid; })) << uid.toStdString();
}

// The choice is stored under "controller", then "audioSource". A new input starts with camera
// audio, yet loading a snapshot that lacks the entry has to give no sound, so loading must
// overwrite the starting value rather than leave it when the key is absent.
TEST(CaptureInputAudio, TheChoiceIsSavedWithTheInputAndOlderSnapshotsLoadAsNoSound)
{
    auto input = makeInput();
    const Choice booth = Choice::deviceWithUID("mic-booth", "Booth");
    input->setAudioChoice(booth);
    const QVariantMap saved = input->createSnapshot();
    EXPECT_EQ(saved.value("controller").toMap().value("audioSource"), booth.snapshot());
    struct Case {
        const char* what;
        QVariantMap snapshot;
        Choice expected;
    } cases[] = {
        {"saved", saved, booth},
        {"controller without audioSource", QVariantMap{{"controller", QVariantMap{{"format", QVariantList{}}}}}, Choice::noSound()},
        {"no controller", QVariantMap{{"smooth", false}}, Choice::noSound()},
        {"audioSource not a dictionary", QVariantMap{{"controller", QVariantMap{{"audioSource", 1}}}}, Choice::noSound()},
        {"camera audio", QVariantMap{{"controller", QVariantMap{{"audioSource", Choice::cameraAudio().snapshot()}}}},
         Choice::cameraAudio()},
    };
    for (const auto& c : cases) {
        // A fresh input for each row, so that a choice loaded by one cannot pass for the result of
        // the next.
        auto other = makeInput();
        other->loadSnapshot(c.snapshot);
        EXPECT_EQ(other->audioChoice(), c.expected) << c.what;
    }
}

// Play-through is active only while the input runs and an output is set; the steps change one
// condition at a time on the same input.
TEST(CaptureInputAudio, ThePlayThroughRunsWhileTheInputDoesAndHasAnOutput)
{
    auto audioBackend = std::make_shared<PLAudioScriptedBackend>();
    // The setter is static and applies to inputs in general, so it is set just before the input is
    // created and reset right after, which keeps the scripted backend to this test.
    CaptureInput::setPassThruBackend(audioBackend);
    AudioInputs audio;
    audio.add(QStringLiteral("Mic"), QStringLiteral("fake:mic"));
    std::shared_ptr<PLTestCaptureBackend> camera;
    auto input = makeInput(false, false, &camera);
    CaptureInput::setPassThruBackend(nullptr);
    // A reference into the input, read even after teardown, so the input has to stay in scope
    // until the last check.
    const auto& pass = input->audioPassThru();
    input->setAudioChoice(Choice::deviceWithUID("fake:mic", "Mic"));
    EXPECT_EQ(pass.audioInputDeviceUID(), "fake:mic");   // it always plays the resolved input
    // Each step starts from the state the one before left. "stopped" keeps "fake:sink" as the
    // output, so the next step becomes active on start() and is ended by clearing the output.
    // Setting it again then has to resume play-through without a restart.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool active;
    } steps[] = {
        {"an output on a stopped input", [&] { input->setAudioOutputUID("fake:sink"); }, false},
        {"started", [&] { input->start(); }, true},
        {"stopped", [&] { input->stop(); }, false},
        {"no output while running", [&] { input->start(); input->setAudioOutputUID(QString()); }, false},
        {"an output while running", [&] { input->setAudioOutputUID("fake:sink"); }, true},
        {"the camera unplugged while it plays",
         [&] {
             camera->unplug(QStringLiteral("cam-1"));
             // Unplugging may take effect only after the call returns, so this waits for
             // play-through to end. The result is not looked at: if the wait runs out, the check
             // in the loop below fails.
             PLWaitFor([&] { return !pass.active(); });
         },
         false},
        {"started again without an output", [&] { input->stop(); input->setAudioOutputUID(QString()); input->start(); }, false},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(pass.active(), s.active) << s.what;
    }
    // 0.25 is exact in binary floating point, so it can be compared for equality.
    input->setPlayThruVolume(0.25, false);
    EXPECT_EQ(pass.volume(), 0.25);
    input->setAudioChoice(Choice::noSound());
    EXPECT_TRUE(pass.audioInputDeviceUID().isNull());
    input->prepareToBeDeleted();
    EXPECT_TRUE(pass.deleted());
    // Setting an output after teardown must not bring play-through back.
    input->setAudioOutputUID("fake:sink");
    EXPECT_FALSE(pass.active());
}
