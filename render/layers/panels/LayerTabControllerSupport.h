#pragma once
// What the inspectors of the layer's tabs share (each tab panel's header declares its own): each inspects tabs of one class C, tells them
// setInspected, and after the base refresh takes the first inspected tab's title as its name.
// Main thread (refresh); inspection from any thread, as InspectorObject.
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabViewControllerInsp.h"

#include <memory>

template <class C>
class LayerTabControllerInspector : public DragTabViewControllerInspector {
public:
    using DragTabViewControllerInspector::DragTabViewControllerInspector;

    // False once deleted; otherwise the base's refresh, after which the name becomes the first
    // inspected tab's title.
    bool refresh() override
    {
        if (deleted())
            return false;
        if (inspectedObjects().isEmpty())
            return DragTabViewControllerInspector::refresh();
        const auto first = std::dynamic_pointer_cast<C>(firstInspectedObject());
        const bool changed = DragTabViewControllerInspector::refresh();
        if (first)
            setName(first->controllerTabTitle());
        return changed;
    }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override
    {
        DragTabViewControllerInspector::_objectInspectedChanged(object, inspected);
        if (const auto c = std::dynamic_pointer_cast<C>(object))
            c->setInspected(inspected);
    }
};

// Takes a tab's content view out of the inspector that shows it (a tab window keeps its own).
// Main thread.
void LayerTabRemoveContentViewFromInspector(DragTabViewController& controller);
