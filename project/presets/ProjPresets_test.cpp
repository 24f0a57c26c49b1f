/*
 * Runs the preset list against a fake workspace held as plain values, with a clock the tests set
 * by hand and a scheduler that only queues what it is given, so fades and restores advance one
 * delivery at a time. A typical test triggers a preset, moves the clock, fires queued deliveries
 * and then reads the fake's layers, marks and trace, the undo manager and the counted
 * notifications. The seams, the alert responder and the notification center are shared by the
 * whole process, so the fixture hooks into them before each test and lets go afterwards.
 */
#include "project/presets/ProjPresets.h"

#include "app/canvas/CanvasSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "project/presets/PLMasterPreset.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using PresetPtr = ProjPresets::PresetPtr;

// A layer-list snapshot whose layers named in `faded` take part in fades.
QVariantMap layersSnap(const QString& tag, const QStringList& faded = {})
{
    QVariantList lyrs;
    // Both layers are present whatever is faded, so a test that fades only one also has a layer
    // that must stay unmarked.
    for (const QString& n : {QStringLiteral("Layer 1"), QStringLiteral("Layer 2")})
        lyrs.append(QVariantMap{{QStringLiteral("name"), n}, {QStringLiteral("fdSnp"), faded.contains(n)}});
    // The tag is the tests' own key: it travels with the snapshot and tells which one the
    // workspace was last given.
    return {{QStringLiteral("name"), QStringLiteral("Canvas/Main Output")},
            {QStringLiteral("grp"), 1},
            {QStringLiteral("RestLayers"), 1},
            {QStringLiteral("fdSnp"), faded.contains(QStringLiteral("Canvas/Main Output"))},
            {QStringLiteral("lyrs"), lyrs},
            {QStringLiteral("tag"), tag}};
}

// The workspace as a value: a restore loads the snapshot it is given, a snapshot reads it back.
class FakeWorkspace : public ProjPresetsWorkspace {
public:
    QVariantMap layers = layersSnap(QStringLiteral("start"));
    QVariantMap plugins{{QStringLiteral("snapArray"), QVariantList()}, {QStringLiteral("tag"), QStringLiteral("start")}};
    // Holds the names from the latest setFadeMarks call only, since each call replaces the whole
    // set.
    QStringList marks;
    // Restore calls in the order they arrived, each with the tag or the window names it was given.
    QStringList trace;
    // Pauses minus resumes, so 0 after a restore means that the two were balanced.
    int paused = 0;
    PLUndoManager* undo = nullptr;
    // Runs inside the layer restore, which lets a test look at the list, or trigger it again, in
    // mid-restore.
    std::function<void()> duringRestore;
    Qt::HANDLE snapshotThread = nullptr;

    QVariantMap layersSnapshot() override
    {
        snapshotThread = QThread::currentThreadId();
        return layers;
    }
    QVariantMap pluginsSnapshot() override { return plugins; }
    // The four window sources append different words, so the trace shows whether windows came from
    // a stored snapshot or from what is present now.
    void addWindowsFromLayersSnap(const QVariantMap&, QVariantList& w) override { w.append(QStringLiteral("stored layer win")); }
    void addWindowsOfPresentLayers(QVariantList& w) override { w.append(QStringLiteral("present layer win")); }
    void addWindowsFromPluginsSnap(const QVariantMap&, QVariantList& w) override { w.append(QStringLiteral("stored plugin win")); }
    void addWindowsOfPresentPlugins(QVariantList& w) override { w.append(QStringLiteral("present plugin win")); }
    void loadAllWindowSnapArray(const QVariantList& w) override
    {
        QStringList names;
        for (const QVariant& v : w)
            names.append(v.toString());
        trace.append(QStringLiteral("windows:") + names.join(QLatin1Char(',')));
    }
    void loadLayersSnapshot(const QVariantMap& l) override
    {
        // Called before the layers are replaced, so the hook still sees the old workspace.
        if (duringRestore)
            duringRestore();
        layers = l;
        trace.append(QStringLiteral("layers:") + l.value(QStringLiteral("tag")).toString());
    }
    void loadPluginsSnapshot(const QVariantMap& p) override
    {
        plugins = p;
        trace.append(QStringLiteral("plugins:") + p.value(QStringLiteral("tag")).toString());
    }
    void setFadeMarks(const QStringList& names) override { marks = names; }
    void pauseFileLoading() override { ++paused; }
    void resumeFileLoading() override { --paused; }
    PLUndoManager* undoManager() override { return undo; }
};

// One delivery the list asked for: the delay it wanted, which tests compare but never wait for,
// and the work to run.
struct Pending {
    double seconds;
    std::function<void()> fn;
};

// Each test gets its own defaults file in a temporary directory, its own undo manager and its own
// list, so a stored last preset name cannot leak from one test into the next.
class ProjPresetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("Defaults.plist")));
        defaults->setBool(true, PLUndoManager::kUndoManagerSuppressTriggerAlert);
        undo = std::make_unique<PLUndoManager>(defaults.get());
        ws = std::make_shared<FakeWorkspace>();
        ws->undo = undo.get();
        list = ProjPresets::create(ws, defaults.get());
        ProjPresets::installSeams(list);   // the presets find their top-level neighbours here
        // Time moves only when a test assigns now, so fade factors can be compared exactly.
        list->setClockForTests([this] { return now; });
        list->setSchedulerForTests([this](double s, std::function<void()> fn) { pending.push_back({s, std::move(fn)}); });
        // Answers each alert at once with the value of answer and keeps its message, so a test can
        // check both whether it was asked and what.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.message);
            return PLAlertAnswer{answer, false};
        });
        auto& nc = NotificationCenter::defaultCenter();
        tokens.push_back(nc.addObserver(ProjPresets::PresetStartNotification, nullptr, [this](const PLNotification&) { ++starts; }));
        tokens.push_back(nc.addObserver(ProjPresets::PresetDoneNotification, nullptr, [this](const PLNotification&) { ++dones; }));
    }
    void TearDown() override
    {
        // The observers and the alert responder capture this fixture, so they must be gone before
        // its members are.
        for (auto t : tokens)
            NotificationCenter::defaultCenter().removeObserver(t);
        PLFoundationSeams::alertResponder.reset();
        ProjPresets::installSeams(nullptr);
        list->newProject();
        list.reset();
    }

    // A preset in the list holding a layer snapshot tagged with its name.
    PresetPtr add(const QString& name, double fadeIn = 0, double fadeOut = 0, const QStringList& faded = {},
                  const PresetPtr& parent = nullptr)
    {
        // A null parent puts the preset at the top level. Otherwise the parent pointer and the
        // parent's sub-preset array are both set, since the list is walked in both directions. No
        // undo step is registered and no name is checked here.
        const PresetPtr p = PLMasterPreset::create();
        p->setPresetName(name);
        p->setLayersSnapDict(layersSnap(name, faded));
        p->setPresetFadeInDuration(fadeIn);
        p->setPresetFadeOutDuration(fadeOut);
        p->setParentPreset(parent);
        (parent ? parent->subPresets() : list->presetArray()).lockAddObject(p);
        return p;
    }

    // Runs the first pending delivery.
    bool fireNext()
    {
        if (pending.empty())
            return false;
        // Taken out of the queue before it runs: the delivery may schedule another one, which
        // changes the vector while the function is still executing.
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next.fn();
        return true;
    }
    void drain()
    {
        // Also runs what the deliveries themselves schedule, so one call carries a trigger through
        // its restore and the end of its fade-in. The clock stays where it is.
        while (fireNext()) {
        }
    }
    QStringList names(const QList<PresetPtr>& presets) const
    {
        QStringList out;
        for (const auto& p : presets)
            out.append(p->presetName());
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PLUndoManager> undo;
    std::shared_ptr<FakeWorkspace> ws;
    std::shared_ptr<ProjPresets> list;
    std::vector<Pending> pending;
    std::vector<NotificationCenter::Token> tokens;
    QStringList alerts;
    // What the alert responder returns; a test changes it to choose another button.
    int answer = 1000;
    double now = 0;
    int starts = 0, dones = 0;
};

TEST_F(ProjPresetsTest, FadeOutOfTheLastPresetThenFadeInOfTheNewOne)
{
    // Layer 2 is left out on purpose, and the check of the marks below shows that it is not faded.
    const QStringList faded{QStringLiteral("Layer 1"), QStringLiteral("Canvas/Main Output")};
    const PresetPtr a = add(QStringLiteral("A"), 0, 2, faded);
    const PresetPtr b = add(QStringLiteral("B"), 4, 0, faded);
    list->_actuallyTriggerPreset(a);   // A's fade-out is now in force
    EXPECT_EQ(list->presetFadingOpacityModifier(), 1.0);
    drain();

    list->triggerPreset(b);
    // The wait of 2 seconds is A's fade-out, the preset being left; B's own fade-out is 0 and
    // plays no part yet.
    EXPECT_TRUE(list->fadingPresetOut());
    QStringList marks = ws->marks;
    // Sorted because the order of the marks is not part of what is tested.
    marks.sort();
    EXPECT_EQ(marks, (QStringList{QStringLiteral("Canvas/Main Output"), QStringLiteral("Layer 1")}));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].seconds, 2.0);
    EXPECT_FALSE(undo->canUndo());   // a trigger that fades out registers no step

    struct Point {
        double t, factor;
    };
    // The factor is 1 - t/2, held at 0 from the end on: 1.5 seconds gives 0.25. At 3 the fade is
    // overdue, since the restore is still queued, and the factor must stay at 0 rather than go
    // negative or jump back.
    for (const Point& pt : {Point{0, 1}, Point{1, 0.5}, Point{1.5, 0.25}, Point{2, 0}, Point{3, 0}}) {
        now = pt.t;
        EXPECT_DOUBLE_EQ(list->presetFadingOpacityModifier(), pt.factor) << "fade-out at " << pt.t;
        // What every marked layer and the canvas read each frame.
        EXPECT_DOUBLE_EQ(CanvasSeams::presetFadingOpacityModifier().value_or(-1), pt.factor);
    }

    now = 2;
    // Starts at -1, which no factor can be, so a restore that never reaches the hook fails the
    // check.
    double duringRestore = -1;
    ws->duringRestore = [&] { duringRestore = list->presetFadingOpacityModifier(); };
    const int startsBefore = starts;
    // This delivery is the restore. It also begins B's fade-in and queues that fade's end 4
    // seconds later.
    ASSERT_TRUE(fireNext());
    EXPECT_EQ(duringRestore, 0.0);   // durations in force: nothing shows while rebuilding
    EXPECT_EQ(starts, startsBefore + 1);
    // Each start notification has been matched by a done one.
    EXPECT_EQ(dones, starts);
    EXPECT_EQ(ws->paused, 0);
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("B"));
    EXPECT_TRUE(list->fadingPresetIn());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].seconds, 4.0);
    // The fade-in starts at the restore, at time 2, so the factor is (t - 2)/4: 0.25 at 3 and 0.5
    // at 4. At 9 it stays at 1 although the end of the fade has not been delivered.
    for (const Point& pt : {Point{2, 0}, Point{3, 0.25}, Point{4, 0.5}, Point{6, 1}, Point{9, 1}}) {
        now = pt.t;
        EXPECT_DOUBLE_EQ(list->presetFadingOpacityModifier(), pt.factor) << "fade-in at " << pt.t;
    }
    // Delivering the end clears both the fade and the preset waiting to be triggered, which makes
    // the list free for the next trigger.
    ASSERT_TRUE(fireNext());
    EXPECT_FALSE(list->fadingPresetIn());
    EXPECT_EQ(list->presetToTrigger(), nullptr);
    EXPECT_EQ(list->presetFadingOpacityModifier(), 1.0);
}

TEST_F(ProjPresetsTest, StoredFadesThatAreNotUsableCountAsNone)
{
    const QStringList faded{QStringLiteral("Layer 1")};
    // NaN, a negative and an infinite duration each fail in their own way: as a delay or a divisor
    // they would give a factor or a wait that never settles.
    for (const double bad : {std::nan(""), -3.0, std::numeric_limits<double>::infinity()}) {
        const PresetPtr a = add(QStringLiteral("A"), bad, bad, faded);
        list->_actuallyTriggerPreset(a);
        EXPECT_FALSE(list->fadingPresetIn()) << bad;
        // The same preset is left and entered here, so its bad value is tried as a fade-out and
        // then as a fade-in.
        list->triggerPreset(a);
        EXPECT_FALSE(list->fadingPresetOut()) << bad;
        drain();
        EXPECT_EQ(list->presetFadingOpacityModifier(), 1.0) << bad;
        // Each round starts from an empty list with no preset restored last, so no earlier
        // duration is still in force.
        list->newProject();
    }
}

TEST_F(ProjPresetsTest, TriggersWhileBusyAreDropped)
{
    const QStringList faded{QStringLiteral("Layer 1")};
    const PresetPtr a = add(QStringLiteral("A"), 1, 1, faded);
    const PresetPtr b = add(QStringLiteral("B"), 1, 1, faded);
    const PresetPtr c = add(QStringLiteral("C"), 0, 0, faded);

    // Queued restore, fade-in, fade-out, and the restore itself: each drops a second trigger.
    list->triggerPreset(a);
    // Nothing has been restored yet, so there is no fade-out and A's restore is already queued. B
    // is dropped, not put in line behind it.
    list->triggerPreset(b);
    EXPECT_EQ(list->presetToTrigger(), a);
    ASSERT_EQ(pending.size(), 1u);
    // Triggers C from inside the restore, a moment that no call between deliveries could reach.
    ws->duringRestore = [&] { list->triggerPreset(c); };
    ASSERT_TRUE(fireNext());   // the restore; then A fades in
    ws->duringRestore = nullptr;
    ASSERT_EQ(pending.size(), 1u);
    list->triggerPreset(b);
    // Still the one delivery, the end of A's fade-in: the dropped trigger scheduled nothing.
    EXPECT_EQ(pending.size(), 1u);
    ASSERT_TRUE(fireNext());   // fade-in ends
    list->triggerPreset(b);    // fades out with A's fade-out
    EXPECT_TRUE(list->fadingPresetOut());
    list->triggerPreset(c);
    // The trigger during the fade-out does not replace B as the preset to restore.
    EXPECT_EQ(list->presetToTrigger(), b);
    drain();
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("B"));
    EXPECT_EQ(ws->layers.value(QStringLiteral("tag")), QStringLiteral("B"));
}

TEST_F(ProjPresetsTest, OneTriggerPresetUndoStepSwapsWorkspaces)
{
    const PresetPtr a = add(QStringLiteral("A"));
    list->triggerPreset(a);
    EXPECT_EQ(ws->layers.value(QStringLiteral("tag")), QStringLiteral("start"));   // queued, not yet run
    drain();
    EXPECT_EQ(ws->layers.value(QStringLiteral("tag")), QStringLiteral("A"));
    // The step is registered under this name by the trigger, and covers the whole change of
    // workspace.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Trigger Preset"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("lastPresetName")), QStringLiteral("A"));
    // On disk when the restore returns, not only after the store's delayed save.
    EXPECT_EQ(UserDefaults(dir.filePath(QStringLiteral("Defaults.plist"))).stringForKey(QStringLiteral("lastPresetName")),
              QStringLiteral("A"));

    // Nothing is drained between the undo and the checks: undo and redo restore on the spot,
    // without the queue that a trigger goes through.
    ASSERT_TRUE(undo->undo());
    EXPECT_FALSE(undo->canUndo());   // one step
    EXPECT_EQ(ws->layers.value(QStringLiteral("tag")), QStringLiteral("start"));
    // Undo brings back the last preset name along with the workspace. There was none before A, so
    // the name is null and the stored key is removed rather than left blank.
    EXPECT_TRUE(list->lastPresetName().isNull());
    EXPECT_FALSE(defaults->hasKey(QStringLiteral("lastPresetName")));
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Trigger Preset"));
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(ws->layers.value(QStringLiteral("tag")), QStringLiteral("A"));
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("A"));
}

TEST_F(ProjPresetsTest, ATriggerFromAnInputThreadSnapshotsAndRegistersOnMain)
{
    const PresetPtr a = add(QStringLiteral("A"));
    std::thread input([&] { list->triggerPreset(a); });
    input.join();
    EXPECT_TRUE(pending.empty());   // nothing ran on the input thread but the busy check
    // The trigger hands its work to the main thread's event queue, which runs only while this loop
    // pumps it. The cap of 50 rounds turns a lost trigger into a failed check instead of a hang.
    for (int i = 0; i < 50 && pending.empty(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(pending.size(), 1u);
    // The snapshot for the undo step reads the workspace, so it has to be taken on the main
    // thread.
    EXPECT_EQ(ws->snapshotThread, QThread::currentThreadId());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Trigger Preset"));
    drain();
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("A"));
}

// Checks that testing for a busy list and claiming it are a single step: with a gap between them,
// two threads could both find the list free.
TEST_F(ProjPresetsTest, OfTriggersFromManyInputThreadsAtOnceOneIsTaken)
{
    QList<PresetPtr> presets;
    for (int i = 0; i < 8; ++i)
        presets.append(add(QStringLiteral("P%1").arg(i)));
    std::vector<std::thread> inputs;
    // Each thread captures its own copy of the preset pointer, because the loop variable changes
    // while the threads run.
    for (const PresetPtr& p : presets)
        inputs.emplace_back([&, p] { list->triggerPreset(p); });
    for (auto& t : inputs)
        t.join();
    for (int i = 0; i < 50 && pending.empty(); ++i)
        QCoreApplication::processEvents();
    // One more round gives a second accepted trigger the chance to reach the queue, where the size
    // check would catch it.
    QCoreApplication::processEvents();
    ASSERT_EQ(pending.size(), 1u);
    // Which thread wins is left to the scheduler of the system, so the test asks the list and does
    // not expect a fixed preset.
    const PresetPtr taken = list->presetToTrigger();
    ASSERT_TRUE(taken);
    drain();
    EXPECT_EQ(list->lastPresetName(), taken->presetName());
    EXPECT_EQ(starts, 1);
}

// Counts outline reloads and records each preset that the list asks to have shown, by name.
struct CountingDelegate : ProjPresetsDelegate {
    int reloads = 0;
    QStringList selected;
    void reloadOutline() override { ++reloads; }
    void expandAndSelectPreset(const std::shared_ptr<PLMasterPreset>& p) override { selected.append(p->presetName()); }
};

TEST_F(ProjPresetsTest, RetriggeringThePresetRestoredLastRestoresWithoutReloadingTheOutline)
{
    const auto delegate = std::make_shared<CountingDelegate>();
    list->setDelegate(delegate);
    const PresetPtr a = add(QStringLiteral("A"));
    list->triggerPreset(a);
    drain();
    EXPECT_EQ(delegate->reloads, 1);
    EXPECT_EQ(delegate->selected, QStringList{QStringLiteral("A")});
    // Forgets the first restore, so the trace below holds only what the second trigger does.
    ws->trace.clear();
    list->reTriggerCurrentPreset();
    drain();
    // The workspace is restored a second time, but the outline already shows A as current and is
    // left alone.
    EXPECT_EQ(delegate->reloads, 1);
    EXPECT_EQ(ws->trace.size(), 2);   // windows and layers again
    // The notifications do not take that shortcut: the repeated trigger sends its own start and
    // done.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(dones, 2);
}

TEST_F(ProjPresetsTest, ANewProjectOrALaterRestoreCancelsAPendingFade)
{
    const QStringList faded{QStringLiteral("Layer 1")};
    const PresetPtr a = add(QStringLiteral("A"), 0, 3, faded);
    const PresetPtr b = add(QStringLiteral("B"), 5, 0, faded);
    list->_actuallyTriggerPreset(a);
    list->triggerPreset(b);
    ASSERT_EQ(pending.size(), 1u);

    // The generation numbers the list's triggers. A delivery that finds a newer number than its
    // own does nothing, which is how a cancelled fade is ignored although its function cannot be
    // taken back from the scheduler.
    const std::uint64_t before = list->triggerGeneration();
    list->newProject();
    EXPECT_GT(list->triggerGeneration(), before);
    EXPECT_FALSE(list->fadingPresetOut());
    ws->trace.clear();
    drain();   // the old fade-out's restore finds a newer generation
    EXPECT_TRUE(ws->trace.isEmpty());
    EXPECT_TRUE(list->lastPresetName().isNull());

    // A fade-in cut short by a direct restore: its completion does not end the new one's.
    const PresetPtr c = add(QStringLiteral("C"), 5, 0, faded);
    const PresetPtr d = add(QStringLiteral("D"), 5, 0, faded);
    list->triggerPreset(c);
    ASSERT_TRUE(fireNext());   // the restore; C fades in
    ASSERT_EQ(pending.size(), 1u);
    // Takes the end of C's fade-in out of the queue, to run it by hand after D has taken over.
    auto staleCompletion = std::move(pending.front().fn);
    pending.clear();
    // The direct restore does not test for a busy list as triggerPreset does, so it can cut into
    // C's fade-in.
    list->_actuallyTriggerPreset(d);
    EXPECT_TRUE(list->fadingPresetIn());
    staleCompletion();
    // D's fade goes on: the late end belongs to C's generation. Only D's own delivery, drained
    // next, ends it.
    EXPECT_TRUE(list->fadingPresetIn());
    drain();
    EXPECT_FALSE(list->fadingPresetIn());
}

TEST_F(ProjPresetsTest, RestoreOrderAndNilTrigger)
{
    const PresetPtr a = add(QStringLiteral("A"));
    list->_actuallyTriggerPreset(a);
    // Windows are loaded before layers. The preset has a layer snapshot but no plugin snapshot, so
    // its plugin windows come from what is present and no plugin restore appears in the trace.
    EXPECT_EQ(ws->trace, (QStringList{QStringLiteral("windows:stored layer win,present plugin win"),
                                      QStringLiteral("layers:A")}));
    // Triggering no preset is a full trigger too: it is queued, registers an undo step and sends
    // both notifications, but leaves no last preset name.
    list->triggerPreset(nullptr);
    EXPECT_TRUE(ws->marks.isEmpty());
    drain();
    EXPECT_TRUE(list->lastPresetName().isNull());
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("lastPresetName")), QStringLiteral("A"));   // untouched for nil
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Trigger Preset"));
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(dones, 2);
}

TEST_F(ProjPresetsTest, Navigation)
{
    // The tree is A, B with B1 and B2 inside, then C. Navigation walks it flattened, each parent
    // just before its children.
    add(QStringLiteral("A"));
    const PresetPtr b = add(QStringLiteral("B"));
    add(QStringLiteral("B1"), 0, 0, {}, b);
    add(QStringLiteral("B2"), 0, 0, {}, b);
    add(QStringLiteral("C"));

    struct Step {
        // A pointer to the member function, so the table can name the operation of each step.
        void (ProjPresets::*op)();
        const char* expected;   // lastPresetName afterwards
    };
    // Each step starts where the one before it ended, so the rows cannot be reordered. With
    // nothing restored, next starts at A; both ends hold, so next at C stays at C and prev at A
    // stays at A. From C, prev goes to B2, the last child, and not to its parent B.
    const Step steps[] = {
        {&ProjPresets::triggerNextPreset, "A"},    {&ProjPresets::triggerNextPreset, "B"},
        {&ProjPresets::triggerNextPreset, "B1"},   {&ProjPresets::triggerNextPreset, "B2"},
        {&ProjPresets::triggerNextPreset, "C"},    {&ProjPresets::triggerNextPreset, "C"},   // no wrap-around
        {&ProjPresets::triggerPrevPreset, "B2"},   {&ProjPresets::triggerFirstPreset, "A"},
        {&ProjPresets::triggerPrevPreset, "A"},    {&ProjPresets::triggerLastPreset, "C"},
        {&ProjPresets::reTriggerCurrentPreset, "C"},
    };
    for (const Step& s : steps) {
        (list.get()->*s.op)();
        // A trigger during a pending restore would be dropped, so each step is finished before the
        // next one begins.
        drain();
        EXPECT_EQ(list->lastPresetName(), QString::fromLatin1(s.expected));
    }
    // Restoring no preset clears the last name, which leaves navigation without a place to start
    // from.
    list->_actuallyTriggerPreset(nullptr);
    list->triggerPrevPreset();   // nothing restored yet: the last one
    drain();
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("C"));
}

TEST_F(ProjPresetsTest, CreateTakesTheFadesInForceAndGoesAfterTheSelection)
{
    const PresetPtr a = add(QStringLiteral("A"), 1.5, 2.5, {QStringLiteral("Layer 1")});
    const PresetPtr g = add(QStringLiteral("G"));
    const PresetPtr g1 = add(QStringLiteral("G1"), 0, 0, {}, g);
    add(QStringLiteral("G2"), 0, 0, {}, g);
    // Restoring A first puts its durations of 1.5 and 2.5 in force, for the new preset to pick up.
    list->triggerPreset(a);
    drain();

    list->setSelectedPresets({g1});
    list->createNewPreset(true);
    // The selection is G1 at index 0, so the new preset lands at index 1 of the same parent,
    // between G1 and G2.
    const PresetPtr made = g->subPresets().lockObjectAtIndex(1);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parentPreset(), g);
    EXPECT_EQ(made->presetFadeInDuration(), 1.5);
    EXPECT_EQ(made->presetFadeOutDuration(), 2.5);
    // The new preset holds the present workspace, so it counts as the one restored last, and it
    // becomes the selection.
    EXPECT_EQ(list->lastPresetName(), made->presetName());
    EXPECT_EQ(list->selectedPresets(), QList<PresetPtr>{made});
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Create Workspace Preset"));

    // With no selection there is no neighbour to go after and no parent to join.
    list->setSelectedPresets({});
    list->createNewPreset(false);
    EXPECT_EQ(list->presets().size(), 3);   // appended at the top level
    undo->undo();
    EXPECT_FALSE(list->findPresetWithName(made->presetName()));
}

TEST_F(ProjPresetsTest, UndoOfAReCreateDeletesOnlyThePresetsItMade)
{
    const PresetPtr g = add(QStringLiteral("G"));
    add(QStringLiteral("G1"), 0, 0, {}, g);
    add(QStringLiteral("G2"), 0, 0, {}, g);
    add(QStringLiteral("X"));
    // G2 is named as well as its parent G, and must not be recorded twice. G1 is not named but
    // goes with G.
    list->deletePresetsNamed({QStringLiteral("G"), QStringLiteral("G2"), QStringLiteral("X")}, QStringLiteral("Delete Workspace Preset"));
    EXPECT_TRUE(list->presets().isEmpty());

    // Meanwhile another preset takes the name "X".
    add(QStringLiteral("X"));
    // The name X is taken by now, so the old X comes back as X 1 and the newer preset keeps its
    // name.
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(names(list->allPresetsInDisplayOrder()),
              (QStringList{QStringLiteral("G"), QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("X 1"), QStringLiteral("X")}))
        << "the records keep their places: X was second at the top";
    // Redo removes the presets that the undo brought back, whatever they are called now. Going by
    // the recorded name X would delete the newer preset and leave X 1 behind.
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(names(list->allPresetsInDisplayOrder()), QStringList{QStringLiteral("X")});
}

TEST_F(ProjPresetsTest, RenamesKeepNamesUnique)
{
    const PresetPtr a = add(QStringLiteral("A"));
    const PresetPtr b = add(QStringLiteral("B"));
    list->_actuallyTriggerPreset(b);
    // A null name, an empty one, another preset's name and the preset's own present name are all
    // refused, and none of them may leave an undo step.
    for (const QString& bad : {QString(), QString(QStringLiteral("")), QStringLiteral("A"), QStringLiteral("B")})
        EXPECT_FALSE(list->renamePresetFromOutline(b, bad)) << qPrintable(bad);
    EXPECT_FALSE(undo->canUndo());

    ASSERT_TRUE(list->renamePresetFromOutline(b, QStringLiteral("Intro")));
    // The list remembers the last preset by name, so a rename has to carry that name along.
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("Intro"));   // still the one restored last
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Rename Preset"));
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(b->presetName(), QStringLiteral("B"));
    EXPECT_EQ(list->lastPresetName(), QStringLiteral("Intro"));   // the undo leaves the name

    // Renaming by name keeps to the same rule: A is taken, so neither preset changes.
    list->renamePresetFrom(QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Rename Preset"));
    EXPECT_EQ(b->presetName(), QStringLiteral("B"));
    EXPECT_EQ(a->presetName(), QStringLiteral("A"));
}

TEST_F(ProjPresetsTest, UpdateAsksUnlessItIsThePresetRestoredLast)
{
    const PresetPtr a = add(QStringLiteral("A"));
    const PresetPtr b = add(QStringLiteral("B"));
    list->_actuallyTriggerPreset(a);
    // Changes the workspace behind the list's back, as an edit would, so that an update has
    // something new to store.
    ws->layers = layersSnap(QStringLiteral("edited"));

    list->setSelectedPresets({a});
    // A was restored last, so it is overwritten without a question.
    list->updateSelectedPreset(true);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(a->layersSnapDict().value(QStringLiteral("tag")), QStringLiteral("edited"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Update Preset"));

    answer = 1001;   // "No"
    list->setSelectedPresets({b});
    list->updateSelectedPreset(true);
    ASSERT_EQ(alerts.size(), 1);
    // B was not restored last, so updating it would replace its content with a workspace that came
    // from A; the list asks first.
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("This is not the last preset")));
    EXPECT_EQ(b->layersSnapDict().value(QStringLiteral("tag")), QStringLiteral("B"));

    // The refused update registered nothing, so one undo reaches A's update and brings back its
    // first content.
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(a->layersSnapDict().value(QStringLiteral("tag")), QStringLiteral("A"));
}

TEST_F(ProjPresetsTest, ListSnapshotRoundTrip)
{
    const PresetPtr g = add(QStringLiteral("G"), 1, 2, {QStringLiteral("Layer 2")});
    add(QStringLiteral("G1"), 0, 0, {}, g);
    add(QStringLiteral("H"));
    // The height is stored as a whole number and the fraction is dropped, not rounded: 55.7
    // becomes 55.
    list->rowHeightSliderUsed(55.7);
    // A receiver makes the New button differ from its default, which is what gets it written to
    // the snapshot.
    list->newButton()->createNewReceiver();
    const QVariantMap snap = list->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("rowHeight")).toInt(), 55);
    EXPECT_TRUE(snap.contains(QStringLiteral("new")));
    EXPECT_FALSE(snap.contains(QStringLiteral("delete")));   // default buttons are not written
    // Only G and H stand at the top level; G1 is stored inside G.
    EXPECT_EQ(snap.value(QStringLiteral("prsts")).toList().size(), 2);

    list->newProject();
    const auto other = ProjPresets::create(ws, defaults.get());
    other->loadSnapshot(snap);
    // Comparing whole snapshots covers presets, row height and buttons together, so a value that
    // is written but not read back shows up here.
    EXPECT_EQ(other->createSnapshot(), snap);
    EXPECT_EQ(names(other->allPresetsInDisplayOrder()), (QStringList{QStringLiteral("G"), QStringLiteral("G1"), QStringLiteral("H")}));
    EXPECT_EQ(other->rowHeight(), 55);

    // A snapshot without a button's key resets that button.
    QVariantMap without = snap;
    without.remove(QStringLiteral("new"));
    other->loadSnapshot(without);
    EXPECT_TRUE(other->newButton()->defaultState());
    other->newProject();
}

TEST_F(ProjPresetsTest, DropOntoAPresetMakesItsFirstSubPresetAndUndoPutsItBack)
{
    const PresetPtr a = add(QStringLiteral("A"));
    const PresetPtr b = add(QStringLiteral("B"));
    add(QStringLiteral("B1"), 0, 0, {}, b);
    const PresetPtr c = add(QStringLiteral("C"));

    // A preset cannot go into its own sub-preset, nor onto itself as the next line shows; either
    // would cut the branch off from the list.
    EXPECT_FALSE(list->canDropPresets({b}, b->subPresets().lockObjectAtIndex(0)));
    EXPECT_FALSE(list->acceptDrop({b}, b, -1));
    // Index -1 means onto the preset and not into a gap. The dragged presets become the first
    // sub-presets in their given order, so A and C end up ahead of B1.
    ASSERT_TRUE(list->acceptDrop({a, c}, b, -1));
    EXPECT_EQ(names(list->allPresetsInDisplayOrder()),
              (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B1")}));
    EXPECT_EQ(a->parentPreset(), b);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Rearrange Workspace Preset"));
    // One undo returns both presets to their old places among their siblings and clears the parent
    // again.
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(names(list->presets()), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(a->parentPreset(), nullptr);

    // Onto the gap above itself: unchanged; below the next one: one down.
    ASSERT_TRUE(list->acceptDrop({a}, nullptr, 0));
    EXPECT_EQ(names(list->presets()), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The index counts gaps in the list as it stands before the move. Gap 2 lies between B and C;
    // once A is taken out, the list reads B, A, C.
    ASSERT_TRUE(list->acceptDrop({a}, nullptr, 2));
    EXPECT_EQ(names(list->presets()), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
}

} // namespace

namespace {

// A layer playing a movie in a window of its own, and a media bin in another window.
QVariantMap playingLayers()
{
    // No play/pause button is stored here, which stands for a movie that is playing. The paused
    // case below adds one.
    const QVariantMap movie{{QStringLiteral("loopMode"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Loop")}}},
                            {QStringLiteral("rateSlider"), QVariantMap{{QStringLiteral("val"), 0.5625}}},
                            {QStringLiteral("timeSlider"), QVariantMap{{QStringLiteral("val"), 0.25}}}};
    const QVariantMap source{{QStringLiteral("filePlayerSnap"),
                              QVariantMap{{QStringLiteral("path"), QStringLiteral("PLFileClip:/42")}, {QStringLiteral("srcAVF"), movie}}},
                             {QStringLiteral("tbIndx"), 0},
                             {QStringLiteral("wind"), QVariantMap{{QStringLiteral("tlFrm"), QStringLiteral("{{468, 24}, {293, 354}}")}}}};
    const QVariantMap layer{{QStringLiteral("name"), QStringLiteral("Layer 1")}, {QStringLiteral("grp"), 0},
                            {QStringLiteral("fdSnp"), false}, {QStringLiteral("SRCCtrlr"), source}};
    return {{QStringLiteral("name"), QStringLiteral("Canvas/Main Output")},
            {QStringLiteral("grp"), 1},
            {QStringLiteral("lyrs"), QVariantList{layer}}};
}

QVariantMap binPlugins()
{
    // The shown page is stored twice, by its ID and by its name on the pages button. The cases
    // below change the two together or apart to tell a renamed page from another page.
    const QVariantMap bin{{QStringLiteral("kind"), QStringLiteral("MediaBrowser")},
                          {QStringLiteral("name"), QStringLiteral("Media Bin")},
                          {QStringLiteral("triggerView"),
                           QVariantMap{{QStringLiteral("autoSize"), true},
                                       {QStringLiteral("columns"), 6},
                                       {QStringLiteral("currentDirectoryFileID"), 7},
                                       {QStringLiteral("pagesArray"),
                                        QVariantList{QVariantMap{{QStringLiteral("itemName"), QStringLiteral("Page")},
                                                                 {QStringLiteral("uniqueID"), 7}}}}}},
                          {QStringLiteral("pagesButton"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Page")}}},
                          {QStringLiteral("wind"), QVariantMap{{QStringLiteral("tlFrm"), QStringLiteral("{{635, 283}, {650, 514}}")}}}};
    return {{QStringLiteral("snapArray"), QVariantList{QVariantMap{{QStringLiteral("kind"), QStringLiteral("ClockPlugin")}}, bin}}};
}

// `root` with the value at a path of keys and list indexes ("lyrs/0/SRCCtrlr") set, removed when
// `value` is invalid; an index one past the end appends.
QVariant with(const QVariant& root, const QString& path, const QVariant& value)
{
    // Without a slash indexOf gives -1, and left(-1) returns the whole string, so the last part of
    // a path needs no special case.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString key = path.left(slash);
    const QString rest = slash < 0 ? QString() : path.mid(slash + 1);
    bool index = false;
    const int i = key.toInt(&index);
    // A part that reads as a number is taken as a list index, so a map key made of digits cannot
    // be reached. An index may be at most the size of the list: lyrs/1 with one layer appends.
    if (index) {
        QVariantList list = root.toList();
        if (i == list.size())
            list.append(QVariant());   // one more at the end
        list[i] = rest.isEmpty() ? value : with(list[i], rest, value);
        return list;
    }
    // A missing or invalid node converts to an empty map, so levels the path names but the root
    // lacks are made on the way, as for playPauseButton/val. Each level is a copy, and the root
    // passed in stays as it was.
    QVariantMap map = root.toMap();
    if (rest.isEmpty() && !value.isValid())
        map.remove(key);
    else
        map.insert(key, rest.isEmpty() ? value : with(map.value(key), rest, value));
    return map;
}

} // namespace

// Each case restores a preset, edits copies of the workspace it holds and asks the list whether
// the workspace has changed since.
TEST_F(ProjPresetsTest, OnlyWhatThePerformerSetCountsAsAChangeOfTheWorkspace)
{
    const QString movie = QStringLiteral("lyrs/0/SRCCtrlr/filePlayerSnap/srcAVF/");
    const QString source = QStringLiteral("lyrs/0/SRCCtrlr/");
    const QString bin = QStringLiteral("snapArray/1/");
    const QVariantMap frame{{QStringLiteral("tlFrm"), QStringLiteral("{{100, 100}, {293, 354}}")}};
    // An invalid value, which tells with() to remove the key.
    const QVariant gone;
    struct Case {
        const char* what;
        QList<std::pair<QString, QVariant>> layerEdits, pluginEdits;
        bool changed;
    };
    // The first group alters things that move by themselves or follow from something else; the
    // second alters what a person set. Several cases are pairs: the same playhead value counts
    // only when the movie is paused, and the same column count only when the bin is not
    // auto-sized.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false},
        {"the playing movie's playhead runs on", {{movie + "timeSlider/val", 0.75}}, {}, false},
        {"the playing movie's playhead back at the start", {{movie + "timeSlider", gone}}, {}, false},
        {"a tab's remembered frame while a window holds it", {{source + "lastWinFrameSnap", frame}},
         {{bin + "lastWinFrameSnap", frame}}, false},
        {"the revert record the clip wrote", {{"lyrs/0/rvt", QByteArray("revert values")}}, {}, false},
        {"another column count of an auto-sized bin", {}, {{bin + "triggerView/columns", 7}}, false},
        {"the shown page renamed", {},
         {{bin + "triggerView/pagesArray/0/itemName", QStringLiteral("Songs")}, {bin + "pagesButton/selectedItemName", QStringLiteral("Songs")}},
         false},

        {"a slider moved", {{movie + "rateSlider/val", 0.75}}, {}, true},
        {"the paused movie's playhead moved", {{movie + "playPauseButton/val", 1}, {movie + "timeSlider/val", 0.75}}, {},
         true},
        {"another clip on the layer", {{source + "filePlayerSnap/path", QStringLiteral("PLFileClip:/43")}}, {}, true},
        {"the layer's window moved", {{source + "wind", frame}}, {}, true},
        {"the layer's window closed", {{source + "wind", gone}, {source + "lastWinFrameSnap", frame}}, {}, true},
        {"the bin's window moved", {}, {{bin + "wind", frame}}, true},
        {"another page shown", {},
         {{bin + "triggerView/currentDirectoryFileID", 8}, {bin + "pagesButton/selectedItemName", QStringLiteral("Other")}}, true},
        {"another column count of a bin of fixed size", {},
         {{bin + "triggerView/autoSize", false}, {bin + "triggerView/columns", 7}}, true},
        {"a layer added", {{"lyrs/1", QVariantMap{{QStringLiteral("name"), QStringLiteral("Layer 2")}, {QStringLiteral("grp"), 0}}}},
         {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the preset of the case before, so the update below again finds an empty list.
        list->newProject();
        ws->layers = playingLayers();
        ws->plugins = binPlugins();
        list->updateSelectedPreset(false);   // the workspace becomes the first preset
        ASSERT_EQ(list->presets().size(), 1);
        // Makes the new preset the one restored last, the one the workspace is compared with.
        list->_actuallyTriggerPreset(list->presets().first());
        drain();
        // Unedited, the workspace must match its preset; otherwise a case that expects a change
        // would pass for the wrong reason.
        ASSERT_EQ(list->presetBehindChangedWorkspace(), nullptr);

        QVariant layers = playingLayers(), plugins = binPlugins();
        // Edits run in order on the result so far, so a case can combine several, such as closing
        // a window and remembering its frame.
        for (const auto& [path, value] : c.layerEdits)
            layers = with(layers, path, value);
        for (const auto& [path, value] : c.pluginEdits)
            plugins = with(plugins, path, value);
        // Put straight into the fake without telling the list, so the answer has to come from a
        // comparison made when it is asked.
        ws->layers = layers.toMap();
        ws->plugins = plugins.toMap();
        EXPECT_EQ(list->presetBehindChangedWorkspace() != nullptr, c.changed);
    }
}
