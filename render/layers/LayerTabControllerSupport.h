#pragma once
// What the inspectors of the layer's tabs share (each tab's header declares its own): each inspects tabs of one class C, tells them
// setInspected, and after the base refresh takes the first inspected tab's title as its name.
// Main thread (refresh); inspection from any thread, as InspectorObject.
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabViewControllerInsp.h"

#include <memory>
#include <mutex>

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

// The class-level side of a layer tab class C with its inspector kind I: the one inspector, made
// once, and the calls that forward to it (a null tab or a missing inspector is ignored).
// Any thread, as InspectorObject.
template <class C, class I>
class LayerTabClassInspection {
public:
    static std::shared_ptr<I> inspectorInstance()
    {
        std::lock_guard g(lock());
        return slot();
    }
    static void inspectThisObject(const std::shared_ptr<C>& controller)
    {
        if (const auto i = inspectorInstance(); i && controller)
            i->inspectThisObject(std::static_pointer_cast<DragTabViewController>(controller));
    }
    static void inspectThisObjectToo(const std::shared_ptr<C>& controller)
    {
        if (const auto i = inspectorInstance(); i && controller)
            i->inspectThisObjectToo(std::static_pointer_cast<DragTabViewController>(controller));
    }
    static void uninspectThisObject(const std::shared_ptr<C>& controller)
    {
        if (const auto i = inspectorInstance(); i && controller)
            i->uninspectThisObject(std::static_pointer_cast<DragTabViewController>(controller));
    }
    static void uninspectAll()
    {
        if (const auto i = inspectorInstance())
            i->uninspectAll();
    }
    static std::shared_ptr<C> firstInspectedObject()
    {
        const auto i = inspectorInstance();
        return i ? std::dynamic_pointer_cast<C>(i->firstInspectedObject()) : nullptr;
    }

protected:
    // Makes the inspector on the first call; null on later ones.
    static std::shared_ptr<I> makeInspectorOnce()
    {
        std::lock_guard g(lock());
        if (slot())
            return nullptr;
        slot() = std::make_shared<I>();
        return slot();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<I>& slot()
    {
        static std::shared_ptr<I> inspector;
        return inspector;
    }
};

// Takes a tab's content view out of the inspector that shows it (a tab window keeps its own).
// Main thread.
void LayerTabRemoveContentViewFromInspector(DragTabViewController& controller);
