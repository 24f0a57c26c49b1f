#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/DragTabViewControllerInsp.h"

#include "ui/workspace/DragTabViewController.h"

DragTabViewControllerInspector::DragTabViewControllerInspector(const QString& name) : InspectorObject(name) {}

std::shared_ptr<DragTabViewController> DragTabViewControllerInspector::firstInspectedController() const
{
    return std::dynamic_pointer_cast<DragTabViewController>(firstInspectedObject());
}

bool DragTabViewControllerInspector::refresh()
{
    if (deleted())
        return false;
    return InspectorObject::refresh();
}

void DragTabViewControllerInspector::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    uninspectAll();
}

void DragTabViewControllerInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (auto c = std::dynamic_pointer_cast<DragTabViewController>(object))
        c->setInspected(inspected);
}
