// A looper's engine: its tracks and their names and addresses, renames of tracks and of the
// plugin, duplicates, reordering, the local-preset snapshot, the clock and the tick, and the
// strips' items.
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/DataLooperOptions.h"
#include "plugins/sequencing/models/DataLooperTrackEditorModel.h"
#include "plugins/sequencing/models/tests/DataLooperTestSupport.h"

#include "platform/foundation/MainThread.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <thread>

using namespace looptest;
using M = DataLooperTrackModel;

namespace {

// Plays the plugin that owns the engine. The lock lets setName replace the name while another
// thread asks for it; listChanges is a plain int, so list edits and reads of the count belong on
// one thread.
struct Host : DataLooperEngineHost {
    explicit Host(QString n) : name(std::move(n)) {}
    QString dataLooperPluginName() const override
    {
        std::lock_guard g(lock);
        return name;
    }
    void dataLooperTrackListDidChange() override { ++listChanges; }
    void setName(const QString& n)
    {
        std::lock_guard g(lock);
        name = n;
    }
    // Mutable because the const name getter has to take it.
    mutable std::mutex lock;
    QString name;
    int listChanges = 0;
};

// One engine with its host for the length of a test. The destructor retires the engine, which
// removes its nodes from the shared address space before the next test. A test may retire the
// engine earlier itself, so prepareToBeDeleted has to bear a second call.
struct Looper {
    explicit Looper(const QString& name, bool firstTrack = true) : host(std::make_shared<Host>(name))
    {
        engine = DataLooperEngine::create(name, host, firstTrack);
    }
    ~Looper() { engine->prepareToBeDeleted(); }
    // The names in list order, read from a copy of the track list, so a comparison checks both
    // naming and ordering.
    QStringList names() const
    {
        QStringList out;
        for (const auto& t : engine->tracksCopy())
            out.append(t->name());
        return out;
    }
    std::shared_ptr<Host> host;
    DataLooperEngine::Ptr engine;
};

// The tests take a null result as proof that a node is gone, so this lookup must not create what
// it fails to find.
OSCNode::Ptr nodeAt(const QString& address) { return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false); }

} // namespace

TEST(DataLooperEngine, TracksAreNamedWithTheFirstFreeNumber)
{
    Looper l(QStringLiteral("Loop Engine Names"));
    EXPECT_EQ(l.names(), QStringList{QStringLiteral("Track 1")});
    l.engine->makeNewTrack();   // "New"
    EXPECT_EQ(l.names(), (QStringList{QStringLiteral("Track 1"), QStringLiteral("Track 2")}));
    ASSERT_TRUE(nodeAt(QStringLiteral("/Loop Engine Names/Track 2")));
    // Frees number 1 while Track 2 stays. The next new track takes the free number but goes to the
    // end of the list, hence the order Track 2, Track 1.
    l.engine->deleteTrack(l.engine->trackNamed(QStringLiteral("Track 1")));
    EXPECT_FALSE(nodeAt(QStringLiteral("/Loop Engine Names/Track 1")));
    l.engine->makeNewTrack();
    EXPECT_EQ(l.names(), (QStringList{QStringLiteral("Track 2"), QStringLiteral("Track 1")}));
    l.engine->deleteTrackAtIndex(7);   // out of range: nothing goes
    EXPECT_EQ(l.engine->tracks().lockCount(), 2);
    // The first track, two new ones and one deletion make four changes; a higher count is accepted
    // too.
    EXPECT_GE(l.host->listChanges, 4);

    // Retired: the plugin's subtree goes, the tick no longer runs it, its calls do nothing.
    l.engine->prepareToBeDeleted();
    EXPECT_FALSE(nodeAt(QStringLiteral("/Loop Engine Names")));
    EXPECT_FALSE(DataLooperEngine::liveInstances().contains(l.engine));
    EXPECT_FALSE(l.engine->makeNewTrack());
    EXPECT_TRUE(l.engine->createLocalPresetSnapshot().isEmpty());
}

TEST(DataLooperEngine, RenamesMoveTheNodes)
{
    Looper l(QStringLiteral("Loop Engine Rename"));
    // Set before the second track is made, because the slider's description checked below is built
    // from this text, the track's name and the item's own name.
    l.engine->setUIItemDescription(QStringLiteral("Plugin 'Loop Engine Rename'"));
    auto second = l.engine->makeNewTrack();
    // Kept to compare after the rename: if the track made a new node instead of moving this one,
    // whoever listens to the old node would hear nothing more.
    const auto node = second->model()->trackSender();
    ASSERT_TRUE(node);
    EXPECT_TRUE(l.engine->renameTrack(second, QStringLiteral("Bass")));
    EXPECT_EQ(second->model()->trackSender(), node);   // the same node, moved
    EXPECT_EQ(node->fullName(), QStringLiteral("/Loop Engine Rename/Bass"));
    EXPECT_FALSE(nodeAt(QStringLiteral("/Loop Engine Rename/Track 2")));
    EXPECT_EQ(second->valueSlider()->uiItemDescription(), QStringLiteral("Plugin 'Loop Engine Rename' -> Track 'Bass' -> 'Value' Slider"));
    // Three names are refused: one held by another track, an empty one, and one with a slash,
    // which separates the parts of an OSC address.
    EXPECT_FALSE(l.engine->renameTrack(second, QStringLiteral("Track 1")));   // taken
    EXPECT_FALSE(l.engine->renameTrack(second, QStringLiteral("")));
    EXPECT_FALSE(l.engine->renameTrack(second, QStringLiteral("a/b")));

    // The plugin renamed: its subtree moves, and the tick publishes at the new address.
    auto reader = std::make_shared<Reader>();
    const auto first = l.engine->trackNamed(QStringLiteral("Track 1"));
    // Added before the plugin is renamed, so the count at the end shows whether a listener
    // survives the move.
    first->model()->trackSender()->addDelegate(reader);
    l.engine->setClockTime(0.25);
    l.engine->threadProc();
    // Two steps make up the rename: the host answers with the new name, and the address space
    // moves the subtree. With either one left out, the engine's idea of its name and the nodes'
    // addresses would differ.
    l.host->setName(QStringLiteral("Loops Engine Rename"));
    OSCAddressSpace::mainAddressSpace()->renameAddress(QStringLiteral("/Loop Engine Rename"), QStringLiteral("/Loops Engine Rename"));
    EXPECT_EQ(first->model()->trackSender()->fullName(), QStringLiteral("/Loops Engine Rename/Track 1"));
    OSCMessage::Ptr seen;
    // Keeps the whole message, since the address it carries is what matters here; Reader stores
    // just a value and a count.
    struct Last : OSCNodeDelegateProtocol {
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override { msg = m; }
        OSCMessage::Ptr msg;
    };
    auto last = std::make_shared<Last>();
    first->model()->trackSender()->addDelegate(last);
    // Phase 0.5 after 0.25: the clock has to move, as a tick at an unchanged time publishes
    // nothing.
    l.engine->setClockTime(3.5);
    l.engine->threadProc();
    ASSERT_TRUE(last->msg);
    EXPECT_EQ(last->msg->address(), QStringLiteral("/Loops Engine Rename/Track 1"));
    // One message for each of the two ticks, so the delegate added under the old address also
    // heard the one sent under the new.
    EXPECT_EQ(reader->count.load(), 2);
}

TEST(DataLooperEngine, DuplicatesAndReordering)
{
    Looper l(QStringLiteral("Loop Engine Dup"));
    l.engine->makeNewTrack();
    l.engine->makeNewTrack();
    const auto second = l.engine->tracks().lockObjectAtIndex(1);
    // Samples, lock, slider and mode are all given values a new track doesn't have, so each check
    // on the copy below can fail if duplicateTrack leaves something out.
    second->model()->editCompleteLoadTrackVals({{0, 0.1}, {1, 0.4}});
    second->lockButton()->setBoolValue(true);
    second->valueSlider()->setDoubleValue(0.7);
    second->model()->setMode(M::ModePlay);
    // The copy goes right after its source, at index 2, and gets the first free number: 1 to 3 are
    // taken, so it is Track 4.
    const auto copy = l.engine->duplicateTrack(second);
    ASSERT_EQ(l.engine->tracks().lockObjectAtIndex(2), copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Track 4"));
    EXPECT_EQ(copy->model()->mode(), M::ModePlay);
    EXPECT_EQ(copy->modePUB()->titleOfSelectedItem(), QStringLiteral("Play"));
    EXPECT_TRUE(copy->locked());
    EXPECT_DOUBLE_EQ(copy->model()->sliderValue(), 0.7);
    EXPECT_EQ(copy->model()->trackVals().lockCopy(), second->model()->trackVals().lockCopy());

    // Four tracks: row 0 dropped on row 3 lands at index 2; onto itself or past the end, nothing.
    EXPECT_EQ(l.names(), (QStringList{"Track 1", "Track 2", "Track 4", "Track 3"}));
    // The target is a gap counted before the row is taken out. Removing row 0 leaves Track 2,
    // Track 4, Track 3, so gap 3 becomes index 2 and Track 1 lands before Track 3.
    EXPECT_TRUE(l.engine->moveTrack(0, 3));
    EXPECT_EQ(l.names(), (QStringList{"Track 2", "Track 4", "Track 1", "Track 3"}));
    EXPECT_FALSE(l.engine->moveTrack(1, 1));
    EXPECT_FALSE(l.engine->moveTrack(1, 2));   // the gap right below it
    // With four tracks a source row runs from 0 to 3, so 4 is refused, and so is a target of 5.
    EXPECT_FALSE(l.engine->moveTrack(4, 0));
    EXPECT_FALSE(l.engine->moveTrack(0, 5));
    // Moving up needs no correction, as the removed row lies after the gap: row 3 goes straight to
    // index 0.
    EXPECT_TRUE(l.engine->moveTrack(3, 0));
    EXPECT_EQ(l.names(), (QStringList{"Track 3", "Track 2", "Track 4", "Track 1"}));
}

TEST(DataLooperEngine, LocalPresetsKeepNamesOptionsAndTakes)
{
    // Declared outside the block so that it outlives the first looper. That one is retired before
    // the second is made, so whatever loads must come from the snapshot itself.
    QVariantMap snap;
    {
        Looper l(QStringLiteral("Loop Engine Save"));
        l.engine->makeNewTrack();
        l.engine->makeNewTrack();
        l.engine->renameTrack(l.engine->trackNamed(QStringLiteral("Track 1")), QStringLiteral("Bass"));
        l.engine->trackNamed(QStringLiteral("Track 3"))->model()->editCompleteLoadTrackVals({{0, 0.25}, {2, 0.75}});
        l.engine->trackNamed(QStringLiteral("Track 3"))->model()->setMode(M::ModePlay);
        // Each of these four differs from its default (true, 0.5, false, false), so a value that
        // was not saved or loaded would show. continueRecording is left alone and must come back
        // false.
        l.engine->setTruncateFlag(false);
        l.engine->setTruncateThreshold(0.25);
        l.engine->setSnapToWarpPoints(true);
        l.engine->setWaitToStart(true);
        snap = l.engine->createLocalPresetSnapshot();
    }
    Looper l(QStringLiteral("Loop Engine Load"));
    // Read after the looper has made its first track, so the difference is due to the load alone,
    // which replaces that track with three others.
    const int before = l.host->listChanges;
    l.engine->loadLocalPresetSnapshot(snap);
    EXPECT_EQ(l.host->listChanges, before + 1);   // once, at the end
    EXPECT_EQ(l.names(), (QStringList{"Bass", "Track 2", "Track 3"}));
    const auto third = l.engine->trackNamed(QStringLiteral("Track 3"));
    EXPECT_EQ(third->model()->mode(), M::ModePlay);
    EXPECT_EQ(third->model()->trackVals().lockCopy(), (DataLooperTrackValues{{0, 0.25}, {2, 0.75}}));
    EXPECT_FALSE(l.engine->truncateFlag());
    EXPECT_DOUBLE_EQ(l.engine->truncateThreshold(), 0.25);
    EXPECT_TRUE(l.engine->snapToWarpPoints());
    EXPECT_TRUE(l.engine->waitToStart());
    EXPECT_FALSE(l.engine->continueRecording());

    // Names taken twice, missing or unusable are given afresh; the options fall back to their
    // defaults; bad entries are skipped.
    QVariantList tracks;
    // The first "Lead" is kept. The second is taken, the third empty and the fourth has a slash,
    // so they become Track 1, Track 2 and Track 3.
    for (const char* n : {"Lead", "Lead", "", "x/y"})
        tracks.append(QVariantMap{{"name", QString::fromLatin1(n)}});
    tracks.append(QStringLiteral("not a track"));
    // The plain string before this is skipped, but a map without a name still makes a track, Track
    // 4. Its 15 bytes of data yield no samples, and a bare 7 in place of the pop-up's snapshot
    // does not stop the load.
    tracks.append(QVariantMap{{"data", QByteArray(15, '\1')}, {"modePUB", 7}});
    // The threshold is given as text, which is not taken for a number: the result is the default
    // 0.5, not 0.1.
    l.engine->loadLocalPresetSnapshot({{"tracks", tracks}, {"truncateThreshold", QStringLiteral("0.1")}});
    EXPECT_EQ(l.names(), (QStringList{"Lead", "Track 1", "Track 2", "Track 3", "Track 4"}));
    EXPECT_TRUE(l.engine->truncateFlag());
    EXPECT_DOUBLE_EQ(l.engine->truncateThreshold(), 0.5);
    EXPECT_FALSE(l.engine->snapToWarpPoints());
    EXPECT_EQ(l.engine->tracks().lockObjectAtIndex(4)->model()->trackVals().lockCount(), 0u);
}

TEST(DataLooperEngine, TheClockAndTheTick)
{
    Looper l(QStringLiteral("Loop Engine Tick"));
    auto reader = std::make_shared<Reader>();
    const auto track = l.engine->trackNamed(QStringLiteral("Track 1"));
    track->model()->trackSender()->addDelegate(reader);
    track->model()->setSliderValue(0.5);
    // Whole measures drop out of the phase: 7.25 gives 0.25.
    l.engine->setClockTime(7.25);
    EXPECT_DOUBLE_EQ(l.engine->clockPhase(), 0.25);
    // A time that is not a number is ignored and the earlier phase stands; let in, it would spread
    // through every later phase calculation.
    l.engine->setClockTime(std::nan(""));
    EXPECT_DOUBLE_EQ(l.engine->clockPhase(), 0.25);
    // The class-wide tick reaches this looper through the list of live instances, without a call
    // on the engine itself.
    DataLooperEngine::threadedDataLooperCallback();
    EXPECT_EQ(reader->count.load(), 1);
    DataLooperEngine::threadedDataLooperCallback();   // the clock stands: nothing more
    EXPECT_EQ(reader->count.load(), 1);
    EXPECT_TRUE(DataLooperEngine::liveInstances().contains(l.engine));

    // The slider shows what Play publishes, without sending it on.
    track->model()->editCompleteLoadTrackVals({{0, 0.2}, {1, 0.2}});
    track->modePUBUsed(1);   // "Play"
    l.engine->setClockTime(0.5);
    l.engine->threadProc();
    EXPECT_NE(track->valueSlider()->doubleValue(), 0.2);   // the views' pace, not the tick's
    // Moves the slider item to 0.2 while the model keeps the 0.5 set earlier. If showing a value
    // also stored it, playback would overwrite the user's own setting.
    l.engine->showPublishedValues();
    EXPECT_DOUBLE_EQ(track->valueSlider()->doubleValue(), 0.2);
    EXPECT_DOUBLE_EQ(track->model()->sliderValue(), 0.5);
    EXPECT_EQ(l.engine->clockBeatsPerMeasure(), 4);
    EXPECT_EQ(l.engine->clockBeatDivisions(), 1);

    // Out-of-range thresholds are limited, not refused: 1.5 becomes 1.0.
    l.engine->setTruncateThreshold(1.5);
    EXPECT_DOUBLE_EQ(l.engine->truncateThreshold(), 1.0);
}

TEST(DataLooperTrack, StripItemsLockAndSnapshot)
{
    auto strip = DataLooperTrack::create();
    EXPECT_EQ(strip->modePUB()->titleOfSelectedItem(), QStringLiteral("Solo"));   // whatever the defaults chose
    EXPECT_EQ(strip->model()->mode(), M::ModeSolo);
    EXPECT_EQ(strip->valueSlider()->sliderName(), QStringLiteral("Value"));

    // The lock bars recording but not playing. Choosing "Rec(Over)" leaves the model in Solo, and
    // the pop-up's title has to go back to match it; "Play" goes through.
    strip->lockButton()->setBoolValue(true);
    strip->modePUB()->selectItemWithTitle(QStringLiteral("Rec(Over)"));
    EXPECT_EQ(strip->model()->mode(), M::ModeSolo);
    EXPECT_EQ(strip->modePUB()->titleOfSelectedItem(), QStringLiteral("Solo"));
    strip->modePUB()->selectItemWithTitle(QStringLiteral("Play"));
    EXPECT_EQ(strip->model()->mode(), M::ModePlay);

    // A MIDI or OSC receiver moves the slider on its own thread: the model has it at once.
    std::thread receiver([&] { strip->valueSlider()->setDoubleValue(0.375); });
    // Nothing runs the main thread's queue between the join and the check, so the value has to
    // reach the model inside setDoubleValue itself.
    receiver.join();
    EXPECT_DOUBLE_EQ(strip->model()->sliderValue(), 0.375);

    strip->model()->editCompleteLoadTrackVals({{0, 0.5}, {1, 0.25}});
    const QVariantMap snap = strip->createSnapshot();
    EXPECT_TRUE(snap.contains("modePUB") && snap.contains("valSlider") && snap.contains("lockBtn"));
    auto other = DataLooperTrack::create();
    // The snapshot goes into a strip that has its own defaults, so mode, lock and samples must all
    // come from the map.
    other->loadSnapshot(snap);
    EXPECT_EQ(other->model()->mode(), M::ModePlay);
    EXPECT_TRUE(other->locked());
    EXPECT_EQ(other->model()->trackVals().lockCopy(), strip->model()->trackVals().lockCopy());
    // Loading an empty map is a reset, not a no-op: the samples and the lock loaded just before
    // must both go.
    other->loadSnapshot({});   // every item back to its default, no samples
    EXPECT_EQ(other->model()->trackVals().lockCount(), 0u);
    EXPECT_FALSE(other->locked());
    EXPECT_FALSE(strip->createSnapshot().contains("name"));   // not named yet

    const auto menu = DataLooperTrack::createContextualMenu();
    EXPECT_EQ(menu->numberOfItems(), 9);
    // These strips belong to no engine, so nobody else retires them.
    strip->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

TEST(DataLooperTrack, ATakeEndingOnTheTickIsCommittedOnMain)
{
    Looper l(QStringLiteral("Loop Engine Commit"));
    PLUndoManager undo;
    auto editor = DataLooperTrackEditorModel::create(&undo);
    const auto track = l.engine->trackNamed(QStringLiteral("Track 1"));
    // The editor has to hold the track before the take begins, as it is the editor that turns the
    // finished take into an undo step.
    editor->setTrack(track);
    std::atomic<bool> offMain{false};
    // Gathers, over all calls, whether one came off the main thread. It is atomic because such a
    // call would run on the ticking thread while the test reads it here.
    editor->setChangedCallback([&] { offMain = offMain || !isMainThread(); });
    // The take to be recorded over; the undo at the end has to bring back exactly these two
    // samples.
    track->model()->editCompleteLoadTrackVals({{0, 0.9}, {1, 0.9}});
    l.engine->setContinueRecording(true);
    track->modePUBUsed(2);   // "Rec(New)"
    track->modePUBUsed(1);   // "Play": put off to the next measure
    // At 60 ticks a measure, tick 60 reaches the next measure, where the postponed Play takes over
    // and the take ends on this thread. The ten ticks after it run in Play.
    std::thread dsproc([&] {
        for (long k = 1; k <= 70; ++k) {
            l.engine->setClockTime(double(k) / 60.0);
            l.engine->threadProc();
        }
    });
    dsproc.join();
    EXPECT_EQ(track->model()->mode(), M::ModePlay);
    // The mode has changed by the time the thread is joined, but the commit is handed to the main
    // thread, so the undo step may appear later and has to be waited for.
    ASSERT_TRUE(PLWaitFor([&] { return undo.canUndo(); }));
    EXPECT_FALSE(offMain.load());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("track edit"));
    ASSERT_TRUE(undo.undo());   // back to the samples from before the take
    EXPECT_EQ(track->model()->trackVals().lockCopy(), (DataLooperTrackValues{{0, 0.9}, {1, 0.9}}));
    // Lets go of the track while the undo manager and the looper still exist.
    editor->setTrack(nullptr);
}

TEST(DataLooperOptions, ThresholdTextAndDefaultPresets)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Numbers outside 0 to 1 are limited, empty text counts as 0 and a fraction is worked out.
    // Text that is no number gives nullopt, so a caller can tell it from a real 0.
    const Case cases[] = {{"1.5", 1.0}, {"-2", 0.0}, {"", 0.0}, {"0.25", 0.25}, {"1/4", 0.25}, {"loud", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(DataLooperOptions::truncateThresholdFromText(QString::fromLatin1(c.text)), c.value) << c.text;

    // Three of five boxes are ticked, so the snapshot holds three presets. Reading it back must
    // give the same boxes, so the two conversions have to change together.
    const DataLooperOptions::PresetBoxes boxes{true, false, false, true, true};
    const QVariantMap snap = DataLooperOptions::modePUBSnapForBoxes(boxes);
    EXPECT_EQ(snap.value("selectedItemName").toString(), QStringLiteral("Play"));
    EXPECT_EQ(snap.value("prsts").toList().size(), 3);
    EXPECT_EQ(snap.value("prsts").toList()[1].toMap().value("nam").toString(), QStringLiteral("R.Add"));
    EXPECT_EQ(DataLooperOptions::boxesForModePUBSnap(snap), boxes);
    EXPECT_EQ(DataLooperOptions::boxesForModePUBSnap(DataLooperTrack::defaultModePUBSnap()),
              (DataLooperOptions::PresetBoxes{true, true, true, false, false}));
    EXPECT_EQ(DataLooperOptions::modePUBSnapForBoxes({}).value("prsts").toList().size(), 0);

    Looper l(QStringLiteral("Loop Engine Options"));
    DataLooperOptions options(l.engine);
    // The result tells whether the state changed: true the first time, false when it is already
    // set.
    EXPECT_TRUE(options.setInspected(true));
    EXPECT_FALSE(options.setInspected(true));
    EXPECT_EQ(options.createSnapshot().value("tracks").toList().size(), 1);
}
