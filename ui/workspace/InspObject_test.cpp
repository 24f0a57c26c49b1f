#include "ui/workspace/InspChainManager.h"

#include <gtest/gtest.h>

namespace {
struct Thing : MirxObject {};

struct CountingInspector : InspectorObject {
    using InspectorObject::InspectorObject;
    int refreshes = 0;
    QList<std::pair<const MirxObject*, bool>> changes;
    bool refresh() override
    {
        ++refreshes;
        return InspectorObject::refresh();
    }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override
    {
        changes.append({object.get(), inspected});
    }
};
} // namespace

TEST(InspectorObject, InspectsInOrderWeaklyAndTellsTheObjects)
{
    CountingInspector inspector("Test");
    auto a = std::make_shared<Thing>(), b = std::make_shared<Thing>();
    inspector.inspectThisObject(a);
    inspector.inspectThisObjectToo(b);
    inspector.inspectThisObjectToo(b);   // once
    EXPECT_EQ(inspector.inspectedObjects(), (QList<std::shared_ptr<MirxObject>>{a, b}));
    EXPECT_EQ(inspector.firstInspectedObject(), a);

    inspector.inspectThisObject(b);   // replaces: a is told it left
    EXPECT_EQ(inspector.inspectedObjects(), (QList<std::shared_ptr<MirxObject>>{b}));
    EXPECT_TRUE(inspector.changes.contains(std::pair<const MirxObject*, bool>{a.get(), false}));

    b.reset();   // a released object simply drops out
    EXPECT_FALSE(inspector.firstInspectedObject());
    inspector.inspectThisObject(nullptr);
    EXPECT_TRUE(inspector.inspectedObjects().isEmpty());

    inspector.inspectThisObject(a);
    inspector.uninspectThisObject(a);
    EXPECT_FALSE(inspector.isInspecting(a.get()));
    EXPECT_EQ(inspector.changes.last(), (std::pair<const MirxObject*, bool>{a.get(), false}));
}

TEST(InspectorChainManager, RegistersOnceAndRefreshesOnlyWhatNeedsIt)
{
    InspectorChainManager::_resetForTests();
    auto busy = std::make_shared<CountingInspector>("Busy");
    auto idle = std::make_shared<CountingInspector>("Idle");
    InspectorChainManager::registerInspectorObject(busy);
    InspectorChainManager::registerInspectorObject(busy);
    InspectorChainManager::registerInspectorObject(idle);
    InspectorChainManager::registerInspectorObject(nullptr);
    EXPECT_EQ(InspectorChainManager::registeredInspectors().size(), 2);

    auto thing = std::make_shared<Thing>();
    busy->inspectThisObject(thing);   // flags it
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_EQ(busy->refreshes, 1);
    EXPECT_EQ(idle->refreshes, 0);
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_EQ(busy->refreshes, 1);

    // The render callback flags only inspectors that show something.
    InspectorChainManager::inspectorRenderCallback();
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_EQ(busy->refreshes, 2);
    EXPECT_EQ(idle->refreshes, 0);
    InspectorChainManager::_resetForTests();
}
