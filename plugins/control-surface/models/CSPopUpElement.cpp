/*
 * Presents a pop-up button inside an element box as one control-surface item. The element keeps no
 * publishing state here: values, OSCQuery calls and settings are forwarded to popUpButton_, and
 * most getters answer with a neutral value once the element is deleted. Key and size concern both
 * parts, so their setters update the box and then the button.
 */
#include "plugins/control-surface/models/CSPopUpElement.h"

std::shared_ptr<CSPopUpElement> CSPopUpElement::create(const QRectF& frame)
{
    std::shared_ptr<CSPopUpElement> e(new CSPopUpElement(frame));
    // Initialisation is a separate step after construction, when a shared_ptr already owns the
    // element.
    e->generalInit();
    return e;
}

CSPopUpElement::CSPopUpElement(const QRectF& frame) : PopUpHostElement(frame) {}

void CSPopUpElement::generalInit()
{
    PopUpHostElement::generalInit();
    // The base initialisation runs first, so the content area measured here is the one it set up.
    // setFrameSize() repeats this sizing on each later change.
    popUpButton_->setFrameSize(contentFrame().size());
}

void CSPopUpElement::setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs)
{
    popUpButton_->setCs(cs);
}

std::shared_ptr<ControlSurfaceItemOwner> CSPopUpElement::cs() const
{
    return popUpButton_->cs();
}

void CSPopUpElement::setOSCQEnabled(bool enabled)
{
    if (!deleted())
        popUpButton_->setOSCQEnabled(enabled);
}

void CSPopUpElement::setSendOSCQChanges(bool send)
{
    if (!deleted())
        popUpButton_->setSendOSCQChanges(send);
}

bool CSPopUpElement::sendOSCQChanges() const
{
    return !deleted() && popUpButton_->sendOSCQChanges();
}

OSCNode::Ptr CSPopUpElement::oscqNode() const
{
    return deleted() ? nullptr : popUpButton_->oscqNode();
}

QStringList CSPopUpElement::expressionVariableNames() const
{
    return deleted() ? QStringList() : popUpButton_->expressionVariableNames();
}

void CSPopUpElement::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    if (!deleted())
        popUpButton_->setLastPublishedOSCQMsg(message);
}

void CSPopUpElement::addValueToVariableDict(CSVariableDict& dict) const
{
    if (!deleted())
        popUpButton_->addValueToVariableDict(dict);
}

void CSPopUpElement::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    if (!deleted())
        popUpButton_->publishValAndOutputToVariableDict(dict);
}

std::shared_ptr<OSCMessage> CSPopUpElement::createOSCQValueMessage() const
{
    return deleted() ? nullptr : popUpButton_->createOSCQValueMessage();
}

void CSPopUpElement::uninspectKind()
{
    popUpButton_->uninspectKind();
}

void CSPopUpElement::setKey(const QString& key)
{
    if (deleted())
        return;
    // The key doubles as the box title unless a label is in use, which must not be overwritten.
    if (!useLabel())
        ElementBox::setTitle(key);
    ElementBox::setKey(key);
    // The button builds variable names from its own key, so it has to change together with the
    // box.
    popUpButton_->setKey(key);
}

bool CSPopUpElement::sendEnabled() const
{
    return buttonSendEnabled("-[CSPopUpElement sendEnabled]");
}

void CSPopUpElement::setSendEnabled(bool enabled)
{
    setButtonSendEnabled(enabled, "-[CSPopUpElement setSendEnabled:]");
}

std::int32_t CSPopUpElement::publishTypeDS() const
{
    // 0 is also the index form, so the result alone does not tell a deleted element from one that
    // publishes an index.
    return deleted() ? 0 : popUpButton_->publishTypeDS();
}

std::int32_t CSPopUpElement::publishTypeOSCQ() const
{
    return deleted() ? 0 : popUpButton_->publishTypeOSCQ();
}

qint64 CSPopUpElement::indexNumber() const
{
    // -1 is also what the button reports when nothing is selected.
    return deleted() ? -1 : popUpButton_->indexNumber();
}

QString CSPopUpElement::indexString() const
{
    return deleted() ? QString() : popUpButton_->indexString();
}

void CSPopUpElement::setFrameSize(const QSizeF& size)
{
    // Written as !(x > 0) so that NaN is rejected too; x <= 0 is false for NaN and would let it
    // through.
    if (deleted() || !(size.width() > 0) || !(size.height() > 0))
        return;
    ElementBox::setFrameSize(size);
    // The content area is read after the box has its new size, otherwise the button would be
    // fitted to the old one.
    popUpButton_->setFrameSize(contentFrame().size());
}
