// A bool receiver driven by a real JACK MIDI device (another JACK client on the server that
// scripts/test starts), echoing back to it.
#include "control/routing/BoolNodeReceiver.h"

#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/midi/tests/PLMIDIJackTestPeer.h"
#include "tests/ReceiverTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Puts a manager with a JACK backend behind NodeReceiverIO for the length of a test, with a second
// client playing the device.
class ReceiversOverJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opened before the manager, so the device's ports already exist when the manager comes
        // up.
        peer = std::make_unique<PLMIDIJackTestPeer>("pads");
        ASSERT_TRUE(peer->ok()) << "this test needs a running JACK server (JACK_DEFAULT_SERVER="
                                << qgetenv("JACK_DEFAULT_SERVER").constData() << "); scripts/test starts one";
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("MirxReceiversTest");
        s.midi.backends = {std::make_shared<PLMIDIJackBackend>(s.midi.clientName)};
        s.space = space;
        s.defaults = &defaults;
        midi = M5MIDIManager::create(std::move(s));
        ASSERT_TRUE(midi);
        NodeReceiverIO::setMIDIManager(midi);
    }
    void TearDown() override
    {
        // Unset first, so receivers no longer reach the manager while it shuts down. TearDown also
        // runs after a failed assertion in SetUp, hence the null check.
        NodeReceiverIO::setMIDIManager(nullptr);
        if (midi)
            midi->prepareToBeDeleted();
    }

    // Members are destroyed in reverse order: the manager goes before the space and the defaults
    // it was given, the latter by plain pointer.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Defaults.plist"))};
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    std::unique_ptr<PLMIDIJackTestPeer> peer;
    M5MIDIManager::Ptr midi;
};

} // namespace

TEST_F(ReceiversOverJack, ANoteDrivesABoolReceiverAndItsEchoGoesBackOut)
{
    ASSERT_TRUE(midi->findSourceNodeWithFullName(peer->outPort())) << qPrintable(midi->sourceNodeFullNameArray().join(", "));
    auto owner = std::make_shared<RecordingOwner>();
    const auto pad = BoolNodeReceiver::createWithSrc(QStringLiteral("/MIDI/ch. 1/note [60]"), true, space);
    pad->setToggleOnInputFlag(false);   // the pad's state follows the note
    pad->setDelegate(asDelegate(owner));
    pad->setEchoEnabled(true);

    // Accepts a true anywhere in the list, so a later change of state cannot hide it.
    const auto heardOn = [&] {
        std::lock_guard g(owner->lock);
        return std::find(owner->bools.begin(), owner->bools.end(), true) != owner->bools.end();
    };
    EXPECT_TRUE(PLMIDIDeliver([&] { peer->send(QByteArray::fromHex("903c64")); }, heardOn));

    // The echo goes to the device the note came from.
    pad->refreshEchoOutPortName();
    EXPECT_EQ(pad->echoOutPortName(), peer->inPort());
    QList<QByteArray> got;
    EXPECT_TRUE(PLMIDIDeliver([&] { pad->echoBoolVal(true); },
                              [&] {
                                  // got collects across polls, as the echo may come in any of
                                  // them. The cast matters where char is signed: 0x90 would
                                  // compare as -112. Velocity 0 is excluded because such a note-on
                                  // means note off.
                                  got += peer->takeReceived();
                                  for (const QByteArray& m : got)
                                      if (m.size() == 3 && quint8(m[0]) == 0x90 && m[1] == 0x3c && m[2] != 0)
                                          return true;
                                  return false;
                              },
                              [&] { got.clear(); }))
        << got.size() << " messages reached the device";
    // Done while the manager is still set, before TearDown removes it.
    pad->prepareToBeDeleted();
}
