/*
 * Drives the MIDI manager, its nodes, the input queue and the port name helpers, mostly against an
 * in-memory backend instead of real hardware. A test adds ports to the backend, calls rescan() so
 * that nodes are made from them, then pushes bytes in at one end and looks at what comes out at
 * the other. Input is parsed on a thread of its own, so tests poll for it with PLWaitFor; what was
 * sent to a destination is checked directly after the call. The backend object is shared between
 * test and manager, which lets a test remove ports or the whole system while the manager runs.
 */
#include "platform/midi/PLMIDIManager.h"

#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIAlsaBackend.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLMIDITestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Gives each test a backend without ports and a manager already initialised on it. A port added in
// a test stays unknown to the manager until the test calls rescan().
class PLMIDIManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<PLMIDIVirtualBackend>();
        PLMIDIManagerSettings s;
        s.clientName = QStringLiteral("Test");
        s.backends = {backend};
        manager = std::make_unique<RecordingMIDIManager>(s);
        manager->generalInit();
    }

    PLMIDINode::Ptr source(const QString& fullName) const { return manager->findSourceNodeWithFullName(fullName); }
    PLMIDINode::Ptr dest(const QString& fullName) const { return manager->findDestNodeWithFullName(fullName); }
    // Compares everything recorded from the node so far, not just the newest message, so a stray
    // earlier message makes the wait fail too.
    bool waitForWire(const PLMIDINode::Ptr& node, const QString& wire) const
    {
        return PLWaitFor([&] { return manager->wireFrom(node) == wire; });
    }

    // Declared before the manager, so it is destroyed after it.
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    std::unique_ptr<RecordingMIDIManager> manager;
};

} // namespace

TEST_F(PLMIDIManagerTest, PortsBecomeNodesWithUniqueUsableNames)
{
    backend->addSource("Keys", "Port 1");
    backend->addSource("Keys", "Port 1");
    backend->addSource("Pad/Box*", "A?{1}");
    backend->addSource("Solo", "Solo");
    // A blank device and a name of one control character leave nothing usable, so the node is
    // expected under the stand-by name "MIDI".
    backend->addSource("  ", "\x01");
    backend->addDestination("Keys", "Port 1");
    manager->rescan();

    // The second equal port gets " 2" appended. Each reserved character becomes one underscore:
    // "A?{1}" gives "A__1_". Equal device and port names are written once, as with "Solo".
    EXPECT_EQ(manager->sourceNodeFullNameArray(),
              QStringList({"Keys:Port 1", "Keys:Port 1 2", "Pad_Box_:A__1_", "Solo", "MIDI"}));
    // Sources and destinations are numbered apart: the destination keeps "Keys:Port 1" although
    // two sources share that name.
    EXPECT_EQ(manager->destNodeFullNameArray(), QStringList({"Keys:Port 1"}));
    const PLMIDINode::Ptr keys = source("Keys:Port 1");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->name(), "Port 1");
    EXPECT_EQ(keys->deviceName(), "Keys");
    EXPECT_EQ(keys->apiName(), "Virtual");
    EXPECT_TRUE(keys->isSource());
    EXPECT_TRUE(keys->enabled());
    EXPECT_FALSE(keys->isVirtual());

    // The program's own ports stand apart from the lists.
    const PLMIDINode::Ptr in = manager->virtualSource(), out = manager->virtualDest();
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->fullName(), "To Test");
    EXPECT_EQ(in->deviceName(), "Test");
    EXPECT_TRUE(in->isVirtual() && in->isSource());
    EXPECT_EQ(out->fullName(), "From Test");
    EXPECT_TRUE(out->isVirtual() && out->isDestination());
    // Only these look-ups pass over the program's own ports; sendMsgToDestWithFullName does reach
    // "From Test", as SendingToDestinations checks.
    EXPECT_FALSE(manager->findSourceNodeWithFullName("To Test"));
    EXPECT_FALSE(manager->findDestNodeWithFullName("From Test"));
}

TEST_F(PLMIDIManagerTest, LookUpsByFullNameNameAndDevice)
{
    // "In" is a source on one device and a destination on another, so a look-up that mixed up the
    // two directions would return the wrong node.
    backend->addSource("Keys", "In");
    backend->addDestination("Keys", "Out");
    backend->addDestination("Pads", "In");
    manager->rescan();
    struct Case {
        const char* what;
        PLMIDINode::Ptr found;
        const char* fullName;   // nullptr: none
    } cases[] = {
        {"source by full name", manager->findSourceNodeWithFullName("Keys:In"), "Keys:In"},
        {"source by name", manager->findSourceNodeNamed("In"), "Keys:In"},
        {"source by a destination's name", manager->findSourceNodeWithFullName("Keys:Out"), nullptr},
        {"destination by name", manager->findDestNodeNamed("In"), "Pads:In"},
        {"destination by device", manager->findDestNodeWithDeviceName("Keys"), "Keys:Out"},
        {"destination by an unknown device", manager->findDestNodeWithDeviceName("Drums"), nullptr},
        {"an empty name", manager->findDestNodeNamed(""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fullName) {
            EXPECT_FALSE(c.found);
            continue;
        }
        // Has to be an ASSERT: the next line dereferences the node.
        ASSERT_TRUE(c.found);
        EXPECT_EQ(c.found->fullName(), c.fullName);
    }
}

TEST_F(PLMIDIManagerTest, SourcesDeliverParsedPacketsOnTheInputThread)
{
    const QString id = backend->addSource("Keys", "In");
    manager->rescan();
    const PLMIDINode::Ptr keys = source("Keys:In");
    ASSERT_TRUE(keys);
    EXPECT_TRUE(backend->isSourceOpen(id));
    // Running status: 90 is sent once and followed by two data pairs, 3c 64 and 3e 50, which must
    // come out as two complete note-on messages.
    EXPECT_TRUE(backend->sendFromSource(id, midiHex("903c643e50")));
    EXPECT_TRUE(backend->sendFromSource(id, midiHex("fe")));   // active sensing stays in the framework
    // A real-time byte may fall between a status and its data. The fe is taken out and b0 07 40 is
    // still put together around it.
    EXPECT_TRUE(backend->sendFromSource(id, midiHex("b0fe0740")));
    ASSERT_TRUE(waitForWire(keys, "903c64 903e50 b00740"));
    const auto batches = manager->batches();
    // Three packets went in, but the one holding just fe leaves no batch behind.
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].messages.size(), 2);   // one batch per packet
    EXPECT_NE(batches[0].thread, std::this_thread::get_id());
    // Both batches must come from one thread, which is what keeps packets in order.
    EXPECT_EQ(batches[0].thread, batches[1].thread);

    // Other programs reach the program's own virtual source.
    EXPECT_TRUE(backend->sendToVirtualSource("To Test", midiHex("f8")));
    EXPECT_TRUE(waitForWire(manager->virtualSource(), "f8"));
}

TEST_F(PLMIDIManagerTest, ADisabledSourceIsClosed)
{
    const QString id = backend->addSource("Keys", "In");
    manager->rescan();
    const PLMIDINode::Ptr keys = source("Keys:In");
    // Takes effect at once, without a rescan: the port is closed, so the backend has nobody to
    // deliver to and sendFromSource returns false.
    keys->setEnabled(false);
    EXPECT_FALSE(keys->enabled());
    EXPECT_FALSE(backend->isSourceOpen(id));
    EXPECT_FALSE(backend->sendFromSource(id, midiHex("903c64")));
    keys->setEnabled(true);
    EXPECT_TRUE(backend->isSourceOpen(id));
    EXPECT_TRUE(backend->sendFromSource(id, midiHex("903c65")));
    // The record holds 903c65 alone, which shows that the note refused while the source was closed
    // was not kept for later.
    EXPECT_TRUE(waitForWire(keys, "903c65"));

    manager->virtualSource()->setEnabled(false);   // the program's own port stays open
    EXPECT_TRUE(manager->virtualSource()->enabled());
}

TEST_F(PLMIDIManagerTest, RescansFollowPortsComingAndGoing)
{
    // generalInit() may already have counted changes, so all later counts are relative to this
    // one.
    const int initial = manager->setupChanges();
    manager->rescan();
    EXPECT_EQ(manager->setupChanges(), initial);   // nothing changed
    // A forced rescan reports a change even though the ports are the same.
    manager->rescan(true);
    EXPECT_EQ(manager->setupChanges(), initial + 1);

    const QString a = backend->addSource("Keys", "A");
    const QString out = backend->addDestination("Keys", "Out");
    manager->rescan();
    // Two ports found in the same rescan count as one change, hence +2 and not +3.
    EXPECT_EQ(manager->setupChanges(), initial + 2);
    const PLMIDINode::Ptr keysA = source("Keys:A"), keysOut = dest("Keys:Out");
    ASSERT_TRUE(keysA && keysOut);

    backend->addSource("Keys", "B");
    manager->rescan();
    // Node identity matters to whoever holds a pointer: a new neighbour must not replace the nodes
    // of ports that are still there.
    EXPECT_EQ(source("Keys:A"), keysA);   // kept: the same node
    EXPECT_EQ(manager->sourceNodeFullNameArray(), QStringList({"Keys:A", "Keys:B"}));

    backend->removePort(a);
    backend->removePort(out);
    manager->rescan();
    // The test's own pointers keep the removed nodes alive. They go offline and refuse to send,
    // but can still be called.
    EXPECT_FALSE(keysA->online());
    EXPECT_FALSE(keysOut->online());
    EXPECT_EQ(manager->sourceNodeFullNameArray(), QStringList({"Keys:B"}));
    EXPECT_TRUE(manager->destNodeFullNameArray().isEmpty());
    EXPECT_FALSE(keysOut->sendMsg(PLMIDIMessage::createFromVals(0x90, 0, 60, 100)));

    // A port of the same name coming back is a new node with the old full name.
    backend->addSource("Keys", "A");
    manager->rescan();
    const PLMIDINode::Ptr again = source("Keys:A");
    ASSERT_TRUE(again);
    // keysA is still held here, so its address cannot have been reused and comparing the pointers
    // is meaningful.
    EXPECT_NE(again, keysA);
}

TEST_F(PLMIDIManagerTest, NewSourcesOpenOnlyAfterTheSetupChangeDecided)
{
    const QString id = backend->addSource("Keys", "Late");
    // Starts as true so that the test also fails if the hook is never run.
    bool openDuringChange = true;
    // The hook runs inside rescan(), when the new node can already be found but its port is not
    // yet open. Disabling it there must keep the port from being opened at all, not close it
    // afterwards.
    manager->afterRebuild = [&](RecordingMIDIManager& m) {
        openDuringChange = backend->isSourceOpen(id);
        if (auto n = m.findSourceNodeWithFullName("Keys:Late"))
            n->setEnabled(false);
    };
    manager->rescan();
    EXPECT_FALSE(openDuringChange);
    EXPECT_FALSE(backend->isSourceOpen(id));
    ASSERT_TRUE(source("Keys:Late"));
    EXPECT_FALSE(source("Keys:Late")->enabled());
}

TEST_F(PLMIDIManagerTest, ALostSystemTakesItsNodesAlongAndComesBackAsNew)
{
    const QString id = backend->addSource("Keys", "In");
    manager->rescan();
    const PLMIDINode::Ptr before = source("Keys:In");
    ASSERT_TRUE(before);

    // Stands for a MIDI system that goes away; the manager takes note at the next rescan.
    backend->setAvailable(false);
    manager->rescan();
    EXPECT_TRUE(manager->sourceNodeFullNameArray().isEmpty());
    EXPECT_FALSE(before->online());
    // The program's own ports belong to the lost system as well, so neither direction works until
    // it returns.
    EXPECT_FALSE(backend->sendToVirtualSource("To Test", midiHex("f8")));
    EXPECT_FALSE(manager->virtualDest()->sendMsg(PLMIDIMessage::createFromVals(0xF8, 0, 0, 0)));

    backend->setAvailable(true);
    manager->rescan();
    const PLMIDINode::Ptr after = source("Keys:In");
    ASSERT_TRUE(after);
    // Even with the same port and name, a returned system yields a new node; pointers from before
    // stay offline and must be looked up again.
    EXPECT_NE(after, before);
    EXPECT_TRUE(backend->isSourceOpen(id));
    EXPECT_TRUE(backend->sendToVirtualSource("To Test", midiHex("fa")));
    // The f8 sent during the outage is missing from the record: it was refused, not queued.
    EXPECT_TRUE(waitForWire(manager->virtualSource(), "fa"));
    EXPECT_TRUE(manager->virtualDest()->sendMsg(PLMIDIMessage::createFromVals(0xFC, 0, 0, 0)));
    EXPECT_EQ(backend->receivedFromVirtualDestination("From Test"), QList<QByteArray>({midiHex("fc")}));
}

TEST_F(PLMIDIManagerTest, EnableStatesInSnapshots)
{
    backend->addSource("Keys", "Port 1");
    // Shares its port name with the Keys port, so an entry by plain name applies to both.
    backend->addSource("Pads", "Port 1");
    backend->addSource("Pads", "Port 2");
    manager->rescan();
    const auto keys = source("Keys:Port 1"), pads1 = source("Pads:Port 1"), pads2 = source("Pads:Port 2");
    pads2->setEnabled(false);
    EXPECT_EQ(manager->createSnapshot(),
              QVariantMap({{"fullSrc", QVariantMap({{"Keys:Port 1", true}, {"Pads:Port 1", true}, {"Pads:Port 2", false}})}}));

    // The cases run in order on the same nodes, and each expected state builds on the one before.
    // Ports a snapshot does not mention keep their state: from true, true, false the first case
    // switches off just keys, and the second switches keys and pads2 on. In the fourth, "src"
    // would switch off Port 2, but pads2 stays on because "fullSrc" is present.
    struct Case {
        const char* what;
        QVariantMap snapshot;
        bool keys, pads1, pads2;
    } cases[] = {
        {"by full name; unknown names and values that are no bool are skipped",
         {{"fullSrc", QVariantMap({{"Keys:Port 1", false}, {"Pads:Port 2", QStringLiteral("yes")}, {"Gone", true}})}},
         false, true, false},
        {"numbers count as bools", {{"fullSrc", QVariantMap({{"Keys:Port 1", 1}, {"Pads:Port 2", 1}})}}, true, true, true},
        {"by name, the older form", {{"src", QVariantMap({{"Port 1", false}})}}, false, false, true},
        {"the full names win", {{"fullSrc", QVariantMap({{"Keys:Port 1", true}})}, {"src", QVariantMap({{"Port 2", false}})}},
         true, false, true},
        {"no dictionary", {{"fullSrc", QStringLiteral("all")}}, true, false, true},
        {"nothing", {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->loadSnapshot(c.snapshot);
        EXPECT_EQ(keys->enabled(), c.keys);
        EXPECT_EQ(pads1->enabled(), c.pads1);
        EXPECT_EQ(pads2->enabled(), c.pads2);
    }
}

TEST_F(PLMIDIManagerTest, SendingToDestinations)
{
    const QString out = backend->addDestination("Synth", "In");
    backend->addSource("Synth", "Out");
    manager->rescan();
    // Channels count from 0, so channel 2 gives the status byte 92; 60 and 100 are 3c and 64 in
    // the expected bytes.
    const auto note = PLMIDIMessage::createFromVals(0x90, 2, 60, 100);
    const auto off = PLMIDIMessage::createFromVals(0x80, 2, 60, 0);

    EXPECT_TRUE(dest("Synth:In")->sendMsg(note));
    // The null entry is skipped: the messages around it are sent and the call still succeeds.
    EXPECT_TRUE(dest("Synth:In")->sendMessages({off, nullptr, note}));
    EXPECT_TRUE(manager->sendMsgToDestWithFullName(off, "Synth:In"));
    EXPECT_EQ(backend->receivedAtDestination(out),
              QList<QByteArray>({midiHex("923c64"), midiHex("823c00"), midiHex("923c64"), midiHex("823c00")}));

    EXPECT_TRUE(manager->sendMsgToDestWithFullName(note, "From Test"));   // the program's own port
    EXPECT_EQ(backend->receivedFromVirtualDestination("From Test"), QList<QByteArray>({midiHex("923c64")}));

    EXPECT_FALSE(manager->sendMsgToDestWithFullName(note, "Nobody:In"));
    EXPECT_FALSE(manager->sendMsgToDestWithFullName(nullptr, "Synth:In"));
    EXPECT_FALSE(dest("Synth:In")->sendMsg(nullptr));
    // A source node cannot be sent to, even though it is online.
    EXPECT_FALSE(source("Synth:Out")->sendMsg(note));
    // Still the four messages from above, so none of the refused calls let anything through.
    EXPECT_EQ(backend->receivedAtDestination(out).size(), 4);
}

namespace {

// In-process ports whose outputs keep clock grids (as JACK's do), each grid handed over recorded.
class GridBackend : public PLMIDIVirtualBackend {
public:
    GridBackend() : PLMIDIVirtualBackend(QStringLiteral("Grid")) {}
    // Wraps the base class's connection, so the bytes still end up where
    // receivedFromVirtualDestination() finds them.
    std::unique_ptr<PLMIDIOutputConnection> openVirtualDestination(const QString& name) override
    {
        return std::make_unique<Output>(PLMIDIVirtualBackend::openVirtualDestination(name), grids);
    }
    // Shared with each connection handed out, so the record stays valid whichever of the two goes
    // first.
    std::shared_ptr<QList<PLMIDIClockGrid>> grids = std::make_shared<QList<PLMIDIClockGrid>>();

private:
    struct Output : PLMIDIOutputConnection {
        Output(std::unique_ptr<PLMIDIOutputConnection> to, std::shared_ptr<QList<PLMIDIClockGrid>> g)
            : out(std::move(to)), grids(std::move(g)) {}
        bool send(const unsigned char* b, std::size_t n) override { return out->send(b, n); }
        // True means that this connection keeps the grid. It is also the answer for the stopped
        // grid of the last step, so taking ticks again cannot depend on this value alone.
        bool setClockGrid(const PLMIDIClockGrid& g) override
        {
            grids->append(g);
            return true;
        }
        std::unique_ptr<PLMIDIOutputConnection> out;
        std::shared_ptr<QList<PLMIDIClockGrid>> grids;
    };
};

} // namespace

TEST(PLMIDINodeClockGrid, ConnectionsKeepingAGridLeaveOutItsOwnersTicksSentAsMessages)
{
    // The program's own port reaches both systems: the grid goes to the one that keeps it, the
    // owner's stamped ticks to the other only; other messages to both, and so do the ticks of
    // another clock on the port (one passed on from outside). Stopped, both take ticks again.
    const auto plain = std::make_shared<PLMIDIVirtualBackend>();
    const auto grid = std::make_shared<GridBackend>();
    PLMIDIManagerSettings s;
    s.clientName = QStringLiteral("Test");
    s.backends = {plain, grid};
    PLMIDIManager manager(std::move(s));
    manager.generalInit();
    const PLMIDINode::Ptr own = manager.virtualDest();
    ASSERT_TRUE(own);
    // Carries no stamp (0). Whether a tick is left out is settled by the owner number given to
    // sendMessages(), compared with the grid's serial.
    const auto tick = PLMIDIMessage::createWithType(0xF8, 0, 0);
    const auto start = PLMIDIMessage::createWithType(0xFA, 0, 0);
    // Owner 7 matches serial 7, so the connection keeping the grid gets fa without f8. Owners 0
    // and 8 do not match, so both connections get f8 and fa. The answer is false in each step
    // because the plain backend keeps no grid.
    const struct {
        const char* what;
        PLMIDIClockGrid grid;
        bool all;         // setClockGrid's answer
        std::uint64_t tickOwner;   // whose ticks are sent
        QByteArray plainGot, gridGot;
    } steps[] = {
        {"a grid", {7, 1, 1000, 20, 5000}, false, 7, "\xf8\xfa", "\xfa"},
        {"another clock's ticks beside the grid", {7, 1, 1000, 20, 5000}, false, 0, "\xf8\xfa", "\xf8\xfa"},
        {"another grid's ticks beside it", {7, 1, 1000, 20, 5000}, false, 8, "\xf8\xfa", "\xf8\xfa"},
        {"stopped", {7}, false, 7, "\xf8\xfa", "\xf8\xfa"},
    };
    for (const auto& c : steps) {
        const qsizetype before = grid->grids->size();
        EXPECT_EQ(own->setClockGrid(c.grid), c.all) << c.what;
        // Each step must hand over exactly one grid, even when it equals the one before.
        ASSERT_EQ(grid->grids->size(), before + 1) << c.what;
        EXPECT_EQ(grid->grids->last().serial, c.grid.serial) << c.what;
        // The backends' records grow over all steps, so each step compares only what was added
        // after these marks.
        const qsizetype p = plain->receivedFromVirtualDestination("From Test").size();
        const qsizetype g = grid->receivedFromVirtualDestination("From Test").size();
        // Leaving the tick out on one connection does not count as a failure to send.
        EXPECT_TRUE(own->sendMessages({tick, start}, c.tickOwner)) << c.what;
        // Joins the packets, so the check holds whether tick and start travel together or apart.
        const auto joined = [](const QList<QByteArray>& l, qsizetype from) {
            QByteArray all;
            for (qsizetype i = from; i < l.size(); ++i)
                all += l[i];
            return all;
        };
        EXPECT_EQ(joined(plain->receivedFromVirtualDestination("From Test"), p), c.plainGot) << c.what;
        EXPECT_EQ(joined(grid->receivedFromVirtualDestination("From Test"), g), c.gridGot) << c.what;
    }
    manager.prepareToBeDeleted();
}

TEST_F(PLMIDIManagerTest, TimecodeIsKeptBeforeEachTimecodeMessageArrives)
{
    const QString id = backend->addSource("Clock", "Out");
    manager->rescan();
    const PLMIDINode::Ptr clock = source("Clock:Out");
    // 00:00:01:00 at 25 fps, then one piece more, in one packet with a clock in between.
    backend->sendFromSource(id, midiHex("f100f110f121f130f140f150f160f172 f8 f101"));
    // Nine quarter frames end nine batches; the f8 has no batch of its own and goes with the
    // ninth.
    ASSERT_TRUE(PLWaitFor([&] { return manager->batches().size() == 9; }));
    const auto batches = manager->batches();
    // The time encoded by the eight pieces is that of the first. The eighth comes seven quarter
    // frames later, 7 / 4 = 1.75 frames at 25 fps, which gives 1.07 s.
    EXPECT_DOUBLE_EQ(batches[7].timecode, 1 + 1.75 / 25);
    EXPECT_EQ(midiWire(batches[8].messages), "f8 f101");   // a batch ends after each timecode message
    // One more quarter frame makes two whole frames: 1.08 s.
    EXPECT_DOUBLE_EQ(batches[8].timecode, 1 + 2.0 / 25);
    EXPECT_DOUBLE_EQ(clock->MTCQuarterFrameSMPTEAsDouble(), 1 + 2.0 / 25);
    EXPECT_DOUBLE_EQ(clock->MTCFPS(), 25.0);

    // The hour byte 60 holds the rate in bits 5 and 6: both set means 30 fps, with hour 0. A full
    // frame sets time and rate at once, without waiting for eight pieces.
    backend->sendFromSource(id, midiHex("f07f7f010160000000f7"));   // full frame 00:00:00:00 at 30
    ASSERT_TRUE(PLWaitFor([&] { return manager->batches().size() == 10; }));
    EXPECT_DOUBLE_EQ(clock->MTCFPS(), 30.0);
    EXPECT_DOUBLE_EQ(clock->MTCQuarterFrameSMPTEAsDouble(), 0.0);
}

TEST_F(PLMIDIManagerTest, MalformedInputIsDroppedAndLoggedPerBurst)
{
    const QString id = backend->addSource("Noisy", "Out");
    manager->rescan();
    const PLMIDINode::Ptr noisy = source("Noisy:Out");
    PLLogCapture log;
    // Each packet is data without a status, then an f7 that ends no system exclusive message.
    for (int i = 0; i < 5; ++i)
        backend->sendFromSource(id, midiHex("3c64f7"));
    backend->sendFromSource(id, midiHex("903c64"));
    // Input is handled in order, so once this note has arrived the bad packets before it are done
    // with. The record equals the note alone: none of them produced a message.
    ASSERT_TRUE(waitForWire(noisy, "903c64"));
    const int lines = log.count("malformed MIDI");
    EXPECT_GE(lines, 1);
    // Five bad packets in quick succession must share log lines, so that a noisy device cannot
    // flood the log.
    EXPECT_LT(lines, 5);
    EXPECT_TRUE(log.has("Noisy:Out"));
}

TEST_F(PLMIDIManagerTest, TeardownClosesEverything)
{
    const QString id = backend->addSource("Keys", "In");
    backend->addDestination("Keys", "Out");
    manager->rescan();
    const PLMIDINode::Ptr in = source("Keys:In"), out = dest("Keys:Out"), own = manager->virtualDest();
    manager->prepareToBeDeleted();
    // A second call must do no harm.
    manager->prepareToBeDeleted();
    EXPECT_TRUE(manager->deleted());
    EXPECT_FALSE(in->online());
    EXPECT_FALSE(backend->isSourceOpen(id));
    EXPECT_FALSE(out->sendMsg(PLMIDIMessage::createFromVals(0xF8, 0, 0, 0)));
    EXPECT_FALSE(own->sendMsg(PLMIDIMessage::createFromVals(0xF8, 0, 0, 0)));
    EXPECT_TRUE(manager->sourceNodeFullNameArray().isEmpty());
    backend->addSource("Keys", "Late");
    // After teardown a rescan must not bring nodes back, even with a new port waiting.
    manager->rescan();
    EXPECT_TRUE(manager->sourceNodeFullNameArray().isEmpty());
}

// With no MIDI system on the machine (no ALSA sequencer device, no JACK server) the system
// backends list nothing, open nothing and return at once.
TEST(PLMIDISystemBackends, WithoutAMIDISystemNothingIsListedOrOpened)
{
    const QByteArray savedServer = qgetenv("JACK_DEFAULT_SERVER");
    // Points the JACK library at a server name made unlikely to exist by the process id, so a
    // server running on the machine is not found.
    qputenv("JACK_DEFAULT_SERVER", QByteArray("mirx-no-such-server-") + QByteArray::number(qint64(::getpid())));
    // ALSA is not redirected like this, so its checks run just where the sequencer device cannot
    // be opened.
    const bool alsaDevice = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
    {
        // This scope ends the manager and the log capture before the environment is put back.
        PLLogCapture log;
        PLMIDIManagerSettings s;
        s.clientName = QStringLiteral("MirxTest");
        s.backends = PLMIDIManager::systemBackends(s.clientName);
        RecordingMIDIManager m(s);
        m.generalInit();
        m.rescan(true);
        m.rescan(true);
        const auto jack = s.backends.at(1);
        EXPECT_EQ(jack->apiName(), "JACK");
        EXPECT_FALSE(jack->isAvailable());
        EXPECT_TRUE(jack->sources().isEmpty());
        EXPECT_FALSE(jack->openSource({"x:y", "x", "y"}, [](const unsigned char*, std::size_t) {}));
        EXPECT_FALSE(jack->openVirtualDestination("From MirxTest"));
        // generalInit() and two forced rescans ran into the missing server, yet it is logged once.
        EXPECT_EQ(log.count("JACK MIDI not available"), 1);
        if (!alsaDevice) {
            const auto alsa = s.backends.at(0);
            EXPECT_FALSE(alsa->isAvailable());
            EXPECT_TRUE(alsa->sources().isEmpty());
            EXPECT_TRUE(alsa->destinations().isEmpty());
            EXPECT_FALSE(alsa->openDestination({"x:y 1:0", "x", "y"}));
            EXPECT_EQ(log.count("ALSA MIDI not available"), 1);
            EXPECT_TRUE(m.sourceNodeFullNameArray().isEmpty());
            EXPECT_FALSE(m.virtualDest()->sendMsg(PLMIDIMessage::createFromVals(0xF8, 0, 0, 0)));
        }
        m.prepareToBeDeleted();
    }
    // Null means the variable was not set before; writing it back would leave it set but empty, so
    // it is removed.
    if (savedServer.isNull())
        qunsetenv("JACK_DEFAULT_SERVER");
    else
        qputenv("JACK_DEFAULT_SERVER", savedServer);
}

TEST(PLMIDISystemBackends, PortNames)
{
    // ALSA names lose the closing client and port numbers (" 14:0") and are then split at the
    // first colon; without a colon left, as in "Lonely", the name serves as device too. JACK names
    // are only split at the first colon, so later colons and numbers stay in the port name.
    struct Split {
        const char* raw;
        bool alsa;
        const char* device;   // nullptr: refused
        const char* name;
    } splits[] = {
        {"Midi Through:Midi Through Port-0 14:0", true, "Midi Through", "Midi Through Port-0"},
        {"nanoKONTROL2:nanoKONTROL2 _ CTRL 24:0", true, "nanoKONTROL2", "nanoKONTROL2 _ CTRL"},
        {"Lonely 20:0", true, "Lonely", "Lonely"},
        {"  ", true, nullptr, nullptr},
        {"system:midi_capture_1", false, "system", "midi_capture_1"},
        {"a2j:Midi Through [14] (capture): Port-0", false, "a2j", "Midi Through [14] (capture): Port-0"},
        {"Mirx6-01:To Mirx 2:0", false, "Mirx6-01", "To Mirx 2:0"},   // only ALSA names end in numbers
        {"", false, nullptr, nullptr},
    };
    for (const Split& c : splits) {
        SCOPED_TRACE(c.raw);
        PLMIDIPortInfo info;
        const bool ok = c.alsa ? PLMIDIAlsaBackend::splitPortName(c.raw, &info) : PLMIDIJackBackend::splitPortName(c.raw, &info);
        ASSERT_EQ(ok, c.device != nullptr);
        if (!ok)
            continue;
        // The id keeps the raw name, numbers included, since that is what identifies the port to
        // its system.
        EXPECT_EQ(info.id, c.raw);
        EXPECT_EQ(info.device, c.device);
        EXPECT_EQ(info.name, c.name);
    }
}

TEST(PLMIDISystemBackends, OwnClientNames)
{
    // JACK makes a taken client name unique by adding a dash and a number. So the plain name and
    // the name with a dash and digits count as own; a bare dash, other characters or another
    // letter case do not.
    struct Own {
        const char* device;
        bool own;
    } owns[] = {
        {"Mirx6", true}, {"Mirx6-01", true}, {"Mirx6-123", true}, {"Mirx6-", false},
        {"Mirx6-x1", false}, {"Mirx60", false}, {"mirx6", false}, {"Other", false},
    };
    for (const Own& c : owns) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(PLMIDIJackBackend::isOwnClientName(c.device, "Mirx6"), c.own);
    }
}

TEST(PLMIDINode, SanitizedNames)
{
    // Reserved characters are replaced one for one, brackets stay, outer blanks and control
    // characters (tabs too) are removed. If nothing is left the name becomes "MIDI", and length is
    // cut at 256.
    struct Case {
        QString in, out;
    } cases[] = {
        {"Keys", "Keys"},
        {"a/b", "a_b"},
        {"#*,?{}", "______"},
        {"ctrl [7]", "ctrl [7]"},
        {"  padded  ", "padded"},
        {QString("tab\there\x01"), "tabhere"},
        {"", "MIDI"},
        {"\x02\x03", "MIDI"},
        {QString(300, 'x'), QString(256, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(PLMIDINode::sanitizedName(c.in), c.out);
    }
}

TEST(PLMIDIInputQueue, BoundedAndInOrder)
{
    // Guards the list, which the queue's thread fills while the test reads it.
    std::mutex lock;
    QList<QByteArray> got;
    PLMIDIInputQueue q([&](PLMIDIInputStream&, const unsigned char* b, std::size_t n) {
        std::lock_guard g(lock);
        got.append(QByteArray(reinterpret_cast<const char*>(b), qsizetype(n)));
    });
    auto stream = std::make_shared<PLMIDIInputStream>();
    const QByteArray big(qsizetype(PLMIDIInputQueue::kMaxPacketBytes) + 1, '\x01');
    EXPECT_FALSE(q.push(stream, reinterpret_cast<const unsigned char*>(big.constData()), std::size_t(big.size())));
    EXPECT_FALSE(q.push(nullptr, reinterpret_cast<const unsigned char*>("\xF8"), 1));
    EXPECT_FALSE(q.push(stream, reinterpret_cast<const unsigned char*>("\xF8"), 0));
    // One packet too large, one without a stream and one without bytes. Reading the count also
    // resets it, hence 0 on the next line.
    EXPECT_EQ(q.takeDroppedCount(), 3u);
    EXPECT_EQ(q.takeDroppedCount(), 0u);

    // Before the thread starts, packets wait, up to the bound.
    for (int i = 0; i < PLMIDIInputQueue::kMaxPackets; ++i) {
        // Numbers the packets so that their order can be checked later; values wrap after 127, so
        // packet 130 carries 2.
        const unsigned char b = std::uint8_t(i & 0x7F);
        ASSERT_TRUE(q.push(stream, &b, 1));
    }
    const unsigned char extra = 0x7F;
    // A full queue refuses the newcomer and keeps what is waiting; the order check below would
    // fail if the oldest packet had been pushed out instead.
    EXPECT_FALSE(q.push(stream, &extra, 1));
    EXPECT_EQ(q.takeDroppedCount(), 1u);
    q.start();
    ASSERT_TRUE(PLWaitFor([&] {
        std::lock_guard g(lock);
        return got.size() == PLMIDIInputQueue::kMaxPackets;
    }));
    {
        std::lock_guard g(lock);
        for (int i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::uint8_t(got[i].at(0)), std::uint8_t(i & 0x7F));
    }
    q.stop();
    // A stopped queue takes no more packets.
    EXPECT_FALSE(q.push(stream, &extra, 1));
}

