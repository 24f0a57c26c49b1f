/*
 * Keeps a builder element's remote item, its inner object and its inspector in step, and passes
 * key changes on to the binding. Inspection can start at the item or at the inner object, and each
 * side leads to the other; the stored flag and the inner object's own state end that round.
 */
#include "plugins/oscquery/models/OSCQElementItem.h"

#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspSeams.h"

OSCQElementItem::OSCQElementItem(int nodeType, const char* inspectorName)
    : binding_(nodeType)
    , inspectorName_(inspectorName)
{
}

std::shared_ptr<InspectorPaneProtocol> OSCQElementItem::itemInspectorInstance() const
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(inspectorName_)).value_or(nullptr);
}

void OSCQElementItem::setItemInspected(bool inspected)
{
    // Stored before the inner object leaves, so that a change report from it finds the flag
    // already off and does nothing more.
    itemInspected_.store(inspected);
    if (!inspected && _innerInspected())
        _uninspectInner();
}

void OSCQElementItem::_inspect(bool too)
{
    if (_itemDeleted())
        return;
    if (const auto owner = cs())
        owner->uninspectOSCQClientItems();
    // Asked after the owner has cleared the items, since that step may have taken the inner object
    // out of its inspector.
    if (!_innerInspected())
        _inspectInner(too);
    const auto self = _inspectedSelf();
    const auto pane = itemInspectorInstance();
    if (pane && self) {
        if (too)
            pane->inspectThisObjectToo(self);
        else
            pane->inspectThisObject(self);
    }
    setItemInspected(true);
}

void OSCQElementItem::inspectItem()
{
    _inspect(false);
}

void OSCQElementItem::inspectItemToo()
{
    _inspect(true);
}

void OSCQElementItem::uninspectItem()
{
    if (_innerInspected())
        _uninspectInner();
    const auto self = _inspectedSelf();
    if (const auto pane = itemInspectorInstance(); pane && self)
        pane->uninspectThisObject(self);
    setItemInspected(false);
}

void OSCQElementItem::uninspectRemoteItem()
{
    if (itemInspected() || _innerInspected())
        uninspectItem();
}

void OSCQElementItem::innerInspectDidChange()
{
    if (_itemDeleted())
        return;
    const bool inner = _innerInspected();
    if (inner && !itemInspected()) {
        if (const auto pane = itemInspectorInstance(); pane && _inspectedSelf())
            pane->inspectThisObject(_inspectedSelf());
        setItemInspected(true);
        InspectionSeams::recalculateChainViews();
    } else if (!inner && itemInspected()) {
        uninspectItem();
    }
}

void OSCQElementItem::refreshItemInspector() const
{
    if (!itemInspected())
        return;
    if (const auto pane = itemInspectorInstance())
        pane->setNeedsRefresh(true);
}

std::optional<OSCQParsedKey> OSCQElementItem::_rebind(const QString& oldKey, const QString& newKey, const char* opName)
{
    // The mirror knows the listener by the whole element's address.
    const void* address = dynamic_cast<const void*>(this);
    std::weak_ptr<const void> listener;
    if (const auto self = _inspectedSelf())
        listener = std::shared_ptr<const void>(self, address);
    // Inside the destructor no shared pointer to the element can be had, so a full rebind is
    // impossible.
    if (listener.expired()) {
        // Teardown from the destructor: only the listener leaves.
        binding_.removeListener(address);
        binding_.setSendNode(nullptr);
        return std::nullopt;
    }
    return binding_.rebind(oldKey, newKey, listener, opName);
}
