// The receiver source player without a file player: its audio choice and snapshot, the default
// for each kind of source, publication of its live-input provider in the layer stage, and the
// menu refusing the layer's own audio.
#include "media/players/MediaPlayerReceiver.h"

#include "audio/PLAudioInputRecents.h"
#include "audio/tests/LiveInputTestDevices.h"
#include "control/routing/PLTapReceive.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A call run on the main thread may queue another one, so several passes are made. They handle
// what is already queued and do not wait for work still running on other threads.
void drainMain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The item is marked as loaded from the start, so a test can hand it straight to loadFile. The tap
// name serves as both path and file name.
std::shared_ptr<PLFile> item(const QString& tapName, qint64 type)
{
    auto f = std::make_shared<PLFile>();
    f->setFilePath(tapName);
    f->setFileName(tapName);
    f->setType(type);
    f->setStatus(PLFile::statusLoaded);
    return f;
}

// Gives each test its own player, joined to its own stage before the test body runs. Teardown
// retires the player before the stage it plays into, then drains the main thread while both
// objects still exist, so that calls queued by the teardown do not spill into the next test.
struct ReceiverPlayerFixture : ::testing::Test {
    void SetUp() override
    {
        player = MediaPlayerReceiver::create();
        stage = MediaPlayerAudioController::create();
        player->setAudioController(stage);
    }
    void TearDown() override
    {
        player->prepareToBeDeleted();
        stage->prepareToBeDeleted();
        drainMain();
    }
    std::shared_ptr<MediaPlayerReceiver> player;
    std::shared_ptr<MediaPlayerAudioController> stage;
};

TEST_F(ReceiverPlayerFixture, AudioSourceValuesAreAdoptedAndRoundTrip)
{
    // Needed by the "a known device's name" case: a bare title gets a UID only when a registered
    // device bears it. "Gone Mic" has none and so keeps just its name.
    RegisteredDevice mic(std::make_shared<FakeInputDevice>("Studio Mic", "rp:mic"));
    const QVariantMap pair = PLAudioChannelSelection::stereoSelectionWithLeftChannel(4, 5)->persistedValue();
    struct Case {
        const char* what;
        QVariant value;
        QVariantMap expected;
    };
    // The expected values show what survives adoption. Only mode 2 keeps a UID and name, so source
    // audio given "rp:x" comes back as mode 100 with its channels alone. Mode 2 without UID or
    // name, and an unknown mode such as 7, both turn into Default (101).
    const Case cases[] = {
        {"a device by UID and name", QVariantMap{{"devMode", 2}, {"devUID", "rp:x"}, {"devName", "X"}},
         {{"devMode", 2}, {"devUID", "rp:x"}, {"devName", "X"}}},
        {"a device with channels", QVariantMap{{"devMode", 2}, {"devUID", "rp:x"}, {"channels", pair}},
         {{"devMode", 2}, {"devUID", "rp:x"}, {"channels", pair}}},
        {"mode 2 naming nothing", QVariantMap{{"devMode", 2}}, {{"devMode", 101}}},
        {"an unknown mode", QVariantMap{{"devMode", 7}}, {{"devMode", 101}}},
        {"no audio drops channels", QVariantMap{{"devMode", 0}, {"channels", pair}}, {{"devMode", 0}}},
        {"source audio keeps channels", QVariantMap{{"devMode", 100}, {"devUID", "rp:x"}, {"channels", pair}},
         {{"devMode", 100}, {"channels", pair}}},
        {"\"Input Audio\"", QStringLiteral("Input Audio"), {{"devMode", 100}}},
        {"\"Source Audio\"", QStringLiteral("Source Audio"), {{"devMode", 100}}},
        {"the empty string", QStringLiteral(""), {{"devMode", 0}}},
        {"\"Default\"", QStringLiteral("Default"), {{"devMode", 101}}},
        {"a known device's name", QStringLiteral("Studio Mic"), {{"devMode", 2}, {"devUID", "rp:mic"}, {"devName", "Studio Mic"}}},
        {"an unknown name", QStringLiteral("Gone Mic"), {{"devMode", 2}, {"devName", "Gone Mic"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same player goes through the whole table, so each value must also clear what the one
        // before it left. After the device with channels, for example, {"devMode": 2} must yield
        // {"devMode": 101} with no leftover UID or channels.
        player->setAudioSourceValue(c.value);
        EXPECT_EQ(player->audioSourceValue(), c.expected);
        // A second player starts without the choice, so a match can only come from the snapshot.
        // Teardown does not know this player, hence its own prepareToBeDeleted call.
        auto other = MediaPlayerReceiver::create();
        other->loadSnapshot(player->createSnapshot());
        EXPECT_EQ(other->audioSourceValue(), c.expected) << "snapshot round trip";
        other->prepareToBeDeleted();
    }
}

TEST_F(ReceiverPlayerFixture, UnusableValuesChangeNothingAndSnapshotsFallBackToDefault)
{
    // Starting from No Audio (0) and not from Default (101) makes an ignored value distinguishable
    // from one that resets the choice.
    player->setAudioSourceValue(QStringLiteral("No Audio"));
    player->setAudioSourceValue(42);
    EXPECT_EQ(player->audioSourceMode(), MediaPlayerReceiver::NoAudio);
    // The same 42 has a different effect here: a snapshot describes the whole state, so an
    // unusable entry gives {"devMode": 101} and does not leave the earlier No Audio in place.
    player->loadSnapshot({{"audioSource", 42}});
    EXPECT_EQ(player->audioSourceValue(), MediaPlayerReceiver::defaultAudioSourceValue());
}

TEST_F(ReceiverPlayerFixture, TheAudioSourceAttributeSetsTheChoice)
{
    RegisteredDevice mic(std::make_shared<FakeInputDevice>("Attr Mic", "rp:attr"));
    // Goes through the general attribute interface, with a menu title as the value. It must end in
    // the same dictionary as setAudioSourceValue, UID included.
    player->setValue(QStringLiteral("Attr Mic"), QStringLiteral("audioSource"));
    EXPECT_EQ(player->valueForAttributeKey(QStringLiteral("audioSource")).toMap(),
              (QVariantMap{{"devMode", 2}, {"devUID", "rp:attr"}, {"devName", "Attr Mic"}}));
    EXPECT_EQ(player->orderedAttributeKeys().mid(0, 2), (QStringList{"audioSource", "audioSourceControl"}));
    const QVariant menuState = player->valueForAttributeKey(QStringLiteral("audioSourceControl"));
    EXPECT_EQ(menuState.toMap(), player->audioSourcePopUpButton()->createSnapshot()) << "the pop-up is a snapshot attribute";
}

// Needs no player, since the function under test depends only on the kind and the user defaults.
TEST(ReceiverPlayerDefaults, EachKindHasItsDefault)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    struct Case {
        const char* what;
        qint64 kind;
        const char* key;
        QVariant stored;
        qint64 mode;
    };
    // The string "100" does not count as a stored 100, so capture stays at its own default of 0.
    // The last row stores 0 under the camera key and still expects 100, because kind 0 does not
    // follow that key.
    const Case cases[] = {
        {"camera, nothing stored", 1, "MirxCameraAudioSourceDefault", QVariant(), 0},
        {"camera set to source audio", 1, "MirxCameraAudioSourceDefault", 100, 100},
        {"layer tap, nothing stored", 2, "MirxLayerTapAudioSourceDefault", QVariant(), 0},
        {"capture, a string", 3, "MirxCaptureAudioSourceDefault", QStringLiteral("100"), 0},
        {"capture device, nothing stored", 4, "MirxNonCameraDeviceAudioSourceDefault", QVariant(), 100},
        {"network stream set to no audio", 5, "MirxStreamReceiverAudioSourceDefault", 0, 0},
        {"network stream, an odd number", 5, "MirxStreamReceiverAudioSourceDefault", 3, 100},
        {"anything else", 0, "MirxCameraAudioSourceDefault", 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = QString::fromLatin1(c.key);
        // A default-constructed QVariant is invalid and stands for "nothing stored", while a
        // QVariant holding 0 is valid and gets written. Testing the value itself would mix up
        // these two cases.
        if (c.stored.isValid())
            defaults.setObject(c.stored, key);
        else
            defaults.removeObjectForKey(key);
        EXPECT_EQ(DefaultAudioSourceModeForKind(c.kind), c.mode);
        defaults.removeObjectForKey(key);
    }
}

TEST_F(ReceiverPlayerFixture, AChosenDeviceIsPlayedThroughTheStageOnceItHasAudio)
{
    auto dev = std::make_shared<FakeInputDevice>("Sine In", "rp:sine");
    RegisteredDevice reg(dev);
    player->setAudioSourceValue(QVariantMap{{"devMode", 2}, {"devUID", "rp:sine"}, {"devName", "Sine In"}});
    // No tap has this name, so the label reads "<No Src>". The chosen device is attached all the
    // same: the audio choice does not depend on the video being there.
    player->loadFile(item(QStringLiteral("No Such Tap"), PLFile::typeReceiver), std::nullopt);
    drainMain();
    EXPECT_EQ(player->audioProvider()->deviceUID(), "rp:sine");
    EXPECT_TRUE(player->audioProvider()->deviceAttached());
    EXPECT_FALSE(player->audioProviderPublished()) << "no audio yet";
    EXPECT_EQ(player->currentLabel(), "<No Src>");

    // Attaching alone does not publish the provider; this first block of audio does. Publication
    // happens on the main thread, so the wait for the provider must come before the drain.
    dev->push(256);
    player->audioProvider()->waitForBuilds();   // the provider is told of the audio off the audio thread
    drainMain();
    EXPECT_TRUE(player->audioProviderPublished());
    EXPECT_EQ(stage->audioProvider(), player->audioProvider());

    // With the delay at 0 the drain after the eject also sees the device let go. The delay is
    // static and shared by all players, so it is set back to 5 at the end.
    MediaPlayerReceiver::setDeferredDetachDelayForTesting(0);
    player->eject();
    drainMain();
    EXPECT_FALSE(player->audioProviderPublished());
    EXPECT_EQ(stage->audioProvider(), nullptr);
    EXPECT_FALSE(player->audioProvider()->deviceAttached()) << "let go after the delay";
    MediaPlayerReceiver::setDeferredDetachDelayForTesting(5);
}

// The file player ejects on its work queue; main may get to the ejection's clearing only after
// the next load has attached the device again. That load wins: the device stays and plays.
TEST_F(ReceiverPlayerFixture, AnEjectionThatMainSeesAfterTheNextLoadLeavesThatLoadAlone)
{
    auto dev = std::make_shared<FakeInputDevice>("Sine In", "rp:sine");
    RegisteredDevice reg(dev);
    const QVariantMap choice{{"devMode", 2}, {"devUID", "rp:sine"}, {"devName", "Sine In"}};
    player->setAudioSourceValue(choice);
    player->loadFile(item(QStringLiteral("First"), PLFile::typeReceiver), std::nullopt);
    drainMain();
    MediaPlayerReceiver::setDeferredDetachDelayForTesting(0);
    // The join means the eject has finished on its thread, while what it queued for the main
    // thread cannot run before the drain below. This fixes the order eject, load, clearing without
    // any timing.
    std::thread([this] { player->eject(); }).join();   // its clearing waits for main
    // States the choice again, so the second load asks for "rp:sine" whatever the eject did to it.
    player->setAudioSourceValue(choice);
    player->loadFile(item(QStringLiteral("Second"), PLFile::typeReceiver), std::nullopt);
    // Pushed before the drain, so the main thread meets the late clearing together with the new
    // load's audio. The device must stay attached and the provider must end up published.
    dev->push(256);
    drainMain();
    EXPECT_TRUE(player->audioProvider()->deviceAttached()) << "the late ejection detached the new load's device";
    EXPECT_TRUE(player->audioProviderPublished());
    EXPECT_EQ(stage->audioProvider(), player->audioProvider());
    MediaPlayerReceiver::setDeferredDetachDelayForTesting(5);
}

TEST_F(ReceiverPlayerFixture, NoAudioAndDefaultOnACameraBindNothing)
{
    RegisteredDevice mic(std::make_shared<FakeInputDevice>("Cam Mic", "rp:cam"));
    // A stored 100 would make Default mean source audio for a camera, so the key is removed to get
    // the built-in answer, 0.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("MirxCameraAudioSourceDefault"));
    player->loadFile(item(QStringLiteral("Camera"), PLFile::typeLiveInput), std::nullopt);
    drainMain();
    EXPECT_FALSE(player->audioProvider()->deviceAttached()) << "Default on a camera plays no audio";
    EXPECT_FALSE(player->audioSourceChannelsPopUpButton()->enabled());
    // Changing the choice while an item is loaded takes effect without another load: the device is
    // attached and the channel pop-up becomes usable.
    player->setAudioSourceValue(QStringLiteral("Cam Mic"));
    drainMain();
    EXPECT_TRUE(player->audioProvider()->deviceAttached());
    EXPECT_TRUE(player->audioSourceChannelsPopUpButton()->enabled());
}

TEST_F(ReceiverPlayerFixture, TheLayersOwnDeviceCannotBeChosen)
{
    // Publishing the name gives the stage a source device of its own, which the menu lists as
    // "MirxLayerAudio:Loop Layer". Choosing it would make the layer hear itself.
    stage->setPublishedLayerName(QStringLiteral("Loop Layer"));
    drainMain();
    ASSERT_TRUE(stage->postFaderSourceDevice());
    player->_rebuildAudioSourceMenu();
    std::shared_ptr<PLMenuItemRep> own;
    const auto popUp = player->audioSourcePopUpButton();   // its items are the menu's leaves
    for (qint64 i = 0; i < popUp->numberOfItems(); ++i)
        if (popUp->itemAtIndex(i)->representedObject().toString() == "MirxLayerAudio:Loop Layer")
            own = popUp->itemAtIndex(i);
    // The entry must be present but disabled, with the reason in its tooltip; leaving it out of
    // the menu would fail here.
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->enabled());
    EXPECT_EQ(own->toolTip(), "Playing this layer's audio here would feed it back into itself.");
    EXPECT_EQ(popUp->itemAtIndex(0)->title(), "Default");
    EXPECT_EQ(popUp->itemAtIndex(1)->title(), "Source Audio");
    // Withdraws the layer's device again before other tests look at the devices.
    stage->retirePublishedSourceDevices();
}

TEST_F(ReceiverPlayerFixture, AnAbsentDeviceIsListedAsUnavailableAndSelected)
{
    // No device has the UID "rp:away", so the title can only come from the stored name. The menu
    // follows the choice at once, without a load or a drain, as this runs on the main thread.
    player->setAudioSourceValue(QVariantMap{{"devMode", 2}, {"devUID", "rp:away"}, {"devName", "Away Mic"}});
    const auto popUp = player->audioSourcePopUpButton();
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Away Mic");
    EXPECT_EQ(popUp->selectedItem()->toolTip(), "This input isn't available right now. The layer plays nothing until it is.");
    EXPECT_EQ(popUp->selectedItem()->representedObject().toString(), "rp:away");
}

TEST_F(ReceiverPlayerFixture, ChoosingAnotherDeviceResetsTheChannelsAndIsRemembered)
{
    RegisteredDevice a(std::make_shared<FakeInputDevice>("Choice A", "rp:ca", 4));
    RegisteredDevice b(std::make_shared<FakeInputDevice>("Choice B", "rp:cb", 4));
    // Starts from an empty list, otherwise an earlier entry would break the check that choosing
    // the current device records nothing.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PLAudioInputRecents"));
    const auto pair = PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3);
    player->setAudioSourceValue(QVariantMap{{"devMode", 2}, {"devUID", "rp:ca"}, {"devName", "Choice A"}, {"channels", pair->persistedValue()}});
    const auto popUp = player->audioSourcePopUpButton();
    // Acts as the user does: selects the entry, then runs the menu's action. The entry must match
    // in UID and carry tag 2, the input device mode. It returns right after the action, so the
    // loop does not go on over a menu that the action may have changed, and false means that no
    // such entry was listed.
    const auto choose = [&](const QString& uid) {
        for (qint64 i = 0; i < popUp->numberOfItems(); ++i)
            if (popUp->itemAtIndex(i)->representedObject().toString() == uid && popUp->itemAtIndex(i)->tag() == 2) {
                popUp->selectItemAtIndex(i, false);
                player->audioSourceMenuUsed();
                return true;
            }
        return false;
    };
    // "rp:ca" is already the choice, so picking it again is no change: the pair 2 and 3 stays and
    // nothing is added to the recents.
    ASSERT_TRUE(choose("rp:ca"));
    EXPECT_TRUE(PLAudioChannelSelectionsEqual(player->audioSourceChannelSelection(), pair)) << "the same device keeps its channels";
    EXPECT_TRUE(PLAudioInputRecents::recentInputs().isEmpty());
    // A pair picked for one device need not fit another, so a real change goes back to automatic
    // channels. It also puts the new device first in the recents.
    ASSERT_TRUE(choose("rp:cb"));
    EXPECT_TRUE(player->audioSourceChannelSelection()->isAutomatic());
    EXPECT_EQ(player->audioSourceUID(), "rp:cb");
    ASSERT_FALSE(PLAudioInputRecents::recentInputs().isEmpty());
    EXPECT_EQ(PLAudioInputRecents::recentInputs().first().toMap().value("uid").toString(), "rp:cb");
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PLAudioInputRecents"));
}

} // namespace
