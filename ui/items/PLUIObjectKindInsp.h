#pragma once
// The class-level side of a UI item kind T: its one inspector (named T::kInspectorName, made and
// registered with the inspector chain on first use, kept for the process) and the calls that
// forward to it. Items of another kind are ignored. Any thread, as InspectorObject.
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"

#include <memory>

template <class T>
class PLUIObjectKindInsp {
public:
    static std::shared_ptr<InspectorObject> inspectorInstance()
    {
        static const std::shared_ptr<InspectorObject> inspector = [] {
            auto i = std::make_shared<InspectorObject>(QString::fromLatin1(T::kInspectorName));
            InspectorChainManager::registerInspectorObject(i);
            return i;
        }();
        return inspector;
    }
    static void inspectThisObject(const std::shared_ptr<PLUIObjectProtocol>& item)
    {
        if (auto o = std::dynamic_pointer_cast<T>(item))
            inspectorInstance()->inspectThisObject(o);
    }
    static void inspectThisObjectToo(const std::shared_ptr<PLUIObjectProtocol>& item)
    {
        if (auto o = std::dynamic_pointer_cast<T>(item))
            inspectorInstance()->inspectThisObjectToo(o);
    }
    static void uninspectThisObject(const std::shared_ptr<PLUIObjectProtocol>& item)
    {
        if (auto o = std::dynamic_pointer_cast<T>(item))
            inspectorInstance()->uninspectThisObject(o);
    }
    static void uninspectAll() { inspectorInstance()->uninspectAll(); }
    static std::shared_ptr<MirxObject> firstInspectedObject() { return inspectorInstance()->firstInspectedObject(); }
};
