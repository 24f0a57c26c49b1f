/*
 * Turns a remote message into the button's on/off state and reports type changes to the linked
 * OSCQButton.
 */
#include "plugins/oscquery/models/OSCQButtonUIObject.h"

#include "plugins/oscquery/models/OSCQButton.h"
#include "ui/controls/models/RedrawNotifications.h"

std::shared_ptr<OSCQButtonUIObject> OSCQButtonUIObject::create()
{
    std::shared_ptr<OSCQButtonUIObject> b(new OSCQButtonUIObject());
    b->generalInit();
    b->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kButtons));
    return b;
}

void OSCQButtonUIObject::nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message)
{
    const auto value = gate().valueFor(message);
    if (!value)
        return;
    // Any non-zero number is on, so 0.5 and -1 both switch it on.
    setBoolValue(value->calculateDoubleValue() != 0.0, node != nullptr);
}

void OSCQButtonUIObject::setButtonType(qint64 type)
{
    const qint64 was = buttonType();
    ButtonUIObject::setButtonType(type);
    // Compares the stored type before and after the base call, not the argument, so an unchanged
    // type rebuilds nothing.
    if (was != buttonType())
        if (const auto item = std::dynamic_pointer_cast<OSCQButton>(remoteItem()))
            item->buttonTypeDidChange();
}
