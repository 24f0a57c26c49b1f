/*
 * Checks the navigation set at three levels: the static target functions on their own, the path
 * from a delegate callback to the owner, and the snapshot round trip. The callbacks are invoked
 * directly with the set's own receivers, so no source has to deliver a value. A recording owner
 * stands in for the real list and never moves its position, which keeps each expected target
 * independent of the calls before it.
 */
#include "ui/items/PLNavigationReceivers.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Rules = PLNavigationReceivers::Rules;

TEST(PLNavigationReceivers, TargetRules)
{
    // One row of the table: a label for failure output, the value computed while the table is
    // built, and the value expected.
    struct Case {
        const char* what;
        qint64 got;
        qint64 want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows concentrate on the edges: no current position, both ends, beyond the end, NaN,
    // infinity and an empty list. Float -3.0 of four becomes -12 before it is clamped to 0, and an
    // infinite index is first bounded and then clamped to 4. The two rule sets get the same
    // out-of-range inputs, so their differing answers can be compared directly.
    const Case cases[] = {
        {"up from none wraps to the last", PLNavigationReceivers::moveUpTarget(5, -1), 4},
        {"up from the first wraps", PLNavigationReceivers::moveUpTarget(5, 0), 4},
        {"up", PLNavigationReceivers::moveUpTarget(5, 3), 2},
        {"up from beyond the end", PLNavigationReceivers::moveUpTarget(5, 9), 4},
        {"down from none", PLNavigationReceivers::moveDownTarget(5, -1), 0},
        {"down from the last wraps", PLNavigationReceivers::moveDownTarget(5, 4), 0},
        {"down", PLNavigationReceivers::moveDownTarget(5, 1), 2},
        {"down from position 0 of no preset", PLNavigationReceivers::moveDownTarget(5, 0), 1},
        {"random low", PLNavigationReceivers::randomTarget(5, 0.0, Rules::PopUp), 0},
        {"random mid", PLNavigationReceivers::randomTarget(5, 0.5, Rules::PopUp), 2},
        {"random at the top, pop-up", PLNavigationReceivers::randomTarget(5, 1.0, Rules::PopUp), 4},
        {"random at the top, presets", PLNavigationReceivers::randomTarget(5, 1.0, Rules::LocalPreset), 0},
        {"float 1.0", PLNavigationReceivers::floatPositionTarget(5, 1.0), 4},
        {"float 0.5 of four", PLNavigationReceivers::floatPositionTarget(4, 0.5), 2},
        {"float 0.24 of four", PLNavigationReceivers::floatPositionTarget(4, 0.24), 0},
        {"float below 0", PLNavigationReceivers::floatPositionTarget(4, -3.0), 0},
        {"float NaN", PLNavigationReceivers::floatPositionTarget(4, nan), -1},
        {"index 2.7", PLNavigationReceivers::indexTarget(5, 2.7, Rules::PopUp), 2},
        {"index -3, pop-up", PLNavigationReceivers::indexTarget(5, -3, Rules::PopUp), 0},
        {"index 99, pop-up", PLNavigationReceivers::indexTarget(5, 99, Rules::PopUp), 4},
        {"index -3, presets", PLNavigationReceivers::indexTarget(5, -3, Rules::LocalPreset), -1},
        {"index 99, presets", PLNavigationReceivers::indexTarget(5, 99, Rules::LocalPreset), -1},
        {"index infinite", PLNavigationReceivers::indexTarget(5, INFINITY, Rules::PopUp), 4},
        {"empty list, up", PLNavigationReceivers::moveUpTarget(0, 2), -1},
        {"empty list, down", PLNavigationReceivers::moveDownTarget(0, 2), -1},
        {"empty list, random", PLNavigationReceivers::randomTarget(0, 0.3, Rules::PopUp), -1},
        {"empty list, float", PLNavigationReceivers::floatPositionTarget(0, 0.3), -1},
        {"empty list, index", PLNavigationReceivers::indexTarget(0, 1, Rules::PopUp), -1},
    };
    for (const auto& c : cases) {
        // All rows share one EXPECT_EQ, so without the label a failure would not tell which row it
        // came from.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

namespace {
// Records what it is told to choose but leaves current unchanged. The callbacks it does not
// override keep the base class defaults, which accept every path and ignore notifications.
struct Owner : PLNavigationOwner {
    bool accepts = true;
    qint64 count = 4;
    qint64 current = 1;
    QList<std::pair<qint64, Step>> chosen;
    QStringList names;
    bool navigationAccepts(Input) const override { return accepts; }
    qint64 navigationCount() const override { return count; }
    qint64 navigationCurrent() const override { return current; }
    void navigationChooseIndex(qint64 index, Step step) override { chosen.append({index, step}); }
    void navigationChooseName(const QString& name) override { names.append(name); }
};
}   // namespace

TEST(PLNavigationReceivers, ValuesReachTheOwner)
{
    auto owner = std::make_shared<Owner>();
    auto nav = PLNavigationReceivers::create(owner, Rules::PopUp);
    // With four entries and current 1, up gives 0 and down gives 2. Float position 0.99 gives
    // 3.96, truncated to 3, and index 2.2 gives 2.
    nav->boolReceiverToggleReceived(nav->moveUpReceiver().get());
    nav->boolReceiverValueReceived(nav->moveDownReceiver().get(), true);
    nav->boolReceiverValueReceived(nav->moveDownReceiver().get(), false);   // NO does nothing
    nav->floatReceiverValueReceived(nav->floatPosReceiver().get(), 0.99);
    nav->floatReceiverValueReceived(nav->indexReceiver().get(), 2.2);
    nav->stringReceiverValueReceived(nav->itemNameReceiver().get(), QStringLiteral("B"));
    nav->stringReceiverValueReceived(nav->itemNameReceiver().get(), QString());   // null is no name
    using S = PLNavigationOwner::Step;
    // Comparing the whole list also checks the order and that the false value added no entry of
    // its own.
    EXPECT_EQ(owner->chosen, (QList<std::pair<qint64, S>>{{0, S::MoveUp}, {2, S::MoveDown}, {3, S::FloatPosition}, {2, S::Index}}));
    EXPECT_EQ(owner->names, QStringList{"B"});

    // Refused input chooses nothing; a gone owner is no fault.
    owner->accepts = false;
    // The sizes checked below must stay at 4 and 1, which shows that refusal works for bool, float
    // and string input alike.
    nav->boolReceiverToggleReceived(nav->randomReceiver().get());
    nav->floatReceiverValueReceived(nav->indexReceiver().get(), 1);
    nav->stringReceiverValueReceived(nav->itemNameReceiver().get(), QStringLiteral("A"));
    EXPECT_EQ(owner->chosen.size(), 4);
    EXPECT_EQ(owner->names.size(), 1);
    // This is the only strong reference, since the set holds the owner weakly, so the owner is
    // destroyed here. The calls that follow must cope with a failed lock: the step does nothing
    // and the path check answers true.
    owner.reset();
    nav->boolReceiverToggleReceived(nav->randomReceiver().get());
    EXPECT_TRUE(nav->boolReceiverIsPathSafe(nav->randomReceiver().get(), QStringLiteral("/x")));
    nav->prepareToBeDeleted();
}

TEST(PLNavigationReceivers, SnapshotKeysRoundTrip)
{
    auto owner = std::make_shared<Owner>();
    auto nav = PLNavigationReceivers::create(owner, Rules::PopUp);
    QVariantMap fresh;
    nav->writeSnapshot(fresh);
    // Freshly created receivers must all count as being at default, otherwise every untouched item
    // would write entries into its snapshot.
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_FALSE(nav->anyEnabled());
    EXPECT_FALSE(nav->indexReceiver()->normalizedFlag());
    EXPECT_TRUE(nav->floatPosReceiver()->normalizedFlag());

    // Setting a source is enough to take a receiver out of its default state. One receiver of each
    // kind is changed, so each kind goes through saving and loading.
    nav->moveDownReceiver()->setSrcString(QStringLiteral("/midi/note/1"));
    nav->indexReceiver()->setSrcString(QStringLiteral("/osc/index"));
    nav->itemNameReceiver()->setSrcString(QStringLiteral("/osc/name"));
    QVariantMap snap;
    nav->writeSnapshot(snap);
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical and not in the order
    // in which the receivers are written.
    EXPECT_EQ(snap.keys(), (QStringList{"indexReceiver", "itemNameReceiver", "moveDownReceiver"}));

    auto other = PLNavigationReceivers::create(owner, Rules::PopUp);
    // The snapshot has no entry for this receiver, so the load has to clear both the source and
    // the invert flag set here, not merely leave them alone.
    other->floatPosReceiver()->setSrcString(QStringLiteral("/osc/pos"));   // absent key: reset
    other->floatPosReceiver()->setInvertFlag(true);
    other->loadSnapshot(snap);
    QVariantMap again;
    other->writeSnapshot(again);
    // Writing the loaded set again must reproduce the same map, which checks saving and loading
    // together without naming the fields inside each entry.
    EXPECT_EQ(again, snap);
    EXPECT_EQ(other->floatPosReceiver()->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(other->floatPosReceiver()->invertFlag());
    // The index receiver was loaded from an entry and not reset, so this confirms that loading
    // keeps it in raw mode.
    EXPECT_FALSE(other->indexReceiver()->normalizedFlag());

    other->resetAllToDefault();
    QVariantMap none;
    other->writeSnapshot(none);
    EXPECT_TRUE(none.isEmpty());
    nav->prepareToBeDeleted();
    other->prepareToBeDeleted();
}
