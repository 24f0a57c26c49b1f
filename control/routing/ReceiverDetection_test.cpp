/*
 * Exercises learning runs and the helpers that apply their records to receivers. The first two
 * tests build range records by hand and check address expansion and binding without a run; the
 * others start a run, feed it presses and read what its callback handed over. Presses mostly come
 * as detect notifications posted on main, so their records can be counted right after the call;
 * the last test sends MIDI through the backend and has to wait. The runs made by one fixture write
 * into one shared recorder.
 */
#include "control/routing/ReceiverDetection.h"

#include "control/routing/tests/ReceiverTestSupport.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"

#include <thread>

namespace {

// A run that records what main is handed, and whether its lock was free each time learning started.
struct Recorder {
    std::mutex lock;
    QList<ReceiverDetection> records;
    QList<bool> mainThread;
    qsizetype count()
    {
        std::lock_guard g(lock);
        return records.size();
    }
    // An index past the end gives a default record (empty address, flags off) instead of failing,
    // because QList::value does; tests therefore assert the count first.
    ReceiverDetection at(qsizetype i)
    {
        std::lock_guard g(lock);
        return records.value(i);
    }
};

// Overrides the one hook through which a run starts learning, so both the first start and each
// re-arm are counted and probed for a held lock.
class CheckedRun : public ReceiverDetectionRun {
public:
    using ReceiverDetectionRun::ReceiverDetectionRun;
    std::atomic<int> learnStarts = 0;
    std::atomic<int> learnStartsUnderLock = 0;

protected:
    void _startLearning(BoolNodeReceiver& receiver, int kindIndex) override
    {
        // Asked from another thread: std::mutex cannot be tried by its holder.
        bool free = false;
        // The join comes before free is read, so a plain bool is enough. If the calling thread
        // held the lock during this hook, the probe would answer false and the start would be
        // counted as one under the lock.
        std::thread([&] { free = detectLockIsFree(); }).join();
        ++learnStarts;
        if (!free)
            ++learnStartsUnderLock;
        // The base call does the actual learning; without it the receiver would never be armed and
        // the detectFlag checks would fail.
        ReceiverDetectionRun::_startLearning(receiver, kindIndex);
    }
};

class ReceiverDetectionTest : public ReceiverTest {
protected:
    // Built with make_shared because create would return the base class, without the counters.
    // Shared ownership is still needed, as the run uses enable_shared_from_this.
    std::shared_ptr<CheckedRun> makeRun()
    {
        // The callback holds its own reference to the recorder rather than the fixture's this, so
        // a record delivered late still finds a live list.
        auto rec = recorder;
        auto run = std::make_shared<CheckedRun>(QStringLiteral("Test 'Detect' Receiver"), [rec](const ReceiverDetection& d) {
            std::lock_guard g(rec->lock);
            rec->records << d;
            rec->mainThread << isMainThread();
        }, space);
        return run;
    }
    // A press as the MIDI input announces it, on this (main) thread.
    void press(const QString& address, const QString& notification = PLNodeReceiver::kMIDIDetectNotification)
    {
        // The node is created when missing, so a test can press an address that nothing has used
        // yet.
        const auto node = space->findNodeForAddress(address, true);
        NotificationCenter::defaultCenter().post(notification, nullptr, {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
    }
    // Sets just what completesRange reads. srcType stays 0 and lastMessage null, so such a record
    // names no sender to echo to.
    ReceiverDetection rangeRecord(const QString& first, const QString& last)
    {
        ReceiverDetection d;
        d.detectingRange = true;
        d.rangeStartAddress = first;
        d.rangeEndAddress = last;
        return d;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST_F(ReceiverDetectionTest, RangeAddressesRunFirstToLastAndStopAtTheTargets)
{
    const struct {
        const char* first;
        const char* last;
        qsizetype max;
        QStringList expected;
    } cases[] = {
        {"/MIDI/ch. 1/note [36]", "/MIDI/ch. 1/note [39]", 16,
         {"/MIDI/ch. 1/note [36]", "/MIDI/ch. 1/note [37]", "/MIDI/ch. 1/note [38]", "/MIDI/ch. 1/note [39]"}},
        {"/OSC/fader9", "/OSC/fader12", 16, {"/OSC/fader9", "/OSC/fader10", "/OSC/fader11", "/OSC/fader12"}},   // a decade
        {"/OSC/fader12", "/OSC/fader9", 2, {"/OSC/fader12", "/OSC/fader11"}},
        // Far longer than any list may be: only the targets' count is ever built.
        {"/x/0", "/x/2000000000", 3, {"/x/0", "/x/1", "/x/2"}},
        {"/a/1/b/2", "/a/3/b/5", 4, {"/a/1/b/2", "/a/2/b/2", "/a/3/b/2", "/a/1/b/3"}},
        {"/OSC/fader9", "/OSC/fader12", 0, {}},
        {"/OSC/a1", "/OSC/b2", 16, {}},   // no range
        // Corners from the network are sanitised like typed addresses.
        {"/OSC//{fa}der9/", "/OSC/{fa}der10", 16, {"/OSC/_fa_der9", "/OSC/_fa_der10"}},
    };
    // Where two numbers differ, the first one runs fastest: /a/1/b/2 to /a/3/b/5 steps a through
    // 1, 2, 3 and then wraps to /a/1/b/3. The full block would be 3 x 4 = 12 addresses, cut to 4
    // here. A first corner above the last counts down, and the cut keeps the first corner's end.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " -> " + c.last);
        EXPECT_EQ(detectionRangeAddresses(rangeRecord(c.first, c.last), c.max), c.expected);
    }
}

TEST_F(ReceiverDetectionTest, RangeBindsTargetsInOrderWithTheSendersEchoDestination)
{
    std::vector<std::shared_ptr<PLNodeReceiver>> targets;
    for (int i = 0; i < 6; ++i)
        targets.push_back(BoolNodeReceiver::createWithSrc(QStringLiteral("/OSC/keep%1").arg(i), false, space));

    ReceiverDetection d = rangeRecord("/MIDI/ch. 1/note [36]", "/MIDI/ch. 1/note [39]");
    d.srcType = PLNodeReceiver::SrcMIDI;
    // The second corner's message, as the MIDI input made it.
    ASSERT_TRUE(backend->sendFromSource(synthIn, QByteArray::fromHex("902740")));
    // The message arrives on the input thread, so the node and its last message are polled for.
    // The condition also stores the message in the record, and a null one keeps the wait going.
    ASSERT_TRUE(PLWaitFor([&] {
        const auto node = space->findNodeForAddress("/MIDI/ch. 1/note [39]");
        return node && (d.lastMessage = node->lastReceivedMessage());
    }));
    EXPECT_EQ(detectionEchoDestination(d), kSynth);

    // Notes 36 to 39 make four addresses for six targets, so targets 4 and 5 must keep the sources
    // they were created with.
    ASSERT_EQ(applyDetectedRange(d, targets), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QString address = QStringLiteral("/MIDI/ch. 1/note [%1]").arg(36 + i);
        EXPECT_EQ(targets[i]->srcString(), address);
        EXPECT_TRUE(targets[i]->enabled());   // its node was made
        EXPECT_TRUE(space->findNodeForAddress(address));
        EXPECT_EQ(targets[i]->echoOutPortName(), kSynth);
    }
    EXPECT_EQ(targets[4]->srcString(), "/OSC/keep4");
    EXPECT_EQ(targets[5]->srcString(), "/OSC/keep5");

    // Fewer targets than addresses: the rest is never made.
    const std::vector<std::shared_ptr<PLNodeReceiver>> two(targets.begin(), targets.begin() + 2);
    EXPECT_EQ(applyDetectedRange(rangeRecord("/OSC/fader9", "/OSC/fader12"), two), 2);
    EXPECT_EQ(two[1]->srcString(), "/OSC/fader10");
    // fader11 would be the third address of the range. Its node being absent shows that the range
    // was cut before nodes were made, not just before targets were bound.
    EXPECT_FALSE(space->findNodeForAddress("/OSC/fader11"));

    // Sanitised names only reach the space and the targets.
    EXPECT_EQ(applyDetectedRange(rangeRecord("/OSC/{fa}der1", "/OSC/{fa}der2"), two), 2);
    EXPECT_EQ(two[0]->srcString(), "/OSC/_fa_der1");
    EXPECT_FALSE(space->findNodeForAddress("/OSC/{fa}der1"));

    // No range: nothing changes. An OSC press without an output gives no echo destination.
    EXPECT_EQ(applyDetectedRange(rangeRecord("/OSC/a1", "/OSC/b2"), targets), 0);
    EXPECT_EQ(targets[0]->srcString(), "/OSC/_fa_der1");
    // Changes the type alone; the MIDI message stays in the record, so the echo lookup has to
    // follow srcType.
    d.srcType = PLNodeReceiver::SrcOSC;
    EXPECT_TRUE(detectionEchoDestination(d).isEmpty());
}

// Presses controls 1, 1, 2, 1. The second repeats the last address; the fourth repeats an earlier
// one while the last was 2, so only matchesExistingRxrAddress can flag it.
TEST_F(ReceiverDetectionTest, ContinuousRunSkipsRepeatsAndReArmsWithoutItsLock)
{
    const auto run = makeRun();
    // Set before start, which begins learning with the kind stored at that moment.
    run->setDetectKind(DetectKindMIDI);
    const auto rxr = run->start(DetectStyleContinuous);
    ASSERT_TRUE(rxr);
    EXPECT_EQ(rxr->receiverDescription(), "Test 'Detect' Receiver");
    EXPECT_TRUE(rxr->detectFlag());
    EXPECT_EQ(rxr->detectState(), PLNodeReceiver::DetectMIDI);
    EXPECT_TRUE(run->detectingCont());
    EXPECT_FALSE(run->detectingRange());

    const auto target = BoolNodeReceiver::createWithSrc(QString(), false, space);
    const QStringList presses = {"/MIDI/ch. 1/ctrl [1]", "/MIDI/ch. 1/ctrl [1]", "/MIDI/ch. 1/ctrl [2]", "/MIDI/ch. 1/ctrl [1]"};
    for (const QString& address : presses)
        press(address);
    ASSERT_EQ(recorder->count(), 4);   // one record per press; the re-arm's disabling is none
    const bool expectedRepeat[] = {false, true, false, true};
    const bool expectedLast[] = {false, true, false, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ReceiverDetection d = recorder->at(i);
        EXPECT_EQ(d.rxr, rxr);
        EXPECT_EQ(d.address, presses[i]);
        EXPECT_EQ(d.srcType, PLNodeReceiver::SrcMIDI);
        EXPECT_TRUE(d.detectingCont);
        EXPECT_EQ(d.repeatsAnAddress(), expectedRepeat[i]);
        EXPECT_EQ(d.matchesLastDetectedAddress, expectedLast[i]);
        EXPECT_FALSE(d.completesRange());
        // Reset for each record, so that a skipped repeat shows as the untouched source and not as
        // an address left by the previous round.
        target->setSrcString("/OSC/untouched");
        EXPECT_EQ(applyDetectedAddress(d, *target), !expectedRepeat[i]);
        EXPECT_EQ(target->srcString(), expectedRepeat[i] ? QString("/OSC/untouched") : presses[i]);
    }
    EXPECT_TRUE(rxr->detectFlag());   // armed for the next press
    EXPECT_EQ(run->detectedAddresses(), (QStringList{"/MIDI/ch. 1/ctrl [1]", "/MIDI/ch. 1/ctrl [2]"}));
    // One learning start from start itself and one re-arm after each of the four presses, repeats
    // included: 1 + 4 = 5.
    EXPECT_EQ(run->learnStarts.load(), 5);
    EXPECT_EQ(run->learnStartsUnderLock.load(), 0);

    // Another kind selected meanwhile is the one re-armed; the run ends with the receiver gone.
    run->setDetectKind(DetectKindOSC);
    // The receiver is still armed for MIDI here, since setDetectKind only stores the index; the
    // press uses up that arming and the re-arm then reads OSC.
    press("/MIDI/ch. 1/ctrl [3]");
    EXPECT_EQ(rxr->detectState(), PLNodeReceiver::DetectOSC);
    run->stop();
    // The run has dropped its receiver by now; the test's own reference is what allows this look
    // at it.
    EXPECT_TRUE(rxr->deleted());
    EXPECT_FALSE(run->detectRxr());
    EXPECT_FALSE(run->running());
    EXPECT_TRUE(run->detectedAddresses().isEmpty());
}

// No kind is set, so the run learns with its default, DetectKindAll, and takes the OSC presses.
TEST_F(ReceiverDetectionTest, RangeRunTakesTwoDifferentCorners)
{
    const auto run = makeRun();
    const auto rxr = run->start(DetectStyleRange);
    EXPECT_FALSE(run->hasFirstCorner());
    press("/OSC/fader9", PLNodeReceiver::kOSCDetectNotification);
    EXPECT_TRUE(run->hasFirstCorner());
    press("/OSC/fader9", PLNodeReceiver::kOSCDetectNotification);   // the same control only re-arms
    EXPECT_TRUE(rxr->detectFlag());
    press("/OSC/fader12", PLNodeReceiver::kOSCDetectNotification);
    // The repeated corner is handed on too, as a record that completes nothing, so three presses
    // give three records.
    ASSERT_EQ(recorder->count(), 3);
    EXPECT_FALSE(recorder->at(0).completesRange());
    EXPECT_FALSE(recorder->at(1).completesRange());
    const ReceiverDetection last = recorder->at(2);
    ASSERT_TRUE(last.completesRange());
    EXPECT_EQ(last.rangeStartAddress, "/OSC/fader9");
    EXPECT_EQ(last.rangeEndAddress, "/OSC/fader12");
    EXPECT_FALSE(rxr->detectFlag());   // the second corner ends learning
    EXPECT_EQ(run->learnStartsUnderLock.load(), 0);
}

TEST_F(ReceiverDetectionTest, RunsAreIndependentAndStopHandingOnWhenDeleted)
{
    const auto cont = makeRun();
    const auto single = makeRun();
    const auto learner = cont->start(DetectStyleContinuous);
    const auto idle = single->start(DetectStyleSingle);
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->detectFlag());   // single style: the tab's own target learns
    EXPECT_FALSE(single->running());

    // A press taken by another receiver reaches the run it reports to, without re-arming anything.
    space->findNodeForAddress("/OSC/x", true);
    const auto other = BoolNodeReceiver::createWithSrc("/OSC/x", true, space);
    ASSERT_TRUE(other->enabled());
    single->detectionReported(other.get());
    ASSERT_EQ(recorder->count(), 1);
    EXPECT_FALSE(recorder->at(0).matchesLastDetectedAddress);
    EXPECT_FALSE(single->isDetectRxr(recorder->at(0).rxr));
    EXPECT_TRUE(cont->detectedAddresses().isEmpty());
    EXPECT_TRUE(learner->detectFlag());

    cont->prepareToBeDeleted();
    EXPECT_TRUE(learner->deleted());
    cont->detectionReported(other.get());
    EXPECT_EQ(recorder->count(), 1);
    // Deletion is final: a later start gives null instead of a fresh learning receiver.
    EXPECT_FALSE(cont->start(DetectStyleContinuous));
}

TEST_F(ReceiverDetectionTest, PressesFromTheMIDIThreadAreAppliedOnMain)
{
    const auto run = makeRun();
    run->setDetectKind(DetectKindMIDI);
    run->start(DetectStyleContinuous);
    ASSERT_TRUE(backend->sendFromSource(synthIn, QByteArray::fromHex("b00740")));
    // Waiting for each record before the next send keeps record 0 tied to controller 7 and record
    // 1 to controller 8.
    ASSERT_TRUE(PLWaitFor([&] { return recorder->count() == 1; }));
    ASSERT_TRUE(backend->sendFromSource(synthIn, QByteArray::fromHex("b00840")));
    ASSERT_TRUE(PLWaitFor([&] { return recorder->count() == 2; }));
    EXPECT_EQ(recorder->at(0).address, "/MIDI/ch. 1/ctrl [7]");
    EXPECT_EQ(recorder->at(1).address, "/MIDI/ch. 1/ctrl [8]");
    EXPECT_EQ(recorder->at(1).echoOutPortName, kSynth);
    // mainThread is read directly under the lock; calling count() or at() from here would lock the
    // same non-recursive mutex twice.
    std::lock_guard g(recorder->lock);
    EXPECT_EQ(recorder->mainThread, (QList<bool>{true, true}));
}
