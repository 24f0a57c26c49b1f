#pragma once
// An inspector pane for tests: records what it is asked to stop showing.
#include "ui/workspace/models/InspSeams.h"

#include <QList>

#include <memory>

// Stands in for a real inspector pane and keeps two traces for a test to read. `uninspected`
// collects raw pointers that keep nothing alive, so compare them, don't follow them. `refreshes`
// counts true requests; a false one leaves it alone, so needsRefresh stays true once asked.
struct BuilderFakeInspector : InspectorPaneProtocol {
    QList<const MirxObject*> uninspected;
    int refreshes = 0;
    void inspectThisObject(const std::shared_ptr<MirxObject>&) override {}
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>&) override {}
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override { uninspected << o.get(); }
    void uninspectAll() override {}
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return {}; }
    bool isInspecting(const MirxObject*) const override { return false; }
    bool needsRefresh() const override { return refreshes > 0; }
    void setNeedsRefresh(bool needs) override { refreshes += needs ? 1 : 0; }
};
