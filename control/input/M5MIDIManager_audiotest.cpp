// MIDI in and out through a real JACK server (scripts/test starts the dummy one and names it in
// JACK_DEFAULT_SERVER): another JACK client plays the device. Other test programs may share the
// server, so only what comes from this program's own peer is looked at.
#include "control/input/M5MIDIManager.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/midi/tests/PLMIDIJackTestPeer.h"
#include "platform/osc/tests/OSCTestSupport.h"
#include "platform/testing/PLWaitFor.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture that puts a manager with only a JACK backend opposite a separate JACK client, so the
// ports seen here are real ones on the server.
class MIDIOverJack : public testing::Test {
protected:
    void SetUp() override
    {
        // The peer comes before the manager because the tests look up its ports right after
        // create(), without waiting for a rescan.
        peer = std::make_unique<PLMIDIJackTestPeer>("keyboard");
        ASSERT_TRUE(peer->ok()) << "this test needs a running JACK server (JACK_DEFAULT_SERVER="
                                << qgetenv("JACK_DEFAULT_SERVER").constData() << "); scripts/test starts one";
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("MirxTest");   // as every test program's: they leave each other out
        s.midi.backends = {std::make_shared<PLMIDIJackBackend>(s.midi.clientName)};
        s.space = space;
        s.defaults = defaults.get();
        manager = M5MIDIManager::create(std::move(s));
    }
    void TearDown() override
    {
        // When the assertion on the peer ends SetUp early, TearDown still runs and the manager is
        // null.
        if (manager)
            manager->prepareToBeDeleted();
    }

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the manager goes before the defaults it points to
    // without owning, and the defaults before the directory that holds their file.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    std::unique_ptr<PLMIDIJackTestPeer> peer;
    M5MIDIManager::Ptr manager;
};

} // namespace

TEST_F(MIDIOverJack, ANoteFromAJackPortReachesItsNode)
{
    const PLMIDINode::Ptr source = manager->findSourceNodeWithFullName(peer->outPort());
    ASSERT_TRUE(source) << qPrintable(manager->sourceNodeFullNameArray().join(", "));

    // Passing true makes the node before any MIDI arrives, so there is something to attach the
    // delegate to.
    const OSCNode::Ptr note = space->findNodeForAddress("/MIDI/ch. 1/note [60]", true);
    auto heard = std::make_shared<RecordingDelegate>();
    // The delegate is called on the MIDI input thread while the test thread polls the list, so
    // both take this lock.
    std::mutex lock;
    QList<OSCMessage::Ptr> fromPeer;
    heard->onMessage = [&](const OSCNode::Ptr&, const OSCMessage::Ptr& m) {
        if (m->msgInfo() == peer->outPort()) {
            std::lock_guard g(lock);
            fromPeer.append(m);
        }
    };
    note->addDelegate(heard);

    // 90 3c 64 is a note on for channel 1, note 60, velocity 100, hence the expected 100 / 127.
    ASSERT_TRUE(PLMIDIDeliver([&] { peer->send(QByteArray::fromHex("903c64")); }, [&] {
        std::lock_guard g(lock);
        return !fromPeer.isEmpty();
    }));
    std::lock_guard g(lock);
    EXPECT_EQ(fromPeer.first()->address(), "/MIDI/ch. 1/note [60]");
    EXPECT_DOUBLE_EQ(fromPeer.first()->calculateDoubleValue(), 100 / 127.0);
}

TEST_F(MIDIOverJack, WhatTheManagerSendsReachesAJackPort)
{
    ASSERT_TRUE(manager->findDestNodeWithFullName(peer->inPort()))
        << qPrintable(manager->destNodeFullNameArray().join(", "));
    QList<QByteArray> got;
    EXPECT_TRUE(PLMIDIDeliver(
        [&] {
            // One message goes by name through the manager and the other straight to the node, so
            // both ways out are covered. The channel argument counts from 0, so 0x90 with 0 gives
            // the status byte 90.
            EXPECT_TRUE(manager->sendMsgToDestWithFullName(PLMIDIMessage::createFromVals(0x90, 0, 60, 100), peer->inPort()));
            EXPECT_TRUE(manager->findDestNodeWithFullName(peer->inPort())->sendMsg(PLMIDIMessage::createFromVals(0x80, 0, 60, 0)));
        },
        [&] {
            // The two messages may be picked up in separate calls, so they are gathered in got and
            // the pair is looked for at every position. Messages ahead of the pair do no harm, but
            // nothing may come between its halves.
            got += peer->takeReceived();
            const QList<QByteArray> want{QByteArray::fromHex("903c64"), QByteArray::fromHex("803c00")};
            for (qsizetype i = 0; i + 2 <= got.size(); ++i)
                if (got.mid(i, 2) == want)
                    return true;
            return false;
        },
        [&] { got.clear(); }))
        << got.size();
}
