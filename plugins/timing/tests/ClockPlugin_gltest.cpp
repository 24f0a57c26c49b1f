// The Clock plugin against the live engine: the registry and the seams that list it, renames,
// the control tick, the panel's tempo actions, tap tempo and the snapshot.
#include "plugins/timing/ClockPlugin.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "control/routing/NumFXChainManager.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/timing/ClockPluginTapTempoController.h"
#include "plugins/timing/ClockSettingsController.h"
#include "plugins/timing/ClockSettingsInsp.h"
#include "plugins/timing/ControlTickSeams.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// Holds what the tests share. The clock registry is process-wide, so a clock left behind by one
// test would appear in the next one's menus. Clocks are therefore kept in made_ and taken out in
// TearDown. The class setup runs once for the suite.
class ClockPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        ClockPlugin::classSetUp();
    }
    void TearDown() override
    {
        // prepareToBeDeleted takes a clock out of the registry even while pointers to it remain.
        // Some tests have already called it on a clock that is still in made_, so it has to
        // tolerate a second call.
        for (const auto& c : made_)
            c->prepareToBeDeleted();
        made_.clear();
        // The tick test installs callbacks that capture its local list by reference. Emptying them
        // here keeps a later test's tick from calling into a dead stack frame. The names are
        // spelled out, so a kind added to timedPluginKindsInTickOrder() has to be added here too.
        for (const char* kind : {"TimecodePlugin", "CuesPlugin", "LFOPlugin", "StepSequencer", "DataLooper"})
            ControlTickSeams::timedPluginCallbacks.set(QString::fromLatin1(kind), {});
    }
    // Named before the next is made, so no two share the default "/Clock" subtree.
    ClockPlugin::Ptr make(const QString& name)
    {
        auto c = ClockPlugin::create();
        c->setPluginName(name);
        // The list shares ownership, so a clock lives until TearDown even when the test drops its
        // own pointer.
        made_.append(c);
        return c;
    }
    QList<ClockPlugin::Ptr> made_;
};

// A clock whose tick step the test gives.
class ProbeClock : public ClockPlugin {
public:
    // Creation runs in two stages: finishCreation needs the finished object, and the step goes in
    // last. No tick may reach the clock before that, because calling an empty std::function
    // throws. Unlike the fixture's make, this does not add to made_, so the caller does that where
    // TearDown should clean up.
    static std::shared_ptr<ProbeClock> make(const QString& name, std::function<void()> step)
    {
        std::shared_ptr<ProbeClock> c(new ProbeClock);
        c->finishCreation();
        c->setPluginName(name);
        c->step_ = std::move(step);
        return c;
    }

    // Records which thread ran the destructor: 1 for main, 0 for another. The counter is shared
    // with the test, so the result can still be read once the clock is gone.
    ~ProbeClock() override
    {
        if (destroyedOnMain)
            *destroyedOnMain = isMainThread();
    }
    std::shared_ptr<std::atomic<int>> destroyedOnMain;   // -1 until destroyed

protected:
    // Replaces the engine's own step. Whatever step_ throws leaves through here into the tick
    // loop, which is how the tick test injects a fault.
    void advanceClock() override { step_(); }

private:
    std::function<void()> step_;
};

// The counter is atomic because the passes run on the value-effect queue while the test thread
// reads the total.
struct PassCounter : NumFXEvalCallbackProtocol {
    void numFXEvalCallback() override { ++passes; }
    std::atomic<int> passes{0};
};

// A null menu gives an empty list, so a missing menu shows up as a failed comparison and not as a
// crash.
QStringList titlesOf(const std::shared_ptr<PLMenuRep>& menu) { return menu ? menu->allItemNames() : QStringList(); }

// Reads back the last value published at an address. A missing node or a node without a value
// gives NaN, which equals nothing and is not finite, so both the equality checks and the isfinite
// check fail on it.
float lastFloat(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? value->calculateFloatValue() : std::nanf("");
}

} // namespace

// Needs an empty registry at the start, as the first checks expect the placeholder entry alone.
// The same list is then read through the class itself, the element service seam and the movie
// player seam, which have to agree.
TEST_F(ClockPluginTest, RegistryListsFindsAndForgetsClocksInCreationOrder)
{
    const QString none = QStringLiteral("No clocks- you need to create one if you want to use this!");
    EXPECT_EQ(titlesOf(ClockPlugin::menuRepOfClockPlugins()), QStringList{none});
    EXPECT_EQ(ClockPlugin::firstClockPluginInstance(), nullptr);
    EXPECT_EQ(titlesOf(ElementServiceSeams::menuRepOfClockPlugins().value_or(nullptr)), QStringList{none});
    EXPECT_EQ(movieClockMenuTitles(), QStringList{none});

    int changes = 0;
    const PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PLClockPluginsChangedNotification, nullptr, [&](const PLNotification&) { ++changes; }));
    const auto a = make(QStringLiteral("A"));
    const auto b = make(QStringLiteral("B"));
    // A lower bound, since making a clock and then naming it may each post a notification. What
    // matters is at least one per clock.
    EXPECT_GE(changes, 2);
    const auto menu = ClockPlugin::menuRepOfClockPlugins();
    EXPECT_EQ(menu->title(), QStringLiteral("QWER"));
    EXPECT_FALSE(menu->autoenablesItems());
    EXPECT_EQ(titlesOf(menu), (QStringList{"-", "A", "B"}));
    EXPECT_EQ(titlesOf(ElementServiceSeams::menuRepOfClockPlugins().value_or(nullptr)), (QStringList{"-", "A", "B"}));
    EXPECT_EQ(movieClockPluginNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(ClockPlugin::firstClockPluginInstance(), a);

    struct Find {
        const char* name;
        ClockPlugin* expected;
    };
    // Names match exactly: "a" does not find "A". Neither the empty string nor a null QString
    // finds a clock.
    const Find finds[] = {{"A", a.get()}, {"B", b.get()}, {"a", nullptr}, {"C", nullptr}, {"", nullptr}};
    for (const Find& f : finds)
        EXPECT_EQ(ClockPlugin::findClockNamed(QString::fromLatin1(f.name)).get(), f.expected) << f.name;
    EXPECT_EQ(ClockPlugin::findClockNamed(QString()), nullptr);

    // A second clock momentarily named like the first: the first made is found.
    b->setPluginName(QStringLiteral("A"));
    EXPECT_EQ(ClockPlugin::findClockNamed(QStringLiteral("A")), a);
    b->setPluginName(QStringLiteral("B"));

    // The movie players read the engine through the seam.
    a->setClockWithBPM(90);
    const auto engine = movieClockEngineNamed(QStringLiteral("A"));
    ASSERT_TRUE(engine);
    // 90 BPM is 60/90 s a beat, so a measure of four beats lasts about 2.667 s.
    EXPECT_NEAR(engine->measureDuration(), 4 * 60.0 / 90.0, 1e-9);
    EXPECT_EQ(engine->beatsPerMeasure(), 4);
    EXPECT_EQ(movieClockEngineNamed(QStringLiteral("nobody")), nullptr);

    changes = 0;
    // The clock leaves the lists at this call and not at its destruction: both the local pointer
    // and made_ still own it. Exactly one notification goes out.
    a->prepareToBeDeleted();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(titlesOf(ClockPlugin::menuRepOfClockPlugins()), (QStringList{"-", "B"}));
    EXPECT_EQ(ClockPlugin::firstClockPluginInstance(), b);
    EXPECT_EQ(ClockPlugin::findClockNamed(QStringLiteral("A")), nullptr);
}

TEST_F(ClockPluginTest, RenamingMovesTheClockNodesAndTellsPickersOnce)
{
    const auto c = make(QStringLiteral("Clock"));
    const auto space = OSCAddressSpace::mainAddressSpace();
    ASSERT_TRUE(space->findNodeForAddress(QStringLiteral("/Clock/BPM")));
    // Counting starts only after the clock has been made and named, so the single change expected
    // below is the rename's own.
    int changes = 0;
    const PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PLClockPluginsChangedNotification, nullptr, [&](const PLNotification&) { ++changes; }));
    c->setPluginName(QStringLiteral("Main"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(space->findNodeForAddress(QStringLiteral("/Main/BPM")));
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Clock/BPM")));
    EXPECT_EQ(c->stringOfMeasurePositionDataSource(), QStringLiteral("/Main/MeasurePosition"));
    // The new name also addresses what the engine publishes next.
    c->setClockWithBPM(60);
    EXPECT_FLOAT_EQ(lastFloat(QStringLiteral("/Main/BPM")), 60.0f);
}

// One tick steps the clocks in creation order and gives up on the rest at the first exception, so
// "After" never appears in the order. The timed plugin kinds still run afterwards, and a kind that
// throws does not stop the next: DataLooper follows the failing StepSequencer.
TEST_F(ClockPluginTest, TickAdvancesClocksUntilOneThrowsThenRunsTheTimedPlugins)
{
    // Passes an earlier test's ticks still have on their way are not this test's.
    NumFXChainManager::numFXQueue().sync([] {});
    auto counter = std::make_shared<PassCounter>();
    NumFXChainManager::mainManager()->evalCallbackDelegates().lockAddObject(counter);
    QStringList order;
    const auto first = ProbeClock::make(QStringLiteral("First"), [&] { order << QStringLiteral("First"); });
    const auto failing = ProbeClock::make(QStringLiteral("Failing"), [&] {
        order << QStringLiteral("Failing");
        throw std::runtime_error("engine fault");
    });
    const auto after = ProbeClock::make(QStringLiteral("After"), [&] { order << QStringLiteral("After"); });
    made_ << first << failing << after;
    for (const QString& kind : ClockPlugin::timedPluginKindsInTickOrder())
        ControlTickSeams::timedPluginCallbacks.set(kind, [&order, kind] {
            order << kind;
            if (kind == QLatin1String("StepSequencer"))
                throw std::runtime_error("sequencer fault");   // its kind's own failure still reports
        });
    QList<QByteArray> logs;
    PLLogSetSink([&](const QByteArray& line) { logs.append(line); });

    for (int tick = 0; tick < 2; ++tick) {
        order.clear();
        ClockPlugin::startEvaluatingClocks();
        // The LFO kind, built in this folder, runs its own callback in its place, not the seam's.
        EXPECT_EQ(order, (QStringList{"First", "Failing", "TimecodePlugin", "CuesPlugin", "StepSequencer", "DataLooper"}));
    }
    // The sink writes into a local list, so it is taken out before that list goes away.
    PLLogSetSink({});
    // The tick only hands the value-effect pass to its queue. Draining the queue first makes sure
    // both passes have been counted before the total is read.
    NumFXChainManager::numFXQueue().sync([] {});
    EXPECT_EQ(counter->passes.load(), 2) << "one value-effect pass per tick";
    int clockFaults = 0;
    // Both texts have to be in the line, so the sequencer's own failure report is not counted as a
    // clock fault.
    for (const QByteArray& l : logs)
        clockFaults += l.contains("+[ClockPlugin startEvaluatingClocks]") && l.contains("engine fault");
    EXPECT_EQ(clockFaults, 2) << "one line per tick";
    NumFXChainManager::mainManager()->evalCallbackDelegates().lockRemoveIdenticalPtr(counter);
}

// Routes Canvas::scheduleControlTick through a private serial queue to the real tick function,
// then schedules from three threads at once. The probe's step watches for two ticks being inside
// it together.
TEST_F(ClockPluginTest, TicksScheduledFromManyThreadsRunOneAtATime)
{
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("DSProc"));
    CanvasSeams::controlTickQueue.set([queue] { return queue; });
    CanvasSeams::controlTick.set(&ClockPlugin::startEvaluatingClocks);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> steps{0};
    const auto probe = ProbeClock::make(QStringLiteral("Probe"), [&] {
        // fetch_add returns the count before adding, so anything above 0 means another step has
        // not left yet. The yield that follows widens the window in which an overlap could show.
        if (inside.fetch_add(1) > 0)
            ++overlaps;
        std::this_thread::yield();
        ++steps;
        inside.fetch_sub(1);
    });
    made_ << probe;
    constexpr int kThreads = 3;
    constexpr int kEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i)
                Canvas::scheduleControlTick();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(PLWaitFor([&] { return steps.load() == kThreads * kEach; })) << steps.load();
    // The wait above ends as soon as 3 * 20 = 60 steps are reached. Draining the queue lets any
    // surplus tick run too, so the second comparison catches too many steps as well as too few. It
    // also ensures that no queued tick still uses the locals captured by the probe.
    queue->sync([] {});
    EXPECT_EQ(steps.load(), kThreads * kEach) << "no tick skipped or merged";
    EXPECT_EQ(overlaps.load(), 0);
    NumFXChainManager::numFXQueue().sync([] {});   // the passes these ticks handed on end here
    CanvasSeams::controlTickQueue.reset();
    CanvasSeams::controlTick.reset();
}

TEST_F(ClockPluginTest, TickAdvancesARealClockAndSkipsAReleasedOne)
{
    const auto c = make(QStringLiteral("Live"));
    {
        // Released without leaving: an empty holder the tick passes over.
        auto gone = ClockPlugin::create();
        gone->setPluginName(QStringLiteral("Gone"));
    }
    c->clockDS()->restart();
    ClockPlugin::startEvaluatingClocks();
    // The tick has to get past the released clock and publish a time for this one. NaN from a
    // missing node or value would fail here as well.
    EXPECT_TRUE(std::isfinite(lastFloat(QStringLiteral("/Live/Time"))));
    EXPECT_EQ(ClockPlugin::liveClockPlugins().size(), 1);
}

TEST_F(ClockPluginTest, TempoFieldsRefuseWhatIsNoTempo)
{
    const auto c = make(QStringLiteral("Tempo"));
    const auto& clock = c->clockDS();
    struct Case {
        double bpm;
        double expected;
    };
    // The cases run in order on one clock. Zero, negative, NaN and infinite tempos all end at 240
    // s, which is four beats at 1 BPM (4 * 60 / 1), and do not keep the previous tempo. The last
    // case shows that a valid tempo takes effect again afterwards.
    const Case cases[] = {{120, 2.0}, {0, 240.0}, {-5, 240.0}, {std::nan(""), 240.0}, {INFINITY, 240.0}, {60, 4.0}};
    for (const Case& k : cases) {
        c->setClockWithBPM(k.bpm);
        EXPECT_DOUBLE_EQ(clock->measureDuration(), k.expected) << k.bpm;
    }
    c->setClockWithSeconds(QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(clock->measureDuration(), 1.5);
    QList<QByteArray> logs;
    PLLogSetSink([&](const QByteArray& line) { logs.append(line); });
    // Text that does not parse is treated differently from a bad BPM: the measure keeps its 1.5 s
    // and a line is logged.
    c->setClockWithSeconds(QStringLiteral("fast"));
    PLLogSetSink({});
    EXPECT_DOUBLE_EQ(clock->measureDuration(), 1.5);
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_TRUE(logs.last().contains("couldnt parse string fast"));
}

TEST_F(ClockPluginTest, TapsAndNudgesDriveTheEngineOnlyInInternalMode)
{
    const auto c = make(QStringLiteral("Taps"));
    double now = 100;
    auto tap = std::make_shared<ClockPluginTapTempoController>([&] { return now; });
    tap->setClockPlugin(c);
    double field = 120;
    tap->setBPMTextField({[&] { return field; }, [&](double v) {
                              field = v;
                              c->setClockWithBPM(v);
                          }});
    // Taps fall at 100.0, 100.4, 100.8 and 101.2. The 0.4 s spacing is 60 / 0.4 = 150 BPM, and
    // four beats of it make a 1.6 s measure.
    for (int i = 0; i < 4; ++i, now += 0.4)
        tap->tapTempoButtonUsed();
    EXPECT_NEAR(c->clockDS()->measureDuration(), 1.6, 1e-9);   // 150 BPM
    c->clockDS()->taskBeatClock();   // the phase shows at the clock's next step
    // The fourth tap is the fourth beat, which begins three quarters of the way through a
    // four-beat measure.
    EXPECT_NEAR(c->clockDS()->measurePosition(), 0.75, 0.05);
    // Doubling starts from the field, which the taps left at 120, and not from the tapped 150: 240
    // BPM gives a 1.0 s measure, where 300 would give 0.8 s.
    tap->doubleSpeedButtonUsed();
    EXPECT_NEAR(c->clockDS()->measureDuration(), 1.0, 1e-9);

    // In this mode the tap must not be recorded and the half-speed button must not write the
    // field. Had it done so, the field would read 120 and the measure would last 2.0 s.
    c->clockDS()->setMode(1);
    const qsizetype kept = tap->tapTimes().size();
    tap->tapTempoButtonUsed();
    tap->halfSpeedButtonUsed();
    EXPECT_EQ(tap->tapTimes().size(), kept);
    EXPECT_DOUBLE_EQ(field, 240);
    EXPECT_NEAR(c->clockDS()->measureDuration(), 1.0, 1e-9);
    // Play/pause is the internal clock's only.
    c->playPauseButton()->setBoolValue(true, false);
    c->playPauseButtonUsed();
    EXPECT_FALSE(c->clockDS()->clockRunning());
    c->clockDS()->setMode(0);
}

TEST_F(ClockPluginTest, SnapshotRestoresTheClockInANewPlugin)
{
    const auto c = make(QStringLiteral("Saved"));
    c->setClockWithBPM(90);
    // Changing the beats after the tempo leaves the measure's length alone. The snapshot has to
    // carry that length itself: working it out from 90 BPM and 3 beats would give 2.0 s, not 2.667
    // s.
    c->clockDS()->setBeatsPerMeasure(3);
    c->clockDS()->setDivisions(4);
    c->clockDS()->setRestartClockOnResume(true);
    c->setDisplayTimeMode(1);
    const QVariantMap snap = c->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("kind")).toString(), QStringLiteral("ClockPlugin"));
    ASSERT_TRUE(snap.value(QStringLiteral("clockOut")).canConvert<QVariantMap>());
    ASSERT_TRUE(snap.value(QStringLiteral("lclPrsts")).canConvert<QVariantMap>());
    EXPECT_EQ(c->localPresetItem()->presetTypeString(), QStringLiteral("CLCK"));
    const QVariantMap state = snap.value(QStringLiteral("state")).toMap();
    EXPECT_EQ(state.value(QStringLiteral("beatsPerMeasure")).typeId(), QMetaType::Double);
    EXPECT_FALSE(state.contains(QStringLiteral("vadevavedAntiDelaySlider")));
    c->prepareToBeDeleted();

    const auto d = make(QStringLiteral("Restored"));
    d->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(d->clockDS()->measureDuration(), 4 * 60.0 / 90.0);   // 90 BPM was typed at 4 beats
    EXPECT_EQ(d->clockDS()->beatsPerMeasure(), 3);
    EXPECT_EQ(d->clockDS()->divisions(), 4);
    EXPECT_TRUE(d->clockDS()->restartClockOnResume());
    EXPECT_EQ(d->displayTimeMode(), 1);
    EXPECT_EQ(d->createSnapshot().value(QStringLiteral("state")).toMap().value(QStringLiteral("measureDuration")),
              state.value(QStringLiteral("measureDuration")));

    // Missing keys take their defaults; stored numbers are truncated; no tempo is refused.
    struct Case {
        QVariantMap snap;
        int beats;
        bool pauseOnSilence;
        bool startStopSync;
    };
    // Both flags are set to the opposite of their defaults, so the first case, which lacks the two
    // keys, shows that a missing key resets the value and does not keep it.
    d->clockDS()->setStartStopSyncEnabled(true);
    d->clockDS()->setReraruzazPauseOnSilence(false);
    // 3.9 beats becomes 3, and text that is no number gives the default 4. A NaN, negative or
    // missing measure duration leaves the clock at the length restored before, so the same
    // duration is expected after each case.
    const Case cases[] = {
        {{{"beatsPerMeasure", 3.9}, {"measureDuration", std::nan("")}}, 3, true, false},
        {{{"beatsPerMeasure", 4.0}, {"measureDuration", -2.0}, {"reraruzazPauseOnSilence", false}}, 4, false, false},
        {{{"beatsPerMeasure", QStringLiteral("x")}, {"startStopSyncEnabled", true}}, 4, true, true},
    };
    for (const Case& k : cases) {
        d->loadLocalPresetSnapshot(k.snap);
        EXPECT_EQ(d->clockDS()->beatsPerMeasure(), k.beats);
        EXPECT_EQ(d->clockDS()->reraruzazPauseOnSilence(), k.pauseOnSilence);
        EXPECT_EQ(d->clockDS()->startStopSyncEnabled(), k.startStopSync);
        EXPECT_DOUBLE_EQ(d->clockDS()->measureDuration(), 4 * 60.0 / 90.0);
    }
}

TEST_F(ClockPluginTest, SettingsInspectorShowsTheControlsOfTheMode)
{
    const auto c = make(QStringLiteral("Set"));
    const auto insp = ClockSettingsController::settingsInspector();
    ASSERT_TRUE(insp);
    ASSERT_TRUE(insp->objectView());
    // Inspecting the clock makes its controller the first inspected object, which is the one the
    // shared inspector's handlers act on below.
    c->setInspected(true);
    EXPECT_EQ(ClockSettingsController::firstInspectedObject(), c->clockSettingsController());
    EXPECT_TRUE(c->clockSettingsController()->inspected());
    struct Case {
        int index;   // in the mode menu
        std::int64_t mode;
        bool device, channel, link;
    };
    // Menu position and mode number differ: index 2 selects mode 3. Mode 0 comes last, so the
    // clock is back on its internal mode for the checks after the loop.
    const Case cases[] = {{2, 3, true, true, true}, {1, 1, true, false, false}, {0, 0, false, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        insp->modeButton()->selectItemAtIndex(k.index, false);
        insp->clockModeMenuUsed();
        EXPECT_EQ(c->clockDS()->mode(), k.mode);
        insp->refresh();
        EXPECT_EQ(!insp->devicePUB()->isHidden(), k.device);
        EXPECT_EQ(!insp->channelPUB()->isHidden(), k.channel);
        EXPECT_EQ(!insp->levelView()->isHidden(), k.channel);
        EXPECT_EQ(insp->abletonLinkButton()->isEnabled(), k.link);
        EXPECT_EQ(insp->abletonLinkStartStopSyncButton()->isEnabled(), k.link);
        const auto devices = insp->devicePUB()->buttonMenuRep();
        ASSERT_TRUE(devices);
        if (k.mode == 1) {
            // "<Default>", then the sources, every choice tagged 1; "<Default>" shown when none is set.
            ASSERT_GT(devices->numberOfItems(), 0);
            EXPECT_EQ(devices->itemAtIndex(0)->title(), QStringLiteral("<Default>"));
            for (const auto& item : devices->itemArray().lockCreateArrayCopy())
                if (!item->isSeparatorItem()) {
                    EXPECT_EQ(item->tag(), 1) << item->title().toStdString();
                }
            EXPECT_EQ(insp->devicePUB()->titleOfSelectedItem(), QStringLiteral("<Default>"));
        } else if (k.mode == 0) {
            EXPECT_EQ(devices->numberOfItems(), 0);
        }
    }
    EXPECT_EQ(insp->abletonLinkLabel()->text(), QStringLiteral("No Peers"));

    // Row 0 of the MIDI clock output table is the virtual destination.
    insp->setEnabledForRow(0, true);
    EXPECT_TRUE(c->clockDS()->midiClockOutController()->useVirtualDest());
    EXPECT_TRUE(insp->enabledForRow(0));
    insp->setEnabledForRow(0, false);
    EXPECT_FALSE(c->clockDS()->midiClockOutController()->useVirtualDest());
    EXPECT_EQ(insp->midiClockOutTableView()->rowCount(), insp->numberOfRows());

    // Setting the text does not change the clock by itself here; the handler called next reads the
    // field and applies it.
    insp->beatsTextField()->setStringValue(QStringLiteral("7"));
    insp->setBeatsPerMeasure();
    EXPECT_EQ(c->clockDS()->beatsPerMeasure(), 7);
    c->setInspected(false);
    EXPECT_FALSE(c->clockSettingsController()->inspected());
}

TEST_F(ClockPluginTest, PanelFollowsTheModeAndPlayPauseRunsTheInternalClock)
{
    const auto c = make(QStringLiteral("Panel"));
    const auto& clock = c->clockDS();
    struct Case {
        std::int64_t mode;
        bool tapEnabled, nudgeEnabled, rateShown, playEnabled;
        const char* title;
    };
    // The device name stays set through both cases, yet the tab title shows it only in mode 1.
    clock->setLastMIDIClockDeviceName(QStringLiteral("Pads"));
    // Mode 0 has to be the last case, because the play/pause checks after the loop work only on
    // the internal clock.
    const Case cases[] = {
        {1, false, false, false, false, "Panel 'Pads'"},
        {0, true, true, false, true, "Panel"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        clock->setMode(k.mode);
        c->clockModeChanged();
        EXPECT_EQ(c->tapTempoButton()->isEnabled(), k.tapEnabled);
        EXPECT_EQ(c->doubleSpeedButton()->isEnabled(), k.tapEnabled);
        EXPECT_FALSE(c->tapTempoButton()->isHidden());
        EXPECT_EQ(c->nudgeTempoFasterButton()->isEnabled(), k.nudgeEnabled);
        EXPECT_EQ(!c->vadevavedNormalRateButton()->isHidden(), k.rateShown);
        EXPECT_FALSE(c->vadevavedActiveButton()->boolValue());
        EXPECT_EQ(c->playPauseButton()->isEnabled(), k.playEnabled);
        EXPECT_EQ(c->controllerTabTitle(), QString::fromLatin1(k.title));
    }

    // Pausing stops the clock's time; resuming with restart-on-resume starts at measure 0.
    ASSERT_TRUE(clock->clockRunning());
    c->playPauseButton()->setBoolValue(false, false);
    c->playPauseButtonUsed();
    EXPECT_FALSE(clock->clockRunning());
    EXPECT_FLOAT_EQ(lastFloat(QStringLiteral("/Panel/Running")), 0.0f);
    clock->setRestartClockOnResume(true);
    c->playPauseButton()->setBoolValue(true, false);
    c->playPauseButtonUsed();
    EXPECT_TRUE(clock->clockRunning());
    EXPECT_EQ(clock->measuresElapsed(), 0);
    EXPECT_FLOAT_EQ(lastFloat(QStringLiteral("/Panel/Running")), 1.0f);

    // A downbeat starts a new measure now.
    clock->taskBeatClock();
    // The count of elapsed measures starts at 0 while the dial's bar number starts at 1, so one
    // elapsed measure reads "2 : 1 : 1".
    c->downbeatButtonUsed();
    EXPECT_EQ(clock->measuresElapsed(), 1);
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 0.0);
    EXPECT_EQ(c->measureDial()->barText(), QStringLiteral("2 : 1 : 1"));

    // The next-measure field shows when the measure ends, or, clicked, how long until then.
    clock->restart();
    // No tempo was set in this test, so this relies on a new clock's measure lasting 2 s. Right
    // after a restart the measure ends at 2.00.
    EXPECT_EQ(c->nextMeasureText(), QStringLiteral("00:00:02.00"));
    c->nextMeasureTextClicked();
    EXPECT_TRUE(c->nextMeasureDisplayMode());
    // Only the start of the text is compared, because the time left shrinks while the test runs.
    EXPECT_TRUE(c->nextMeasureText().startsWith(QStringLiteral("00:00:0")));

    // The rate buttons are a radio group.
    c->vadevavedRateButtonUsed(3);
    EXPECT_EQ(clock->reraruzazSnailMode(), 3);
    EXPECT_FALSE(c->vadevavedNormalRateButton()->boolValue());
    c->vadevavedRateButtonUsed(2);
    EXPECT_EQ(clock->reraruzazSnailMode(), 2);
    EXPECT_TRUE(c->vadevavedNormalRateButton()->boolValue());
}

// Forces the tick to hold the last reference. The worker stops inside the step, the main thread
// tears the clock down and drops its pointer, and only then may the step return. The probe stays
// out of made_, which would otherwise keep it alive.
TEST_F(ClockPluginTest, AClockLetGoDuringATickIsReleasedOnMain)
{
    std::promise<void> inStep;
    std::promise<void> released;
    auto releasedFuture = released.get_future().share();
    bool first = true;
    auto probe = ProbeClock::make(QStringLiteral("Leaving"), [&] {
        // A promise can be fulfilled only once, so any later step returns before reaching
        // set_value.
        if (!first)
            return;
        first = false;
        inStep.set_value();
        releasedFuture.wait();   // the owner tears it down and lets go meanwhile
    });
    auto destroyedOnMain = std::make_shared<std::atomic<int>>(-1);
    probe->destroyedOnMain = destroyedOnMain;
    SerialQueue dsProc(QStringLiteral("DSProc"));
    dsProc.async([] { ClockPlugin::startEvaluatingClocks(); });
    inStep.get_future().wait();
    // This has to return while the tick is still inside the clock. If it waited for the tick, both
    // threads would hang, since the step is released only two lines further down.
    probe->prepareToBeDeleted();
    probe.reset();
    released.set_value();
    dsProc.sync([] {});
    // The tick has ended, but the main thread has not processed events since, so the release it
    // was sent has not run. The processEvents calls in the wait below let it run.
    EXPECT_EQ(destroyedOnMain->load(), -1) << "still held by the release sent to main";
    EXPECT_TRUE(PLWaitFor([&] {
        QCoreApplication::processEvents();
        return destroyedOnMain->load() != -1;
    }));
    EXPECT_EQ(destroyedOnMain->load(), 1);
}

TEST_F(ClockPluginTest, LocalPresetsStoreAndRecallTheClockState)
{
    const auto c = make(QStringLiteral("Presets"));
    const auto presets = c->localPresetItem();
    ASSERT_TRUE(presets);
    c->setClockWithBPM(100);
    const auto preset = presets->createNewPreset();
    ASSERT_TRUE(preset);
    presets->editButtonObject()->setBoolValue(true, false);   // write mode
    // Triggering a preset stores the current state while the edit button is on and recalls the
    // stored state while it is off. Here it keeps 100 BPM, a 2.4 s measure.
    presets->presetTriggered(preset.get());
    presets->editButtonObject()->setBoolValue(false, false);
    c->setClockWithBPM(140);
    // Confirms that the tempo really moved away, to about 1.714 s, so the 2.4 s found afterwards
    // can only come from the recall.
    ASSERT_NEAR(c->clockDS()->measureDuration(), 240.0 / 140.0, 1e-9);
    presets->presetTriggered(preset.get());
    EXPECT_NEAR(c->clockDS()->measureDuration(), 2.4, 1e-9);

    // The presets travel in the plugin's snapshot.
    const QVariantMap snap = c->createSnapshot();
    const auto d = make(QStringLiteral("PresetsCopy"));
    d->loadSnapshot(snap);
    const QVariant stored = presets->createSnapshot().value(QStringLiteral("prsts"));
    // Makes sure there is one stored preset, as two empty lists would also compare equal in the
    // next check.
    ASSERT_EQ(stored.toList().size(), 1);
    EXPECT_EQ(d->localPresetItem()->createSnapshot().value(QStringLiteral("prsts")), stored);
}
