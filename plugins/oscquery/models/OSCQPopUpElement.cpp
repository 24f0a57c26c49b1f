/*
 * Puts a box around one remote pop-up button and passes the remote-item calls on to it, so the
 * send node, the publish type and the inspection state are the button's. An incoming message goes
 * through the button to the menu and is then published locally. A choice made in the menu comes
 * back through the action set in generalInit and is reported from the element.
 */
#include "plugins/oscquery/models/OSCQPopUpElement.h"

#include "ui/workspace/models/InspSeams.h"

std::shared_ptr<OSCQPopUpElement> OSCQPopUpElement::create(const QRectF& frame)
{
    std::shared_ptr<OSCQPopUpElement> e(new OSCQPopUpElement(frame));
    // Kept out of the constructor because generalInit calls shared_from_this, which needs a
    // shared_ptr that already owns the element.
    e->generalInit();
    return e;
}

OSCQPopUpElement::OSCQPopUpElement(const QRectF& frame) : PopUpHostElement(frame) {}

void OSCQPopUpElement::generalInit()
{
    PopUpHostElement::generalInit();
    // The element owns the button and so this action; a strong capture would close a cycle and
    // keep the element alive for good.
    const std::weak_ptr<OSCQPopUpElement> weak = std::static_pointer_cast<OSCQPopUpElement>(shared_from_this());
    popUpButton_->popUpObject()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto element = weak.lock())
            element->popUpButtonUsed();
    });
}

void OSCQPopUpElement::setMenuValues(const QList<std::pair<QString, OSCValue::Ptr>>& items, const OSCValue::Ptr& current)
{
    if (deleted())
        return;
    const auto popUp = popUpButton_->popUpObject();
    popUp->removeAllItems();
    for (const auto& [title, value] : items)
        popUp->addItemWithTitle(title, OSCQPopUpButtonUIObject::representedObjectForValue(value));
    // The items must be in place first, since the selection searches them for an equal value.
    // Passing false keeps a refill from counting as a user's choice.
    popUp->selectItemWithRepresentedObject(current, false);
}

void OSCQPopUpElement::setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs)
{
    popUpButton_->setCs(cs);
}

std::shared_ptr<OSCQRemoteItemOwner> OSCQPopUpElement::cs() const
{
    return popUpButton_->cs();
}

void OSCQPopUpElement::setKey(const QString& key)
{
    if (deleted())
        return;
    setTitle(key);
    ElementBox::setKey(key);
    popUpButton_->setKey(key);
}

bool OSCQPopUpElement::sendEnabled() const
{
    return buttonSendEnabled("sendEnabled");
}

void OSCQPopUpElement::setSendEnabled(bool enabled)
{
    setButtonSendEnabled(enabled, "setSendEnabled");
}

OSCNode::Ptr OSCQPopUpElement::sendNode() const
{
    return popUpButton_->sendNode();
}

void OSCQPopUpElement::publishVal()
{
    popUpButton_->publishVal();
}

void OSCQPopUpElement::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    popUpButton_->writeRemoteValue(nodeValue, index);
}

void OSCQPopUpElement::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    popUpButton_->receiveRemoteMessage(message);
    // Publishes after the selection has changed, so local listeners get the new state.
    publishVal();
}

bool OSCQPopUpElement::remoteItemInspected() const
{
    return popUpButton_->inspected() || popUpButton_->popUpObject()->inspected();
}

void OSCQPopUpElement::uninspectRemoteItem()
{
    if (remoteItemInspected())
        popUpButton_->uninspectThisItem();
}

std::int32_t OSCQPopUpElement::publishType() const
{
    return deleted() ? 0 : popUpButton_->publishType();
}

qint64 OSCQPopUpElement::indexNumber() const
{
    return popUpButton_->popUpObject()->indexOfSelectedItem();
}

QString OSCQPopUpElement::indexString() const
{
    return popUpButton_->popUpObject()->titleOfSelectedItem();
}

void OSCQPopUpElement::mouseDown(bool shift)
{
    if (deleted())
        return;
    const auto popUp = popUpButton_->popUpObject();
    if (shift) {
        // The refusal is asked for Shift clicks alone; a plain click goes straight to the
        // inspected check.
        if (popUp->preventClickInspect())
            return;
        if (popUpButton_->inspected())
            popUpButton_->uninspectThisItem();
        else
            popUpButton_->inspectThisItemToo();
    } else if (!popUpButton_->inspected()) {
        popUpButton_->inspectThisItem();
    }
}
