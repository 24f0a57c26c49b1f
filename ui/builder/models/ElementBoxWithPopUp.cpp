/*
 * Ties one pop-up item to an element box: a choice in the item calls popUpButtonUsed, which
 * subclasses override, while description, inspection and stored state are passed on to the item.
 * The item exists only once generalInit has run, which is why calls test the pointer first.
 * Teardown takes the item before the box.
 */
#include "ui/builder/models/ElementBoxWithPopUp.h"

#include "platform/foundation/PLLog.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {
const QString kPopUpKey = QStringLiteral("PUB");
} // namespace

ElementBoxWithPopUp::ElementBoxWithPopUp(const QRectF& frame, const QString& descriptionFormat)
    : ElementBox(frame)
    , descriptionFormat_(descriptionFormat)
{
}

ElementBoxWithPopUp::~ElementBoxWithPopUp()
{
    if (!deleted())
        ElementBoxWithPopUp::prepareToBeDeleted();
}

void ElementBoxWithPopUp::generalInit()
{
    ElementBox::generalInit();
    popUpButton_ = PopUpButtonUIObject::create();
    // shared_from_this throws unless a shared_ptr already owns the element, so this cannot move
    // into the constructor.
    popUpButton_->setTarget(shared_from_this());
    // The action captures nothing and finds the element through its target, so the lambda itself
    // does not keep the element alive.
    popUpButton_->setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender& sender) {
        if (const auto self = std::dynamic_pointer_cast<ElementBoxWithPopUp>(target))
            self->popUpButtonUsed(sender);
    });
}

void ElementBoxWithPopUp::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
}

void ElementBoxWithPopUp::prepareToBeDeleted()
{
    if (popUpButton_)
        popUpButton_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void ElementBoxWithPopUp::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // Both places are filled in one call, so a "%2" inside the owner's description stays as text.
    // The key is read now; a later setKey does not update the description.
    const QString formatted = descriptionFormat_.arg(description, key());
    ElementBox::setUIItemDescription(formatted);
    if (popUpButton_)
        popUpButton_->setUIItemDescription(formatted);
    _describeParts(formatted);
}

void ElementBoxWithPopUp::inspectUnderlyingItem()
{
    if (deleted() || !popUpButton_ || popUpButton_->inspected())
        return;
    PopUpButtonUIObject::inspectThisObject(popUpButton_);
}

void ElementBoxWithPopUp::uninspectUnderlyingItem()
{
    if (deleted() || !popUpButton_ || !popUpButton_->inspected())
        return;
    PopUpButtonUIObject::uninspectThisObject(popUpButton_);
}

QVariantMap ElementBoxWithPopUp::convertOldMenuTitle(const QVariant& title)
{
    QVariantMap converted;
    if (title.typeId() != QMetaType::QString)
        return converted;
    const QVariantMap pub = PopUpButtonUIObject::convertOldFormatItemName(title.toString());
    if (!pub.isEmpty())
        converted.insert(kPopUpKey, pub);
    return converted;
}

void ElementBoxWithPopUp::_addPopUpSnapshot(QVariantMap& snapshot) const
{
    if (deleted())
        return;
    if (popUpButton_)
        snapshot.insert(kPopUpKey, popUpButton_->createSnapshot());
}

std::optional<QVariantMap> ElementBoxWithPopUp::_popUpSnapshot(const QVariantMap& snapshot)
{
    const auto it = snapshot.constFind(kPopUpKey);
    // No entry is normal and passes silently, whereas a wrong type is logged. Either way the
    // caller can tell it from an empty dictionary.
    if (it == snapshot.constEnd())
        return std::nullopt;
    if (it->typeId() != QMetaType::QVariantMap) {
        PLLog("\t\terr: %s - ignoring a pop-up snapshot that is not a dictionary", Q_FUNC_INFO);
        return std::nullopt;
    }
    return it->toMap();
}
