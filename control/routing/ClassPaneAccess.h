#pragma once
// The class-level inspection entry points of an inspectable kind, each forwarded to the kind's one
// shared inspector and ignoring null. The kind names its inspector (Kind::kInspectorClassName) and
// finds it by that name through its folder's seam (Kind::inspectorNamed, null when there is none).
//
// Threads: any thread; the inspector says what runs where.
#include <QString>

#include <memory>
#include <type_traits>
#include <utility>

template <class Kind, class Inspector>
class ClassPaneAccess {
public:
    static std::shared_ptr<Inspector> inspectorInstance()
    {
        return Kind::inspectorNamed(QString::fromLatin1(Kind::kInspectorClassName));
    }
    // Shows only this object.
    static void inspectThisObject(const std::shared_ptr<Kind>& object)
    {
        if (auto i = object ? inspectorInstance() : nullptr)
            i->inspectThisObject(object);
    }
    // Shows this object besides the others.
    static void inspectThisObjectToo(const std::shared_ptr<Kind>& object)
    {
        if (auto i = object ? inspectorInstance() : nullptr)
            i->inspectThisObjectToo(object);
    }
    // By identity: the object may be tearing down.
    template <class Object>
        requires std::is_base_of_v<Kind, std::remove_const_t<Object>>
    static void uninspectThisObject(Object* object)
    {
        if (auto i = object ? inspectorInstance() : nullptr)
            i->uninspectThisObject(object);
    }
    static void uninspectAll()
    {
        if (auto i = inspectorInstance())
            i->uninspectAll();
    }
    static auto firstInspectedObject() -> decltype(std::declval<Inspector&>().firstInspectedObject())
    {
        auto i = inspectorInstance();
        return i ? i->firstInspectedObject() : nullptr;
    }
};
