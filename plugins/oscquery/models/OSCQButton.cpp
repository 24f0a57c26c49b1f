/*
 * Joins one button UI object to the remote binding of OSCQControlItem. An incoming message first
 * sets the UI object's state and then goes out on the local send node through publishVal, while
 * writeRemoteValue fills the server's value in the type it already has. Button type 0 (momentary)
 * or another type decides what is published and which drag offers are built, so a type change must
 * end in _rebuildOffers.
 */
#include "plugins/oscquery/models/OSCQButton.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"

std::shared_ptr<OSCQButton> OSCQButton::create()
{
    // Wiring waits until the shared pointer exists, because shared_from_this cannot work inside
    // the constructor.
    std::shared_ptr<OSCQButton> b(new OSCQButton(OSCQButtonUIObject::create()));
    b->_wireUIObject();
    b->button_->setRemoteItem(std::static_pointer_cast<OSCQLinkedItem>(std::static_pointer_cast<OSCQControlItem>(b)));
    return b;
}

OSCQButton::OSCQButton(std::shared_ptr<OSCQButtonUIObject> button)
    : OSCQControlItem(Kind::Button, button, kInspectorName)
    , button_(std::move(button))
{
}

qint64 OSCQButton::buttonType() const
{
    return button_->buttonType();
}

void OSCQButton::setButtonType(qint64 type)
{
    button_->setButtonType(type);
}

OSCQButton::~OSCQButton()
{
    // Teardown runs here because it calls virtuals such as _rebuildOffers, which no longer reach
    // this class once the base destructor has begun.
    if (!deleted())
        prepareToBeDeleted();
}

void OSCQButton::publishVal()
{
    if (deleted() || !sendEnabled() || button_->deleted())
        return;
    const bool v = button_->buttonType() == 0 ? true : button_->boolValue();
    OSCQRemoteItemBinding::dispatchOn(sendNode(), {OSCValue::createWithBool(v)});
}

void OSCQButton::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    const bool momentary = button_->buttonType() == 0;
    const int asInt = momentary ? 1 : (button_->boolValue() ? 1 : 0);
    OSCValue::Ptr out;
    switch (nodeValue.valTypeForIndex(index)) {
    case OSCValInt:
        out = OSCValue::createWithInt(asInt);
        break;
    case OSCValLongLong:
        out = OSCValue::createWithLongLong(asInt);
        break;
    case OSCValBool:
        out = OSCValue::createWithBool(button_->boolValue());
        break;
    case OSCValNil:
        out = OSCValue::createWithNil();
        break;
    case OSCValInfinity:
        out = OSCValue::createWithInfinity();
        break;
    default:
        break;
    }
    // Types without a case, such as a colour, leave out null and the node's value untouched.
    if (out)
        nodeValue.setVal(out, index);
}

void OSCQButton::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    // The null node makes the UI object change without output, so publishVal passes the state on.
    // It runs even when the gate dropped the message.
    button_->nodeReceivedOSCMessage(nullptr, message);
    publishVal();
}

void OSCQButton::_showName(const QString& name)
{
    button_->setTitle(name);
    button_->setTitle2(name);
}

QString OSCQButton::_shownName() const
{
    return button_->title();
}

void OSCQButton::_rebuildOffers()
{
    const bool momentary = button_->buttonType() == 0;
    _resetOffers([momentary](PLUIObject& ui, const QString& src) {
        const QVariantMap bools = momentary ? BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()
                                            : BoolNodeReceiver::createGenericValFromInputSnapshot();
        ui.setDSDragSourceSnapshot(OSCQRemoteItemBinding::offer(bools, src), QStringLiteral("BoolNodeReceiver"));
        ui.setDSDragSourceSnapshot(OSCQRemoteItemBinding::offer(FloatNodeReceiver::createGenericSnapshot(), src), QStringLiteral("FloatNodeReceiver"));
    });
}

QVariantMap OSCQButton::createSnapshot() const
{
    QVariantMap snap = OSCQControlItem::createSnapshot();
    // The key's presence doubles as the flag: loadSnapshot turns the label off when it is absent
    // or not a string.
    if (!snap.isEmpty() && useLabel())
        snap.insert(QStringLiteral("label"), label());
    return snap;
}

void OSCQButton::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted() || snapshot.isEmpty())
        return;
    _loadControlSnapshot(snapshot, andOutput);
    if (const QVariant l = snapshot.value(QStringLiteral("label")); l.typeId() == QMetaType::QString) {
        setLabel(l.toString());
        setUseLabel(true);
    } else {
        setUseLabel(false);
    }
    // setUseLabel returns early when the flag is unchanged, so the name is applied here in any
    // case.
    _applyName();
    _rebuildOffers();
}
