/*
 * Tells a remote item that its inspection began or ended, then lets the base class handle the
 * change; null or an object of another type goes straight to the base.
 */
#include "plugins/oscquery/OSCQItemInsp.h"

#include "plugins/oscquery/models/OSCQControlItem.h"
#include "plugins/oscquery/models/OSCQElementItem.h"
#include "plugins/oscquery/models/OSCQPopUpButton.h"

void OSCQItemInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto control = std::dynamic_pointer_cast<OSCQControlItem>(object))
        control->setInspected(inspected);
    else if (const auto popUp = std::dynamic_pointer_cast<OSCQPopUpButton>(object))
        popUp->setInspected(inspected);
    else if (auto* element = dynamic_cast<OSCQElementItem*>(object.get()))
        element->setItemInspected(inspected);
    InspectorObject::_objectInspectedChanged(object, inspected);
}
