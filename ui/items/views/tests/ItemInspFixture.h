#pragma once
// A fixture for the item inspectors' tests: the inspector answers for its item kind, a fake stands
// in for the receiver inspector, undo steps land in `undo`, and `item` is inspected; `other` is a
// second item of the kind. Tear-down leaves the seams as the application answers them.
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/tests/ReceiverTestSupport.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/InspSeams.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <memory>

template <class Inspector, class Item>
class ItemInspFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return name == QLatin1String(Item::kInspectorName) ? inspector : nullptr;
        });
        RoutingSeams::receiverInspectorInstance.set(
            [this](const QString&) -> std::shared_ptr<NodeReceiverPaneProtocol> { return receiverPane; });
        CellInsp::setUndoManager(&undo);
        inspector->inspectorView();   // makes the tabs
        inspector->inspectThisObject(item);
        inspector->refresh();
    }
    void TearDown() override
    {
        PLHardwareLearn::setHardwareLearnFlag(false);
        item->prepareToBeDeleted();
        other->prepareToBeDeleted();
        inspector->prepareToBeDeleted();
        delete inspector->inspectorView();
        CellInsp::setUndoManager(nullptr);
        InspectorChainManager::installInspectionSeams();   // as the application answers it
        RoutingSeams::receiverInspectorInstance.set(nullptr);
    }

    PLUndoManager undo;
    std::shared_ptr<Inspector> inspector = std::make_shared<Inspector>();
    std::shared_ptr<FakeInspector> receiverPane = std::make_shared<FakeInspector>();
    std::shared_ptr<Item> item = Item::create();
    std::shared_ptr<Item> other = Item::create();
};
