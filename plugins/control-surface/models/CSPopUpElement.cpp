#include "plugins/control-surface/models/CSPopUpElement.h"

#include "platform/foundation/PLLog.h"

namespace {
const QString kPopUpKey = QStringLiteral("PUB");
}

std::shared_ptr<CSPopUpElement> CSPopUpElement::create(const QRectF& frame)
{
    std::shared_ptr<CSPopUpElement> e(new CSPopUpElement(frame));
    e->generalInit();
    return e;
}

CSPopUpElement::CSPopUpElement(const QRectF& frame) : ElementBox(frame) {}

CSPopUpElement::~CSPopUpElement()
{
    if (!deleted())
        CSPopUpElement::prepareToBeDeleted();
}

void CSPopUpElement::generalInit()
{
    ElementBox::generalInit();
    popUpButton_ = CSPopUpButton::create();
    popUpButton_->setParentElement(std::static_pointer_cast<CSPopUpElement>(shared_from_this()));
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
    if (!useLabel())
        ElementBox::setTitle(key);
    ElementBox::setKey(key);
    popUpButton_->setKey(key);
}

bool CSPopUpElement::sendEnabled() const
{
    if (deleted()) {
        PLLog("\t\terr %s", "-[CSPopUpElement sendEnabled]");
        return false;
    }
    return popUpButton_->sendEnabled();
}

void CSPopUpElement::setSendEnabled(bool enabled)
{
    if (deleted()) {
        PLLog("\t\terr %s", "-[CSPopUpElement setSendEnabled:]");
        return;
    }
    popUpButton_->setSendEnabled(enabled);
}

std::int32_t CSPopUpElement::publishTypeDS() const
{
    return deleted() ? 0 : popUpButton_->publishTypeDS();
}

std::int32_t CSPopUpElement::publishTypeOSCQ() const
{
    return deleted() ? 0 : popUpButton_->publishTypeOSCQ();
}

qint64 CSPopUpElement::indexNumber() const
{
    return deleted() ? -1 : popUpButton_->indexNumber();
}

QString CSPopUpElement::indexString() const
{
    return deleted() ? QString() : popUpButton_->indexString();
}

void CSPopUpElement::popUpButtonUsed()
{
    if (!deleted())
        bang();
}

void CSPopUpElement::bang()
{
    if (deleted())
        return;
    if (const auto owner = cs(); owner && !owner->ownerDeleted())
        owner->csItemUsed(std::static_pointer_cast<ElementBox>(shared_from_this()));
}

void CSPopUpElement::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    const QString text = QStringLiteral("%1 -> '%2'").arg(description, key());
    ElementBox::setUIItemDescription(text);
    popUpButton_->setUIItemDescription(text);
}

void CSPopUpElement::setUseLabel(bool useLabel)
{
    if (deleted())
        return;
    ElementBox::setUseLabel(useLabel);
    if (popUpButton_->inspected())
        if (const auto pane = popUpButton_->inspectorInstance())
            pane->setNeedsRefresh(true);
}

void CSPopUpElement::setLabel(const QString& label)
{
    if (deleted())
        return;
    ElementBox::setLabel(label);
    if (popUpButton_->inspected())
        if (const auto pane = popUpButton_->inspectorInstance())
            pane->setNeedsRefresh(true);
}

void CSPopUpElement::setFrameSize(const QSizeF& size)
{
    if (deleted() || !(size.width() > 0) || !(size.height() > 0))
        return;
    ElementBox::setFrameSize(size);
    popUpButton_->setFrameSize(contentFrame().size());
}

QVariantMap CSPopUpElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = ElementBox::createSnapshot();
    if (const QVariantMap button = popUpButton_->createSnapshot(); !button.isEmpty())
        snap.insert(kPopUpKey, button);
    return snap;
}

void CSPopUpElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    ElementBox::loadSnapshot(snapshot);
    if (const QVariant button = snapshot.value(kPopUpKey); button.typeId() == QMetaType::QVariantMap)
        popUpButton_->loadSnapshot(button.toMap());
}

void CSPopUpElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (popUpButton_) {
        popUpButton_->setParentElement({});
        popUpButton_->prepareToBeDeleted();
    }
    ElementBox::prepareToBeDeleted();
}
