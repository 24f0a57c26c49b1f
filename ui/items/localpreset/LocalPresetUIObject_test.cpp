#include "ui/items/localpreset/LocalPresetUIObject.h"

#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

namespace {
struct Target : LocalPresetTargetProtocol {
    QVariant state;
    int loads = 0;
    QVariant createLocalPresetSnapshot() override { return state; }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        state = snapshot;
        ++loads;
    }
};

struct Delegate : LocalPresetDelegateProtocol {
    int triggered = 0;
    void localPresetTriggered(LocalPresetUIObject*) override { ++triggered; }
};

class LocalPresetUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a->state = QVariantMap{{"opacity", 0.5}};
        b->state = 7;
        item->addPresetTarget(a, "compController");
        item->addPresetTarget(b, "other");
        item->setDelegate(delegate);
        item->setPresetTypeString("CC");
    }
    void TearDown() override { item->prepareToBeDeleted(); }

    std::shared_ptr<LocalPresetUIObject> item = LocalPresetUIObject::create();
    std::shared_ptr<Target> a = std::make_shared<Target>();
    std::shared_ptr<Target> b = std::make_shared<Target>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};
} // namespace

TEST_F(LocalPresetUIObjectTest, WriteAndTriggerGiveEachTargetItsEntry)
{
    const qint64 first = item->createNewPreset();
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(item->writePresetAtIndex(first));
    a->state = QVariantMap{{"opacity", 1.0}};
    b->state = QVariant();   // a target with nothing to store is left out of the next preset
    const qint64 second = item->createNewPreset();
    ASSERT_TRUE(item->writePresetAtIndex(second));
    EXPECT_EQ(item->presetNames(), (QStringList{"1", "2"}));

    b->state = 99;
    ASSERT_TRUE(item->triggerPresetAtIndex(second));
    EXPECT_EQ(a->state, QVariant(QVariantMap{{"opacity", 1.0}}));
    EXPECT_EQ(b->state, QVariant(99));   // no entry: untouched
    EXPECT_EQ(b->loads, 0);
    EXPECT_EQ(item->lastTriggeredPresetName(), "2");
    EXPECT_EQ(delegate->triggered, 1);

    ASSERT_TRUE(item->triggerPresetNamed("1"));
    EXPECT_EQ(a->state, QVariant(QVariantMap{{"opacity", 0.5}}));
    EXPECT_EQ(b->state, QVariant(7));
    EXPECT_FALSE(item->triggerPresetAtIndex(5));
    EXPECT_FALSE(item->writePresetAtIndex(-1));

    item->deletePresetAtIndex(1);   // not the last triggered one
    EXPECT_EQ(item->lastTriggeredPresetName(), "1");
    item->deletePresetAtIndex(0);
    EXPECT_TRUE(item->lastTriggeredPresetName().isNull());
}

TEST_F(LocalPresetUIObjectTest, TargetsAreHeldWeaklyAndReplacedByKey)
{
    auto replacement = std::make_shared<Target>();
    replacement->state = QStringLiteral("new");
    item->addPresetTarget(replacement, "compController");
    b.reset();
    EXPECT_EQ(item->createLocalSnapshot(), (QVariantMap{{"compController", "new"}}));
    item->addPresetTarget(nullptr, "x");   // refused
    item->addPresetTarget(replacement, QString());
    EXPECT_EQ(item->createLocalSnapshot().size(), 1);
    item->removePresetTargetForKey("compController");
    EXPECT_TRUE(item->createLocalSnapshot().isEmpty());
}

TEST_F(LocalPresetUIObjectTest, SnapshotRoundTripKeepsWhatItDoesNotUse)
{
    EXPECT_EQ(item->createSnapshot(), (QVariantMap{{"pts", "CC"}}));
    item->writePresetAtIndex(item->createNewPreset());
    const QVariantMap stored{
        {"pts", "CC"},
        {"echNOn", 100},
        {"edit", QVariantMap{{"val", true}}},
        {"prsts", QVariantList{QVariantMap{{"nam", "Wide"}, {"snap", QVariantMap{{"compController", 3}}}, {"rcvr", QVariantMap{{"src", "/OSC/p"}}}},
                               QVariantMap{{"snap", QVariantMap{}}}, "not a preset"}},
    };
    auto copy = LocalPresetUIObject::create();
    copy->setPresetTypeString("CC");
    copy->loadSnapshot(stored);
    EXPECT_EQ(copy->presetNames(), (QStringList{"Wide", "1"}));   // a preset without a name gets one
    const QVariantMap again = copy->createSnapshot();
    EXPECT_EQ(again.value("echNOn"), QVariant(100));
    EXPECT_EQ(again.value("edit"), stored.value("edit"));
    const QVariantList prsts = again.value("prsts").toList();
    ASSERT_EQ(prsts.size(), 2);
    EXPECT_EQ(prsts.at(0).toMap().value("rcvr"), QVariant(QVariantMap{{"src", "/OSC/p"}}));
    copy->loadSnapshot(again);
    EXPECT_EQ(copy->createSnapshot(), again);
    copy->prepareToBeDeleted();

    // Loading replaces the presets and clears the last triggered one.
    item->triggerPresetAtIndex(0);
    item->loadSnapshot(stored);
    EXPECT_TRUE(item->lastTriggeredPresetName().isNull());
    EXPECT_EQ(item->presetCount(), 2);
}

TEST_F(LocalPresetUIObjectTest, DescriptionNamesTheItem)
{
    item->setUIItemDescription("Layer 'A' Comp. Controls");
    EXPECT_EQ(item->uiItemDescription(), "Layer 'A' Comp. Controls -> Local Preset UI item");
}
