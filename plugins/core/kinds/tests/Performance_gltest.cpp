/*
 * Drives the Performance plugin by hand: a test sets a source that hands out timing dictionaries,
 * calls timingCallback() once per tick, then reads back the histories, the source keys and the
 * outline's model. Ticks run on the test's own thread except in the last case, which starts the
 * real timing loop. The model follows a reload later, so its checks wait for the row count first.
 * Each plugin ends with prepareToBeDeleted().
 */
#include "plugins/core/kinds/Performance.h"

#include "platform/basics/PLThreadLoop.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/kinds/PerformanceSourcesModel.h"
#include "plugins/core/models/PLPluginKinds.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Counts the reload requests and still passes them on, so a test can tell a tick that changed the
// set of sources from one that only added a descriptor.
class CountingPerformance : public Performance {
public:
    std::atomic<int> reloads{0};

protected:
    void reloadOutlineView() override
    {
        ++reloads;
        Performance::reloadOutlineView();
    }
};

// Totals are in seconds while the outline shows milliseconds: 0.006 here reads "6.00" there.
std::shared_ptr<LayerTimingDescriptor> timing(double total)
{
    auto d = std::make_shared<LayerTimingDescriptor>();
    d->setTotalTime(total);
    return d;
}

// Each tick hands out the dictionary `next` holds then.
struct Feed {
    // No value and an empty dictionary mean different things to a tick: the first leaves the
    // histories alone, the second removes every source.
    std::optional<LayerTimingDescriptorDict> next;
    Performance::DescriptorSource source()
    {
        // The source captures this Feed by address and reads `next` at call time, so the Feed must
        // stay in place as long as ticks can come.
        return [this] { return next; };
    }
};

} // namespace

TEST(Performance, IsNoKindAndKeepsNoKeysOfItsOwn)
{
    EXPECT_FALSE(SafePluginClassFromPluginClassName(QStringLiteral("Performance")));
    const auto p = Performance::create();
    EXPECT_EQ(p->pluginName(), QStringLiteral("Performance"));
    // Creating the plugin does not start its loop, which lets the other cases tick by hand without
    // a second ticker.
    EXPECT_FALSE(p->timingThread()->isRunning());
    EXPECT_TRUE(p->pauseButton()->uiItemDescription().startsWith(QStringLiteral("Plugin 'Performance'")));
    const QVariantMap snap = p->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("kind")).toString(), QStringLiteral("Performance"));
    PLLogCapture log;
    p->pauseButtonUsed();
    EXPECT_EQ(log.count("pauseButtonUsed"), 1);
    p->prepareToBeDeleted();
}

TEST(Performance, KeepsTheSixtyNewestDescriptorsPerSource)
{
    const auto p = std::make_shared<CountingPerformance>();
    Feed feed;
    p->setDescriptorSource(feed.source());
    QList<std::shared_ptr<LayerTimingDescriptor>> canvas;
    // One tick more than the history holds: with i from 0 to 60, canvas[0] falls out, canvas[1]
    // becomes the oldest and canvas[60] the newest.
    for (int i = 0; i < 61; ++i) {
        canvas.append(timing(0.001 * i));
        feed.next = LayerTimingDescriptorDict{{QStringLiteral("Canvas"), canvas.last()}, {QStringLiteral("Layer 1"), timing(0.002)}};
        p->timingCallback();
    }
    const auto history = p->historyForKey(QStringLiteral("Canvas"));
    ASSERT_EQ(history.size(), Performance::kMaxDescriptors);
    // Compares pointers, so the history must hold the very descriptors that were handed in, oldest
    // first.
    EXPECT_EQ(history.first(), canvas[1]);
    EXPECT_EQ(history.last(), canvas[60]);
    EXPECT_EQ(p->historyForKey(QStringLiteral("Layer 1")).size(), Performance::kMaxDescriptors);
    // The two sources appeared at the first tick; nothing changed after it.
    EXPECT_EQ(p->reloads.load(), 1);
    p->prepareToBeDeleted();
}

TEST(Performance, ReloadsOnlyWhenTheSetOfSourcesChanges)
{
    const auto p = std::make_shared<CountingPerformance>();
    Feed feed;
    p->setDescriptorSource(feed.source());
    const auto dict = [](const QStringList& keys) {
        LayerTimingDescriptorDict d;
        for (const QString& k : keys)
            d.insert(k, timing(0.004));
        return d;
    };
    struct Step {
        std::optional<LayerTimingDescriptorDict> given;
        QStringList keys;   // sorted
        int reloads;        // in total after the tick
    };
    // The steps build on each other, so their order matters: each count is the running total, and
    // each key list is what the earlier ticks left plus this one.
    const Step steps[] = {
        {dict({"Canvas", "A"}), {"A", "Canvas"}, 1},
        {dict({"Canvas", "A"}), {"A", "Canvas"}, 1},   // the same sources: no reload
        {dict({"Canvas", "A", "B"}), {"A", "B", "Canvas"}, 2},
        {dict({"Canvas", "B"}), {"B", "Canvas"}, 3},   // A vanished: its history goes
        {std::nullopt, {"B", "Canvas"}, 3},            // no canvas: nothing changes
        {dict({}), {}, 4},
    };
    for (const Step& s : steps) {
        feed.next = s.given;
        p->timingCallback();
        QStringList keys = p->sourceKeys();
        // The order of the keys is no part of the check, so they are sorted to match the table.
        keys.sort();
        EXPECT_EQ(keys, s.keys);
        EXPECT_EQ(p->reloads.load(), s.reloads);
    }
    p->prepareToBeDeleted();
}

TEST(Performance, TheOutlineListsEachSourceWithItsTimes)
{
    const auto p = Performance::create();
    Feed feed;
    p->setDescriptorSource(feed.source());
    auto unmeasured = std::make_shared<LayerTimingDescriptor>();   // -1 until a pass measured it
    for (double t : {0.002, 0.004}) {
        feed.next = LayerTimingDescriptorDict{{QStringLiteral("Canvas"), timing(t)}, {QStringLiteral("layer"), unmeasured}};
        p->timingCallback();
    }
    PerformanceSourcesModel* model = p->sourcesModel();
    // The count of 2 shows that the first reload has reached the model; without this wait the
    // later check for one row could run before it.
    ASSERT_TRUE(PLWaitFor([&] { return model->rowCount() == 2; }, std::chrono::seconds(5)));
    // The first reload came at the first tick; force one with the full history.
    feed.next = LayerTimingDescriptorDict{{QStringLiteral("Canvas"), timing(0.006)}};
    // Dropping "layer" changes the set of sources and so brings the reload. Canvas then holds 2, 4
    // and 6 ms: the last is 6.00 and the mean (2 + 4 + 6) / 3 = 4.00.
    p->timingCallback();
    ASSERT_TRUE(PLWaitFor([&] { return model->rowCount() == 1; }, std::chrono::seconds(5)));
    const auto cell = [&](int row, int column) { return model->data(model->index(row, column)).toString(); };
    EXPECT_EQ(cell(0, PerformanceSourcesModel::SourceColumn), QStringLiteral("Canvas"));
    EXPECT_EQ(cell(0, PerformanceSourcesModel::LastColumn), QStringLiteral("6.00"));
    EXPECT_EQ(cell(0, PerformanceSourcesModel::MeanColumn), QStringLiteral("4.00"));

    QHash<QString, PerformanceSourcesModel::History> only;
    only.insert(QStringLiteral("layer"), {unmeasured});
    // Goes straight to the model, with no tick or wait. A history with nothing but an unmeasured
    // descriptor must show a dash, not a time made from -1.
    model->setHistories(only);
    EXPECT_EQ(cell(0, PerformanceSourcesModel::LastColumn), QStringLiteral("-"));
    EXPECT_EQ(cell(0, PerformanceSourcesModel::MeanColumn), QStringLiteral("-"));
    p->prepareToBeDeleted();
}

TEST(Performance, TeardownStopsARunningTimingLoop)
{
    const auto p = Performance::create();
    std::atomic<int> ticks{0};
    p->setDescriptorSource([&ticks]() -> std::optional<LayerTimingDescriptorDict> {
        ++ticks;
        return std::nullopt;
    });
    p->timingThread()->start();
    ASSERT_TRUE(PLWaitFor([&] { return ticks.load() > 0; }, std::chrono::seconds(5)));
    // The source captures the local `ticks` by reference, so the loop has to be stopped before
    // this scope ends.
    p->prepareToBeDeleted();
    EXPECT_FALSE(p->timingThread()->isRunning());
    const int after = ticks.load();
    // The predicate is never true, so this simply lets 100 ms pass, time in which a loop still
    // running could raise the count.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(ticks.load(), after);
}
