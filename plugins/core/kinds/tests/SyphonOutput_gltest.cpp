/*
 * Checks that the Syphon Output plugin lists the taps it may publish and that its check boxes
 * switch each tap's own enableSyphon flag. The flag lives in the tap, so several plugins share it,
 * and it is cleared when the last plugin is torn down. The list of names changes at once when a
 * tap goes, while the table widget catches up later on the main thread; tests wait for the row
 * counts to agree before using a table item.
 */
#include "plugins/core/kinds/SyphonOutput.h"

#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Two taps that the plugin lists, a layer and a window, and two that it leaves out, so one fixture
// covers both sides of the filter.
struct Taps {
    std::shared_ptr<PLTapSend> layer = PLTapSend::create(QStringLiteral("SO Layer"), PLTapType::Layer);
    std::shared_ptr<PLTapSend> received = PLTapSend::create(QStringLiteral("SO Received"), PLTapType::SyphonReceived);
    std::shared_ptr<PLTapSend> wave = PLTapSend::create(QStringLiteral("SO Wave"), PLTapType::AudioWave);
    std::shared_ptr<PLTapSend> window = PLTapSend::create(QStringLiteral("SO Window"), PLTapType::WindowInput);
    // Taps can be found by name across the process, so they are torn down here; otherwise their
    // names would still turn up in the next case.
    ~Taps()
    {
        for (const auto& t : {layer, received, wave, window})
            t->prepareToBeDeleted();
    }
};

// Gives -1 for a name that is not listed. A row holds only until the list changes, so it has to be
// looked up again after a tap comes or goes.
int rowOf(const SyphonOutput& p, const QString& name)
{
    return int(p.tapNames().indexOf(name));
}

} // namespace

TEST(SyphonOutput, ListsPublishableTapsOnlyAndItsBoxesSwitchTheirPublishing)
{
    Taps taps;
    const auto plugin = SyphonOutput::create();
    EXPECT_EQ(plugin->basePluginName(), QStringLiteral("Syphon Output"));
    EXPECT_TRUE(plugin->tapNames().contains(QStringLiteral("SO Layer")));
    EXPECT_TRUE(plugin->tapNames().contains(QStringLiteral("SO Window")));
    EXPECT_FALSE(plugin->tapNames().contains(QStringLiteral("SO Received"))) << "received video is never sent back";
    EXPECT_FALSE(plugin->tapNames().contains(QStringLiteral("SO Wave"))) << "nor audio taps";
    const int row = rowOf(*plugin, QStringLiteral("SO Layer"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(plugin->numberOfRows(), plugin->tapNames().size());
    EXPECT_EQ(plugin->objectValue(0, row).toString(), QStringLiteral("SO Layer"));
    EXPECT_EQ(plugin->objectValue(1, row).toInt(), 0);

    struct Edit {
        QVariant value;
        int column;
        bool expected;
    };
    // Edits run in order on one tap, each starting from the state the last one left. That is why
    // the edit of column 0 expects true: the tap was on before it and must stay on.
    const Edit edits[] = {
        {1, 1, true},
        {2, 1, false},   // anything but 1 switches it off
        {1, 1, true},
        {0, 0, true},    // the name column takes no edit
        {0, 1, false},
    };
    for (const Edit& e : edits) {
        plugin->setObjectValue(e.value, e.column, row);
        EXPECT_EQ(taps.layer->enableSyphon(), e.expected) << e.value.toInt() << " in column " << e.column;
        EXPECT_EQ(plugin->objectValue(1, row).toInt(), e.expected ? 1 : 0);
    }

    // The table's box is the same switch, and a new tap gets a row.
    ASSERT_TRUE(PLWaitFor([&] { return plugin->tableView()->rowCount() == plugin->numberOfRows(); }, 5s));
    plugin->tableView()->item(row, 1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(taps.layer->enableSyphon());
    const auto late = PLTapSend::create(QStringLiteral("SO Late"), PLTapType::Layer);
    EXPECT_TRUE(PLWaitFor([&] { return plugin->tableView()->rowCount() == plugin->numberOfRows()
                                        && plugin->tapNames().contains(QStringLiteral("SO Late")); }, 5s));
    late->prepareToBeDeleted();
    // The name has left the list, so the row asked for is -1, and an out-of-range row must give an
    // empty value.
    EXPECT_EQ(plugin->objectValue(0, rowOf(*plugin, QStringLiteral("SO Late"))), QVariant()) << "a gone tap's row shows nothing";

    // A box used after the list moved on, before the table follows it: the box's own tap switches.
    const auto x = PLTapSend::create(QStringLiteral("SO 1"), PLTapType::Layer);
    const auto y = PLTapSend::create(QStringLiteral("SO 2"), PLTapType::Layer);
    ASSERT_TRUE(PLWaitFor([&] { return plugin->tableView()->rowCount() == plugin->numberOfRows()
                                       && rowOf(*plugin, QStringLiteral("SO 2")) >= 0; }, 5s));
    // Kept from before the removal. If SO 1 and SO 2 stood at rows 2 and 3, SO 2 moves to 2 in the
    // list while its box is still at 3 in the table; looking up row 3 in the new list would miss
    // it.
    const int yRow = rowOf(*plugin, QStringLiteral("SO 2"));
    ASSERT_LT(rowOf(*plugin, QStringLiteral("SO 1")), yRow);
    x->prepareToBeDeleted();   // the list moves at once, the table on main's next turn
    ASSERT_NE(rowOf(*plugin, QStringLiteral("SO 2")), yRow);
    plugin->tableView()->item(yRow, 1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(y->enableSyphon());
    y->setEnableSyphon(false);
    y->prepareToBeDeleted();

    plugin->prepareToBeDeleted();
    EXPECT_FALSE(taps.layer->enableSyphon()) << "the last plugin gone: nothing publishes";
    EXPECT_EQ(plugin->numberOfRows(), 0);
}

TEST(SyphonOutput, TheSnapshotKeepsWhichTapsPublishAndOnlyTheLastPluginSwitchesThemOff)
{
    Taps taps;
    auto first = SyphonOutput::create();
    auto second = SyphonOutput::create();
    taps.layer->setEnableSyphon(true);
    const QVariantMap snap = first->createSnapshot();
    const QVariantMap states = snap.value(QStringLiteral("enableStates")).toMap();
    EXPECT_EQ(states.value(QStringLiteral("SO Layer")), QVariant(true));
    // The snapshot covers more than the table shows: a received tap has no row, yet its state is
    // saved.
    EXPECT_EQ(states.value(QStringLiteral("SO Received")), QVariant(false)) << "every tap, of every type";

    second->prepareToBeDeleted();
    EXPECT_TRUE(taps.layer->enableSyphon()) << "one plugin is left";

    // Switched off first, so that a load that restores the states can be told from one that does
    // nothing.
    taps.layer->setEnableSyphon(false);
    QVariantMap stored = snap;
    stored.insert(QStringLiteral("RestContent"), false);
    first->loadSnapshot(stored);
    EXPECT_FALSE(taps.layer->enableSyphon()) << "without restore-content nothing changes";
    QVariantMap withUnknown = snap;
    QVariantMap s = states;
    // Adds a saved state for a tap that does not exist. Loading must still apply the others and
    // must not create a tap for it.
    s.insert(QStringLiteral("SO Nobody"), true);
    withUnknown.insert(QStringLiteral("enableStates"), s);
    withUnknown.insert(QStringLiteral("RestContent"), true);
    first->loadSnapshot(withUnknown);
    EXPECT_TRUE(taps.layer->enableSyphon());
    EXPECT_FALSE(PLTapSend::findTapNamed(QStringLiteral("SO Nobody"))) << "a name without a tap is skipped";

    first->prepareToBeDeleted();
    EXPECT_FALSE(taps.layer->enableSyphon());
}
