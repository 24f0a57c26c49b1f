/*
 * Runs the trigger rows of a clip grid against a fake grid in the fixture's address space. Values
 * dispatched to an address reach a row, navigation or pick receiver; the rows choose a clip from
 * the host's lists and call the host's triggerFile(), and the fake hands the clip back to
 * outputTriggerToSendersForFile(), which publishes its index to nodes and senders. State goes
 * another way: changes raise a refresh flag or mark dirty rows, and updateAllReceiverStates() or
 * drawPassRefresh() takes them up. Host and rows live through a whole test, so loops over cases
 * reset what the last case left behind.
 */
#include "browser/models/MBTriggerRows.h"

#include "browser/models/MBLayerItem.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/tests/ReceiverTestSupport.h"
#include "control/input/M5OSCManager.h"
#include "media/library/PLFile.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/tests/OSCTestSupport.h"
#include "plugins/core/statesender/MBStateSender.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <utility>

namespace {

// A clip grid reduced to what the rows ask of it; records what they ask it to do.
struct FakeHost : MBTriggerRowsHost {
    struct Trigger {
        PLFilePtr file;
        bool retrigger;
        QString eventPath, layerName;
    };
    QString name = QStringLiteral("Bin");
    QString itemDescription = QStringLiteral("Media Bin");
    // The list as displayed, which a filter can make shorter than pageClips. Triggering by float
    // picks from this one.
    QList<PLFilePtr> sorted;
    PLFilePtr page;
    QList<PLFilePtr> pageClips;
    QString layer;
    std::map<QString, std::shared_ptr<MBLayerItem>> layerItems;
    int cols = 4;
    bool deleted = false, preset = false, snapshot = false, visible = true, inspected = false;
    bool ejectEmpty = false, stopOff = false, ignoreInvisible = false;
    // Handed out by triggerLock(). A test holds it to play the part of a trigger that is still
    // running.
    std::mutex trigger;
    QList<Trigger> triggers;
    QStringList ejectedPaths;
    // Atomic because these are counted without recordLock, while calls may come from input
    // threads.
    std::atomic<int> redraws = 0, spriteUpdates = 0, reloads = 0, inspectorRefreshes = 0;
    QList<double> scrolls;
    std::mutex recordLock;   // triggers, ejects and scrolls may come from several threads
    // The trigger road ends in the rows' output, as the grid's does.
    std::weak_ptr<MBTriggerRows> rows;

    QString pluginName() const override { return name; }
    QString uiItemDescription() const override { return itemDescription; }
    QList<PLFilePtr> sortedFilterArrayCopy() const override { return sorted; }
    PLFilePtr currentDirectoryFile() const override { return page; }
    QList<PLFilePtr> currentPageClips() const override { return pageClips; }
    // Runs once, the next time the rows read the states (they ask for the layer's name then).
    mutable std::function<void()> whileStatesRead;
    QString currentLayerName() const override
    {
        // The callback is taken out before it is called, so it runs once even if it leads back
        // here, and an empty member afterwards proves that the states were read. The member is
        // mutable because this query is const.
        if (const auto f = std::exchange(whileStatesRead, nullptr))
            f();
        return layer;
    }
    std::shared_ptr<MBLayerItem> layerItemForFilePath(const QString& path) const override
    {
        const auto it = layerItems.find(path);
        return it == layerItems.end() ? nullptr : it->second;
    }
    void triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath, const QString& layerName) override
    {
        {
            // The lock covers only the append. The output below may set off another bin's rows and
            // lead back to this host on the same thread, where locking a std::mutex a second time
            // is not allowed.
            std::lock_guard g(recordLock);
            triggers.append({file, retrigger, eventPath, layerName});
        }
        // The link is weak, so the host does not keep the rows alive, and a trigger that comes
        // after they are gone is only recorded.
        if (const auto r = rows.lock())
            r->outputTriggerToSendersForFile(file);
    }
    void ejectLayersWithEventPath(const QString& eventPath) override
    {
        std::lock_guard g(recordLock);
        ejectedPaths << eventPath;
    }
    int columns() const override { return cols; }
    bool isDeleted() const override { return deleted; }
    bool presetLoading() const override { return preset; }
    bool snapshotLoading() const override { return snapshot; }
    bool hasVisibleView() const override { return visible; }
    bool isInspected() const override { return inspected; }
    bool ejectOnEmptyClip() const override { return ejectEmpty; }
    bool stopOnNoteOff() const override { return stopOff; }
    bool ignoreReceiversIfNotVisible() const override { return ignoreInvisible; }
    std::mutex& triggerLock() override { return trigger; }
    void requestRedraw() override { ++redraws; }
    void setSpritesNeedUpdate() override { ++spriteUpdates; }
    void reloadDataOnMain() override { ++reloads; }
    void setScrollPositionOnMain(double position) override
    {
        std::lock_guard g(recordLock);
        scrolls << position;
    }
    void refreshInspectorTables() override { ++inspectorRefreshes; }

    // "a", "-" for no file, "<eject>" for an eject.
    QStringList triggeredNames() const
    {
        // Reads the triggers without recordLock, so it is meant for moments when no input thread
        // is running. A null file is how an eject is recorded.
        QStringList out;
        for (const Trigger& t : triggers)
            out << (t.file ? t.file->fileName() : QStringLiteral("<eject>"));
        return out;
    }
};

PLFilePtr clip(const QString& name, qint64 status = PLFile::statusIdle)
{
    auto f = std::make_shared<PLFile>();
    // The path is built from the name, so two clips of the same name share a path until a test
    // gives one of them another.
    f->setFilePath(QStringLiteral("/media/") + name);
    f->setFileName(name);
    f->setType(PLFile::typeImage);
    f->setStatus(status);
    return f;
}

QList<PLFilePtr> clips(int n)
{
    QList<PLFilePtr> out;
    for (int i = 0; i < n; ++i)
        out << clip(QStringLiteral("c%1").arg(i));
    return out;
}

// A layer showing the clip: its delegate's display name.
struct ShowingLayer : PLFileDelegateProtocol {
    QString name;
    explicit ShowingLayer(QString n) : name(std::move(n)) {}
    QString fileDelegateDisplayName(PLFile*) override { return name; }
};

// Gives every test one host and one rows object tied to each other, with helpers that fill the
// page, add listening rows and send values. The helpers work on these two members only; a test
// that needs a second bin sets it up and tears it down itself.
class MBTriggerRowsTest : public ReceiverTest {
protected:
    void SetUp() override
    {
        ReceiverTest::SetUp();
        host = std::make_shared<FakeHost>();
        rows = MBTriggerRows::create(host, space);
        // Without this link a trigger would end in the fake's record and its index would not be
        // published.
        host->rows = rows;
    }
    void TearDown() override
    {
        // One test has already called this itself by now, so a second call has to be accepted.
        rows->prepareToBeDeleted();
        // The inspector hook outlives the fixture; left in place, it would hand this test's pane
        // to the next test.
        RoutingSeams::receiverInspectorInstance.reset();
        ReceiverTest::TearDown();
    }
    // A page of n clips shown unfiltered.
    void showPage(int n)
    {
        // Both lists hold the same file objects, so a test can compare triggered clips by pointer
        // and take them from either list.
        host->page = clip(QStringLiteral("Page"));
        host->pageClips = clips(n);
        host->sorted = host->pageClips;
    }
    // n rows listening to "/OSC/pad/<row>".
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            const auto r = rows->createRowReceiver();
            // A failed assertion leaves only this helper, not the calling test.
            ASSERT_TRUE(r);
            // The count is read after the new row has joined, so the numbering goes on from the
            // rows already there: with two rows present, the next one listens to /OSC/pad/2.
            r->setSrcString(QStringLiteral("/OSC/pad/%1").arg(rows->rowReceiverCount() - 1));
            r->setEnabled(true);
        }
    }
    // Sends to the address a row was given, not to its index. The two agree as long as no row
    // before it has been removed. 1 is a press and 0 a release.
    void press(int row, float v = 1.0f) { dispatch(floatMsg(QStringLiteral("/OSC/pad/%1").arg(row), v)); }
    void listen(const std::shared_ptr<PLNodeReceiver>& r, const QString& address)
    {
        r->setSrcString(address);
        r->setEnabled(true);
    }

    std::shared_ptr<FakeHost> host;
    MBTriggerRows::Ptr rows;
};

// The last bank starts at the largest multiple of the row count that still has a clip. For 10
// clips and 4 rows the banks start at 0, 4 and 8, so every value ends up in 0 to 8. Eight clips
// fill two banks exactly, which gives 4 and not 8.
TEST_F(MBTriggerRowsTest, TransposeStaysWithinTheLastBankOfRows)
{
    struct Case {
        const char* name;
        int clips, rows;
        bool page;
        QList<std::function<void(MBTriggerRows&)>> steps;
        QList<int> expected;
    };
    const auto set = [](int t) { return [t](MBTriggerRows& r) { r.setTranspose(t); }; };
    const auto up = [](MBTriggerRows& r) { r.transposeUp(); };
    const auto down = [](MBTriggerRows& r) { r.transposeDown(); };
    const QList<Case> cases = {
        {"10 clips, 4 rows: 0 to 8", 10, 4, true, {set(-3), set(5), set(8), set(9), set(100)}, {0, 5, 8, 8, 8}},
        {"down by banks stops at 8", 10, 4, true, {down, down, down}, {4, 8, 8}},
        {"up from 8 by banks stops at 0", 10, 4, true, {set(8), up, up, up}, {8, 4, 0, 0}},
        {"a full last bank", 8, 4, true, {set(100)}, {4}},
        {"no rows store 0", 10, 0, true, {set(3)}, {0}},
        {"no page stores 0", 10, 4, false, {set(3)}, {0}},
        {"an empty page stores 0", 0, 4, true, {set(3)}, {0}},
        {"extreme ints", 10, 4, true, {set(std::numeric_limits<int>::max()), down, set(std::numeric_limits<int>::min()), up}, {8, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows->removeAllRowReceivers();
        // The rows object is shared by all cases, so a transposition left by one would be the
        // starting point of the next.
        rows->resetTranspose();
        showPage(c.clips);
        // pageClips still holds the clips here, so the stored 0 comes from the missing page and
        // not from an empty list.
        if (!c.page)
            host->page = nullptr;
        addRows(c.rows);
        QList<int> got;
        for (const auto& step : c.steps) {
            step(*rows);
            // Read after every step, because each step starts from the stored and already clamped
            // value: once int max has become 8, the next step down adds 4 to 8 and cannot
            // overflow.
            got << rows->transpose();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// 40 clips in 4 columns make 10 grid rows, numbered 0 to 9. Transposing by 8 puts clip 8 first,
// which lies in grid row 2, hence the position 2 / 9. With 8 columns, 10 clips make 2 grid rows
// and clip 4 still lies in row 0, so a scroll to 0.0 is expected.
TEST_F(MBTriggerRowsTest, ATranspositionScrollsOnlyAGridTallerThanTwiceTheWindow)
{
    struct Case {
        const char* name;
        int clips, columns, rows, transpose;
        QList<double> scrolls;
    };
    const QList<Case> cases = {
        {"40 clips in rows of 4: one bank down", 40, 4, 4, 8, {2.0 / 9.0}},
        {"6 clips in rows of 4: the window spans both rows", 6, 4, 4, 2, {}},
        {"10 clips in rows of 8", 10, 8, 4, 4, {0.0}},
        {"no columns", 40, 0, 4, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows->removeAllRowReceivers();
        showPage(c.clips);
        host->cols = c.columns;
        addRows(c.rows);
        host->scrolls.clear();
        // Lowers the refresh flag that the steps above may have raised, so that the check at the
        // end of the loop sees only what setTranspose() did.
        rows->updateAllReceiverStates();
        // Without a scroll the transposition is stored all the same. With 0 columns there is no
        // grid row to aim at, so only the scroll is left out.
        rows->setTranspose(c.transpose);
        EXPECT_EQ(rows->transpose(), c.transpose);
        ASSERT_EQ(host->scrolls.size(), c.scrolls.size());
        for (qsizetype i = 0; i < c.scrolls.size(); ++i)
            EXPECT_NEAR(host->scrolls.at(i), c.scrolls.at(i), 1e-6);
        EXPECT_EQ(rows->statesNeedRefresh(), !c.scrolls.isEmpty()) << "a scroll refreshes every row's state";
    }
}

// Row 2 with a transposition of 2 takes entry 4 of a, empty, b, c, d, e, which is d. Row 3 with 4
// asks for entry 7 of a list of 6 and is treated like an empty placeholder: nothing happens, or an
// eject if the host wants one.
TEST_F(MBTriggerRowsTest, RowsTriggerTheClipAtRowPlusTranspose)
{
    struct Case {
        const char* name;
        int row;
        int transpose;
        bool ejectEmpty;
        QStringList expected;
    };
    // Clips a, <empty>, b, c, d, e: 4 rows, transpose up to 4.
    const QList<Case> cases = {
        {"row 0", 0, 0, false, {"a"}},
        {"row 2 transposed by 2", 2, 2, false, {"d"}},
        {"an empty placeholder triggers nothing", 1, 0, false, {}},
        {"an empty placeholder ejects when asked", 1, 0, true, {"<eject>"}},
        {"past the end triggers nothing", 3, 4, false, {}},
        {"past the end ejects when asked", 3, 4, true, {"<eject>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows->removeAllRowReceivers();
        host->page = clip("Page");
        host->sorted = {clip("a"), PLFile::createEmptyFile(), clip("b"), clip("c"), clip("d"), clip("e")};
        host->pageClips = host->sorted;
        addRows(4);
        rows->setTranspose(c.transpose);
        host->ejectEmpty = c.ejectEmpty;
        host->triggers.clear();
        // Emptied after the rows and the transposition have changed, so that the set checked below
        // comes from the press alone.
        rows->dirtyReceiverIndexes().lockRemoveAllIndexes();
        press(c.row);
        EXPECT_EQ(host->triggeredNames(), c.expected);
        for (const auto& t : host->triggers) {
            EXPECT_TRUE(t.retrigger);
            EXPECT_EQ(t.eventPath, QStringLiteral("/OSC/pad/%1").arg(c.row));
        }
        // The dirty set holds row numbers, not clip numbers: row 2 playing entry 4 marks 2. The
        // row is marked even when its press triggered nothing.
        EXPECT_EQ(rows->dirtyReceiverIndexes().lockCreateIndexSetCopy(), MutLockIndexSet::IndexSet{c.row});
        EXPECT_TRUE(rows->statesNeedRefresh());
        press(c.row, 0.0f);   // released: a row enabled later is not fed this press
    }
}

TEST_F(MBTriggerRowsTest, ARowPlaysOntoItsOwnLayerAndANoteOffEjectsOnlyItsEvents)
{
    showPage(4);
    addRows(2);
    // Only this row gets a name, which must reach the host unchanged. The other row has to pass a
    // null string rather than an empty one, because an empty name counts as a name.
    rows->rowReceiverAtIndex(1)->setLayerName("Layer 2");
    press(0);
    press(1);
    ASSERT_EQ(host->triggers.size(), 2);
    EXPECT_TRUE(host->triggers.at(0).layerName.isNull()) << "no name: the grid's target layer";
    EXPECT_EQ(host->triggers.at(1).layerName, "Layer 2");

    press(1, 0.0f);
    EXPECT_EQ(host->ejectedPaths, QStringList{}) << "stop on note-off is off";
    // The event path ties a note-off to its note-on. Row 0 has played as well, yet only the path
    // of the released row is ejected, so what other rows started is left alone.
    host->stopOff = true;
    press(1, 1.0f);
    press(1, 0.0f);
    EXPECT_EQ(host->ejectedPaths, QStringList{"/OSC/pad/1"});
}

// Loading and teardown silence both receivers tried here. Hiding silences only the row, and only
// if the host ignores hidden input; even then the press still asks for a state refresh, though it
// triggers nothing.
TEST_F(MBTriggerRowsTest, ValuesAreDroppedWhileLoadingTornDownOrHidden)
{
    struct Case {
        const char* name;
        std::function<void(FakeHost&)> setUp;
        bool rowTriggers, nameTriggers, refreshAsked;
    };
    const QList<Case> cases = {
        {"plain", [](FakeHost&) {}, true, true, true},
        {"preset loading", [](FakeHost& h) { h.preset = true; }, false, false, false},
        {"snapshot loading", [](FakeHost& h) { h.snapshot = true; }, false, false, false},
        {"torn down", [](FakeHost& h) { h.deleted = true; }, false, false, false},
        {"hidden, not ignoring", [](FakeHost& h) { h.visible = false; }, true, true, true},
        {"hidden and ignoring: names still trigger", [](FakeHost& h) { h.visible = false; h.ignoreInvisible = true; }, false, true, true},
    };
    showPage(4);
    addRows(1);
    listen(rows->triggerByNameReceiver(), "/OSC/name");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost& h = *host;
        // The host keeps its flags between cases, so each case starts again from the plain state.
        h.preset = h.snapshot = h.deleted = h.ignoreInvisible = false;
        h.visible = true;
        c.setUp(h);
        // Lowers the refresh flag before the press. The flag is checked right after the press,
        // ahead of the release and the name message, so that nothing else can have raised it.
        rows->updateAllReceiverStates();
        h.triggers.clear();
        press(0, 1.0f);
        EXPECT_EQ(h.triggers.size(), c.rowTriggers ? 1 : 0);
        EXPECT_EQ(rows->statesNeedRefresh(), c.refreshAsked);
        // Releases the row, so that the press of the next case is a change again.
        press(0, 0.0f);
        h.triggers.clear();
        auto m = OSCMessage::createWithAddress("/OSC/name");
        m->addString("c1");
        dispatch(m);
        EXPECT_EQ(h.triggers.size(), c.nameTriggers ? 1 : 0);
    }
}

// A float is multiplied by the list length and cut: with 8 clips, 0.5 gives 4 and 0.999 gives 7,
// while 1.0 gives 8, one past the end, and triggers nothing. An index is taken as it is and cut
// toward zero, so -0.5 still means clip 0 but -1 is out of range. Picks by index retrigger, picks
// by float do not.
TEST_F(MBTriggerRowsTest, FloatAndIndexReceiversPickClipsOfTheDisplayedList)
{
    struct Case {
        const char* name;
        bool byIndex;
        QList<float> values;
        QStringList expected;
        bool retrigger;
    };
    const QList<Case> cases = {
        {"float 0, 0.5, 0.999 of 8", false, {0.0f, 0.5f, 0.999f}, {"c0", "c4", "c7"}, false},
        {"float 1 addresses one past the end", false, {1.0f}, {}, false},
        {"float repeats are dropped", false, {0.25f, 0.25f}, {"c2"}, false},
        {"index 2 then 7", true, {2.0f, 7.0f}, {"c2", "c7"}, true},
        {"index repeats are dropped", true, {3.0f, 3.0f}, {"c3"}, true},
        {"index out of range", true, {-1.0f, 8.0f, 1e12f, -1e12f}, {}, true},
        {"fractions are cut toward zero", true, {2.9f, -0.5f}, {"c2", "c0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPage(8);
        const auto r = c.byIndex ? rows->triggerByIndexReceiver() : rows->triggerByFloatReceiver();
        listen(r, "/OSC/pick");
        dispatch(floatMsg("/OSC/pick", -77.0f));   // a value no case sends, so repeats start fresh
        // The record is emptied after the priming value, so that only the case's own values count.
        host->triggers.clear();
        for (float v : c.values)
            dispatch(floatMsg("/OSC/pick", v));
        EXPECT_EQ(host->triggeredNames(), c.expected);
        for (const auto& t : host->triggers)
            EXPECT_EQ(t.retrigger, c.retrigger);
        // Both receivers are given the same address, so one left enabled would also answer in the
        // cases of the other.
        r->setEnabled(false);
    }
}

TEST_F(MBTriggerRowsTest, TriggerByFloatSpansTheFilteredListAndDropsValuesWhileAnotherTriggerRuns)
{
    showPage(8);
    // With three filtered clips, 0.999 * 3 is cut to 2, which is c6, and 0 is c1. Over the whole
    // page the same values would pick c7 and c0.
    host->sorted = {host->pageClips.at(1), host->pageClips.at(4), host->pageClips.at(6)};
    listen(rows->triggerByFloatReceiver(), "/OSC/pick");
    dispatch(floatMsg("/OSC/pick", 0.999f));
    dispatch(floatMsg("/OSC/pick", 0.0f));
    EXPECT_EQ(host->triggeredNames(), (QStringList{"c6", "c1"}));

    host->ejectEmpty = true;
    // 1.0 * 3 is 3, one past the end, which counts as an empty clip and therefore ejects.
    dispatch(floatMsg("/OSC/pick", 1.0f));
    EXPECT_EQ(host->triggeredNames().value(2), "<eject>");

    host->triggers.clear();
    {
        // The thread that holds the lock also dispatches, so the rows may only try the lock;
        // waiting for it would never end. Without the running trigger, 0.5 would pick entry 1,
        // which is c4.
        std::lock_guard held(host->trigger);
        dispatch(floatMsg("/OSC/pick", 0.5f));
    }
    EXPECT_EQ(host->triggers.size(), 0) << "a value meeting a running trigger is dropped";
}

TEST_F(MBTriggerRowsTest, NavigationReceiversTranspose)
{
    showPage(10);
    addRows(4);
    listen(rows->transposeReceiver(), "/OSC/t");
    listen(rows->transposeByFloatReceiver(), "/OSC/tf");
    listen(rows->transposeUpReceiver(), "/OSC/up");
    listen(rows->transposeDownReceiver(), "/OSC/down");
    // With toggling and latching off, the bank receivers take plain on and off input: two 1.0 in a
    // row move two banks, as the last two steps show, and 0.0 moves none.
    rows->transposeUpReceiver()->setToggleOnInputFlag(false);
    rows->transposeDownReceiver()->setToggleOnInputFlag(false);
    rows->transposeUpReceiver()->setLatchFlag(false);
    rows->transposeDownReceiver()->setLatchFlag(false);
    struct Step {
        const char* address;
        float value;
        int transpose;
    };
    // Each step starts from the transposition the one before left, so their order matters. 3e9
    // does not fit an int and is dropped, which leaves 5, while 50 is a valid int and is clamped
    // to the last bank at 8.
    const Step steps[] = {
        {"/OSC/t", 5.0f, 5},
        {"/OSC/t", 5.9f, 5},
        {"/OSC/t", 3e9f, 5},      // no int: dropped
        {"/OSC/t", 50.0f, 8},
        {"/OSC/t", -3.0f, 0},
        {"/OSC/tf", 0.5f, 1},     // 0.5 * 10 - 4
        {"/OSC/tf", 1.0f, 6},
        {"/OSC/down", 1.0f, 8},   // 6 + 4, clamped
        {"/OSC/down", 0.0f, 8},   // off does nothing
        {"/OSC/up", 1.0f, 4},
        {"/OSC/up", 1.0f, 0},
    };
    for (const Step& s : steps) {
        // The float form places the end of the window: 1.0 gives 10 - 4 = 6, which shows clips 6
        // to 9 and is no bank start. The step down that follows would reach 10 and stops at 8.
        dispatch(floatMsg(s.address, s.value));
        EXPECT_EQ(rows->transpose(), s.transpose) << s.address << " " << s.value;
    }
    // In toggle mode every toggle moves one bank.
    rows->transposeDownReceiver()->setToggleOnInputFlag(true);
    dispatch(floatMsg("/OSC/down", 1.0f));
    EXPECT_EQ(rows->transpose(), 4);
}

TEST_F(MBTriggerRowsTest, TriggerByNameTriggersEveryExactMatchInListOrder)
{
    host->page = clip("Page");
    host->sorted = {clip("kick"), clip("Kick"), clip("snare"), clip("kick")};
    // Made from the same name, the two kick clips would share a path as well. With different paths
    // both must still trigger, since matching goes by name alone.
    host->sorted.at(3)->setFilePath("/other/kick");
    listen(rows->triggerByNameReceiver(), "/OSC/name");
    // kick matches entries 0 and 3. kic and SNARE match nothing, because part of a name or another
    // letter case is not enough, so four messages give three triggers.
    for (const char* name : {"kick", "kic", "SNARE", "snare"}) {
        auto m = OSCMessage::createWithAddress("/OSC/name");
        m->addString(name);
        dispatch(m);
    }
    ASSERT_EQ(host->triggeredNames(), (QStringList{"kick", "kick", "snare"}));
    EXPECT_EQ(host->triggers.at(0).file, host->sorted.at(0));
    EXPECT_EQ(host->triggers.at(1).file, host->sorted.at(3));
    EXPECT_TRUE(host->triggers.at(0).retrigger);
}

// A bin publishes its triggered index under its own name, so a receiver of that bin listening
// there would be set off by its own triggers. Only the first part of an address counts, and only
// as a whole: for a bin named Bin, both /Bin 2 and /OSC/Bin stay allowed.
TEST_F(MBTriggerRowsTest, ReceiversAreRefusedTheNodesOfTheirOwnBin)
{
    struct Case {
        const char* binName;
        const char* address;
        bool safe;
    };
    const Case cases[] = {
        {"Bin", "/Bin/Normalized Triggered Index", false},
        {"Bin", "/Bin/Triggered Index", false},
        {"Bin", "/Other Bin/Normalized Triggered Index", true},
        {"Bin", "/OSC/Bin", true},
        {"Bin", "/", true},
        {"Bin", "", true},
        {"Bin #1*", "/Bin _1_/Triggered Index", false},
        {"a/b", "/a_b/Triggered Index", false},
        {"", "/Bin/Triggered Index", true},
    };
    for (const Case& c : cases) {
        host->name = c.binName;
        // The name is compared in the form it takes as a node, with #, * and / turned into _, so
        // Bin #1* owns /Bin _1_. An empty name owns no address and refuses nothing.
        EXPECT_EQ(rows->isPathSafe(c.address), c.safe) << c.binName << " " << c.address;
    }
    // The loop ends with an empty name, under which the refusals below would not happen.
    host->name = "Bin";
    addRows(1);
    const auto row = rows->rowReceiverAtIndex(0);
    row->setSrcString("/Bin/Normalized Triggered Index");
    EXPECT_EQ(row->srcString(), "/OSC/pad/0") << "a refused address keeps the old source";
    row->setSrcString("/Bin 2/Normalized Triggered Index");
    EXPECT_EQ(row->srcString(), "/Bin 2/Normalized Triggered Index");
    rows->triggerByIndexReceiver()->setSrcString("/Bin/Triggered Index");
    EXPECT_EQ(rows->triggerByIndexReceiver()->srcString(), PLNodeReceiver::kNoSrcChosen);
}

// The normalized value is the index divided by the last index of the page: clip 2 of 5 gives 2 / 4
// = 0.5. On a page with one clip that would be a division by 0, so 0 is published instead.
TEST_F(MBTriggerRowsTest, TriggersPublishTheirIndexInThePage)
{
    struct Case {
        const char* name;
        int pageSize;
        int clipIndex;   // -1: a clip from elsewhere
        bool page;
        float index, normalized;
    };
    const Case cases[] = {
        {"third of five", 5, 2, true, 2.0f, 0.5f},
        {"last of five", 5, 4, true, 4.0f, 1.0f},
        {"the one clip of a page", 1, 0, true, 0.0f, 0.0f},
        {"a clip outside the page", 5, -1, true, -1.0f, 0.0f},
        {"no page", 5, 2, false, -1.0f, 0.0f},
    };
    rows->prepareDataSources("Bin #2");
    const auto index = space->findNodeForAddress("/Bin _2/Triggered Index");
    const auto normalized = space->findNodeForAddress("/Bin _2/Normalized Triggered Index");
    ASSERT_TRUE(index && normalized);
    EXPECT_EQ(rows->triggeredIndexNode(), index);
    EXPECT_EQ(index->nodeType(), OSCNodeTypeFloat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPage(c.pageSize);
        if (!c.page)
            host->page = nullptr;
        // A clip from elsewhere and a missing page both publish -1 and 0. The normalized 0 alone
        // thus cannot tell the first clip from no clip; the index can.
        rows->outputTriggerToSendersForFile(c.clipIndex >= 0 ? host->pageClips.at(c.clipIndex) : clip("elsewhere"));
        ASSERT_TRUE(index->lastReceivedValue() && normalized->lastReceivedValue());
        EXPECT_EQ(index->lastReceivedValue()->floatValue(), c.index);
        EXPECT_EQ(normalized->lastReceivedValue()->floatValue(), c.normalized);
        EXPECT_EQ(index->lastReceivedMessage()->address(), "/Bin _2/Triggered Index");
    }
    // Made once: another call keeps the nodes.
    rows->prepareDataSources("Bin #2");
    EXPECT_EQ(rows->triggeredIndexNode(), index);
}

TEST_F(MBTriggerRowsTest, TwoBinsListeningToEachOthersIndexTriggerOneNestedTimeAtMost)
{
    auto hostB = std::make_shared<FakeHost>();
    hostB->name = "B";
    const auto rowsB = MBTriggerRows::create(hostB, space);
    hostB->rows = rowsB;
    host->name = "A";
    // The names must differ, and the argument has to match the host's name: the nodes are made
    // from the argument, while isPathSafe() goes by what the host reports.
    rows->prepareDataSources("A");
    rowsB->prepareDataSources("B");
    showPage(4);
    hostB->page = host->page;
    hostB->pageClips = hostB->sorted = clips(4);
    addRows(1);
    const auto rowB = rowsB->createRowReceiver();
    listen(rowB, "/A/Triggered Index");
    listen(rows->rowReceiverAtIndex(0), "/B/Triggered Index");
    rows->rowReceiverAtIndex(0)->setLatchFlag(false);
    rowB->setLatchFlag(false);
    // Each row plays its bin's clip 2, which publishes 2 (on) to the other bin's row.
    rows->setTranspose(2);
    rowsB->setTranspose(2);
    ASSERT_EQ(rows->transpose(), 2);
    ASSERT_EQ(rowsB->transpose(), 2);

    // A's trigger plays B's row once; B's trigger reaches A's row nested twice: refused there.
    host->triggerFile(host->pageClips.at(2), true, QString(), QString());
    // The single entry is the call above. A second one would mean that B's index had played A's
    // row, and two bins feeding each other like that could go on without end.
    EXPECT_EQ(host->triggers.size(), 1);
    EXPECT_EQ(hostB->triggeredNames(), QStringList{"c2"});
    // TearDown() knows only the fixture's own rows.
    rowsB->prepareToBeDeleted();
}

TEST_F(MBTriggerRowsTest, TriggerSendersSendTheIndexByTheirType)
{
    const auto low36 = std::make_shared<MIDISender>(midi);
    low36->setSenderType(MIDISender::TypeNoteRange);
    low36->setChannel(2);
    low36->setNoteRangeLow(36);
    low36->setNoteRangeHigh(40);
    QStringList notes;
    // Seven indexes meet a range of five notes: the note is 36 plus the index up to 40, and
    // indexes 5 and 6 stay on that top note instead of leaving the range.
    for (int i = 0; i < 7; ++i) {
        const auto m = MBTriggerRows::midiMessageForTrigger(*low36, i);
        ASSERT_TRUE(m);
        notes << QStringLiteral("%1 %2 %3 %4").arg(m->type(), 0, 16).arg(m->channel()).arg(m->data1()).arg(m->data2());
    }
    EXPECT_EQ(notes, (QStringList{"90 2 36 127", "90 2 37 127", "90 2 38 127", "90 2 39 127", "90 2 40 127", "90 2 40 127",
                                  "90 2 40 127"}));
    EXPECT_FALSE(MBTriggerRows::midiMessageForTrigger(*low36, -1)) << "a clip outside the page sends nothing";
    low36->setSenderType(MIDISender::TypeController);
    low36->setCtrl(7);
    const auto cc = MBTriggerRows::midiMessageForTrigger(*low36, 3);
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->type(), 0xB0);
    EXPECT_EQ(cc->data1(), 7);
    // The value is 1 although the index is 3, so a controller message does not carry the index.
    EXPECT_EQ(cc->data2(), 1);
    // This type gives no message even for an index inside the page, so callers have to expect a
    // null result.
    low36->setSenderType(MIDISender::TypeSingleNote);
    EXPECT_FALSE(MBTriggerRows::midiMessageForTrigger(*low36, 3));
    low36->prepareToBeDeleted();

    const auto s = rows->createNewSender();
    ASSERT_TRUE(s);
    // A new sender has no kind yet and sends nothing until one is chosen. Its types are preset all
    // the same, each of them a bit of its own mask: 4 in 14, 2 in 6 and 1 in 1.
    EXPECT_EQ(s->dataSenderType(), DataSender::KindNone);
    EXPECT_EQ(s->oscSenderTypesMask(), 14);
    EXPECT_EQ(s->oscSenderType(), 4);
    EXPECT_EQ(s->midiSenderTypesMask(), 6);
    EXPECT_EQ(s->midiSenderType(), 2);
    EXPECT_EQ(s->dmxSenderTypesMask(), 1);
    EXPECT_EQ(s->dmxSenderType(), 1);
}

// The states follow a precedence, not their size: the waiting clip is shown on A as well, yet it
// gives 2 and neither 3 nor 4. A clip that is still loading gives 0, while loaded and cached both
// give 1.
TEST_F(MBTriggerRowsTest, RowStatesFollowTheTableInOrder)
{
    const auto onA = std::make_shared<ShowingLayer>("A");
    const auto onB = std::make_shared<ShowingLayer>("B");
    const auto hidden = std::make_shared<ShowingLayer>(QString());
    host->page = clip("Page");
    auto loaded = clip("loaded", PLFile::statusLoaded);
    auto cached = clip("cached", PLFile::statusCached);
    auto idle = clip("idle", PLFile::statusLoading);
    auto shownA = clip("shownA", PLFile::statusLoaded);
    shownA->addDelegate(onA, false);
    auto shownB = clip("shownB", PLFile::statusLoaded);
    shownB->addDelegate(onB, false);
    // A second delegate without a name must not hide the first: with B as target this clip still
    // gives 4.
    shownB->addDelegate(hidden, false);
    auto waiting = clip("waiting", PLFile::statusLoaded);
    waiting->addDelegate(onA, false);
    const auto item = MBLayerItem::createWithLayerName("A");
    item->setWaitingForTrigger(true);
    host->layerItems[waiting->filePath()] = item;
    auto inactive = clip("inactive", PLFile::statusLoaded);
    const auto inactiveItem = MBLayerItem::createWithLayerName("B");
    inactiveItem->setWaitingForTrigger(true);
    // An inactive layer item does not count as waiting, so this clip falls back to its loaded
    // state, 1.
    inactiveItem->setActive(false);
    host->layerItems[inactive->filePath()] = inactiveItem;
    host->sorted = {loaded, cached, idle, shownA, shownB, waiting, inactive, PLFile::createEmptyFile()};
    // Nine rows for eight entries: the last row has no clip and gives 0, like the placeholder
    // before it.
    addRows(9);

    struct Case {
        const char* name;
        QString layer;
        int transpose;
        QList<qint64> states;
    };
    const QList<Case> cases = {
        {"target A", "A", 0, {1, 1, 0, 4, 3, 2, 1, 0, 0}},
        {"target B", "B", 0, {1, 1, 0, 3, 4, 2, 1, 0, 0}},
        {"no target", "", 0, {1, 1, 0, 3, 3, 2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // The target layer changes only the clips being shown: 4 on the target, 3 on another
        // layer. An empty target matches none, so both shown clips give 3.
        host->layer = c.layer;
        EXPECT_EQ(rows->currentReceiverStates(), c.states) << c.name;
    }
    rows->setStatesNeedRefresh();
    rows->updateAllReceiverStates();
    EXPECT_FALSE(rows->statesNeedRefresh());
    rows->removeAllRowReceivers();
    EXPECT_EQ(rows->currentReceiverStates(), QList<qint64>{});
}

TEST_F(MBTriggerRowsTest, TheDrawPassSendsStatesWhenAskedOrDirtyAndNotWhileHiddenAndIgnoring)
{
    showPage(8);
    addRows(4);
    rows->setTranspose(4);
    rows->updateAllReceiverStates();

    // Clips in the window mark their row; others nothing.
    rows->updateDirtyStateForFile(host->sorted.at(5));
    rows->updateDirtyStateForFile(host->sorted.at(2));
    rows->updateDirtyStateForFile(clip("elsewhere"));
    rows->updateDirtyStateForFile(nullptr);
    EXPECT_EQ(rows->dirtyReceiverIndexes().lockCreateIndexSetCopy(), MutLockIndexSet::IndexSet{1});

    host->ignoreInvisible = true;
    host->visible = false;
    // A pass while hidden does not use up the work: the dirty row stays marked and a full refresh
    // is pending afterwards, although the update above had lowered the flag.
    rows->drawPassRefresh();
    EXPECT_TRUE(rows->statesNeedRefresh()) << "hidden: the states go out once the grid shows again";
    EXPECT_EQ(rows->dirtyReceiverIndexes().lockCount(), 1);

    host->visible = true;
    rows->drawPassRefresh();
    EXPECT_FALSE(rows->statesNeedRefresh());
    EXPECT_EQ(rows->dirtyReceiverIndexes().lockCount(), 1) << "a full refresh leaves the dirty rows for the next pass";
    rows->drawPassRefresh();
    EXPECT_EQ(rows->dirtyReceiverIndexes().lockCount(), 0);
}

// A request that arrives while a pass is reading states may concern something already read, so it
// must outlive that pass. The cases cross both kinds of work in progress with both kinds of new
// request.
TEST_F(MBTriggerRowsTest, AChangeWhileTheStatesAreReadStaysForTheNextPass)
{
    showPage(4);
    addRows(4);
    struct Case {
        const char* name;
        bool asked;        // a full refresh waits, else a dirty row
        bool askedWhile;   // what comes while the states are read: a full refresh, else a dirty row
    };
    const Case cases[] = {
        {"a full refresh asked while one is read", true, true},
        {"a full refresh asked while a dirty row's is read", false, true},
        {"a row dirty while a full refresh is read", true, false},
        {"a row dirty while another row's is read", false, false},
    };
    const auto pending = [&] { return rows->statesNeedRefresh() || rows->dirtyReceiverIndexes().lockCount() > 0; };
    for (const Case& c : cases) {
        // Two passes, because one that answers a full refresh leaves the dirty rows to the next.
        rows->drawPassRefresh();
        rows->drawPassRefresh();
        ASSERT_FALSE(pending()) << c.name;
        if (c.asked)
            rows->setStatesNeedRefresh();
        else
            rows->updateDirtyStateForFile(host->sorted.at(0));
        // Runs in the middle of the pass, while it reads the states. If the rows lowered the flag
        // or emptied the set only after reading, they would wipe out this change too, so they have
        // to take the request first and read afterwards.
        host->whileStatesRead = [&] {
            if (c.askedWhile)
                rows->setStatesNeedRefresh();
            else
                rows->updateDirtyStateForFile(host->sorted.at(3));
        };
        // Uses up the callback within this iteration, which matters because the callback refers to
        // the loop's c.
        rows->drawPassRefresh();
        EXPECT_FALSE(host->whileStatesRead) << c.name << ": the states were read";
        EXPECT_TRUE(pending()) << c.name << ": the change waits for the next pass";
    }
}

TEST_F(MBTriggerRowsTest, RowsAndSendersComeAndGoWithTheirTeardown)
{
    host->inspected = true;
    for (int i = 0; i < 3; ++i)
        rows->createRowReceiver();
    const auto first = rows->rowReceiverAtIndex(0);
    EXPECT_EQ(first->receiverDescription(), "Media Bin -> Cell Trigger");
    EXPECT_FALSE(first->toggleOnInputFlag());
    EXPECT_EQ(host->spriteUpdates, 3);
    EXPECT_EQ(host->inspectorRefreshes, 3);

    // Indexes just outside the range on either side are ignored, as the unchanged count shows.
    rows->removeRowReceiverAtIndex(3);
    rows->removeRowReceiverAtIndex(-1);
    EXPECT_EQ(rows->rowReceiverCount(), 3);
    EXPECT_FALSE(rows->rowReceiverAtIndex(3));
    rows->removeRowReceiverAtIndex(0);
    EXPECT_TRUE(first->deleted());
    EXPECT_EQ(rows->rowReceiverCount(), 2);
    // This copy of the pointers keeps the receivers alive after their removal, so that deleted()
    // can still be asked.
    const auto rest = rows->triggerRowReceivers();
    rows->removeAllRowReceivers();
    // One reload in all, for three additions, one removal by index and the clearing of the rest.
    EXPECT_EQ(host->reloads, 1);
    EXPECT_EQ(rows->rowReceiverCount(), 0);
    for (const auto& r : rest)
        EXPECT_TRUE(r->deleted());

    const auto a = rows->createNewSender();
    const auto b = rows->createNewSender();
    rows->deleteSenderAtIndex(5);
    rows->deleteSenderAtIndex(0);
    EXPECT_TRUE(a->deleted());
    EXPECT_EQ(rows->senderArray(), QList<std::shared_ptr<DataSender>>{b});
    rows->deleteAllSenders();
    EXPECT_TRUE(b->deleted());

    addRows(1);
    const auto last = rows->rowReceiverAtIndex(0);
    const auto nav = rows->triggerByFloatReceiver();
    // Teardown reaches the rows, the navigation receivers and the state sender, and it is final:
    // creating a row or a sender afterwards returns null, which callers have to check for.
    rows->prepareToBeDeleted();
    EXPECT_TRUE(last->deleted());
    EXPECT_TRUE(nav->deleted());
    EXPECT_TRUE(rows->stateSender()->deleted());
    EXPECT_FALSE(rows->createRowReceiver());
    EXPECT_FALSE(rows->createNewSender());
}

TEST_F(MBTriggerRowsTest, InspectingOneRowTakesTheOthersOut)
{
    const auto pane = std::make_shared<FakeInspector>();
    // Every request gets the same pane, whatever the argument, so pane->shown is the net result of
    // what the rows put in and took out.
    RoutingSeams::receiverInspectorInstance.set([pane](const QString&) -> std::shared_ptr<NodeReceiverPaneProtocol> { return pane; });
    addRows(3);
    rows->inspectRowReceiverAtIndex(1);
    EXPECT_EQ(pane->shown, (QList<std::shared_ptr<PLNodeReceiver>>{rows->rowReceiverAtIndex(1)}));
    rows->inspectRowReceiverAtIndex(2);
    EXPECT_EQ(pane->shown, (QList<std::shared_ptr<PLNodeReceiver>>{rows->rowReceiverAtIndex(2)}));
    // kNotFound matches no row, so this only takes the inspected one out.
    rows->inspectRowReceiverAtIndex(MBTriggerRows::kNotFound);
    EXPECT_TRUE(pane->shown.isEmpty());

    rows->inspectNavReceiverAtIndex(MBTriggerRows::NavTriggerByName);
    EXPECT_EQ(pane->shown, (QList<std::shared_ptr<PLNodeReceiver>>{rows->triggerByNameReceiver()}));
    // There are seven navigation receivers, so 7 is one past the last and clears the pane in the
    // same way.
    rows->inspectNavReceiverAtIndex(7);
    EXPECT_TRUE(pane->shown.isEmpty());
}

TEST_F(MBTriggerRowsTest, SnapshotKeysComeBackAndBadEntriesAreSkipped)
{
    addRows(2);
    // The rows, the sender and the receivers get settings of their own here, so that the
    // comparison near the end cannot succeed for a copy that has loaded nothing.
    rows->rowReceiverAtIndex(1)->setLayerName("Layer 3");
    rows->triggerByIndexReceiver()->setSrcString("/OSC/index");
    rows->transposeUpReceiver()->setThresh(0.7);
    const auto s = rows->createNewSender();
    s->useOSC();
    s->setEnabled(false);
    rows->stateSender()->dataSender()->useOSC();
    QVariantMap snap;
    rows->addSnapshotKeys(snap);
    for (const char* key : {"stateSender", "triggerRowReceivers", "senderArray", "triggerByFloatReceiver", "triggerByIndexReceiver",
                            "triggerByNameReceiver", "transposeUpReceiver", "transposeDownReceiver", "transposeReceiver",
                            "transposeByFloatReceiver"})
        EXPECT_TRUE(snap.contains(key)) << key;

    auto other = std::make_shared<FakeHost>();
    const auto copy = MBTriggerRows::create(other, space);
    QVariantMap bad = snap;
    QVariantList rowList = bad.value("triggerRowReceivers").toList();
    // Placed between the two real rows: the copy must skip it without leaving a gap, so the row
    // named Layer 3 is row 1 again.
    rowList.insert(1, QStringLiteral("not a row"));
    bad.insert("triggerRowReceivers", rowList);
    QVariantList senderList = bad.value("senderArray").toList();
    senderList.append(42);
    bad.insert("senderArray", senderList);
    // A value that is no map gives the copy nothing to load for this receiver. The key is
    // therefore taken out of both snapshots before they are compared.
    bad.insert("transposeDownReceiver", QStringLiteral("wrong type"));
    copy->loadSnapshotKeys(bad);
    EXPECT_EQ(copy->rowReceiverCount(), 2);
    EXPECT_EQ(copy->rowReceiverAtIndex(1)->layerName(), "Layer 3");
    EXPECT_EQ(copy->rowReceiverAtIndex(0)->srcString(), "/OSC/pad/0");
    EXPECT_EQ(copy->senderArray().size(), 1);
    EXPECT_TRUE(copy->statesNeedRefresh());

    // Saving the copy again compares every remaining setting at once, including those that are not
    // checked one by one, such as the threshold of 0.7 and the disabled sender.
    QVariantMap again;
    copy->addSnapshotKeys(again);
    snap.remove("transposeDownReceiver");
    again.remove("transposeDownReceiver");
    EXPECT_EQ(again, snap);

    // Absent keys leave everything as it is.
    copy->loadSnapshotKeys({});
    EXPECT_EQ(copy->rowReceiverCount(), 2);
    EXPECT_EQ(copy->senderArray().size(), 1);
    copy->prepareToBeDeleted();
}

TEST_F(MBTriggerRowsTest, DescriptionsNameTheBin)
{
    addRows(1);
    // The new name must also reach receivers that exist already: the row made above and the seven
    // navigation receivers.
    rows->setUIItemDescription("Drums");
    EXPECT_EQ(rows->rowReceiverAtIndex(0)->receiverDescription(), "Drums -> Cell Trigger");
    const QStringList expected = {"Drums Transpose Up",      "Drums Transpose Down",  "Drums Transpose Float", "Drums Transpose By Index",
                                  "Drums Trigger by Float", "Drums Trigger by Index", "Drums Trigger by Name"};
    QStringList got;
    // Asking by index checks the order as well, which callers of inspectNavReceiverAtIndex()
    // depend on.
    for (qint64 i = 0; i < MBTriggerRows::NavCount; ++i)
        got << rows->navReceiverAtIndex(i)->receiverDescription();
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(rows->navReceiverAtIndex(MBTriggerRows::NavCount));
}

TEST_F(MBTriggerRowsTest, InputThreadsPlayRowsWhileTheRowsAreReplaced)
{
    // The page and the options are set before the threads start and are left alone until they have
    // ended, because the fake reads them without a lock.
    showPage(16);
    host->ejectEmpty = true;
    host->stopOff = true;
    addRows(4);
    listen(rows->triggerByIndexReceiver(), "/OSC/index");
    std::atomic<bool> stop = false;
    std::vector<std::thread> inputs;
    for (int t = 0; t < 3; ++t)
        inputs.emplace_back([&, t] {
            // Adding t makes the threads press different rows at the same step, and i % 2
            // alternates release and press. The limit of 2000 ends a thread even if stop is late.
            for (int i = 0; !stop.load() && i < 2000; ++i) {
                press((i + t) % 4, float(i % 2));
                dispatch(floatMsg("/OSC/index", float(i % 16)));
                if (i % 7 == 0)
                    rows->transposeDown();
                if (i % 11 == 0)
                    rows->transposeUp();
            }
        });
    for (int round = 0; round < 50; ++round) {
        rows->removeAllRowReceivers();
        addRows(4);
        // From here until the next round, one of the four addresses being pressed has no row
        // behind it.
        rows->removeRowReceiverAtIndex(round % 4);
        rows->updateAllReceiverStates();
        rows->drawPassRefresh();
    }
    // The threads use locals of this test, so they have to be joined before it ends. A failed
    // assertion in addRows() leaves only that helper and cannot skip this.
    stop = true;
    for (auto& t : inputs)
        t.join();
    // The last round added four rows and removed one.
    EXPECT_EQ(rows->rowReceiverCount(), 3);
    EXPECT_GE(rows->transpose(), 0);
    // The limit depends on the row count at the moment of storing: with 16 clips the last bank
    // starts at 12 for four rows, at 14 for two, and at 15 for three or one.
    EXPECT_LE(rows->transpose(), 15);
    std::lock_guard g(host->recordLock);
    for (const auto& t : host->triggers)
        EXPECT_TRUE(!t.file || host->sorted.contains(t.file));
}

// ---- trigger senders over OSC on loopback

TEST_F(MBTriggerRowsTest, EnabledOSCSendersSendTheClipByTheirType)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
    const auto inbox = std::make_shared<OSCTestInbox>();
    // Port 0 lets the system choose a free port, which in->port() then reports, so test runs side
    // by side do not collide.
    const auto in = OSCInPort::createWithPort(0, "trigger sender test in");
    ASSERT_TRUE(in);
    in->setDelegate(inbox);
    in->start();
    const auto main = M5OSCManager::mainManager();
    const auto out = main->createNewOutputToAddress("127.0.0.1", in->port(), "MBTriggerRows test");
    ASSERT_TRUE(out);
    const auto marker = OSCOutPort::createWithAddress("127.0.0.1", in->port(), "marker");
    int markers = 0;
    // Sends a marker after the senders' messages and returns what came in before it, so "nothing
    // was sent" shows as an empty list instead of a timeout. This relies on loopback keeping the
    // order. The counter makes each marker unique, so no call stops at an earlier one.
    const auto received = [&] {
        const auto m = OSCMessage::createWithAddress("/marker");
        m->addInt(++markers);
        marker->sendThisMessage(m);
        return inbox->takeUntil(QStringLiteral("/marker i %1").arg(markers));
    };

    struct Sender {
        const char* address;
        std::int32_t type;
        bool normalize = true;
        bool enabled = true;
    };
    const Sender senders[] = {
        {"/int", OSCSender::TypeInt},
        {"/norm", OSCSender::TypeFloat},
        {"/raw", OSCSender::TypeFloat, false},
        {"/name", OSCSender::TypeString},
        {"/off", OSCSender::TypeFloat, true, false},
    };
    for (const Sender& d : senders) {
        const auto s = rows->createNewSender();
        s->useOSC();
        const auto o = s->oscSender();
        ASSERT_TRUE(o);
        // The index is looked up by pointer, since the shared manager may hold other outputs as
        // well.
        o->switchToOutPortAtIndex(main->outPortArray().lockIndexOfIdenticalPtr(out));
        o->setMsgAddress(d.address);
        o->setSenderType(d.type);
        // Set on every sender, but only the integer type adds it: clip 2 gives 10 + 2 = 12, while
        // the raw float stays 2.
        o->setLowIntVal(10);
        o->setNormalizeFlag(d.normalize);
        s->setEnabled(d.enabled);
    }
    rows->createNewSender();   // of kind none: nothing

    showPage(5);
    rows->outputTriggerToSendersForFile(host->pageClips.at(2));
    // Clip 2 of 5 is 2 / 4 = 0.5 when normalized. The messages come in the order the senders were
    // created, and the disabled one is absent.
    EXPECT_EQ(received(), (QStringList{"/int i 12", "/norm f 0.5", "/raw f 2", "/name s c2"}));
    // Forced: the same clip again sends the same again.
    rows->outputTriggerToSendersForFile(host->pageClips.at(2));
    EXPECT_EQ(received().size(), 4);
    rows->outputTriggerToSendersForFile(clip("elsewhere"));
    rows->outputTriggerToSendersForFile(nullptr);
    EXPECT_EQ(received(), QStringList{}) << "a clip outside the page goes to no sender";

    // The senders go before the output they were set to. The output is then removed from the
    // manager, which is shared and would otherwise keep it after this test.
    rows->deleteAllSenders();
    main->removeOutput(out);
    in->prepareToBeDeleted();
}

} // namespace
