/*
 * Creates an item together with its view, passes targets, actions and snapshots on to the item
 * until deletion, and ends both in a fixed order: detach the view, tear down the view, tear down
 * the item.
 */
#include "ui/items/views/LocalPresetControl.h"

#include "ui/items/localpreset/LocalPresetUIObject.h"

LocalPresetControl::LocalPresetControl(QWidget* parent)
    : LocalPresetUIObjectControl(parent), localPresetUIObject_(LocalPresetUIObject::create())
{
    localPresetUIObject_->setObjToPassWithTarget(this);
    localPresetUIObject_->addView(this);
}

LocalPresetControl::~LocalPresetControl()
{
    // Does nothing if the teardown already ran, because prepareToBeDeleted returns early once
    // deleted() is true.
    LocalPresetControl::prepareToBeDeleted();
}

void LocalPresetControl::prepareToBeDeleted()
{
    if (deleted())
        return;
    // A reference of its own keeps the item alive through the view's teardown, up to the item's
    // own below.
    const auto item = localPresetUIObject_;
    // The item lets go of this view before the view's teardown ends its forwarding.
    if (item)
        item->removeView(this);
    LocalPresetUIObjectControl::prepareToBeDeleted();
    if (item)
        item->prepareToBeDeleted();
}

void LocalPresetControl::setTarget(const std::shared_ptr<MirxObject>& target)
{
    if (!deleted() && localPresetUIObject_)
        localPresetUIObject_->setTarget(target);
}

void LocalPresetControl::setAction(PLUIAction action)
{
    if (!deleted() && localPresetUIObject_)
        localPresetUIObject_->setAction(std::move(action));
}

QVariantMap LocalPresetControl::createLocalSnapshot() const
{
    if (deleted() || !localPresetUIObject_)
        return {};
    return localPresetUIObject_->createLocalSnapshot();
}

void LocalPresetControl::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (!deleted() && localPresetUIObject_)
        localPresetUIObject_->loadLocalSnapshot(snapshot, andOutput);
}
