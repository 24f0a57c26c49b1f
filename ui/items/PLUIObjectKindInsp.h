#pragma once
// The class-level side of a UI item kind T: its one inspector (named T::kInspectorName, made and
// registered by ui/items/views at its set-up, found through InspectionSeams) and the calls that
// forward to it. Items of another kind are ignored; with no inspector registered nothing happens.
// Any thread, as the inspector.
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/workspace/models/InspSeams.h"

#include <memory>

template <class T>
class PLUIObjectKindInsp {
public:
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance()
    {
        return InspectionSeams::inspectorNamed(QString::fromLatin1(T::kInspectorName)).value_or(nullptr);
    }
    static void inspectThisObject(const std::shared_ptr<PLUIObjectProtocol>& item)
    {
        if (auto o = std::dynamic_pointer_cast<T>(item))
            if (auto i = inspectorInstance())
                i->inspectThisObject(o);
    }
    static void inspectThisObjectToo(const std::shared_ptr<PLUIObjectProtocol>& item)
    {
        if (auto o = std::dynamic_pointer_cast<T>(item))
            if (auto i = inspectorInstance())
                i->inspectThisObjectToo(o);
    }
    static void uninspectThisObject(const std::shared_ptr<PLUIObjectProtocol>& item)
    {
        if (auto o = std::dynamic_pointer_cast<T>(item))
            if (auto i = inspectorInstance())
                i->uninspectThisObject(o);
    }
    static void uninspectAll()
    {
        if (auto i = inspectorInstance())
            i->uninspectAll();
    }
    static std::shared_ptr<MirxObject> firstInspectedObject()
    {
        auto i = inspectorInstance();
        return i ? i->firstInspectedObject() : nullptr;
    }
    // The inspector re-reads what it shows at its next refresh.
    static void setInspectorNeedsRefresh()
    {
        if (auto i = inspectorInstance())
            i->setNeedsRefresh(true);
    }
};
