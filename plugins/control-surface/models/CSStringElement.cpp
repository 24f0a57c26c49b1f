/*
 * Joins a text field to the item's two nodes: the current string goes out on the send node and in
 * the OSCQuery value, and what a client writes comes back into the field. The create function must
 * finish the set-up, since the delegates need an object already owned by a shared_ptr. After that,
 * setKey names both nodes, and publishing reads the text through _currentText. The field also
 * keeps the last published message, which lets it tell the item's own message from a client's.
 */
#include "plugins/control-surface/models/CSStringElement.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"

std::shared_ptr<CSStringElement> CSStringElement::create(const QRectF& frame)
{
    std::shared_ptr<CSStringElement> e(new CSStringElement(frame));
    e->generalInit();
    // The aliasing constructor points at the delegate base but shares the element's reference
    // count, so no second, independent owner arises.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<StringElementDelegate*>(e.get())));
    // The intake holds the field weakly, so it does not keep the field alive, and a write that
    // arrives after the field has gone is dropped.
    const std::weak_ptr<CSStringElementTextField> field = e->csTextField();
    e->nodes_.setOSCQIntake([field](const OSCMessage::Ptr& msg) {
        if (const auto f = field.lock())
            f->nodeReceivedOSCMessage(msg);
    });
    return e;
}

CSStringElement::CSStringElement(const QRectF& frame)
    : CSElement(CSNodeString, frame)
{
    nodes_.setSendOSCQChanges(true);
}

CSStringElement::~CSStringElement()
{
    if (!deleted())
        CSStringElement::prepareToBeDeleted();
}

void CSStringElement::generalInit()
{
    StringElement::generalInit();
    // This calls shared_from_this, which is why generalInit is run from create and not from the
    // constructor.
    if (const auto field = textField())
        field->setStringElementDelegate(std::shared_ptr<StringElementTextFieldDelegate>(
            shared_from_this(), static_cast<StringElementTextFieldDelegate*>(this)));
    setSkipBoundsRotation(true);
}

QString CSStringElement::description() const
{
    return QStringLiteral("<CSStringElement %1>").arg(key());
}

std::shared_ptr<CSStringElementTextField> CSStringElement::csTextField() const
{
    return std::dynamic_pointer_cast<CSStringElementTextField>(textField());
}

QString CSStringElement::_currentText() const
{
    const QString text = currentString();
    // A null string becomes an empty one, so clients and receivers get a string value even before
    // any text is set.
    return text.isNull() ? QStringLiteral("") : text;
}

// ---- nodes

void CSStringElement::setKey(const QString& key)
{
    // A deleted element still accepts the empty key, so its key can be cleared, but it cannot be
    // given a name again.
    if (deleted() && !key.isEmpty())
        return;
    nodes_.updateSendNode(key, true);
    StringElement::setKey(key);
    // This must follow the base's setKey: updateOSCQNode reads key() and would otherwise use the
    // old one.
    updateOSCQNode();
}

void CSStringElement::updateOSCQNode()
{
    const QString k = key();
    nodes_.updateOSCQNode(
        k,
        [&k](OSCNode& node) {
            node.setNodeType(CSNodeString);
            node.setTypeTagString(QStringLiteral("s"));
            node.setOSCDescription(QStringLiteral("String %1").arg(k));
        });
}

// ---- values

void CSStringElement::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    (void)dict;
    if (deleted() || !sendEnabled())
        return;
    if (const auto node = sendNode())
        CSItemNodes::dispatchOn(node, {OSCValue::createWithString(_currentText())});
}

std::shared_ptr<OSCMessage> CSStringElement::createOSCQValueMessage() const
{
    return _oscqValueMessage({OSCValue::createWithString(_currentText())});
}

void CSStringElement::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    // The field stores the message because its nodeReceivedOSCMessage compares incoming messages
    // with it and ignores a match.
    if (const auto field = textField())
        field->setLastPublishedOSCQMsg(message);
}

// ---- guard, use

void CSStringElement::stringElementUsed(StringElement* element)
{
    (void)element;
    _reportUsed();
}

bool CSStringElement::isReceiverPathSafeForStringElementTextField(StringNodeReceiver* receiver, const QString& path,
                                                                  StringElementTextField* field)
{
    (void)receiver;
    if (!field)
        return false;
    return nodes_.isPathSafe(path, deleted(), "isReceiverPathSafeForStringElementTextField");
}

// ---- snapshot, teardown

QVariantMap CSStringElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = StringElement::createSnapshot();
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    return snap;
}

void CSStringElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    setSendEnabled(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sendEnabled"))).value_or(false));
    StringElement::loadSnapshot(snapshot);
}

void CSStringElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The item's own teardown runs ahead of the base's. The check above makes a repeated call do
    // nothing.
    _itemTeardown();
    StringElement::prepareToBeDeleted();
}
