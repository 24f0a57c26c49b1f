#pragma once
// How a model object asks to be shown in an inspector without knowing any widget. Inspectors live
// in the workspace and panel folders above the models; each registers with the inspector chain
// manager, which answers these seams. A model names the inspector of its class
// (InspectorObject::className()) and calls it through InspectorPaneProtocol; an unset seam or an
// unknown name answers null and nothing is shown.
//
// Threads: any thread; the inspector says what runs where (inspect and uninspect from any thread,
// the view work on main at its next refresh).
#include "platform/foundation/PLSeam.h"

#include <QList>
#include <QString>

#include <memory>

class MirxObject;

class InspectorPaneProtocol {
public:
    virtual ~InspectorPaneProtocol() = default;
    // Shows only this object; one already shown changes nothing.
    virtual void inspectThisObject(const std::shared_ptr<MirxObject>& object) = 0;
    // Shows this object besides the others.
    virtual void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) = 0;
    virtual void uninspectThisObject(const std::shared_ptr<MirxObject>& object) = 0;
    virtual void uninspectAll() = 0;
    virtual std::shared_ptr<MirxObject> firstInspectedObject() const = 0;
    // The live inspected objects, in inspection order.
    virtual QList<std::shared_ptr<MirxObject>> inspectedObjects() const = 0;
    virtual bool isInspecting(const MirxObject* object) const = 0;
    // The inspector re-reads what it shows at its next refresh.
    virtual bool needsRefresh() const = 0;
    virtual void setNeedsRefresh(bool needs) = 0;
};

// An inspector whose tables (an item's receivers, senders, presets) are re-read from the
// inspected object at its next refresh once asked. Any thread.
class InspectorTablesProtocol {
public:
    virtual ~InspectorTablesProtocol() = default;
    virtual void setTablesNeedRefresh(bool needsRefresh) = 0;
};

namespace InspectionSeams {
// The registered inspector of that class name, or null.
inline const PLSeam<std::shared_ptr<InspectorPaneProtocol>(const QString& inspectorClassName)> inspectorNamed{
    "Inspection.inspectorNamed"};
// Flags for the chain manager's next tick: relayout the chain views, or refit their windows.
inline const PLSeam<void()> recalculateChainViews{"Inspection.recalculateChainViews"};
inline const PLSeam<void()> resizeChainViews{"Inspection.resizeChainViews"};
} // namespace InspectionSeams
