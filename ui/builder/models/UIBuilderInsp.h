#pragma once
// The builder inspector as the builders reach it: the one pane registered under kInspectorName
// (null until registered), and what leaving inspection means for a builder's items.
//
// Threads: as the pane's calls (main for inspect and uninspect).
#include "ui/builder/models/UIBuilderItem.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QList>

#include <memory>

class MirxObject;

class UIBuilderInspection {
public:
    static constexpr const char* kInspectorName = "UIBuilderInspector";

    static std::shared_ptr<InspectorPaneProtocol> inspector();
    static void inspect(const std::shared_ptr<MirxObject>& object);
    static void inspectToo(const std::shared_ptr<MirxObject>& object);
    static void uninspect(const std::shared_ptr<MirxObject>& object);
    static void uninspectAll();
    static std::shared_ptr<MirxObject> firstInspectedObject();
    // The pane shows its builders again.
    static void setNeedsRefresh();
    // Items that are inspectable themselves leave their inspector; the others uninspect what they
    // hold (uninspectUnderlyingItem).
    static void uninspectItems(const QList<std::shared_ptr<UIBuilderItem>>& items);
    // Every slider, button and pop-up item leaves its inspector.
    static void uninspectAllUIItems();
};
