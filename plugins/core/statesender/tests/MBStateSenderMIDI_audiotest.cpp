// The state sender's MIDI output on the JACK server, heard by another JACK client named like a
// pad controller. The server is the one the test runner starts (JACK_DEFAULT_SERVER).
#include "plugins/core/statesender/MBStateSender.h"

#include "control/input/M5MIDIManager.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/midi/tests/PLMIDIJackTestPeer.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

namespace {

TEST(MBStateSenderMIDI, PadsGetTheVelocitiesOfTheirControllersSet)
{
    PLMIDIJackTestPeer peer("Launchpad X");
    ASSERT_TRUE(peer.ok()) << "this test needs a running JACK server (JACK_DEFAULT_SERVER="
                           << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
    const auto midi = M5MIDIManager::mainManager();
    ASSERT_TRUE(PLWaitFor([&] { return midi->destNodeFullNameArray().contains(peer.inPort()); }))
        << qPrintable(midi->destNodeFullNameArray().join(", "));

    const auto sender = MBStateSender::create();
    sender->dataSender()->useMIDI();
    sender->dataSender()->switchToOutPortAtIndex(midi->destNodeFullNameArray().indexOf(peer.inPort()));
    const auto m = sender->dataSender()->midiSender();
    ASSERT_EQ(m->outputLabel(), peer.inPort());
    sender->resetToDefault();
    ASSERT_EQ(sender->templatesForState(1).value(0)->number(), 100) << "the Launchpad set";

    // A second state-4 template far outside a byte, and one of a type MIDI does not send.
    sender->templatesArray().lockAddObject(MBStateSenderTemplate::create(4, 300));
    sender->templatesArray().lockAddObject(MBStateSenderTemplate::create(4, 9, MBStateSenderTemplate::TypeFloat));

    const QList<PLNodeReceiver::Ptr> receivers = {
        PLNodeReceiver::createWithSrc("/MIDI/ch. 2/note [53]", false),
        PLNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [7]", false),
        PLNodeReceiver::createWithSrc("/MIDI/ch. 3/pitch wheel", false),   // neither note nor controller
        PLNodeReceiver::createWithSrc("/OSC/pad/1", false),                // not MIDI
    };
    // Note on, channel 1 (0-based), note 53: state 4 is 15, then 300 held to 127; the controller
    // on channel 0, number 7: state 1 is 100. Nothing else, and never a byte above 127.
    const QList<QByteArray> want = {QByteArray::fromHex("91350f"), QByteArray::fromHex("91357f"), QByteArray::fromHex("b00764")};
    QList<QByteArray> got;
    EXPECT_TRUE(PLMIDIDeliver([&] { sender->updateReceivers(receivers, {4, 1, 4, 4}); },
                              [&] {
                                  got += peer.takeReceived();
                                  return got.size() >= want.size();
                              },
                              [&] { got.clear(); }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    got += peer.takeReceived();
    EXPECT_EQ(got.mid(0, 3), want);
    EXPECT_EQ(m->senderType(), MIDISender::TypeController) << "the controller receiver came last";
    for (const QByteArray& b : got)
        for (qsizetype i = 1; i < b.size(); ++i)
            EXPECT_LE(quint8(b.at(i)), 127) << b.toHex().constData();
    sender->prepareToBeDeleted();
}

} // namespace
