/*
 * Ties a text element to one string value of a remote node, in both directions. Setting a key
 * yields an index that is kept here and in the text field; incoming strings at that index become
 * the current text and are then published, and outgoing messages are made from the current text.
 * Teardown starts from an explicit call or from the destructor, and the deleted state makes the
 * receiving, publishing and binding calls return early.
 */
#include "plugins/oscquery/models/OSCQStringElement.h"

std::shared_ptr<OSCQStringElement> OSCQStringElement::create(const QRectF& frame)
{
    std::shared_ptr<OSCQStringElement> e(new OSCQStringElement(frame));
    e->generalInit();
    // The aliasing pointer shares the control block of e while pointing at its
    // StringElementDelegate base, so the object does not get a second, independent owner count.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<StringElementDelegate*>(e.get())));
    return e;
}

OSCQStringElement::OSCQStringElement(const QRectF& frame)
    : OSCQElement(OSCQItemNodeString, kInspectorName, frame)
{
}

OSCQStringElement::~OSCQStringElement()
{
    if (!deleted())
        OSCQStringElement::prepareToBeDeleted();
}

void OSCQStringElement::generalInit()
{
    // shared_from_this() works only once create() has put the object into a shared pointer, so
    // this cannot be called from the constructor.
    StringElement::generalInit();
    if (const auto field = textField())
        field->setStringElementDelegate(std::shared_ptr<StringElementTextFieldDelegate>(
            shared_from_this(), static_cast<StringElementTextFieldDelegate*>(this)));
    setSkipBoundsRotation(true);
}

QString OSCQStringElement::description() const
{
    return QStringLiteral("<OSCQStringElement %1>").arg(key());
}

std::shared_ptr<OSCQStringElementTextField> OSCQStringElement::oscqTextField() const
{
    return std::dynamic_pointer_cast<OSCQStringElementTextField>(textField());
}

void OSCQStringElement::setKey(const QString& key)
{
    // After deletion only a null key gets through: the binding can still be cleared but not set
    // anew.
    if (deleted() && !key.isNull())
        return;
    // The old key is read here, before the base call at the end replaces it, so that _rebind sees
    // both.
    const auto parsed = _rebind(this->key(), key, "setKey");
    // Without a parsed key the index is -1, and receiveRemoteMessage then drops every message.
    const int index = parsed ? parsed->index : -1;
    setOscqValIndex(index);
    if (const auto field = textField())
        field->setOSCQValIndex(index);
    StringElement::setKey(key);
}

void OSCQStringElement::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled)
        binding_.ensureSendNode(key(), false);
    else
        binding_.setSendNode(nullptr);
}

void OSCQStringElement::publishVal()
{
    if (deleted() || !sendEnabled())
        return;
    const QString text = currentString();
    if (const auto node = sendNode())
        OSCQRemoteItemBinding::dispatchOn(node, {OSCValue::createWithString(text.isNull() ? QStringLiteral("") : text)});
}

void OSCQStringElement::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    const QString text = currentString();
    nodeValue.setVal(OSCValue::createWithString(text.isNull() ? QStringLiteral("") : text), index);
}

void OSCQStringElement::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    const int index = oscqValIndex();
    // Messages are compared by pointer, so the item does not take back the one it last published
    // and send it out again.
    if (!message || index < 0 || message == lastPublishedOSCQMsg())
        return;
    const auto value = index > 0 ? OSCQValueAtFlatIndex(*message, index) : message->value();
    // A missing value or one of another type leaves the text alone, and nothing is published.
    if (!value || value->type() != OSCValString)
        return;
    // The field takes the text on main and sends it on through its senders with echo then: the
    // text is not the field's yet on this thread.
    setCurrentString(value->stringValue(), false);
    publishVal();
}

void OSCQStringElement::setUseLabel(bool useLabel)
{
    if (deleted())
        return;
    // The old flag must be read before the base call, or the comparison would see the new one.
    const bool changed = StringElement::useLabel() != useLabel;
    StringElement::setUseLabel(useLabel);
    if (changed)
        refreshItemInspector();
}

void OSCQStringElement::inspectDidChange(StringElementTextField* field)
{
    (void)field;
    innerInspectDidChange();
}

bool OSCQStringElement::isReceiverPathSafeForStringElementTextField(StringNodeReceiver* receiver, const QString& path,
                                                                   StringElementTextField* field)
{
    (void)receiver;
    if (!field)
        return false;
    return binding_.isPathSafe(path, deleted(), "isReceiverPathSafeForStringElementTextField");
}

bool OSCQStringElement::_innerInspected() const
{
    const auto field = textField();
    return field && field->inspected();
}

void OSCQStringElement::_inspectInner(bool too)
{
    const auto field = textField();
    if (!field)
        return;
    if (too)
        PLStandAloneItem::inspectThisObjectToo(field);
    else
        PLStandAloneItem::inspectThisObject(field);
}

void OSCQStringElement::_uninspectInner()
{
    if (const auto field = textField())
        PLStandAloneItem::uninspectThisObject(field);
}

void OSCQStringElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The remote side goes first, while the base element has not been torn down yet.
    _remoteItemTeardown();
    StringElement::prepareToBeDeleted();
}
