/*
 * Drives the clip grid's trigger model with fake layers, pages and clips, so that a test can read
 * back which file reached which layer. Most tests use one fixture: it wires a model to three
 * layers and a page of four clips, the test then changes modes or posts reports, and the fakes'
 * load and eject records are checked. The grid's own entries hold what is parked and which address
 * triggered it, so tests compare these with the layers. Some state outlives a model, namely the
 * notification center, the OSC address space, the clock hook and the logging switch, so tests that
 * change it put it back. One test runs triggers from several threads against changes made on the
 * test's own thread.
 */
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "browser/models/BrowserModelsSeams.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/tests/MBGridFixtures.h"
#include "control/routing/PLNodeReceiver.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>
#include <limits>

// Both printers stand outside the unnamed namespace because googletest finds PrintTo by
// argument-dependent lookup, which searches the namespace of the printed type. Inside the unnamed
// namespace they would not be found, and failures would show raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// A failed comparison may well hold a null file, so null is printed as a word instead of being
// dereferenced.
inline void PrintTo(const PLFilePtr& f, std::ostream* os) { *os << (f ? f->fileName().toStdString() : std::string("null")); }

namespace {

// Compares addresses, not names or contents, so a different file with equal contents does not
// count as found. The pointer is not dereferenced, and -1 means absent.
qsizetype indexOfIdentical(const PLFileArray& list, const PLFile* file)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == file)
            return i;
    return -1;
}

// Keeps the order of the entries, since several tests check the order and not just the set of
// names.
QStringList namesOf(const QList<std::shared_ptr<MBLayerItem>>& items)
{
    QStringList out;
    for (const auto& i : items)
        out.append(i->itemName());
    return out;
}

// Common ground for the grid tests: layers A, B and C, one page with clips c0 to c3, and a model
// that shows this page. Triggers that name no layer land on A until a test chooses another one.
// Each test gets fresh objects, but the rows of a case table inside one test share them, which is
// why the loops reset state by hand.
class MBGridTest : public ::testing::Test {
protected:
    // The layers and the page list must exist before makeModel, which hands both to the model. The
    // page is chosen and reloaded last, so every test starts with its clips already in the visible
    // list.
    void SetUp() override
    {
        layers = std::make_shared<MBFakeLayers>(QStringList{"A", "B", "C"});
        pageList = std::make_shared<MBTestFolder>(QStringLiteral("Project Pages"), PLFile::typePageController);
        page = mbTestPage(QStringLiteral("Page 1"), {"c0", "c1", "c2", "c3"});
        pageList->setClips({page});
        model = makeModel();
        model->setCurrentDirectoryFile(page);
        model->reloadData();
    }
    // Also runs after a test that has torn the model down itself, so it relies on
    // prepareToBeDeleted accepting a repeated call. The clock hook is static and would otherwise
    // carry one test's lambda into the next test.
    void TearDown() override
    {
        model->prepareToBeDeleted();
        BrowserModelsSeams::clockTriggerSource.reset();
    }
    // The delegate, layers and page list are set before awakeFromNib, so the model wakes with its
    // surroundings known. Further grids made here share the fixture's fakes, so the delegate's
    // counters add up over all of them. TearDown only handles the fixture's own model; whoever
    // makes another one must call prepareToBeDeleted on it.
    std::shared_ptr<MediaBrowserTriggerViewModel> makeModel()
    {
        auto m = MediaBrowserTriggerViewModel::create();
        m->setDelegate(delegate);
        m->setPlugin(plugin);
        m->setLayerTargets(layers);
        m->setPageController(pageList);
        m->awakeFromNib();
        return m;
    }
    // Gives the fake layer, which records what the grid did to it. The item helper below gives the
    // grid's own entry for the same name, which holds the parked state and the event path.
    std::shared_ptr<MBFakeLayer> L(const char* name) const { return layers->layer(QString::fromLatin1(name)); }
    // Indexes the container shown at the moment of the call, so the same number means another clip
    // after show. It must not be called when nothing is shown, because the current container is
    // dereferenced unchecked.
    PLFilePtr clip(int i) const { return model->currentDirectoryFile()->fileAtIndex(i); }
    std::shared_ptr<MBLayerItem> item(const char* name) const { return model->layerItemForLayerName(QString::fromLatin1(name)); }
    // The folder joins the page list beside the standard page before it is shown, so the grid
    // shows a container that its page list knows. The reload then brings the new clips into the
    // visible list.
    void show(const std::shared_ptr<MBTestFolder>& folder)
    {
        pageList->setClips({page, folder});
        model->setCurrentDirectoryFile(folder);
        model->reloadData();
    }
    // Marks a clip as in use by registering a user on it as a delegate, which is what the skip
    // option looks for. The user is kept in the list so that the same object can be taken off the
    // clip again later.
    void play(const PLFilePtr& file)
    {
        users.append(std::make_shared<MBTestUser>());
        file->addDelegate(users.last(), false);
    }

    std::shared_ptr<MBFakeLayers> layers;
    std::shared_ptr<MBTestFolder> pageList;
    std::shared_ptr<MBTestFolder> page;
    // Counts the reloads and redraws the grid asks for and records its menu rebuild requests.
    // Tests compare against a count taken just before the step, because setup already causes some.
    std::shared_ptr<MBCountingDelegate> delegate = std::make_shared<MBCountingDelegate>();
    std::shared_ptr<MBTestPlugin> plugin = std::make_shared<MBTestPlugin>();
    std::shared_ptr<MediaBrowserTriggerViewModel> model;
    // The users registered by play; the stepping test removes them from the clips before each row
    // and then empties the list.
    QList<std::shared_ptr<MBTestUser>> users;
};

// Covers the entries without a grid. A layer entry needs a name, starts active and keeps its name
// through a snapshot load, while a page entry starts inactive and takes its name from the page.
TEST(MBMenuItems, EntriesKeepTheirNamesAndRestoreTheirFlags)
{
    EXPECT_EQ(MBLayerItem::createWithLayerName(QString()), nullptr);
    const auto a = MBLayerItem::createWithLayerName(QStringLiteral("A"));
    EXPECT_TRUE(a->active());
    EXPECT_EQ(a->description(), "<MBLayerItem: A>");

    struct Case {
        QVariantMap snap;
        bool active;
        const char* logged;   // nullptr: nothing
    };
    // A name that does not match is logged, but the active flag is still taken over: the second
    // row logs once and ends active while the name stays A. Names are accepted under itemName as
    // well as layerName.
    const Case cases[] = {
        {{{"itemName", "A"}, {"active", false}}, false, nullptr},
        {{{"itemName", "Z"}, {"active", true}}, true, "err:item name mismatch on snapshot load for MBMenuItemStub"},
        {{{"layerName", "Z"}, {"active", false}}, false, "err:layer name mismatch on snapshot load for MBLayerItem"},
        {{{"layerName", "A"}, {"active", "yes"}}, false, nullptr},   // a wrong type keeps the flag
    };
    for (const Case& c : cases) {
        PLLogCapture log;
        // Starts from the opposite flag, so the check can only pass if loadSnapshot wrote the
        // value.
        a->setActive(!c.active);
        // The row with a string expects no change, so it starts from the expected value instead.
        // QVariant would turn "yes" into true, so an entry that converted the string would end
        // active and fail the check for false.
        if (c.snap.value("active").typeId() == QMetaType::QString)
            a->setActive(c.active);
        a->loadSnapshot(c.snap);
        EXPECT_EQ(a->itemName(), "A");
        EXPECT_EQ(a->active(), c.active) << c.snap.value("itemName").toString().toStdString();
        if (c.logged)
            EXPECT_EQ(log.count(c.logged), 1);
        else
            EXPECT_EQ(log.count("mismatch"), 0);
    }

    auto page = mbTestPage(QStringLiteral("Drums"), {});
    const auto entry = MBPageItem::createWithPage(page);
    EXPECT_FALSE(entry->active());
    // The entry reads the name from the page when asked, so a rename shows at once without a
    // rebuild of the entry.
    page->setFileName(QStringLiteral("Beats"));
    EXPECT_EQ(entry->itemName(), "Beats");
    entry->setActive(true);
    EXPECT_EQ(entry->createSnapshot(), (QVariantMap{{"itemName", "Beats"}, {"active", true}, {"uniqueID", page->uniqueFileID()}}));
    // Drops the test's reference to the page. The entry does not keep the page alive, so its name
    // becomes null and the snapshot leaves out the name and the ID but still stores the flag.
    page.reset();
    EXPECT_TRUE(entry->itemName().isNull());
    EXPECT_EQ(entry->createSnapshot(), (QVariantMap{{"active", true}}));
}

// Sends one trigger per row and checks both outcomes, playing and parking, since neither follows
// from the other: mode 9 does neither. The event path is recorded in each row, whether or not the
// clip plays.
TEST_F(MBGridTest, QuantisationDecidesWhetherATriggerPlaysNowOrWaits)
{
    struct Case {
        qint32 mode;
        double duration;   // -1: nothing loaded
        double remaining;
        bool playsNow;
        bool waits;
    };
    // Modes 2 and 3 play at once when nothing is loaded. With 0.0005 remaining, mode 2 still plays
    // at once but mode 3 parks; with 3 remaining, mode 2 parks as well. Modes 1, 4, 5 and 6 park
    // in the rows given here, even in the rows where modes 1 and 5 find nothing loaded.
    const Case cases[] = {
        {0, 5, 3, true, false},      {1, -1, 0, false, true},       {2, -1, 0, true, false},
        {2, 5, 0.0005, true, false}, {2, 5, 3, false, true},        {3, -1, 0, true, false},
        {3, 5, 0.0005, false, true}, {4, 5, 0.0005, false, true},   {5, -1, 0, false, true},
        {6, 5, 3, false, true},      {9, -1, 0, false, false},
    };
    for (const Case& c : cases) {
        const auto a = L("A");
        a->loads.clear();
        a->dur = c.duration;
        a->remaining = c.remaining;
        // A clip parked by the row before would leave the flag set and make this row's check
        // meaningless.
        item("A")->setWaitingForTrigger(false);
        model->setQuantizationMode(c.mode);
        model->triggerFile(clip(1), false, QStringLiteral("/x/1"), QString());
        EXPECT_EQ(a->loads.size(), c.playsNow ? 1 : 0) << "mode " << c.mode;
        EXPECT_EQ(item("A")->waitingForTrigger(), c.waits) << "mode " << c.mode;
        EXPECT_EQ(item("A")->eventPath(), "/x/1");
        // Mode 0 forgets the clip once it is handed over; the others keep it.
        EXPECT_EQ(item("A")->filePath().isEmpty(), c.mode == 0) << "mode " << c.mode;
        // The retrigger flag given to triggerFile must reach the layer unchanged. It is read only
        // when something was loaded, because last() on an empty list is invalid.
        if (c.playsNow) {
            EXPECT_FALSE(a->retriggers.last());
        }
    }
}

// Follows one layer's parking place: a second trigger replaces the first, the button hands over
// what is left, and a null trigger means cancel or eject depending on whether something is parked.
TEST_F(MBGridTest, ManualPlaysOnlyTheLatestTriggerAndAnEjectCancelsBeforeItEjects)
{
    model->quantizationPopUpButton()->selectItemWithTitle(QStringLiteral("Manual"), true);
    ASSERT_EQ(model->quantizationMode(), 1);
    EXPECT_TRUE(model->quantizedTriggerButtonShown());
    model->triggerFile(clip(0));
    model->triggerFile(clip(1));
    EXPECT_TRUE(L("A")->loads.isEmpty());
    model->quantizedTriggerButtonUsed();
    // The list holds clip 1 alone, so clip 0 was replaced and not queued before it.
    EXPECT_EQ(L("A")->loads, PLFileArray{clip(1)});
    EXPECT_TRUE(L("A")->retriggers.last());
    // The button has emptied the parking place, so there is nothing to release and the answer is
    // false.
    EXPECT_FALSE(model->triggerFilesInQueueOnLayerNamed(QString()));

    model->triggerFile(clip(2));
    model->triggerFile(nullptr);   // drops the parked clip, the layer plays on
    EXPECT_EQ(L("A")->ejects, 0);
    EXPECT_FALSE(item("A")->waitingForTrigger());
    model->quantizedTriggerButtonUsed();
    EXPECT_EQ(L("A")->loads.size(), 1);
    // The same call as before, but now nothing is parked, so this time it ejects the layer.
    model->triggerFile(nullptr);
    EXPECT_EQ(L("A")->ejects, 1);
}

// Posts the end of a movie for a named layer and checks what that layer gets. A parked clip is
// released on any layer in modes 2 and 3, while an automatic step in mode 3 is for the current
// layer only.
TEST_F(MBGridTest, MovieEndsReleaseParkedClipsOrStepTheCurrentLayer)
{
    struct Case {
        qint32 mode;
        const char* layer;
        bool parkFirst;
        int expected;   // index of the clip the layer gets; -1: nothing
    };
    const Case cases[] = {
        {2, "A", true, 2},
        {2, "A", false, -1},
        {3, "A", false, 1},    // the clip after the one playing
        {3, "B", false, -1},   // not the current layer
        {3, "B", true, 2},
        {0, "A", true, -1},    // movie ends do nothing in the other modes
    };
    for (const Case& c : cases) {
        const auto layer = L(c.layer);
        // Mode 0 puts clip 0 on the layer at once, which gives the automatic step its starting
        // point: with clip 0 playing, mode 3 must go on to clip 1. The load is then cleared from
        // the record.
        model->setQuantizationMode(0);
        model->triggerFile(clip(0), true, QString(), QString::fromLatin1(c.layer));
        layer->loads.clear();
        // The row for mode 0 parks under mode 1, since in mode 0 the clip would play immediately
        // and the list would not be empty. The real mode is set only after parking.
        model->setQuantizationMode(c.mode == 0 ? 1 : c.mode);
        if (c.parkFirst)
            model->triggerFile(clip(2), true, QString(), QString::fromLatin1(c.layer));
        model->setQuantizationMode(c.mode);
        // The layer is identified by its name in the user info; the sender is null and says
        // nothing.
        NotificationCenter::defaultCenter().post(QStringLiteral("PLMovieEndedNotification"), nullptr,
                                                 {{"layerName", QString::fromLatin1(c.layer)}});
        if (c.expected < 0)
            EXPECT_TRUE(layer->loads.isEmpty()) << "mode " << c.mode << " " << c.layer;
        else
            EXPECT_EQ(layer->loads, PLFileArray{clip(c.expected)}) << "mode " << c.mode << " " << c.layer;
        // The mode 0 row leaves its clip parked, and a clip left over from one row could be
        // released by the movie end of another.
        item(c.layer)->setWaitingForTrigger(false);
    }
}

// The page has four slots but three playable clips, so three random plays must give three
// different files and skip the empty slot. Independent picks would do that by luck in 6 of 27
// rounds, so twenty rounds in a row make a lucky pass practically impossible.
TEST_F(MBGridTest, RandomPlaysEveryClipOfThePageOnceBeforeAnyRepeats)
{
    for (int round = 0; round < 20; ++round) {
        L("A")->loads.clear();
        L("A")->settled.reset();
        // A new page each round also checks that the memory of played clips does not carry over:
        // its clips are new objects, and all three must be reachable again.
        show(mbTestPage(QStringLiteral("Three"), {"r0", "r1", "", "r2"}));
        for (int i = 0; i < 3; ++i)
            model->playRandButtonUsed();
        ASSERT_EQ(L("A")->loads.size(), 3);
        QSet<PLFile*> distinct;
        for (const PLFilePtr& f : L("A")->loads) {
            EXPECT_FALSE(f->isEmptyFile());
            distinct.insert(f.get());
        }
        EXPECT_EQ(distinct.size(), 3);
    }
}

// Each row sets up where the layer stands and which clips are in use, presses one step button and
// expects exactly one load.
TEST_F(MBGridTest, NextAndPreviousStepThroughThePageSkippingClipsOthersPlay)
{
    show(mbTestPage(QStringLiteral("Five"), {"p0", "p1", "p2", "p3", "p4"}));
    struct Case {
        bool next;
        int current;   // -1: a clip of another page, -2: nothing
        bool skip;
        QList<int> playing;
        int expected;
    };
    // Steps wrap at both ends: next from 4 gives 0 and previous from 0 gives 4. A clip of another
    // page counts as no position, so next starts at 0 and previous at 4. If all the others are in
    // use, the step ends on the last one it reaches: next from 1 passes 2, 3 and 4 and takes 0;
    // previous from 2 passes 1, 0 and 4 and takes 3.
    const Case cases[] = {
        {true, 1, false, {}, 2},        {true, 1, true, {2, 3, 4, 0}, 0},   {true, 1, true, {2}, 3},
        {true, 4, false, {}, 0},        {true, -1, false, {}, 0},          {true, -2, false, {}, 0},
        {false, 0, false, {}, 4},       {false, -1, false, {}, 4},         {false, 3, true, {1, 2}, 0},
        {false, 3, false, {1, 2}, 2},   {false, 2, true, {1, 0, 4, 3}, 3},
    };
    for (const Case& c : cases) {
        const auto a = L("A");
        // Users of earlier rows are taken off every clip first, otherwise their clips would still
        // count as playing when this row has skipping on.
        for (const PLFilePtr& f : model->currentDirectoryFile()->contents())
            for (const auto& u : users)
                f->removeDelegate(u.get(), false);
        users.clear();
        for (int i : c.playing)
            play(clip(i));
        // With no path left on the entry, the settled clip set below is the only sign of where the
        // step starts.
        item("A")->setFilePath(QString());
        a->settled = c.current >= 0 ? clip(c.current) : (c.current == -1 ? page->fileAtIndex(0) : nullptr);
        a->loads.clear();
        model->setSkipClipsOnOtherLayers(c.skip);
        if (c.next)
            model->playNextButtonUsed();
        else
            model->playPrevButtonUsed();
        ASSERT_EQ(a->loads.size(), 1) << (c.next ? "next" : "prev") << " from " << c.current;
        EXPECT_EQ(a->loads.first(), clip(c.expected)) << (c.next ? "next" : "prev") << " from " << c.current;
    }
    L("A")->settled.reset();
    // A busy layer takes neither a step nor a random clip, although it has no settled clip and
    // both would otherwise find one to play.
    L("A")->isBusy = true;
    L("A")->loads.clear();
    model->playNextButtonUsed();
    model->playRandButtonUsed();
    EXPECT_TRUE(L("A")->loads.isEmpty());
}

// Mode 1 plays on the current layer and then moves on to the next active one; mode 2 looks for a
// free layer and makes it current; mode 0 stays on the current layer.
TEST_F(MBGridTest, VoiceModesChooseTheLayer)
{
    item("B")->setActive(false);
    // The pop-up lists only active entries, so it is rebuilt after a flag changes.
    model->updateLayerMenu();
    model->layerPopUpButton()->selectItemWithTitle(QStringLiteral("C"), true);
    ASSERT_EQ(model->currentLayerName(), "C");
    model->setVoiceMode(1);
    model->triggerFile(clip(0));
    EXPECT_EQ(L("C")->loads.size(), 1);
    // The move happens after the load: C got the clip, and the entry after C wraps round to A.
    EXPECT_EQ(model->currentLayerName(), "A");

    // The first active layer without a clip and without a parked trigger.
    item("B")->setActive(true);
    model->updateLayerMenu();
    model->setVoiceMode(2);
    // A now holds a clip and is passed over, so B is the first free layer and is made active above
    // for this purpose.
    L("A")->settled = clip(3);
    model->triggerFile(clip(1));
    EXPECT_EQ(L("B")->loads, PLFileArray{clip(1)});
    EXPECT_EQ(model->currentLayerName(), "B");

    // A name without an entry goes to the current layer.
    model->setVoiceMode(0);
    model->triggerFile(clip(2), true, QString(), QStringLiteral("Nope"));
    EXPECT_EQ(L("B")->loads.last(), clip(2));
}

// An entry remembers the address of its last trigger, and an eject with a path acts only on
// entries with that same address. A null path addresses them all.
TEST_F(MBGridTest, EjectByEventPathTouchesOnlyTheLayersThatAddressTriggered)
{
    model->triggerFile(clip(0), true, QStringLiteral("/midi/1"), QStringLiteral("A"));
    model->triggerFile(clip(2), true, QStringLiteral("/midi/3"), QStringLiteral("C"));
    // The mode changes between the triggers so that A and C already play while B is merely parked,
    // which gives one eject run both situations.
    model->setQuantizationMode(1);
    model->triggerFile(clip(1), true, QStringLiteral("/midi/2"), QStringLiteral("B"));
    model->ejectLayersWithEventPath(QStringLiteral("/midi/1"));
    EXPECT_EQ(L("A")->ejects, 1);
    EXPECT_EQ(L("C")->ejects, 0);
    EXPECT_TRUE(item("B")->waitingForTrigger());
    // The eject also clears the remembered address, so a later eject from the same source does not
    // hit this layer again.
    EXPECT_TRUE(item("A")->eventPath().isNull());

    model->ejectLayersWithEventPath(QString());
    EXPECT_EQ(L("A")->ejects, 1);   // nothing left to eject
    EXPECT_EQ(L("B")->ejects, 0);   // its parked clip is dropped instead
    EXPECT_EQ(L("C")->ejects, 1);
    EXPECT_FALSE(item("B")->waitingForTrigger());
}

TEST_F(MBGridTest, LayerEntriesFollowAddedRenamedAndDeletedLayers)
{
    // With automatic adding off, a new layer still gets an entry, but an inactive one. D therefore
    // appears in the layer list and not in the pop-up.
    model->setAutoAddLayers(false);
    layers->layers.append(std::make_shared<MBFakeLayer>(QStringLiteral("D")));
    model->updateLayerItems();
    EXPECT_EQ(namesOf(model->layersArray()), (QStringList{"A", "B", "C", "D"}));
    EXPECT_FALSE(item("D")->active());
    EXPECT_EQ(model->layerPopUpButton()->leafTitles(), (QStringList{"A", "B", "C"}));

    // Renaming the current layer keeps it current with its entry and its rows.
    const auto row = model->rows()->createRowReceiver();
    row->setLayerName(QStringLiteral("A"));
    // Serves as a marker: if the rename replaced the entry instead of renaming it, the flag would
    // be lost.
    item("A")->setWaitingForTrigger(true);
    // The layer carries its new name before the report arrives, so looking it up by the new name
    // works while the grid handles the report.
    L("A")->name = QStringLiteral("A2");
    model->layersChangedNotification({{"oldLayerName", "A"}, {"newLayerName", "A2"}});
    EXPECT_EQ(model->currentLayerName(), "A2");
    EXPECT_TRUE(item("A2")->waitingForTrigger());
    EXPECT_EQ(row->layerName(), "A2");

    // Deleting the current layer: the next menu update makes its first item current.
    const auto gone = layers->layers.takeFirst();
    model->layerPrepareToBeDeletedNotification(gone.get());
    EXPECT_EQ(model->currentLayerName(), "B");
    EXPECT_EQ(namesOf(model->layersArray()), (QStringList{"B", "C", "D"}));
}

TEST_F(MBGridTest, SnapshotRestoresEntryOrderAndFlagsAndTheReceiverVisibilityOption)
{
    item("C")->setActive(false);
    model->setIgnoreReceiversIfNotVisible(true);
    EXPECT_EQ(model->createSnapshot().value("NoRcrNoVis"), true);
    // The saved order wins for known layers, so B comes before A. "Gone" has no layer and is
    // dropped. C is not in the snapshot, so it follows behind and keeps its inactive flag. The
    // missing NoRcrNoVis key switches the option off, as it is written only when on.
    model->loadSnapshot({{"layersArray", QVariantList{QVariantMap{{"itemName", "B"}, {"active", false}},
                                                      QVariantMap{{"layerName", "A"}, {"active", true}},
                                                      QVariantMap{{"itemName", "Gone"}, {"active", true}}}}});
    EXPECT_EQ(namesOf(model->layersArray()), (QStringList{"B", "A", "C"}));
    EXPECT_FALSE(item("B")->active());
    EXPECT_TRUE(item("A")->active());
    EXPECT_FALSE(item("C")->active());
    EXPECT_FALSE(model->ignoreReceiversIfNotVisible());
    EXPECT_FALSE(model->createSnapshot().contains("NoRcrNoVis"));
}

// Changes settings away from the standard ones, loads them into a second grid with the same layers
// and pages, and then compares whole snapshots, so any key that is saved but not restored shows up
// as a difference.
TEST_F(MBGridTest, SnapshotRoundTripsIntoAnotherGrid)
{
    model->setVoiceMode(2);
    model->setStopOnNoteOff(true);
    model->setEjectOnEmptyClip(true);
    model->setColumns(4);
    model->setAutoSize(false);
    model->setDisplayMode(1);
    model->setAutoAddPages(false);
    model->quantizationPopUpButton()->selectItemWithTitle(QStringLiteral("Movie End"), true);
    model->rows()->createRowReceiver();
    item("B")->setActive(false);
    const QVariantMap snap = model->createSnapshot();
    EXPECT_EQ(snap.value("currentDirectoryFileID"), page->uniqueFileID());
    // The ratio is stored as a float: 0.64 becomes about 0.6399999857, which differs from the
    // double 0.64. The next check makes sure it was not stored as a double.
    EXPECT_EQ(snap.value("iconAspectRatio").toDouble(), static_cast<double>(0.64f));
    EXPECT_NE(snap.value("iconAspectRatio").toDouble(), 0.64);

    const auto other = makeModel();
    other->loadSnapshot(snap);
    EXPECT_EQ(other->quantizationMode(), 2);
    EXPECT_EQ(other->currentDirectoryFile(), page);
    EXPECT_EQ(other->createSnapshot(), snap);
    other->prepareToBeDeleted();
}

// Presets and project files hold these keys and kinds: a renamed key or a changed kind loses a
// stored setting.
TEST_F(MBGridTest, TheSnapshotKeepsTheKeysAndKindsStoredFilesHold)
{
    // This key is left out while the option is off, so it is switched on to make the key list
    // complete.
    model->setIgnoreReceiversIfNotVisible(true);
    item("B")->setActive(false);
    const QVariantMap snap = model->createSnapshot();
    // QVariantMap hands out its keys in sorted order with capitals first, so a new key must be
    // added to this list at its sorted place.
    EXPECT_EQ(snap.keys(),
              (QStringList{"NoRcrNoVis", "autoAddLayers", "autoAddPages", "autoSize", "columns",
                           "currentDirectoryFileID", "displayMode", "drawReceiverTitles", "ejectOnEmptyClip",
                           "iconAspectRatio", "layersArray", "pagesArray", "playNextButton", "playPrevButton",
                           "playRandButton", "preloadFiles", "quantizationPopUpButton", "quantizedTriggerButton",
                           "senderArray", "skipClipsOnOtherLayers", "stateSender", "stopOnNoteOff",
                           "transposeByFloatReceiver", "transposeDownReceiver", "transposeReceiver",
                           "transposeUpReceiver", "triggerByFloatReceiver", "triggerByIndexReceiver",
                           "triggerByNameReceiver", "triggerRowReceivers", "voiceMode"}));
    EXPECT_EQ(snap.value("iconAspectRatio").typeId(), QMetaType::Float);
    for (const char* key : {"voiceMode", "displayMode", "columns"})
        EXPECT_EQ(snap.value(key).typeId(), QMetaType::Int) << key;
    EXPECT_EQ(snap.value("currentDirectoryFileID"), page->uniqueFileID());
    EXPECT_EQ(snap.value("layersArray"), (QVariantList{QVariantMap{{"itemName", "A"}, {"active", true}},
                                                       QVariantMap{{"itemName", "B"}, {"active", false}},
                                                       QVariantMap{{"itemName", "C"}, {"active", true}}}));
    EXPECT_EQ(snap.value("pagesArray"), (QVariantList{QVariantMap{
                                            {"itemName", "Page 1"}, {"active", true}, {"uniqueID", page->uniqueFileID()}}}));
}

// Bad values must leave the grid usable: a column count below 1 is raised to 1, while values of
// the wrong kind, out of range or not a number leave the setting as it was.
TEST_F(MBGridTest, SnapshotValuesOfTheWrongKindOrRangeAreIgnoredOrClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QVariantMap snap;
        qint32 columns;
        double ratio;
        qint32 voiceMode;
    };
    // The string "7" does not count as a number, so the columns stay at 6. A voice mode of 1e12
    // does not fit 32 bits and is ignored. The last row takes its ratio and voice mode although
    // its directory ID is unknown, so one bad key does not stop the others; 0.5 is exact as a
    // float and can be compared directly.
    const Case cases[] = {
        {{{"columns", 0}}, 1, 0.64, 0},
        {{{"columns", -5}}, 1, 0.64, 0},
        {{{"columns", "7"}, {"voiceMode", "1"}}, 6, 0.64, 0},
        {{{"iconAspectRatio", nan}, {"voiceMode", 1e12}}, 6, 0.64, 0},
        {{{"iconAspectRatio", -1.0}, {"layersArray", 3}, {"pagesArray", "x"}}, 6, 0.64, 0},
        {{{"iconAspectRatio", 0.5}, {"voiceMode", 1}, {"currentDirectoryFileID", 987654321}}, 6, 0.5, 1},
    };
    for (const Case& c : cases) {
        // A new grid per row, since accepted values such as one column would otherwise carry over
        // to the next row.
        const auto m = makeModel();
        m->setCurrentDirectoryFile(page);
        m->loadSnapshot(c.snap);
        EXPECT_EQ(m->columns(), c.columns);
        EXPECT_EQ(m->iconAspectRatio(), c.ratio);
        EXPECT_EQ(m->voiceMode(), c.voiceMode);
        EXPECT_EQ(namesOf(m->layersArray()), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(m->currentDirectoryFile(), page);
        m->prepareToBeDeleted();
    }
}

// Checks the grid as a delegate of the container it shows. Its status answer for that container
// differs from the one for other files and depends on the preload option, and it must let go of
// the container when a deletion is reported.
TEST_F(MBGridTest, ShownContainerAnswersTheLibraryAndFollowsDeletion)
{
    EXPECT_EQ(model->statusForFile(page.get()), 11);
    model->setPreloadFiles(true);
    EXPECT_EQ(model->statusForFile(page.get()), 12);
    EXPECT_EQ(model->statusForFile(clip(0).get()), 1);
    EXPECT_EQ(model->fileDelegateDisplayName(page.get()), QString());
    EXPECT_EQ(model->sortedFilterArrayCopy().size(), 4);

    // Showing the same page again still starts the rows from the first clip.
    model->rows()->createRowReceiver();
    model->rows()->createRowReceiver();
    model->rows()->setTranspose(2);
    // Stops here if the transpose was not taken, because the reset to 0 checked next would then
    // prove nothing.
    ASSERT_EQ(model->rows()->transpose(), 2);
    model->setCurrentDirectoryFile(page);
    EXPECT_EQ(model->rows()->transpose(), 0);

    const auto entry = model->pageItemForPageNamed(QStringLiteral("Page 1"));
    ASSERT_TRUE(entry);
    // Only the report is sent; the fixture still holds the page. The entry's name must therefore
    // go because the grid cut the link, not because the page object disappeared.
    model->fileWillBeDeleted(page.get());
    EXPECT_EQ(model->currentDirectoryFile(), nullptr);
    EXPECT_TRUE(entry->itemName().isNull());
    model->reloadData();
    EXPECT_TRUE(model->sortedFilterArrayCopy().isEmpty());
    EXPECT_EQ(model->statusForFile(page.get()), 1);

    // A file that is not a container shows nothing.
    model->setCurrentDirectoryFile(mbTestClip(QStringLiteral("leaf")));
    EXPECT_EQ(model->currentDirectoryFile(), nullptr);
}

// Each folder is filled up with empty files to whole rows. With four columns, five clips take 8
// places and an empty folder still takes a row of 4, so the breaks lie at 8 and 12.
TEST_F(MBGridTest, LoadedFoldersEachStartOnARowOfTheirOwn)
{
    model->setColumns(4);
    auto five = std::make_shared<MBTestFolder>(QStringLiteral("Five"), PLFile::typeFolder);
    PLFileArray clips;
    for (int i = 0; i < 5; ++i)
        clips.append(mbTestClip(QStringLiteral("f%1").arg(i)));
    five->setClips(clips);
    auto none = std::make_shared<MBTestFolder>(QStringLiteral("None"), PLFile::typeFolder);
    model->loadFiles({five, none});
    EXPECT_EQ(model->lineBreaksArray(), (QList<qint64>{8, 12}));
    const PLFilePtr shown = model->currentDirectoryFile();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->type(), PLFile::typeCollection);
    EXPECT_TRUE(shown->isReadOnly());
    model->reloadData();
    const PLFileArray visible = model->sortedFilterArrayCopy();
    ASSERT_EQ(visible.size(), 12);
    // Places 0 to 4 hold the real clips; 5 to 7 complete the first folder's second row and 8 to 11
    // stand for the empty folder.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(visible.at(i)->isEmptyFile(), i >= 5) << i;

    // A new row length reloads a loaded collection through the pages table, never a page.
    model->setColumns(3);
    EXPECT_EQ(plugin->selectionChanges, 1);
    model->setCurrentDirectoryFile(page);
    model->setColumns(5);
    EXPECT_EQ(plugin->selectionChanges, 1);
}

// Entries are tied to pages by ID, not by name, so a saved order and its flags survive a rename
// made after the save. New pages come in inactive while automatic adding is off.
TEST_F(MBGridTest, PageEntriesFollowThePageListAndKeepTheirPlaceThroughARename)
{
    const auto second = mbTestPage(QStringLiteral("Page 2"), {"x"});
    const auto third = mbTestPage(QStringLiteral("Page 3"), {"y"});
    pageList->setClips({page, second, third});
    model->setAutoAddPages(false);
    model->updatePageItems();
    const auto names = [&] {
        QStringList out;
        for (const auto& p : model->pagesArray())
            out.append(p->itemName());
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"Page 1", "Page 2", "Page 3"}));
    EXPECT_FALSE(model->pageItemForPageNamed(QStringLiteral("Page 2"))->active());
    EXPECT_EQ(model->pagesPopUpButton()->leafTitles(), QStringList{"Page 1"});

    model->pageItemForPageNamed(QStringLiteral("Page 3"))->setActive(true);
    QVariantMap snap = model->createSnapshot();
    QVariantList saved = snap.value("pagesArray").toList();
    // Reverses the saved list, so that the restored order cannot be confused with the order of the
    // page list.
    std::reverse(saved.begin(), saved.end());
    snap.insert("pagesArray", saved);
    // The snapshot still says "Page 3". Only the ID can lead the second grid to this page, and its
    // entry must then show the new name.
    third->setFileName(QStringLiteral("Drums"));   // renamed after the save

    const auto other = makeModel();
    other->loadSnapshot(snap);
    QStringList otherNames;
    for (const auto& p : other->pagesArray())
        otherNames.append(p->itemName());
    EXPECT_EQ(otherNames, (QStringList{"Drums", "Page 2", "Page 1"}));
    EXPECT_TRUE(other->pageItemForPageNamed(QStringLiteral("Drums"))->active());
    EXPECT_FALSE(other->pageItemForPageNamed(QStringLiteral("Page 2"))->active());
    other->prepareToBeDeleted();

    // A change report of the page list renames the menu; the pages pop-up shows the chosen page.
    model->fileDidChange(third.get());
    EXPECT_EQ(model->pagesPopUpButton()->leafTitles(), (QStringList{"Page 1", "Drums"}));
    model->pagesPopUpButton()->selectItemWithTitle(QStringLiteral("Drums"), true);
    EXPECT_EQ(model->currentDirectoryFile(), third);
}

TEST_F(MBGridTest, AContainerThatCannotBeShownFallsBackToTheFirstPage)
{
    const auto list = std::make_shared<PLPageController>();
    // A real page controller is used here because the fallback asks the page list for its first
    // page.
    model->setPageController(list);
    const auto gone = mbTestPage(QStringLiteral("Gone"), {"g"});
    gone->prepareToBeDeleted();   // a deleted node refuses delegates
    model->setCurrentDirectoryFile(gone);
    const PLFilePtr shown = model->currentDirectoryFile();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->type(), PLFile::typeMediaPage);
    EXPECT_EQ(shown, PLFilePtr(list->firstPage()));
    // The model goes back to the fixture's list before this one is torn down, so it does not hold
    // on to a deleted list.
    model->setPageController(pageList);
    list->prepareToBeDeleted();
}

// Starts with nothing shown and then updates the entries: both the grid and the selection in its
// pop-up must come to the first page without a choice by the user.
TEST_F(MBGridTest, AGridShowingNothingShowsTheFirstPageOnceItsPagesAreKnown)
{
    // At launch the pages table and pop-up may not have chosen a page before the entries come.
    const auto list = std::make_shared<PLPageController>();
    const PLFilePtr first = list->firstPage();
    model->setCurrentDirectoryFile(nullptr);
    model->setPageController(list);
    model->updatePageItems();
    EXPECT_EQ(model->currentDirectoryFile(), first);
    EXPECT_EQ(model->pagesPopUpButton()->titleOfSelectedItem(), first->fileName());

    model->setPageController(pageList);
    list->prepareToBeDeleted();
}

// Reports about the shown page and about layers have no effect between the start and the end of a
// preset load. The same layer report works once the end has been posted.
TEST_F(MBGridTest, ChangesWaitWhileAPresetLoadsAndReportsOfTheShownPageReload)
{
    const int reloads = delegate->reloads;
    model->fileDidChange(page.get());
    EXPECT_GT(delegate->reloads, reloads);
    EXPECT_TRUE(model->needsReloadData());

    // Counted from the preset's start: a report that came before it is not what this checks.
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetStartNotification"));
    EXPECT_TRUE(model->presetLoading());
    const int atPresetStart = delegate->reloads;
    model->fileDidChange(page.get());
    EXPECT_EQ(delegate->reloads, atPresetStart);
    // The layer is really there and only the report is held off, so the entry list must not change
    // yet.
    layers->layers.append(std::make_shared<MBFakeLayer>(QStringLiteral("D")));
    model->layersChangedNotification({});
    EXPECT_EQ(namesOf(model->layersArray()), (QStringList{"A", "B", "C"}));
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetDoneNotification"));
    EXPECT_FALSE(model->presetLoading());
    model->layersChangedNotification({});
    EXPECT_EQ(namesOf(model->layersArray()), (QStringList{"A", "B", "C", "D"}));
}

// The switch is static and holds for every model, so it is turned off again before the checks; a
// failing check then cannot leave it on for later tests.
TEST_F(MBGridTest, TriggerLoggingNamesTheSourceAndTheTarget)
{
    PLLogCapture log;
    model->triggerFile(clip(0), true, QStringLiteral("/midi/9"), QStringLiteral("B"));
    // The same trigger runs once with logging off, so the counts of 1 below come from the second
    // call alone.
    EXPECT_EQ(log.count("triggerFile"), 0);
    MediaBrowserTriggerViewModel::setTriggerLogging(true);
    model->triggerFile(clip(0), true, QStringLiteral("/midi/9"), QStringLiteral("B"));
    MediaBrowserTriggerViewModel::setTriggerLogging(false);
    EXPECT_EQ(log.count("MediaBrowserTriggerViewModel::triggerFile - '/midi/9', 'B'"), 1);
    EXPECT_EQ(log.count("layerItem is <MBLayerItem: B>, targetLayer is B"), 1);
}

// A layer that may be triggered from several threads at once.
class MBSharedLayer : public MBLayerTarget {
public:
    explicit MBSharedLayer(const QString& n) : name(n) {}
    QString layerName() const override { return name; }
    void loadFile(const PLFilePtr& file, bool) override
    {
        std::lock_guard g(lock);
        loaded.insert(file.get());
        ++loads;
        settled = file;
    }
    // Reports nothing loaded at all times and is never busy, so neither a running movie nor a busy
    // layer holds a trigger back.
    double duration() const override { return -1.0; }
    double timeRemaining() const override { return 0.0; }
    PLFilePtr settledFile() const override
    {
        std::lock_guard g(lock);
        return settled;
    }
    bool busy() const override { return false; }
    void ejectButtonUsed() override
    {
        std::lock_guard g(lock);
        settled.reset();
    }
    const void* identity() const override { return this; }

    const QString name;
    mutable std::mutex lock;
    // Bare pointers, used only to be compared by address; the test keeps the clips themselves
    // alive.
    QSet<const PLFile*> loaded;
    int loads = 0;
    PLFilePtr settled;
};

// The two layers are set at construction and not replaced afterwards, so lookups from several
// threads need no lock here. An unknown name gives null.
class MBSharedLayers : public MBLayerTargets {
public:
    QStringList layerNames() const override { return {QStringLiteral("A"), QStringLiteral("B")}; }
    std::shared_ptr<MBLayerTarget> findLayerNamed(const QString& name) const override
    {
        return name == "A" ? a : (name == "B" ? b : nullptr);
    }
    std::shared_ptr<MBSharedLayer> a = std::make_shared<MBSharedLayer>(QStringLiteral("A"));
    std::shared_ptr<MBSharedLayer> b = std::make_shared<MBSharedLayer>(QStringLiteral("B"));
};

// Four threads send 300 triggers each while this thread rebuilds entries, flips the mode, swaps
// pages and restores snapshots. The order of events is not fixed, so the checks use only what must
// hold in any order: both layers were loaded, only with known clips, and no entry is lost or
// doubled.
TEST(MBGridThreads, TriggersFromReceivingThreadsRunBesideEntryAndPageChangesOnMain)
{
    const auto targets = std::make_shared<MBSharedLayers>();
    const auto one = mbTestPage(QStringLiteral("One"), {"t0", "t1", "t2", "t3"});
    const auto two = mbTestPage(QStringLiteral("Two"), {"u0", "", "u2"});
    const auto pages = std::make_shared<MBTestFolder>(QStringLiteral("Pages"), PLFile::typePageController);
    pages->setClips({one, two});
    const auto model = MediaBrowserTriggerViewModel::create();
    model->setLayerTargets(targets);
    model->setPageController(pages);
    model->awakeFromNib();
    model->setCurrentDirectoryFile(one);
    // A copy of both pages' clips that the threads only read. It also keeps every clip alive, so
    // the addresses recorded by the layers stay valid for the final comparison.
    const PLFileArray clips = one->contents() + two->contents();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const QString source = QStringLiteral("/osc/%1").arg(t);
            for (int i = 0; i < 300; ++i) {
                // The offset by thread number makes the threads trigger different clips at the
                // same step, and the layers alternate so that both are used by every thread.
                model->triggerFile(clips.at((i + t) % clips.size()), true, source, i % 2 ? QStringLiteral("A") : QStringLiteral("B"));
                if (i % 7 == 0)
                    model->triggerFilesInQueueOnLayerNamed(QString());
                if (i % 31 == 0)
                    model->ejectLayersWithEventPath(source);
                if (i % 13 == 0)
                    model->triggerRandOnLayer(targets->a);
            }
        });
    for (int i = 0; i < 150; ++i) {
        model->updateLayerItems();
        // Switches between playing at once and parking, so that the threads' triggers and queue
        // releases meet both ways through the model.
        model->setQuantizationMode(i % 2);
        model->setCurrentDirectoryFile(i % 3 ? one : two);
        model->reloadData();
        model->loadSnapshot({{"layersArray", QVariantList{QVariantMap{{"itemName", i % 2 ? "B" : "A"}}}}});
    }
    // The threads must be finished before the results are read, and they use the local variables
    // by reference.
    for (auto& th : threads)
        th.join();
    // Releases what the last triggers may have left parked, so that these clips are checked as
    // well.
    model->setQuantizationMode(1);
    model->triggerFilesInQueueOnLayerNamed(QString());

    for (const auto& layer : {targets->a, targets->b}) {
        std::lock_guard g(layer->lock);
        EXPECT_GT(layer->loads, 0);
        for (const PLFile* f : layer->loaded)
            EXPECT_GE(indexOfIdentical(clips, f), 0);
    }
    QStringList names;
    for (const auto& item : model->layersArray())
        names.append(item->itemName());
    // Each snapshot load moves its saved entry to the front, so the final order depends on the
    // last pass. Sorting leaves only the question of whether both names are there once.
    names.sort();
    EXPECT_EQ(names, (QStringList{"A", "B"}));
    model->prepareToBeDeleted();
}

// A report leads to different work depending on where the file lives: a visible clip is redrawn,
// and a file from the recent list or the sources has its menu rebuilt.
TEST_F(MBGridTest, ChangeReportsRedrawVisibleClipsAndRebuildTheirMenus)
{
    using Source = MediaBrowserTriggerViewModelDelegate::MenuSource;
    const auto recent = std::make_shared<MBTestFolder>(QStringLiteral("Recent Files"), PLFile::typeCollection);
    const PLFilePtr inRecent = mbTestClip(QStringLiteral("r"));
    recent->setClips({inRecent});
    const auto source = std::make_shared<MBTestFolder>(QStringLiteral("Sources"), PLFile::typeFolder);
    const PLFilePtr inSource = mbTestClip(QStringLiteral("s"));
    source->setClips({inSource});
    model->setRecentFiles(recent);
    model->setBuiltInSources({source});

    const int redraws = delegate->redraws;
    model->fileDidChange(clip(1).get());
    EXPECT_GT(delegate->redraws, redraws);
    model->fileDidChange(inRecent.get());
    model->fileDidChange(inSource.get());
    // A rebuild of the sources menu is already under way from the line above, so this report adds
    // no second request. After sourcesMenuRebuilt the next report is accepted, which makes three
    // in all.
    model->fileDidChange(source.get());   // one sources rebuild at a time
    EXPECT_EQ(delegate->menuSources, (QList<Source>{Source::recentFiles, Source::sources}));
    model->sourcesMenuRebuilt();
    model->fileDidChange(source.get());
    EXPECT_EQ(delegate->menuSources.size(), 3);

    const int icons = delegate->redraws;
    // The temporary clip lives until the end of this statement, long enough for the call. It is
    // not in the grid, so its icon change causes no redraw.
    model->fileIconDidChange(mbTestClip(QStringLiteral("elsewhere")).get());
    EXPECT_EQ(delegate->redraws, icons);
    model->fileIconDidChange(clip(0).get());
    EXPECT_EQ(delegate->redraws, icons + 1);
}

// Text matches anywhere in the name or the description, and accents are ignored along with case,
// so "cafe" finds "Café". Characters with a meaning in patterns stand for themselves: "*" does not
// match "Clip", but "a*b" is found inside "xa*by".
TEST(MBGridSearch, TheSearchTextMatchesNamesAndDescriptionsLiterallyIgnoringCase)
{
    struct Case {
        const char* text;
        const char* name;
        const char* desc;
        bool matches;
    };
    const Case cases[] = {
        {"", "Clip", "", true},          {"cli", "Clip", "", true},         {"CLIP", "clip", "", true},
        {"cafe", "Café", "", true},      {"drum", "x", "Drum loop", true},  {"bass", "Clip", "Drum", false},
        {"*", "Clip", "", false},        {"a*b", "xa*by", "", true},        {"\"*\\[", "q\"*\\[", "", true},
        {"c?ip", "Clip", "", false},
    };
    for (const Case& c : cases) {
        const PLFilePtr f = mbTestClip(QString::fromUtf8(c.name));
        f->setFileDescription(QString::fromUtf8(c.desc));
        const PLFilePredicate p = MediaBrowserTriggerViewModel::filterPredicateForSearchText(QString::fromUtf8(c.text));
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p(f), c.matches) << c.text << " / " << c.name;
    }
    // Text with this prefix gives no predicate at all, so callers must be ready for an empty
    // function.
    EXPECT_FALSE(MediaBrowserTriggerViewModel::filterPredicateForSearchText(QStringLiteral(":hybrid:=x")));
}

// The text takes effect on the visible list with the reload. "C2" leaves one of the four clips,
// and a null text brings all four back.
TEST_F(MBGridTest, TheSearchFieldFiltersTheShownPage)
{
    model->searchFieldUsed(QStringLiteral("C2"));
    model->reloadData();
    EXPECT_EQ(model->sortedFilterArrayCopy(), PLFileArray{clip(2)});
    model->searchFieldUsed(QString());
    model->reloadData();
    EXPECT_EQ(model->sortedFilterArrayCopy().size(), 4);
}

// Choosing a clock mode gives the trigger button a receiver for the matching clock address, and
// choosing another mode takes it away again. The button is checked as shown in Manual and as
// hidden at the start and in mode 4.
TEST_F(MBGridTest, TheQuantisationPopUpBindsTheTriggerButtonToTheClock)
{
    BrowserModelsSeams::clockTriggerSource.set(
        [](bool downbeat) { return downbeat ? QStringLiteral("/Clock/Downbeat") : QStringLiteral("/Clock/Every Beat"); });
    const auto sources = [&] {
        QStringList out;
        for (const auto& r : model->quantizedTriggerButton()->receivers())
            out.append(r->srcString());
        return out;
    };
    const auto choose = [&](const char* title) {
        model->quantizationPopUpButton()->selectItemWithTitle(QString::fromLatin1(title), true);
    };
    EXPECT_EQ(model->quantizationPopUpButton()->leafTitles(), MediaBrowserTriggerViewModel::quantizationModeTitles());
    EXPECT_FALSE(model->quantizedTriggerButtonShown());
    choose("Manual");
    EXPECT_TRUE(model->quantizedTriggerButtonShown());
    EXPECT_TRUE(sources().isEmpty());
    choose("On Beat");
    EXPECT_EQ(sources(), QStringList{"/Clock/Every Beat"});
    choose("On Measure");
    // The list must hold this address alone: if the beat address stayed, parked clips would start
    // on every beat and not just on the downbeat.
    EXPECT_EQ(sources(), QStringList{"/Clock/Downbeat"});
    choose("Manual");
    EXPECT_FALSE(sources().contains("/Clock/Downbeat"));
    choose("Random on Movie End");
    EXPECT_EQ(model->quantizationMode(), 4);
    EXPECT_FALSE(model->quantizedTriggerButtonShown());
}

// Goes through the button objects instead of the model's methods, so it also covers how the model
// listens to them. One press sends two value changes but must cause a single action.
TEST_F(MBGridTest, TheTriggerAndStepButtonsActOnTheirPress)
{
    // Pressed as their views and receivers press them: on, then off.
    const auto press = [](const std::shared_ptr<ButtonUIObject>& b) {
        b->setBoolValue(true);
        b->setBoolValue(false);
    };
    model->quantizationPopUpButton()->selectItemWithTitle(QStringLiteral("Manual"), true);
    model->triggerFile(clip(1));
    press(model->quantizedTriggerButton());
    EXPECT_EQ(L("A")->loads, PLFileArray{clip(1)}) << "the parked clip starts, once";

    model->quantizationPopUpButton()->selectItemWithTitle(QStringLiteral("Immediately"), true);
    struct Case {
        std::shared_ptr<ButtonUIObject> button;
        int clip;   // what the layer shows after the press
    };
    // The rows build on each other and on clip 1, which the manual trigger just started: next
    // gives 2, next gives 3, previous gives 2.
    const Case cases[] = {{model->playNextButton(), 2}, {model->playNextButton(), 3}, {model->playPrevButton(), 2}};
    qsizetype loads = L("A")->loads.size();
    for (const Case& c : cases) {
        press(c.button);
        // Counts on with each press, so a step that loaded twice or not at all fails here before
        // the clip is compared.
        ASSERT_EQ(L("A")->loads.size(), ++loads);
        EXPECT_EQ(L("A")->loads.last(), clip(c.clip));
    }
    press(model->playRandButton());
    EXPECT_EQ(L("A")->loads.size(), loads + 1);

    // A toggle acts on its way on only.
    model->playNextButton()->setButtonType(1);
    press(model->playNextButton());
    EXPECT_EQ(L("A")->loads.size(), loads + 2);
}

// Runs the whole way from a dispatched OSC message through the button's receiver to the layer. A
// value of 0 does nothing and 1 releases the parked clip.
TEST_F(MBGridTest, OnBeatStartsTheParkedClipOnTheClocksBeat)
{
    BrowserModelsSeams::clockTriggerSource.set(
        [](bool downbeat) { return downbeat ? QStringLiteral("/Clock/Downbeat") : QStringLiteral("/Clock/Every Beat"); });
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // The clock's node has to be there before the grid binds to its address and before messages
    // are sent to it.
    ASSERT_TRUE(space->findNodeForAddress(QStringLiteral("/Clock/Every Beat"), true));
    const auto beat = [&](double value) {
        auto msg = OSCMessage::createWithAddress(QStringLiteral("/Clock/Every Beat"));
        msg->addFloat(float(value));
        space->dispatchMessage(msg);
    };
    model->quantizationPopUpButton()->selectItemWithTitle(QStringLiteral("On Beat"), true);
    model->triggerFile(clip(3));
    beat(0.0);
    EXPECT_TRUE(L("A")->loads.isEmpty());
    EXPECT_TRUE(item("A")->waitingForTrigger());
    beat(1.0);
    EXPECT_EQ(L("A")->loads, PLFileArray{clip(3)});
    EXPECT_FALSE(item("A")->waitingForTrigger());
    beat(0.0);
    beat(1.0);
    EXPECT_EQ(L("A")->loads.size(), 1) << "nothing parked, nothing more starts";
    // The address space is shared by the whole process, so the clock's node is removed to keep it
    // out of other tests.
    space->findNodeForAddress(QStringLiteral("/Clock"))->prepareToBeDeleted();
}

// Teardown must unregister the grid from its page, take its OSC nodes away and turn later triggers
// into no-ops. It is called twice here and a third time by TearDown.
TEST_F(MBGridTest, TeardownRunsOnceAndLeavesTheShownPage)
{
    const auto isDelegate = [&] {
        // The cast matters: the delegate base may lie at another address within the model, so the
        // pointers must be compared as the base type.
        for (const auto& d : page->liveDelegates())
            if (d.get() == static_cast<PLFileDelegateProtocol*>(model.get()))
                return true;
        return false;
    };
    EXPECT_TRUE(isDelegate());
    model->prepareDataSources();
    const auto& space = OSCAddressSpace::mainAddressSpace();
    EXPECT_TRUE(space->findNodeForAddress(QStringLiteral("/Media Bin/Triggered Index")));
    model->prepareToBeDeleted();
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Media Bin/Triggered Index")));
    // The parent node has to go too, not just the node below it.
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Media Bin")));
    model->prepareToBeDeleted();
    EXPECT_FALSE(isDelegate());
    EXPECT_EQ(model->currentDirectoryFile(), nullptr);
    // The clip is taken from the page because the clip helper would dereference the container,
    // which is null by now.
    model->triggerFile(page->fileAtIndex(0));
    EXPECT_TRUE(L("A")->loads.isEmpty());
}

}   // namespace
