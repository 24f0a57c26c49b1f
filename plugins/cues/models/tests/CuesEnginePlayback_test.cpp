// The playback of a cue list: recomputes, media cues through the host, several lists on one tick,
// jumps from another thread during ticks, and what an ordinary tick allocates.
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"

#include "control/routing/BoolNodeReceiver.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Records each load and eject as a line of text in call order, so a test can compare the whole
// history in one go, repeated calls included.
struct Host : CuesEngineHost {
    explicit Host(QString n) : name(std::move(n)) {}
    QString cuesPluginName() const override { return name; }
    QStringList cuesLayerNames() const override { return layers; }
    void cuesLoadFileOnLayer(const QString& layer, const QString& path) override
    {
        // The throw comes before the lock and before the event is added, so a failed load leaves
        // both the history and the settled path as they were.
        if (throwOnLoad)
            throw std::runtime_error("layer gone");
        std::lock_guard g(lock);
        events.append(QStringLiteral("load %1 %2").arg(layer, path));
        // Remembered so that cuesSettledFilePathOnLayer can report the file as loaded; an eject
        // clears it again.
        settled = path;
    }
    void cuesEjectLayer(const QString& layer) override
    {
        std::lock_guard g(lock);
        events.append(QStringLiteral("eject %1").arg(layer));
        settled.clear();
    }
    // The layer name is ignored: one path serves the whole host, which is enough while a test uses
    // a single layer.
    QString cuesSettledFilePathOnLayer(const QString&) const override
    {
        std::lock_guard g(lock);
        return settled;
    }
    QString name;
    QStringList layers;
    bool throwOnLoad = false;
    // Guards events and settled against calls from several threads, and is mutable because the
    // const query above has to take it too.
    mutable std::mutex lock;
    QStringList events;
    QString settled;
};

// Counts the messages a node receives and notices two arriving at once.
struct Watcher : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        // fetch_add returns the count before this call, so anything but 0 means another thread is
        // still inside. The flag is never cleared here, so one overlap during a run is enough to
        // be seen at its end.
        if (inFlight.fetch_add(1) != 0)
            overlapped.store(true);
        ++messages;
        // A null message or one without values still counts as a message, just not as a one. The
        // comparison is exact because a fired event is expected to send precisely 1.
        if (msg && msg->valueCount() > 0 && msg->calculateDoubleValue() == 1.0)
            ++ones;
        // Gives the other thread a chance to enter while inFlight is still raised; without it the
        // window would be so short that an overlap could easily go unnoticed.
        std::this_thread::yield();
        inFlight.fetch_sub(1);
    }
    std::atomic<int> inFlight{0}, messages{0}, ones{0};
    std::atomic<bool> overlapped{false};
};

// A cue list with its own host and two clocks that stand still until a test moves them, so
// playback time depends on the test and not on how fast the machine is.
struct List {
    explicit List(const QString& name, bool starter = false)
        : host(std::make_shared<Host>(name))
    {
        CuesEngineSettings s;
        // The lambda holds its own copy of the shared pointer, so the engine can go on reading the
        // clock for as long as it keeps the function.
        s.hostClock = [t = ticks] { return t->load(); };
        s.wallClock = [w = wall] { return w->load(); };
        s.starterContent = starter;
        engine = CuesEngine::create(name, host, s);
    }
    // Runs before the members are released, so the host and both clocks still exist while the
    // engine shuts down.
    ~List() { engine->prepareToBeDeleted(); }
    // Adds a cue but does not sort the list. The tests add what they need and then call
    // resortAndFilterCuesArray once before playing.
    CueValue::Ptr cue(double start, const QString& target, std::int64_t type, double value = 0)
    {
        auto c = engine->createCueAtTime(start);
        c->setTargetName(target);
        c->justSetType(type);
        c->setNumberValue(value);
        return c;
    }
    // Both clocks are initialised where they are declared, hence before the constructor body
    // copies them into the settings. One second is 1'000'000'000 ticks.
    std::shared_ptr<std::atomic<std::uint64_t>> ticks = std::make_shared<std::atomic<std::uint64_t>>(1'000'000'000);
    std::shared_ptr<std::atomic<double>> wall = std::make_shared<std::atomic<double>>(50.0);
    std::shared_ptr<Host> host;
    CuesEngine::Ptr engine;
};

} // namespace

// The recompute count tells whether a tick had to work out the current and next cues anew or could
// go on with the pair it already had.
TEST(CuesEnginePlayback, SharedStartsAndOrdinaryTicksDoNotRecompute)
{
    List l(QStringLiteral("CEP Shared"));
    l.engine->createDataSourceOfType(CueTypes::Float);
    // Sorted, the three cues at 10 take indexes 1 to 3 and the cue at 20 takes index 4. The values
    // are start / 20, so 0, 0.5 and 1.
    for (double s : {0.0, 10.0, 10.0, 10.0, 20.0})
        l.cue(s, QStringLiteral("Float 1"), CueTypes::Float, s / 20);
    l.engine->resortAndFilterCuesArray();
    l.engine->publishCuesForTime(15);
    // Taken after the first publish at 15, which is allowed to recompute, so that the loop below
    // measures the ticks that follow it.
    const auto after = l.engine->recomputeCount();
    // About fifty ticks that stay short of the next start at 20, so the pair of current and next
    // cue holds throughout.
    for (double t = 15.0; t < 19.9; t += 0.1)
        l.engine->publishCuesForTime(t);
    EXPECT_EQ(l.engine->recomputeCount(), after);
    // The last of the equal starts is current, so the next is the cue at 20.
    EXPECT_EQ(l.engine->currentCuesDict().lockObjectForKey(QStringLiteral("Float 1")), l.engine->cues().at(3));
    EXPECT_EQ(l.engine->nextCuesDict().lockObjectForKey(QStringLiteral("Float 1"))->startTime(), 20);
    // 20.5 has passed the start at 20, which costs exactly one recompute, not one for each cue in
    // the list.
    l.engine->publishCuesForTime(20.5);
    EXPECT_EQ(l.engine->recomputeCount(), after + 1);
    // Past the end of a list that does not loop, nothing is recomputed either.
    l.engine->setLoopMode(PLPlaybackClock::LoopModeStop);
    // The first publish past the end may still recompute, so the baseline is read after it and
    // compared after two more.
    l.engine->publishCuesForTime(30);
    const auto atEnd = l.engine->recomputeCount();
    l.engine->publishCuesForTime(31);
    l.engine->publishCuesForTime(32);
    EXPECT_EQ(l.engine->recomputeCount(), atEnd);
}

// In the seconds mode the step is 0.01. The cues of A at 1.00 and 1.004 are closer than that, so
// the later one moves to 1.004 + 0.01 = 1.014.
TEST(CuesEnginePlayback, CollidingCuesOfOneTargetAreSeparated)
{
    List l(QStringLiteral("CEP Validate"));
    l.engine->setTimeSignatureMode(CuesEngine::TimeModeSeconds);
    l.cue(1.00, QStringLiteral("A"), CueTypes::Float);
    l.cue(1.004, QStringLiteral("A"), CueTypes::Float);
    l.cue(1.004, QStringLiteral("B"), CueTypes::Float);
    l.engine->resortAndFilterCuesArray();
    l.engine->validateCueValues();
    // The indexes below rely on validation keeping the sorted order: A now at 1.014 still stands
    // at index 1, ahead of B at 1.004.
    const auto cues = l.engine->cues();
    EXPECT_DOUBLE_EQ(cues.at(0)->startTime(), 1.00);
    EXPECT_DOUBLE_EQ(cues.at(1)->startTime(), 1.014);
    EXPECT_DOUBLE_EQ(cues.at(2)->startTime(), 1.004);   // another target keeps its time
}

TEST(CuesEnginePlayback, TargetNamesMatchLiterally)
{
    List l(QStringLiteral("CEP Names"));
    // These names mean something else as patterns: "Float.*" would also match "Float 2", and "["
    // alone is not a valid expression. They have to be compared as plain text.
    for (const char* name : {"Clip (A)", "Float.*", "["})
        l.engine->createDataSourceOfType(CueTypes::Float, QString::fromUtf8(name));
    l.cue(0, QStringLiteral("clip (a)"), CueTypes::Float);
    l.cue(0, QStringLiteral("Float 2"), CueTypes::Float);
    l.cue(0, QStringLiteral("["), CueTypes::Float);
    l.cue(0, QString::fromUtf8("Cl\u00efp (A)"), CueTypes::Float);
    l.engine->resortAndFilterCuesArray();
    const auto dict = l.engine->cuesByDatasourceDict();
    // Both "clip (a)" and the spelling with an accented i end up here, since matching ignores case
    // and accents; that makes two cues.
    EXPECT_EQ(dict.value(QStringLiteral("Clip (A)")).size(), 2);
    EXPECT_EQ(dict.value(QStringLiteral("Float.*")).size(), 0);
    EXPECT_EQ(dict.value(QStringLiteral("[")).size(), 1);
    // The loose search gets the name in another case and with an accent and must find the same
    // source as the search by its precise name.
    EXPECT_EQ(l.engine->findDataSourceMatchingName(QString::fromUtf8("CL\u00cdP (a)")),
              l.engine->findDataSourceWithName(QStringLiteral("Clip (A)")));
    EXPECT_EQ(l.engine->findDataSourceMatchingName(QStringLiteral("Float 2")), nullptr);
}

TEST(CuesEnginePlayback, MediaCuesLoadAndEjectOnce)
{
    List l(QStringLiteral("CEP Media"));
    l.host->layers = {QStringLiteral("Layer 1")};
    // Media cues name a layer of the host as their target, not a data source, so none is created
    // here.
    auto clip = l.cue(2, QStringLiteral("Layer 1"), CueTypes::Media);
    clip->setFilePath(QStringLiteral("/tmp/counter.mov"));
    l.cue(4, QStringLiteral("Layer 1"), CueTypes::Media);   // no file: eject
    l.engine->resortAndFilterCuesArray();
    // 1.0 comes before the first cue and does nothing. 2.0 loads, 2.5 and 3.0 repeat the same
    // current cue, 4.0 ejects, and 4.5 and 5.0 must not eject again.
    for (double t : {1.0, 2.0, 2.5, 3.0, 4.0, 4.5, 5.0})
        l.engine->publishCuesForTime(t);
    EXPECT_EQ(l.host->events, (QStringList{"load Layer 1 /tmp/counter.mov", "eject Layer 1"}));
}

TEST(CuesEnginePlayback, AJumpOntoTheNextCuesStartTakesItAtOnce)
{
    // "Next" while paused lands exactly on the next cue's start: the eject happens without the
    // time moving on.
    List l(QStringLiteral("CEP Jump"));
    l.host->layers = {QStringLiteral("Layer 1")};
    l.cue(2, QStringLiteral("Layer 1"), CueTypes::Media)->setFilePath(QStringLiteral("/tmp/counter.mov"));
    l.cue(4, QStringLiteral("Layer 1"), CueTypes::Media);
    l.engine->resortAndFilterCuesArray();
    // Makes the cue at 2 current, so the load is already in the history when the jump comes.
    l.engine->publishCuesForTime(2.5);
    l.engine->jumpToTime(4.0);
    EXPECT_EQ(l.host->events, (QStringList{"load Layer 1 /tmp/counter.mov", "eject Layer 1"}));
}

TEST(CuesEnginePlayback, NothingPublishedWhileASnapshotIsApplied)
{
    // The starter content supplies Float 1 with cues around 20, so a publish at that time has a
    // value to send.
    List l(QStringLiteral("CEP Loading"), true);
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/CEP Loading/Float 1"), false);
    ASSERT_TRUE(node);
    l.engine->setLoadingPreset(true);
    l.engine->publishCuesForTime(20);
    // A node that has never received a message returns null, which proves that the publish above
    // was held back entirely.
    EXPECT_EQ(node->lastReceivedMessage(), nullptr);
    l.engine->setLoadingPreset(false);
    // The same time as before, so the loading flag is the one thing that differs between the two
    // publishes.
    l.engine->publishCuesForTime(20);
    EXPECT_NE(node->lastReceivedMessage(), nullptr);
}

// An exception from one list's host must stay within that list's turn, or one broken layer would
// stop playback for the lists that come after it.
TEST(CuesEnginePlayback, OneFailingListNeverSkipsTheOthers)
{
    List bad(QStringLiteral("CEP Fails"));
    List good(QStringLiteral("CEP Runs"), true);
    bad.host->layers = {QStringLiteral("L")};
    bad.host->throwOnLoad = true;
    // The cue starts at 0 and this list's clock is not moved, so it is due on the first tick and
    // the load throws there.
    bad.cue(0, QStringLiteral("L"), CueTypes::Media)->setFilePath(QStringLiteral("/tmp/x.mov"));
    bad.engine->resortAndFilterCuesArray();
    // The failing list joins first, so if lists run in the order they joined, its exception comes
    // before the good list has had its turn.
    bad.engine->joinRegistry();
    good.engine->joinRegistry();
    *good.ticks += 20'000'000'000;
    CuesEngine::runAllInstances();
    EXPECT_NEAR(good.engine->currentTime(), 20, 1e-6);
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/CEP Runs/Float 1"), false);
    ASSERT_TRUE(node && node->lastReceivedMessage());
    // 20 lies a third of the way from the cue at 15 (0.25) to the one at 30 (0.5): 0.25 + 0.25 * 5
    // / 15 = 0.3333.
    EXPECT_NEAR(node->lastReceivedMessage()->calculateFloatValue(), 0.3333333f, 1e-5);
}

// Two threads publish the same list at once. The watcher on the target's node sees whether their
// messages overlap and how often the event fires.
TEST(CuesEnginePlayback, JumpsFromAnotherThreadPublishOneAtATime)
{
    List l(QStringLiteral("CEP Jumps"));
    const auto ds = l.engine->createDataSourceOfType(CueTypes::Event);
    l.cue(5, ds->cueNodeName(), CueTypes::Event);
    l.engine->resortAndFilterCuesArray();
    auto watcher = std::make_shared<Watcher>();
    ds->cueNode()->addDelegate(watcher);
    std::atomic<bool> go{false};
    // The thread spins until the flag is set, so its jumps do not run out before the loop on this
    // thread has started.
    std::thread jumper([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 300; ++i)
            l.engine->jumpToTime(5.0);
    });
    go.store(true);
    // Times from 6.0 to 8.99, all past the cue at 5, so either thread may be the first to make the
    // event current.
    for (int i = 0; i < 300; ++i)
        l.engine->publishCuesForTime(6.0 + i * 0.01);
    // Needed before the counters are read, and before the list goes away that the thread uses by
    // reference.
    jumper.join();
    EXPECT_FALSE(watcher->overlapped.load());
    EXPECT_EQ(watcher->ones.load(), 1);   // the event fired once, whoever got there first
    // 600 calls were made in total; half as many messages is the lower bound, so a playback that
    // mostly stays silent fails.
    EXPECT_GE(watcher->messages.load(), 300);
}

// Measures the same set of messages twice, once sent by hand and once by a tick, so that the cost
// of messaging itself is not held against the engine.
TEST(CuesEnginePlayback, AnOrdinaryTickAllocatesOnlyItsMessages)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    List l(QStringLiteral("CEP Alloc"));
    QList<CueValueDataSource::Ptr> sources;
    for (int i = 0; i < 20; ++i) {
        const auto ds = l.engine->createDataSourceOfType(CueTypes::Float);
        // With fade curve 1 the value keeps moving between cues, so an ordinary tick has something
        // new to send for each target.
        ds->setFadeCurve(1);
        sources.append(ds);
        for (int k = 0; k < 10; ++k)
            l.cue(k * 10.0, ds->cueNodeName(), CueTypes::Float, k / 10.0);
    }
    l.engine->resortAndFilterCuesArray();
    l.engine->joinRegistry();
    *l.ticks += 15'000'000'000;
    // Time 15 lies between the cues at 10 and 20. Running this tick first leaves the pairs in
    // place for the tick measured below.
    l.engine->threadProc();   // the recompute
    // The same messages made and dispatched bare: one per target and the two time messages.
    const auto bare = dsptest::realTimeCountsDuring([&] {
        for (const auto& ds : sources) {
            const auto node = ds->cueNode();
            auto msg = OSCMessage::createWithAddress(node->fullName());
            msg->addFloat(0.5f);
            node->dispatchMessage(msg);
        }
        for (const char* a : {"/CEP Alloc/Control/Time", "/CEP Alloc/Control/Normalized Time"}) {
            const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QString::fromLatin1(a), false);
            auto msg = OSCMessage::createWithAddress(node->fullName());
            msg->addFloat(0.5f);
            node->dispatchMessage(msg);
        }
    });
    *l.ticks += 10'000'000;
    // The clock has moved on by 10 ms to 15.01, still before 20. The count is compared after the
    // tick to prove that no recompute was measured by accident.
    const auto recomputes = l.engine->recomputeCount();
    const auto tick = dsptest::realTimeCountsDuring([&] { l.engine->threadProc(); });
    EXPECT_EQ(l.engine->recomputeCount(), recomputes);
    EXPECT_LE(tick.allocations, bare.allocations);
    // Guards the comparison above: a counter that saw nothing would give 0 <= 0 and pass without
    // having tested anything.
    EXPECT_GT(bare.allocations, 0);
    // Once every node has let go of a pooled message, the targets' publish allocates nothing (a
    // value that a receiver keeps is made anew: the list's time, held by its own receivers).
    for (int i = 0; i < 3; ++i) {
        *l.ticks += 10'000'000;
        l.engine->threadProc();
    }
    // 15.1 is still short of the cues at 20, so the current pairs hold and the publish has no
    // reason to recompute.
    const auto warm = dsptest::realTimeCountsDuring([&] { l.engine->publishCuesForTime(15.1); });
    EXPECT_EQ(l.engine->recomputeCount(), recomputes);
    EXPECT_EQ(warm.allocations, 0);
    // Both counts go into the test report, so a rise can be followed before it reaches the limit.
    RecordProperty("tickAllocations", int(tick.allocations));
    RecordProperty("bareAllocations", int(bare.allocations));
}

namespace {
// Four beats in a measure of 2 seconds give 4 / 2.0 * 60 = 120 beats per minute, the tempo the
// list is expected to take over.
struct FourFourTempo : MovieClockEngine {
    double measureDuration() const override { return 2.0; }
    qint64 beatsPerMeasure() const override { return 4; }
    qint64 measuresElapsed() const override { return 0; }
    double measurePosition() const override { return 0; }
};
} // namespace

TEST(CuesEnginePlayback, AMeasuresListFollowsAClock)
{
    // The seams are shared by the whole process, so they are set before the list reloads its menu
    // and reset at the end of the test.
    MovieClockSeams::clockPluginNames.set([] { return QStringList{QStringLiteral("CEP Clock")}; });
    MovieClockSeams::clockEngineNamed.set([](const QString& name) -> std::shared_ptr<MovieClockEngine> {
        return name == QLatin1String("CEP Clock") ? std::make_shared<FourFourTempo>() : nullptr;
    });
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // Passing true makes the node if there is none yet; no real player is running here that would
    // have made it.
    const auto timeNode = space->findNodeForAddress(QStringLiteral("/CEP Clock/Time"), true);
    space->findNodeForAddress(QStringLiteral("/CEP Clock/BPM"), true);
    List l(QStringLiteral("CEP Measures"));
    const auto ds = l.engine->createDataSourceOfType(CueTypes::Event);
    l.cue(3, ds->cueNodeName(), CueTypes::Event);   // bar 3 (measures)
    l.cue(8, ds->cueNodeName(), CueTypes::Event);
    l.engine->resortAndFilterCuesArray();
    l.engine->clockReceiver()->reloadMenu();
    // Choosing the clock does more than name a source: the list switches to clock time, to the
    // measures mode and to the clock's tempo.
    ASSERT_TRUE(l.engine->clockReceiver()->selectItemWithTitle(QStringLiteral("CEP Clock")));
    EXPECT_TRUE(l.engine->useClockTime());
    EXPECT_EQ(l.engine->timeSignatureMode(), CuesEngine::TimeModeMeasures);
    EXPECT_DOUBLE_EQ(l.engine->clockBPM(), 120);
    auto watcher = std::make_shared<Watcher>();
    ds->cueNode()->addDelegate(watcher);
    // Sends the clock's position to its Time node and then runs one tick, in that order, so the
    // tick sees the new position. The value travels as a float, hence the tolerance on the time
    // further down.
    const auto clockAt = [&](double measures) {
        auto msg = OSCMessage::createWithAddress(QStringLiteral("/CEP Clock/Time"));
        msg->addFloat(float(measures));
        timeNode->dispatchMessage(msg);
        l.engine->threadProc();
    };
    // Quarter steps from 0 to 2.75; the next would be 3.0, where the event is due, so the limit
    // lies below it.
    for (double m = 0; m < 2.95; m += 0.25)
        clockAt(m);
    EXPECT_EQ(watcher->ones.load(), 0);
    clockAt(3.02);
    EXPECT_EQ(watcher->ones.load(), 1);
    EXPECT_NEAR(l.engine->currentTime(), 3.02, 1e-5);
    // Still between the cues at 3 and 8, so the event that has fired must not fire again.
    clockAt(3.3);
    EXPECT_EQ(watcher->ones.load(), 1);
    MovieClockSeams::clockPluginNames.reset();
    MovieClockSeams::clockEngineNamed.reset();
}

TEST(CuesEnginePlayback, PauseResumesAtTheComputedRate)
{
    List l(QStringLiteral("CEP Pause"), true);
    l.engine->setTimeSignatureMode(CuesEngine::TimeModeMeasures);
    // 120 beats per minute over 4 beats of 60 seconds is 0.5 measures per second.
    EXPECT_DOUBLE_EQ(l.engine->timeCalc()->rate(), 120.0 / (4 * 60));
    l.engine->setPaused(true);
    EXPECT_EQ(l.engine->timeCalc()->rate(), 0);
    l.engine->setClockBPM(240);   // while paused the timer stays stopped
    EXPECT_EQ(l.engine->timeCalc()->rate(), 0);
    l.engine->setPaused(false);
    // The tempo set during the pause counts on resuming: 240 / (4 * 60) = 1, not the 0.5 from
    // before it.
    EXPECT_DOUBLE_EQ(l.engine->timeCalc()->rate(), 240.0 / (4 * 60));
}

TEST(CuesEnginePlayback, OutsideANarrowEnvelopeAPlayOnceListPublishesNothing)
{
    List l(QStringLiteral("CEP Envelope"), true);
    l.engine->setLoopMode(PLPlaybackClock::LoopModeStop);
    l.engine->setEnvelope(10, 40);
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/CEP Envelope/Float 1"), false);
    ASSERT_TRUE(node);
    // 50 lies within the list's cues, which run to 60, but outside the envelope of 10 to 40, so
    // nothing may be sent.
    l.engine->publishCuesForTime(50);
    EXPECT_EQ(node->lastReceivedMessage(), nullptr);
    l.engine->publishCuesForTime(20);
    ASSERT_TRUE(node->lastReceivedMessage());
    EXPECT_NEAR(node->lastReceivedMessage()->calculateDoubleValue(), 0.3333333, 1e-5);
    // At the envelope's upper end every target takes its last cue as current.
    l.engine->publishCuesForTime(40);
    // By time alone the cue at 30 would be current at 40. The end of the envelope counts as the
    // end of the list, so the cue at 60 is taken instead.
    EXPECT_EQ(l.engine->currentCuesDict().lockObjectForKey(QStringLiteral("Float 1"))->startTime(), 60);
}

TEST(CuesEnginePlayback, APlayOnceListStopsAtItsEnd)
{
    List l(QStringLiteral("CEP Once"), true);
    l.engine->setLoopMode(PLPlaybackClock::LoopModeStop);
    *l.ticks += 100'000'000'000;
    // The clock is 100 seconds on, well past the last cue at 60, so this single tick has to notice
    // the end, pause the list and hold its time at 60.
    l.engine->threadProc();
    EXPECT_TRUE(l.engine->reachedEnd());
    EXPECT_TRUE(l.engine->paused());
    EXPECT_NEAR(l.engine->currentTime(), 60, 1e-6);
    // Resuming starts the list again from its start.
    l.engine->setPaused(false);
    EXPECT_FALSE(l.engine->reachedEnd());
    *l.ticks += 1'000'000'000;
    l.engine->threadProc();
    // One second after resuming the time is 1: neither the 100 seconds from before nor the old end
    // position is carried over.
    EXPECT_NEAR(l.engine->currentTime(), 1, 1e-3);
}

// A recompute turns off the jump receivers of the cues that stop being current and turns on those
// of the new ones, each on its own control: a cue that stays current ends on.
TEST(CuesEnginePlayback, JumpReceiversEchoWhichCuesAreCurrent)
{
    List l(QStringLiteral("CEP Echo"));
    l.engine->createDataSourceOfType(CueTypes::Float);
    l.engine->createDataSourceOfType(CueTypes::Float);
    // The pointers are kept in the order the cues are made, so the expected columns below do not
    // depend on how the list sorts them.
    const CueValue::Ptr cues[] = {
        l.cue(0, QStringLiteral("Float 1"), CueTypes::Float), l.cue(10, QStringLiteral("Float 1"), CueTypes::Float),
        l.cue(20, QStringLiteral("Float 1"), CueTypes::Float), l.cue(0, QStringLiteral("Float 2"), CueTypes::Float),
    };
    for (int i = 0; i < 4; ++i) {
        // Each cue gets a controller of its own, from 1 to 4, so an echo can be traced to one cue.
        cues[i]->jumpRxr()->setSrcString(QStringLiteral("/MIDI/ch. 1/ctrl [%1]").arg(i + 1));
        cues[i]->jumpRxr()->setEnabled(true);
    }
    l.engine->resortAndFilterCuesArray();
    // What each cue's control last echoed: 1 on, 0 off, -1 nothing yet.
    const auto echoed = [&] {
        std::vector<int> out;
        for (const auto& c : cues) {
            const auto m = c->jumpRxr()->lastEchoMIDIMessage();
            out.push_back(m ? (m->data2() > 0 ? 1 : 0) : -1);
        }
        return out;
    };
    struct Step {
        double t;
        std::vector<int> expected;
    };
    // The steps build on one another, since an echo stays until the next one replaces it. At 15
    // the first cue goes off and the second on; Float 2 has a single cue and stays on throughout.
    const Step steps[] = {
        {5, {1, -1, -1, 1}},
        {15, {0, 1, -1, 1}},
        {25, {0, 0, 1, 1}},
        {5, {1, 0, 0, 1}},   // back: the last current one is turned off too
    };
    for (const Step& s : steps) {
        l.engine->publishCuesForTime(s.t);
        EXPECT_EQ(echoed(), s.expected) << "at " << s.t;
    }
}
