/*
 * Runs a receiver against fake input devices and checks what a consumer can see: the binding, the
 * remembered identity and the number of calls it gets. The audio manager and the notification
 * centre are shared by the whole process, so registering a device in the middle of a test can
 * itself rebind the receiver. Tests therefore save the change count before a step where earlier
 * steps have already raised it.
 */
#include "audio/PLAudioSourceReceiver.h"

#include "audio/tests/LiveInputTestDevices.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// The tests read these counts right after a push or a switch, without waiting, so they rely on the
// calls having been made by then.
class Consumer : public PLAudioSourceReceiverDelegate {
public:
    void audioReceiver(PLAudioSourceReceiver*, const PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        ++buffers;
        lastFrames = buffer.frameLength();
    }
    void audioReceiverDeviceChanged(PLAudioSourceReceiver*) override { ++changes; }
    int buffers = 0;
    int changes = 0;
    uint32_t lastFrames = 0;
};

struct ReceiverFixture : ::testing::Test {
    void SetUp() override
    {
        receiver = PLAudioSourceReceiver::create();
        consumer = std::make_shared<Consumer>();
        receiver->setDelegate(consumer);
        // With this flag off neither buffers nor device changes are passed on, and both counters
        // would stay at zero.
        receiver->setWantsEveryBuffer(true);
    }
    void TearDown() override
    {
        // Unbinding comes first because prepareToBeDeleted only stops the observing and would
        // leave the receiver registered with its device.
        receiver->switchToDeviceMode(PLAudioSourceReceiver::NoDevice);
        receiver->prepareToBeDeleted();
    }
    std::shared_ptr<FakeInputDevice> fake(const QString& name, const QString& uid)
    {
        return std::make_shared<FakeInputDevice>(name, uid);
    }
    std::shared_ptr<PLAudioSourceReceiver> receiver;
    std::shared_ptr<Consumer> consumer;
};

TEST_F(ReceiverFixture, SnapshotsLoadAndRoundTrip)
{
    RegisteredDevice present(fake("Receiver Mic", "rcv:mic"));
    struct Case {
        const char* what;
        QVariant snapshot;
        bool keepsMissing;
        qint64 mode;
        bool bound;
        bool missing;
        QVariantMap roundTrip;
    };
    const QVariantMap mic{{"devMode", 2}, {"devUID", "rcv:mic"}, {"devName", "Receiver Mic"}};
    const QVariantMap gone{{"devMode", 2}, {"devUID", "rcv:gone"}, {"devName", "Gone"}};
    // What is saved can differ from what was loaded: the name-only row gains the UID of the device
    // found, and rows that end in mode 0 lose both identity keys.
    const Case cases[] = {
        {"a chosen device present", mic, false, 2, true, false, mic},
        {"found by name alone", QVariantMap{{"devMode", 2}, {"devName", "Receiver Mic"}}, false, 2, true, false, mic},
        {"mode 2 without UID and name", QVariantMap{{"devMode", 2}}, false, 0, false, false, {{"devMode", 0}}},
        {"an absent device, not kept", gone, false, 0, false, false, {{"devMode", 0}}},
        {"an absent device, kept as missing", gone, true, 2, false, true, gone},
        {"no mode", QVariantMap{}, false, 0, false, false, {{"devMode", 0}}},
        {"source audio", QVariantMap{{"devMode", 100}}, false, 100, false, false, {{"devMode", 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = PLAudioSourceReceiver::create();
        // Set before the load, which reads the flag as soon as the lookup fails.
        r->setKeepsMissingDevice(c.keepsMissing);
        r->loadSnapshot(c.snapshot);
        EXPECT_EQ(r->deviceMode(), c.mode);
        EXPECT_EQ(r->audioDevice() != nullptr, c.bound);
        EXPECT_EQ(r->deviceIsMissing(), c.missing);
        EXPECT_EQ(r->createSnapshot(), c.roundTrip);
        // TearDown covers only the fixture's receiver, so each row's own one lets go here; the
        // input count after the loop checks that.
        r->switchToDeviceMode(0);
        r->prepareToBeDeleted();
    }
    EXPECT_EQ(present.device->totalInputs(), 0u) << "every receiver let its device go";
}

TEST_F(ReceiverFixture, ChoosingTheBoundDefaultInputByUIDKeepsItsIdentity)
{
    RegisteredDevice mic(fake("Default Mic", "rcv:defmic"));
    PLAudioManager::defaultManager().setDefaultInputDeviceName("Default Mic");
    receiver->switchToDeviceMode(PLAudioSourceReceiver::DefaultInput);
    ASSERT_EQ(receiver->audioDevice(), mic.device);
    // The device stays the same while the mode goes from 1 to 2, so useAudioDevice returns early.
    // The identity has to come from switchToDeviceWithUID itself.
    receiver->switchToDeviceWithUID("rcv:defmic");
    EXPECT_EQ(receiver->deviceMode(), 2);
    EXPECT_EQ(receiver->createSnapshot(), (QVariantMap{{"devMode", 2}, {"devUID", "rcv:defmic"}, {"devName", "Default Mic"}}));
    // The manager outlives this test, so the default name set above must not carry over into later
    // ones.
    PLAudioManager::defaultManager().setDefaultInputDeviceName(QString());
}

TEST_F(ReceiverFixture, NonMapSnapshotChangesNothing)
{
    // Starting from a mode other than 0 makes a load that wrongly fell back to no device show up.
    receiver->switchToDeviceMode(PLAudioSourceReceiver::SourceAudio);
    receiver->loadSnapshot(QVariant());
    receiver->loadSnapshot(QStringLiteral("devMode"));
    EXPECT_EQ(receiver->deviceMode(), PLAudioSourceReceiver::SourceAudio);
}

TEST_F(ReceiverFixture, ClearingBothFromABoundDeviceGoesToNoDevice)
{
    RegisteredDevice mic(fake("Mic A", "rcv:a"));
    receiver->switchToDeviceWithUID("rcv:a", "Mic A");
    ASSERT_EQ(receiver->audioDevice(), mic.device);
    EXPECT_EQ(mic.device->totalInputs(), 1u);
    receiver->switchToDeviceWithUID(QString(), QString());
    EXPECT_EQ(receiver->deviceMode(), 0);
    EXPECT_TRUE(receiver->deviceUID().isEmpty());
    EXPECT_TRUE(receiver->deviceName().isEmpty());
    EXPECT_FALSE(receiver->deviceIsMissing());
    EXPECT_EQ(receiver->audioDevice(), nullptr);
    EXPECT_EQ(mic.device->totalInputs(), 0u);
}

TEST_F(ReceiverFixture, MissingDeviceIsRememberedOnceAndBoundWhenItComesBack)
{
    receiver->setKeepsMissingDevice(true);
    receiver->switchToDeviceWithUID("rcv:later", "Later");
    EXPECT_EQ(receiver->deviceMode(), 2);
    EXPECT_TRUE(receiver->deviceIsMissing());
    EXPECT_EQ(receiver->deviceUID(), "rcv:later");
    // Nothing was bound, so useAudioDevice had no change to report; this one call comes from
    // switchToDeviceWithUID.
    EXPECT_EQ(consumer->changes, 1);
    receiver->switchToDeviceWithUID("rcv:later", "Later");
    EXPECT_EQ(consumer->changes, 1) << "the same absent device again is no change";

    RegisteredDevice later(fake("Later", "rcv:later"));   // the list change binds it
    EXPECT_EQ(receiver->audioDevice(), later.device);
    EXPECT_FALSE(receiver->deviceIsMissing());
    // Two in all: one when the device was remembered as missing, one when it was bound.
    EXPECT_EQ(consumer->changes, 2);
}

TEST_F(ReceiverFixture, RemovedDeviceIsMissingAndFoundAgain)
{
    auto first = fake("Interface", "rcv:if");
    RegisteredDevice reg(first);
    receiver->switchToDeviceWithUID("rcv:if");
    ASSERT_EQ(receiver->audioDevice(), first);
    const int before = consumer->changes;
    reg.unregister();
    // The order matters. With keepsMissingDevice off, a list change that came after the device was
    // marked missing would retry, find nothing and fall back to mode 0, losing the UID checked
    // below.
    first->prepareToBeDeleted();
    EXPECT_TRUE(receiver->deviceIsMissing()) << "without keepsMissingDevice too";
    EXPECT_EQ(receiver->deviceMode(), 2);
    EXPECT_EQ(receiver->deviceUID(), "rcv:if");
    EXPECT_EQ(receiver->audioDevice(), nullptr);
    EXPECT_EQ(consumer->changes, before + 1);

    RegisteredDevice back(fake("Interface", "rcv:if"));
    EXPECT_EQ(receiver->audioDevice(), back.device);
    EXPECT_FALSE(receiver->deviceIsMissing());
}

TEST_F(ReceiverFixture, BuffersReachTheDelegateOnlyFromTheBoundDeviceAndWhenWanted)
{
    auto a = fake("Buffers A", "rcv:ba");
    auto b = fake("Buffers B", "rcv:bb");
    RegisteredDevice ra(a), rb(b);
    receiver->switchToDeviceWithUID("rcv:ba");
    a->push(64);
    EXPECT_EQ(consumer->buffers, 1);
    EXPECT_EQ(consumer->lastFrames, 64u);
    // The receiver is not registered with b, so the call is made by hand to reach the identity
    // check.
    receiver->audioDeviceDidReceiveAudioBuffer(b.get(), *PLAudioPCMBuffer::create(*b->inputFormat(), 8), nullptr);
    EXPECT_EQ(consumer->buffers, 1) << "another device's buffer is dropped";

    receiver->setWantsEveryBuffer(false);
    const int changes = consumer->changes;
    a->push(64);
    receiver->switchToDeviceWithUID("rcv:bb");
    b->push(64);
    // With the flag off the switch to b still binds it, but neither the switch nor the buffers are
    // reported.
    EXPECT_EQ(consumer->buffers, 1);
    EXPECT_EQ(consumer->changes, changes);
}

TEST_F(ReceiverFixture, RenamesAreFollowedWithoutNotifying)
{
    receiver->setKeepsMissingDevice(true);
    // No such device is registered, so nothing is bound and the rename below can match only by its
    // old UID, not by the device object.
    receiver->switchToDeviceWithUID("rcv:old", "Old");
    const int changes = consumer->changes;
    NotificationCenter::defaultCenter().post(PLAudioDeviceRenamedNotification, nullptr,
                                             {{"oldUID", "rcv:old"}, {"newUID", "rcv:new"}, {"oldName", "Old"}, {"newName", "New"}});
    EXPECT_EQ(receiver->deviceUID(), "rcv:new");
    EXPECT_EQ(receiver->deviceName(), "New");
    EXPECT_EQ(consumer->changes, changes);

    receiver->switchToDeviceMode(PLAudioSourceReceiver::SourceAudio);
    // Set by hand because entering mode 100 cleared the UID. The rename would now match it in any
    // other mode, so the mode alone is what stops it.
    receiver->setDeviceUID("rcv:x");
    NotificationCenter::defaultCenter().post(PLAudioDeviceRenamedNotification, nullptr,
                                             {{"oldUID", "rcv:x"}, {"newUID", "rcv:y"}, {"oldName", ""}, {"newName", "Y"}});
    EXPECT_EQ(receiver->deviceUID(), "rcv:x") << "source-audio mode follows no rename";
}

TEST_F(ReceiverFixture, SourceAudioModeFollowsTheSourceDevice)
{
    // Not registered with the manager: in mode 100 the device is handed over directly, without a
    // lookup.
    auto source = fake("Camera Audio", "rcv:cam");
    receiver->switchToDeviceMode(PLAudioSourceReceiver::SourceAudio);
    EXPECT_EQ(receiver->audioDevice(), nullptr);
    receiver->setSourceAudioDevice(source);
    EXPECT_EQ(receiver->audioDevice(), source);
    // The device is bound and the source at once, and the test still holds it, so both nulls below
    // come from the removal call and not from an expired pointer.
    source->prepareToBeDeleted();
    EXPECT_EQ(receiver->audioDevice(), nullptr);
    EXPECT_EQ(receiver->sourceAudioDevice(), nullptr);
}

} // namespace
