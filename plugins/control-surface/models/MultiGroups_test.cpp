/*
 * Checks the multi-button and multi-slider groups, their elements and the grid helpers through
 * their public calls. Most tests drive a group with setters, presses or receiver values, then read
 * the outcome from its values, its snapshot and the counts a listener keeps. Round trips load one
 * object's snapshot into a second object and compare the two. The resize tests keep the element
 * list from before the change and compare pointers, because the same objects have to survive at
 * their column and row. The last test installs process-wide hooks and has to remove them again, or
 * later tests would run with them.
 */
#include "plugins/control-surface/models/MultiButtonElement.h"
#include "plugins/control-surface/models/MultiGroupGrid.h"
#include "plugins/control-surface/models/GroupPanes.h"
#include "plugins/control-surface/models/MultiSliderElement.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/PLNodeReceiver.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include "app/services/ApplicationSeams.h"
#include "ui/workspace/models/InspSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {
// Listens to either kind of element with one pair of counters, so a test should attach it to a
// single element; with two, the counts could not be told apart.
struct ElementListener : MultiButtonElementDelegate, MultiSliderElementDelegate {
    int used = 0;
    int changed = 0;
    void multiButtonElementUsed(MultiButtonElement*) override { ++used; }
    void multiButtonElementChanged(MultiButtonElement*) override { ++changed; }
    void multiSliderElementUsed(MultiSliderElement*) override { ++used; }
    void multiSliderElementChanged(MultiSliderElement*) override { ++changed; }
};
} // namespace

// Presses go through the group while the listener sits on the element, so the counts also prove
// that the group's calls are passed on by the element.
TEST(MultiButtonGroup, ValueIsTheNewestActiveButtonAndMutexKeepsOneOn)
{
    auto e = MultiButtonElement::create();
    auto l = std::make_shared<ElementListener>();
    // The aliasing shared_ptr points at one base of the listener yet shares ownership with l, so
    // the delegate lives as long as l does.
    e->setDelegate(std::shared_ptr<MultiButtonElementDelegate>(l, l.get()));
    auto g = e->mbg();
    g->setMutexFlag(false, false);   // several on at once first; mutex is tried below
    g->setButtonCounts(QSize(3, 1), false);
    // Setting the mutex flag and the counts together reports one change, not two.
    EXPECT_EQ(l->changed, 1);
    EXPECT_EQ(g->buttons().size(), 3);
    EXPECT_EQ(g->normalizedValue(), 0.0);   // none active

    // The order of the presses matters: 2 and then 0 leaves both on with 0 the newest, so
    // doubleValue is index 0 although button 2 is on as well.
    g->buttonPressed(2, true);
    g->buttonPressed(0, true);
    EXPECT_EQ(g->doubleValue(), 0.0);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{1, 0, 1}));
    g->buttonPressed(0, true);   // toggles off: the older one is the newest again
    // The normalized value is the active index over the last index: button 2 of three gives 2 / 2
    // = 1.0.
    EXPECT_EQ(g->normalizedValue(), 1.0);

    // Button 2 is still on when mutex is turned on; the next press, on 1, has to switch it off.
    g->setMutexFlag(true, false);
    g->buttonPressed(1, true);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 1, 0}));
    // Index 1 of 0..2 gives 1 / 2.
    EXPECT_EQ(g->normalizedValue(), 0.5);
    // Four presses came before this point. The check is a lower bound because a change of the
    // group bangs too, which also counts as a use.
    EXPECT_GE(l->used, 4);

    // Momentary: on while held.
    g->setToggleFlag(false, false);
    // Mutex is still on, so holding 2 also switches off button 1, left on by the toggle presses.
    g->buttonPressed(2, true);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 0, 1}));
    // In momentary mode the release counts: passing false switches the button off, and no button
    // takes its place.
    g->buttonPressed(2, false);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 0, 0}));
    e->prepareToBeDeleted();
}

TEST(MultiButtonGroup, CountsAreBoundedAndSnapshotsRoundTrip)
{
    auto g = MultiButtonGroup::create();
    // The product of these sides does not fit an int, so bounding has to come before multiplying.
    // MultiGroupGrid::boundedCounts does it in that order: it clamps each side, then cuts the rows
    // to maxElements / cols if the product is still too large.
    g->setButtonCounts(QSize(100000, 100000), false);
    EXPECT_LE(g->buttons().size(), MultiButtonGroup::kMaxButtons);
    g->setButtonCounts(QSize(4, 2), false);
    // Index 5 in four columns is column 1, row 1, so a load that mixed up columns and rows would
    // show.
    g->buttonPressed(5, true);
    const auto snap = g->createSnapshot();
    auto h = MultiButtonGroup::create();
    h->loadSnapshot(snap, false);
    EXPECT_EQ(h->buttonCounts(), QSize(4, 2));
    EXPECT_EQ(h->normalizedValArray(), g->normalizedValArray());
    EXPECT_EQ(h->doubleValue(), 5.0);
    // Storing the loaded copy again must give an equal map, so loading neither drops a key nor
    // adds one.
    EXPECT_EQ(h->createSnapshot(), snap);
    g->prepareToBeDeleted();
    h->prepareToBeDeleted();
}

TEST(MultiSliderGroup, RangeAndFillReachEverySliderAndSnapshotsRoundTrip)
{
    auto e = MultiSliderElement::create();
    auto l = std::make_shared<ElementListener>();
    e->setDelegate(std::shared_ptr<MultiSliderElementDelegate>(l, l.get()));
    auto g = e->msg();
    // The range is set before the grid is resized, so sliders made by the resize must take it over
    // from the group.
    g->setMinRange(-1);
    g->setMaxRange(1);
    g->setSliderCounts(QSize(3, 4), false);
    ASSERT_EQ(g->sliders().size(), 12);
    // Fill is a fraction held to 0..1, whatever the range is; here 2.0 becomes 1.0 although the
    // range is -1..1.
    g->setFillValue(2.0);
    EXPECT_EQ(g->fillValue(), 1.0);
    for (const auto& s : g->sliders()) {
        EXPECT_EQ(s->minRange(), -1);
        EXPECT_EQ(s->maxRange(), 1);
    }
    g->sliders().at(4)->setValueWithRangedValue(0.5, true);   // the user's move
    EXPECT_GE(l->used, 1);
    // Ranged 0.5 in -1..1 is (0.5 + 1) / 2 = 0.75 as a fraction.
    EXPECT_DOUBLE_EQ(g->normalizedValArray().at(4), 0.75);

    const QVariantMap snap = e->createSnapshot();
    auto f = MultiSliderElement::create();
    // This load goes through the element, so it also covers the group's map nested in the
    // element's own snapshot.
    f->loadSnapshot(snap);
    EXPECT_EQ(f->msg()->sliderCounts(), QSize(3, 4));
    EXPECT_DOUBLE_EQ(f->msg()->normalizedValArray().at(4), 0.75);
    // The range has to come back with the values: 0.75 stands for 0.5 only while the ends are
    // still -1 and 1.
    EXPECT_EQ(f->msg()->minRange(), -1);
    e->prepareToBeDeleted();
    f->prepareToBeDeleted();
}

// Both setters return whether the pick changed anything. Finite input beyond either end is held to
// the first or last button, while NaN and infinity are refused and leave the group as it was.
TEST(MultiButtonGroup, ANumberPicksOneButtonByFractionOrIndex)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool byFraction;
        double x;
        int count;
        double want;   // doubleValue after, -1 none
        bool changed;
    };
    // Some cases sit on an edge: fraction 1.0 of four must give the last button, 3, and not 4;
    // index 1.4 drops to 1; and a group without buttons has nothing to pick, so even a valid
    // fraction returns false.
    const Case cases[] = {
        {true, 0.5, 4, 2, true},   {true, 1.0, 4, 3, true},  {true, -0.2, 4, 0, true}, {true, 0.99, 2, 1, true},
        {false, 7, 4, 3, true},    {false, 1.4, 4, 1, true}, {false, -3, 4, 0, true},  {true, std::nan(""), 4, -1, false},
        {false, inf, 4, -1, false}, {true, 0.5, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.byFraction ? "fraction " : "index ") << c.x << " of " << c.count);
        // Each case gets a new element, as a button left on by the case before would alter both
        // the return value and the -1 expected when nothing is picked.
        auto e = MultiButtonElement::create();
        const auto g = e->mbg();
        g->setButtonCounts(QSize(c.count, 1), false);
        EXPECT_EQ(c.byFraction ? g->setNormalizedValue(c.x) : g->selectButtonAtIndex(c.x), c.changed);
        EXPECT_EQ(g->doubleValue(), c.want);
        if (c.want >= 0) {
            EXPECT_EQ(g->activeButtons().size(), 1);
            // Repeating a pick must not toggle the button off, as a second press would; it returns
            // false and leaves the button on.
            EXPECT_FALSE(c.byFraction ? g->setNormalizedValue(c.x) : g->selectButtonAtIndex(c.x)) << "the same pick again";
        }
        e->prepareToBeDeleted();
    }
}

TEST(MultiGroupGrid, CellsLayOutWithRowZeroOnTopInTheUpwardFrame)
{
    // Each case gives the same cell in both frames. They differ only in y: down.y = box height -
    // up.y - cell height, so 40 - 21 - 18 = 1 for the first case.
    struct Case {
        QSize box, counts;
        int index;
        QRect up, down;   // y grows upward; widget coordinates
    };
    // For 4x2 in 100x40 a cell is (100 - 8) / 4 = 23 wide and (40 - 4) / 2 = 18 high. Index 5 is
    // column 1, row 1: x = 23 + 2 + 1 = 26, and y upward = 40 - (2 * 18 + 2) - 1 = 1. With no
    // columns the function must return before it divides by the count.
    const Case cases[] = {
        {{100, 40}, {4, 2}, 0, {1, 21, 23, 18}, {1, 1, 23, 18}},
        {{100, 40}, {4, 2}, 5, {26, 1, 23, 18}, {26, 21, 23, 18}},
        {{100, 40}, {4, 2}, 3, {76, 21, 23, 18}, {76, 1, 23, 18}},
        {{10, 10}, {1, 1}, 0, {1, 1, 8, 8}, {1, 1, 8, 8}},
        {{100, 40}, {4, 2}, 8, {}, {}},   // past the last cell
        {{100, 40}, {0, 2}, 0, {}, {}},   // no columns: nothing to lay out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counts.width() << "x" << c.counts.height() << " cell " << c.index);
        EXPECT_EQ(MultiGroupGrid::cellFrameYUp(c.index, c.counts, c.box), c.up);
        EXPECT_EQ(MultiGroupGrid::cellFrameYDown(c.index, c.counts, c.box), c.down);
    }
}

TEST(MultiGroupGrid, CountsReadFromTheStoredTextOrTheOlderKeys)
{
    struct Case {
        QVariantMap snap;
        std::optional<QSize> want;
    };
    // Supplies whichever side a snapshot leaves out: with only rows = 3 the result is 2x3.
    const QSize current(2, 2);
    // Text that matches wins over the older keys. A minus sign does not match the pattern, so
    // "{-1, 2}" is no count at all and is not held to 0, and a number under the text key is
    // ignored because only a string is parsed. The 100 is held to the 64 passed below.
    const Case cases[] = {
        {{{"btnCount", "{3, 2}"}}, QSize(3, 2)},
        {{{"btnCount", " {3,2} "}}, QSize(3, 2)},
        {{{"btnCount", "{100, 2}"}}, QSize(64, 2)},
        {{{"btnCount", "{a, 2}"}, {"cols", 5}}, QSize(5, 2)},   // unreadable text: the older keys
        {{{"cols", 4}, {"rows", 1}}, QSize(4, 1)},
        {{{"rows", 3}}, QSize(2, 3)},
        {{{"btnCount", "{-1, 2}"}}, std::nullopt},
        {{{"btnCount", 7}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snap.value("btnCount").toString().toStdString());
        EXPECT_EQ(MultiGroupGrid::snapshotCounts(c.snap, QStringLiteral("btnCount"), current, 64), c.want);
    }
    // The space after the comma is part of the stored form; the reader accepts the text with or
    // without it.
    EXPECT_EQ(MultiGroupGrid::countsText(QSize(4, 2)), "{4, 2}");
}

TEST(MultiButtonGroup, NewGroupIsATitledTwoByTwoRadioGroupStoringItsNamedKeys)
{
    auto g = MultiButtonGroup::create();
    ASSERT_EQ(g->buttons().size(), 4);
    QStringList titles;
    for (const auto& b : g->buttons())
        titles << b->title();
    // Titles are column first, then row, while the list runs row by row, so index 1 is "1,0" and
    // index 2 is "0,1".
    EXPECT_EQ(titles, (QStringList{"0,0", "1,0", "0,1", "1,1"}));
    EXPECT_TRUE(g->toggleFlag());
    EXPECT_TRUE(g->mutexFlag());
    // Only doubleValue tells "none on" from "button 0 on": it gives -1 and 0, where
    // normalizedValue gives 0.0 for both.
    EXPECT_EQ(g->doubleValue(), -1.0);
    EXPECT_EQ(g->normalizedValue(), 0.0);
    const QVariantMap snap = g->createSnapshot();
    // A QVariantMap keeps its keys sorted, so the list can be compared directly. A new group
    // writes no sender, receiver or velocity keys.
    EXPECT_EQ(snap.keys(), (QStringList{"btnCount", "btns", "mutex", "title", "toggle"}));
    EXPECT_EQ(snap.value("btnCount").toString(), "{2, 2}");

    struct Titles {
        QSize counts;
        QStringList want;
    };
    // One column or one row needs a single number. Each resize also has to retitle the buttons
    // that stay, as "1,0" turns into "1".
    for (const Titles& t : {Titles{{1, 4}, {"0", "1", "2", "3"}}, Titles{{4, 1}, {"0", "1", "2", "3"}}, Titles{{2, 1}, {"0", "1"}}}) {
        g->setButtonCounts(t.counts, false);
        QStringList got;
        for (const auto& b : g->buttons())
            got << b->title();
        EXPECT_EQ(got, t.want) << t.counts.width() << "x" << t.counts.height();
    }
    g->setTitleFlag(false);
    EXPECT_EQ(g->buttons().at(1)->title(), "");
    EXPECT_FALSE(g->createSnapshot().value("title").toBool());

    // A group stored before the counts were written as text still loads.
    auto h = MultiButtonGroup::create();
    h->loadSnapshot({{"cols", 4}, {"rows", 2}, {"toggle", true}, {"mutex", true}}, false);
    EXPECT_EQ(h->buttonCounts(), QSize(4, 2));
    // Index 5 in four columns: 5 % 4 = 1 and 5 / 4 = 1.
    EXPECT_EQ(h->buttons().at(5)->title(), "1,1");
    g->prepareToBeDeleted();
    h->prepareToBeDeleted();
}

namespace {
// Attached to the group itself, with no element between, so the count holds just the group's own
// use calls and not the bang an element adds on a change.
struct UseCounter : MultiButtonGroupDelegate {
    int used = 0;
    void multiButtonGroupUsed(MultiButtonGroup*) override { ++used; }
};
} // namespace

// Values are handed straight to the group's navigation, as if the receiver had just delivered
// them, so no data source is needed.
TEST(MultiButtonGroup, GroupWideReceiversPickAButtonByFractionIndexOrChance)
{
    struct Case {
        const char* receiver;   // "float", "index"
        double value;
        int count;
        double want;
    };
    const Case cases[] = {
        {"float", 0.5, 4, 2}, {"float", 1.0, 4, 3}, {"float", 0.0, 4, 0}, {"index", 3, 4, 3},
        {"index", 7, 4, 3},   {"index", 1, 4, 1},   {"float", 0.9, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.receiver << " " << c.value << " of " << c.count);
        auto g = MultiButtonGroup::create();
        auto counter = std::make_shared<UseCounter>();
        g->setDelegate(counter);
        g->setButtonCounts(QSize(c.count, 1), false);
        const auto nav = g->navigation();
        // Both receivers report through the same method, so the receiver passed along decides
        // whether the number is read as a fraction or as an index: 1.0 picks the last button from
        // one, 1 picks button 1 from the other.
        const auto r = std::string(c.receiver) == "float" ? g->floatReceiver() : g->indexReceiver();
        nav->floatReceiverValueReceived(r.get(), c.value);
        EXPECT_EQ(g->doubleValue(), c.want);
        EXPECT_EQ(g->activeButtons().size(), 1);
        // The counter was attached before the resize, so a count of 1 also shows that resizing is
        // not reported as a use.
        EXPECT_EQ(counter->used, 1);
        nav->floatReceiverValueReceived(r.get(), c.value);
        EXPECT_EQ(counter->used, 1) << "a value picking the button already on changes nothing";
        g->prepareToBeDeleted();
    }

    // Random toggles one button; the radio rule still holds.
    auto g = MultiButtonGroup::create();
    g->setButtonCounts(QSize(4, 2), false);
    const auto nav = g->navigation();
    for (int i = 0; i < 20; ++i) {
        nav->boolReceiverValueReceived(g->randomReceiver().get(), true);
        // At most one, not exactly one: when chance hits the button already on, it is toggled off
        // and none is left.
        EXPECT_LE(g->activeButtons().size(), 1);
    }
    g->prepareToBeDeleted();
    // After prepareToBeDeleted the group hands out no receiver, so callers that may run late have
    // to check for null.
    EXPECT_EQ(g->floatReceiver(), nullptr);
}

// Senders and receivers are stored only when there is something to store, and on loading a missing
// key means "reset", not "leave as is".
TEST(MultiButtonGroup, GroupWideSendersAndReceiversRoundTripUnderTheirKeys)
{
    auto e = MultiButtonElement::create();
    const auto g = e->mbg();
    const auto sd = g->createNewSender();
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->oscSenderTypesMask(), 7);
    EXPECT_EQ(sd->oscSenderType(), 4);
    EXPECT_EQ(sd->midiSenderType(), 2);
    EXPECT_EQ(sd->dmxSenderTypesMask(), 1);
    sd->useOSC();
    g->floatReceiver()->setSrcString(QStringLiteral("/pads/pick"));
    g->floatReceiver()->setEnabled(true);
    QVariantMap snap = g->createSnapshot();
    EXPECT_EQ(snap.value("sndrs").toList().size(), 1);
    EXPECT_EQ(snap.value("flRxr").toMap().value("src").toString(), "/pads/pick");
    // The other group-wide receivers were not touched, so their keys stay out of the snapshot.
    EXPECT_FALSE(snap.contains("rndRxr"));
    EXPECT_FALSE(snap.contains("inRxr"));

    auto f = MultiButtonElement::create();
    f->mbg()->loadSnapshot(snap, false);
    ASSERT_EQ(f->mbg()->senderArray().size(), 1);
    EXPECT_EQ(f->mbg()->senderArray().first()->dataSenderType(), DataSender::KindOSC);
    EXPECT_EQ(f->mbg()->floatReceiver()->srcString(), "/pads/pick");
    EXPECT_EQ(f->mbg()->floatReceiver()->wantsToBeEnabled(), g->floatReceiver()->wantsToBeEnabled());

    // Keys left out reset: no senders, the receiver back to its default.
    snap.remove("sndrs");
    snap.remove("flRxr");
    // This loads into the group that already holds the sender and the source; a new group would
    // pass even if loading ignored missing keys.
    f->mbg()->loadSnapshot(snap, false);
    EXPECT_TRUE(f->mbg()->senderArray().isEmpty());
    EXPECT_TRUE(f->mbg()->floatReceiver()->defaultState());
    e->prepareToBeDeleted();
    f->prepareToBeDeleted();
}

TEST(MultiSliderGroup, RangedValuesAndFillAreHeldToTheUnitAndCountsStoreAsText)
{
    auto g = MultiSliderGroup::create();
    g->setMaxRange(10);
    struct Case {
        double in, want;
    };
    // The range is 0..10 here, so 5 gives 0.5, values outside it are held to the ends, and NaN
    // gives 0 instead of spreading into the slider values.
    for (const Case& c : {Case{5, 0.5}, Case{12, 1}, Case{-3, 0}, Case{0, 0}, Case{std::nan(""), 0}})
        EXPECT_DOUBLE_EQ(g->convertRangedToVal(c.in), c.want) << c.in;
    // With both ends at 10 the range has no width to divide by, so the result is a step: 0 below
    // the end, 1 at it.
    g->setMinRange(10);   // equal ends
    EXPECT_EQ(g->convertRangedToVal(9), 0.0);
    EXPECT_EQ(g->convertRangedToVal(10), 1.0);
    for (const Case& c : {Case{1.5, 1}, Case{-0.2, 0}, Case{0.25, 0.25}}) {
        g->setFillValue(c.in);
        EXPECT_EQ(g->fillValue(), c.want) << c.in;
    }
    g->setSliderCounts(QSize(3, 1), false);
    const QVariantMap snap = g->createSnapshot();
    EXPECT_EQ(snap.value("sldrCount").toString(), "{3, 1}");
    EXPECT_TRUE(snap.value("title").toBool());
    // New snapshots carry the counts as text alone; the older keys are read but not written.
    EXPECT_FALSE(snap.contains("cols"));
    auto h = MultiSliderGroup::create();
    h->loadSnapshot({{"cols", 2}, {"rows", 3}}, false);
    EXPECT_EQ(h->sliderCounts(), QSize(2, 3));
    // Loading over a 2x3 grid also checks that a load can shrink one side and grow the other.
    h->loadSnapshot(snap, false);
    EXPECT_EQ(h->sliderCounts(), QSize(3, 1));
    g->prepareToBeDeleted();
    h->prepareToBeDeleted();
}

TEST(MultiButtonGroup, ResizingKeepsEachCellAtItsColumnAndRow)
{
    auto e = MultiButtonElement::create();
    const auto g = e->mbg();
    // With mutex on, the second press below would switch off button 4, and there would be no older
    // active button to fall back to.
    g->setMutexFlag(false, false);
    g->setButtonCounts(QSize(4, 2), false);
    const auto before = g->buttons();
    g->buttonPressed(4, true);   // column 0, row 1
    g->buttonPressed(3, true);   // column 3, row 0: goes
    const auto rx = before.at(4)->createNewReceiver();
    // Going from four columns to two moves indexes: column 0, row 1 was 1 * 4 + 0 = 4 and becomes
    // 1 * 2 + 0 = 2. Buttons 2, 3, 6 and 7 lose their columns.
    g->setButtonCounts(QSize(2, 2), false);
    const auto after = g->buttons();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after, (QList<std::shared_ptr<ButtonUIObject>>{before.at(0), before.at(1), before.at(4), before.at(5)}));
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 0, 1, 0}));
    // Button 3 was the newest active one; with it gone the value falls back to old button 4, now
    // counted at its new index 2.
    EXPECT_EQ(g->doubleValue(), 2.0) << "the removed button left the active list";
    EXPECT_TRUE(after.at(2)->receivers().isEmpty()) << "receivers go by position: position 2 had none";
    // Buttons move with their cell but receivers stay with their index, so the surviving button
    // loses the receiver it had at index 4.
    EXPECT_TRUE(rx->deleted()) << "kept as a snapshot of position 4, past the grid";
    EXPECT_TRUE(before.at(3)->deleted());
    EXPECT_EQ(after.at(2)->title(), "0,1");
    e->prepareToBeDeleted();
}

TEST(MultiSliderGroup, ResizingKeepsEachSliderAtItsColumnAndRow)
{
    struct Case {
        QSize to;
        QList<int> kept;   // the old slider at each new place, -1 new
    };
    // From 2x2 to 3x1, place 2 must be new: its column did not exist, although old index 2 does,
    // which is why resize checks the column as well as the index. In 3x2, place 3 is column 0, row
    // 1, so it takes old slider 1 * 2 + 0 = 2.
    const Case cases[] = {
        {{3, 1}, {0, 1, -1}},
        {{3, 2}, {0, 1, -1, 2, 3, -1}},
        {{1, 4}, {0, 2, -1, -1}},
        {{2, 2}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.width() << "x" << c.to.height());
        auto g = MultiSliderGroup::create();
        g->setSliderCounts(QSize(2, 2), false);
        const auto before = g->sliders();
        g->setSliderCounts(c.to, false);
        const auto after = g->sliders();
        ASSERT_EQ(after.size(), c.kept.size());
        for (int i = 0; i < after.size(); ++i) {
            if (c.kept.at(i) >= 0)
                EXPECT_EQ(after.at(i), before.at(c.kept.at(i))) << "place " << i;
            else
                EXPECT_FALSE(before.contains(after.at(i))) << "place " << i;
        }
        // A slider is deleted exactly when it left the grid: one that stays must not be shut down,
        // and one that goes must not be left running.
        for (const auto& s : before)
            EXPECT_EQ(s->deleted(), !after.contains(s));
        g->prepareToBeDeleted();
    }
}

TEST(MultiButtonGroup, ButtonsEchoWithTheGroupsVelocitiesStoredOnlyWhenNotTheDefaults)
{
    struct Case {
        const char* name;
        QVariantMap stored;   // added to a stored group
        std::optional<qint32> setOn, setOff;   // then set through the inspector's setters
        qint32 on, off;
        QString echoOn, echoOff;   // MIDI bytes a note source gets
        QStringList keys;   // the velocity keys the group stores again
    };
    // The last byte of an echo is the velocity in hex: 100 is 64, 10 is 0a and 64 is 40. The
    // out-of-range cases end at 127 and 0, which are the defaults, so they store no velocity keys.
    const QList<Case> cases = {
        {"an older group gets the defaults", {}, {}, {}, 127, 0, "903c7f", "903c00", {}},
        {"stored velocities", {{"echNOn", 100}, {"echNOff", 10}}, {}, {}, 100, 10, "903c64", "903c0a", {"echNOff", "echNOn"}},
        {"stored out of range is refused", {{"echNOn", 200}, {"echNOff", -3}}, {}, {}, 127, 0, "903c7f", "903c00", {}},
        {"set values are held to 0..127", {}, 300, -5, 127, 0, "903c7f", "903c00", {}},
        {"set values", {}, 64, 1, 64, 1, "903c40", "903c01", {"echNOff", "echNOn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = MultiButtonGroup::create();
        // Starting from a new group's own snapshot keeps the other keys valid, so only the
        // velocities differ between cases.
        QVariantMap snap = g->createSnapshot();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            snap.insert(it.key(), it.value());
        g->loadSnapshot(snap, false);
        if (c.setOn)
            g->setEchoNoteOnVel(*c.setOn);
        if (c.setOff)
            g->setEchoNoteOffVel(*c.setOff);
        EXPECT_EQ(g->echoNoteOnVel(), c.on);
        EXPECT_EQ(g->echoNoteOffVel(), c.off);
        QStringList keys;
        for (const QString& k : g->createSnapshot().keys())
            if (k.startsWith("echN"))
                keys << k;
        EXPECT_EQ(keys, c.keys);

        const auto r = g->buttons().at(1)->createNewReceiver();
        r->setSrcString(QStringLiteral("/MIDI/ch. 1/note [60]"));
        // Without an echo this gives an empty string, so a missing message fails the comparison
        // and is not dereferenced.
        const auto echoed = [&] {
            const auto m = r->lastEchoMIDIMessage();
            return m ? QString::fromLatin1(m->bytes().toHex()) : QString();
        };
        g->buttonPressed(1, true);
        EXPECT_EQ(echoed(), c.echoOn);
        g->buttonPressed(1, true);   // a radio button pressed again goes off
        EXPECT_EQ(echoed(), c.echoOff);
        g->prepareToBeDeleted();
    }
}

// Each receiver's source names its position, so a receiver that moved or was lost shows up by
// name.
TEST(MultiButtonGroup, ReceiversBelongToPositionsAndOutliveAShrinkingGrid)
{
    const auto sourced = [](int i) { return QStringLiteral("/a/%1").arg(i); };
    auto e = MultiButtonElement::create();
    const auto g = e->mbg();
    g->setButtonCounts(QSize(4, 2), false);
    for (int i = 0; i < 8; ++i)
        g->buttons().at(i)->createNewReceiver()->setSrcString(sourced(i));
    QList<QStringList> all;
    for (int i = 0; i < 8; ++i)
        all << QStringList{sourced(i)};

    struct Step {
        QSize counts;
        QList<QStringList> want;   // every position's sources
        int drivesCell01;   // the position whose receiver drives column 0, row 1 (-1: none)
    };
    // The steps run one after another on the same group, so each starts from the grid the last one
    // left. Column 0, row 1 has the column count as its index, so it is driven by receiver 2, then
    // 3, then 4 as the width changes, and a 1x1 grid has no such cell.
    for (const Step& step : {Step{{2, 2}, all, 2}, Step{{1, 1}, all, -1}, Step{{3, 3}, all + QList<QStringList>{{}}, 3},
                             Step{{4, 2}, all, 4}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(step.counts.width()).arg(step.counts.height()).toStdString());
        g->setButtonCounts(step.counts, false);
        QList<QStringList> got = g->receiverSourcesByPosition();
        // Positions at the end without receivers may be absent from the list; filling up with
        // empty entries makes the lengths comparable.
        while (got.size() < step.want.size())
            got << QStringList();
        EXPECT_EQ(got, step.want) << "no receiver is lost";
        const auto buttons = g->buttons();
        // Only the first eight positions were given a receiver, so the ninth button of the 3x3
        // grid is left out.
        for (int i = 0; i < buttons.size() && i < 8; ++i) {
            const auto rs = buttons.at(i)->receivers();
            ASSERT_EQ(rs.size(), 1) << "button " << i;
            EXPECT_EQ(rs.at(0)->srcString(), sourced(i)) << "receiver i drives button i";
        }
        if (step.drivesCell01 >= 0) {
            EXPECT_EQ(buttons.at(step.counts.width())->receivers().at(0)->srcString(), sourced(step.drivesCell01));
        }
    }

    // Stored while small, the receivers past the grid come back when a loaded copy grows.
    g->setButtonCounts(QSize(2, 2), false);
    // Taken at 2x2, so receivers 4 to 7 have no button and must be stored apart from the buttons.
    const QVariantMap snap = e->createSnapshot();
    auto f = MultiButtonElement::create();
    f->loadSnapshot(snap);
    EXPECT_EQ(f->mbg()->buttons().size(), 4);
    f->mbg()->setButtonCounts(QSize(4, 2), false);
    EXPECT_EQ(f->mbg()->receiverSourcesByPosition(), all);
    EXPECT_EQ(f->mbg()->buttons().at(7)->receivers().at(0)->srcString(), "/a/7");

    // An older stored group (receivers only in its buttons) loads as it did.
    QVariantMap older = e->createSnapshot().value("mbg").toMap();
    older.remove("spareRcvrs");
    auto h = MultiButtonGroup::create();
    h->loadSnapshot(older, false);
    // Without the spare key, just the receivers stored in the four buttons can come back:
    // positions 0 to 3.
    EXPECT_EQ(h->receiverSourcesByPosition(), all.mid(0, 4));
    e->prepareToBeDeleted();
    f->prepareToBeDeleted();
    h->prepareToBeDeleted();
}

namespace {
// A kind pane that keeps what it is asked to show.
struct GroupPane : InspectorPaneProtocol {
    QList<std::shared_ptr<MirxObject>> shown;
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override { shown = {o}; }
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override
    {
        if (!shown.contains(o))
            shown.append(o);
    }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override { shown.removeAll(o); }
    void uninspectAll() override { shown.clear(); }
    // QList::value gives a null pointer for an empty list, where at(0) would assert.
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return shown.value(0); }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return shown; }
    bool isInspecting(const MirxObject* o) const override
    {
        return std::any_of(shown.begin(), shown.end(), [o](const auto& s) { return s.get() == o; });
    }
    bool needsRefresh() const override { return false; }
    void setNeedsRefresh(bool) override {}
};
} // namespace

// Inspecting a group alone ends every low-level item's inspection (its own pane's too); "too"
// adds it to what the pane shows and leaves the rest inspected.
TEST(GroupPanes, InspectingTooKeepsWhatThePaneShows)
{
    const struct {
        bool alongOthers;
        int shown;
        bool slidersEnded;
    } cases[] = {{false, 1, true}, {true, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alongOthers);
        auto pane = std::make_shared<GroupPane>();
        // The hook set below captures this local by reference, so it must be cleared before the
        // iteration ends.
        bool slidersEnded = false;
        InspectionSeams::inspectorNamed.set([pane](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return name == QLatin1String("MBGInspector") ? pane : nullptr;
        });
        // These hooks stand for two kinds of low-level item. Inspecting alone must run both, and
        // the first one empties the very pane that then shows the new group, so the ending has to
        // come before the showing.
        ApplicationSeams::uninspectAll.set(QStringLiteral("MultiButtonGroup"), [pane] { pane->uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("SliderUIObject"), [&slidersEnded] { slidersEnded = true; });
        const auto a = MultiButtonElement::create(), b = MultiButtonElement::create();
        const auto first = a->mbg(), second = b->mbg();
        // Goes to the pane directly, so the hooks do not run yet and slidersEnded is still false
        // when the call under test starts.
        pane->inspectThisObject(first);
        EXPECT_TRUE(GroupPanes::inspect("MBGInspector", second, c.alongOthers));
        EXPECT_EQ(pane->shown.size(), c.shown);
        EXPECT_TRUE(pane->isInspecting(second.get()));
        EXPECT_EQ(pane->isInspecting(first.get()), c.alongOthers);
        EXPECT_EQ(slidersEnded, c.slidersEnded);
        // Clears the hooks while pane and slidersEnded still exist; one left set would write
        // through a dangling reference the next time inspection ends.
        ApplicationSeams::uninspectAll.set(QStringLiteral("MultiButtonGroup"), {});
        ApplicationSeams::uninspectAll.set(QStringLiteral("SliderUIObject"), {});
        InspectionSeams::inspectorNamed.reset();
    }
}
