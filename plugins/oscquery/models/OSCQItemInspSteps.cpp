/*
 * Keeps two inspections in step: that of an inner UI object and that of the item wrapping it.
 * Calls on the item go to the inner object first and then to the pane looked up by name, while
 * innerDidChange carries a change the other way. Comparing the flag with the inner state is what
 * ends the exchange once both agree.
 */
#include "plugins/oscquery/models/OSCQItemInspSteps.h"

#include "plugins/oscquery/models/OSCQRemoteItemOwner.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/models/InspSeams.h"

std::shared_ptr<InspectorPaneProtocol> OSCQItemInspSteps::inspector() const
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(inspectorName_)).value_or(nullptr);
}

void OSCQItemInspSteps::setInspected(bool inspected, PLUIObject& inner)
{
    // The flag is stored before the inner object is uninspected, so an innerDidChange arriving
    // during that call finds both sides off and does nothing.
    inspected_.store(inspected);
    if (!inspected && inner.inspected())
        inner.uninspectThisItem();
}

void OSCQItemInspSteps::inspect(bool too, const std::shared_ptr<MirxObject>& item, PLUIObject& inner,
                                 const std::shared_ptr<OSCQRemoteItemOwner>& owner)
{
    if (owner)
        owner->uninspectOSCQClientItems();
    if (!inner.inspected()) {
        if (too)
            inner.inspectThisItemToo();
        else
            inner.inspectThisItem();
    }
    // Inspecting the inner object may already have brought the item along.
    const auto pane = inspector();
    // With no pane to consult, the flag is the only record that the item is inspected.
    if (!pane)
        inspected_.store(true);
    else if (pane->isInspecting(item.get()))
        return;
    else if (too)
        pane->inspectThisObjectToo(item);
    else
        pane->inspectThisObject(item);
}

void OSCQItemInspSteps::uninspect(const std::shared_ptr<MirxObject>& item, PLUIObject& inner)
{
    if (inner.inspected())
        inner.uninspectThisItem();
    if (const auto pane = inspector(); pane && item)
        pane->uninspectThisObject(item);
    else
        setInspected(false, inner);
}

void OSCQItemInspSteps::innerDidChange(const std::shared_ptr<MirxObject>& item, PLUIObject& inner)
{
    const bool innerInspected = inner.inspected();
    if (innerInspected && !inspected()) {
        if (const auto pane = inspector())
            pane->inspectThisObject(item);
        else
            inspected_.store(true);
        InspectionSeams::recalculateChainViews();
    } else if (!innerInspected && inspected()) {
        uninspect(item, inner);
    }
}
