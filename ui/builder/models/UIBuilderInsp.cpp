/*
 * Forwards inspection calls to the registered pane, which is looked up anew on each call, so a
 * pane registered later is picked up and no stale pointer is kept. Without a pane, or with a null
 * object, a forwarded call does nothing. uninspectItems goes another way: an inspectable item
 * leaves the pane it names itself, which need not be the registered one.
 */
#include "ui/builder/models/UIBuilderInsp.h"

#include "platform/foundation/MirxObject.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

std::shared_ptr<InspectorPaneProtocol> UIBuilderInspection::inspector()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorName)).value_or(nullptr);
}

void UIBuilderInspection::inspect(const std::shared_ptr<MirxObject>& object)
{
    if (object)
        if (auto pane = inspector())
            pane->inspectThisObject(object);
}

void UIBuilderInspection::inspectToo(const std::shared_ptr<MirxObject>& object)
{
    if (object)
        if (auto pane = inspector())
            pane->inspectThisObjectToo(object);
}

void UIBuilderInspection::uninspect(const std::shared_ptr<MirxObject>& object)
{
    if (object)
        if (auto pane = inspector())
            pane->uninspectThisObject(object);
}

void UIBuilderInspection::uninspectAll()
{
    if (auto pane = inspector())
        pane->uninspectAll();
}

std::shared_ptr<MirxObject> UIBuilderInspection::firstInspectedObject()
{
    auto pane = inspector();
    return pane ? pane->firstInspectedObject() : nullptr;
}

void UIBuilderInspection::setNeedsRefresh()
{
    if (auto pane = inspector())
        pane->setNeedsRefresh(true);
}

void UIBuilderInspection::uninspectItems(const QList<std::shared_ptr<UIBuilderItem>>& items)
{
    for (const auto& item : items) {
        auto inspectable = std::dynamic_pointer_cast<InspectableObjectProtocol>(item);
        if (!inspectable) {
            item->uninspectUnderlyingItem();
            continue;
        }
        // Passing over items that are not under inspection spares their pane a needless call.
        if (!inspectable->inspected())
            continue;
        // UIBuilderItem does not derive from MirxObject, so the cast goes across to another base
        // of the same object, and an item without that base is skipped.
        if (auto pane = inspectable->inspectorInstance())
            if (auto object = std::dynamic_pointer_cast<MirxObject>(item))
                pane->uninspectThisObject(object);
    }
}

void UIBuilderInspection::uninspectAllUIItems()
{
    SliderUIObject::uninspectAll();
    ButtonUIObject::uninspectAll();
    PopUpButtonUIObject::uninspectAll();
}
