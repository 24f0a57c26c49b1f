/*
 * Forwards receiver-list calls to whichever of two unrelated item classes the inspected object
 * turned out to be. `of` settles that with its casts, so at most one pointer is set, and the other
 * methods test the UI item before the stand-alone one. With neither set, reads give an empty list,
 * null or false, and the remaining calls do nothing.
 */
#include "control/routing/panels/CellInspReceiverOwner.h"

#include "control/routing/PLNodeReceiver.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/colour/PLStandAloneItem.h"

CellInspReceiverOwner CellInspReceiverOwner::of(const std::shared_ptr<MirxObject>& object)
{
    CellInspReceiverOwner owner;
    // The assignment is itself the condition: the second cast runs only when the first gives null.
    // A null object fails both casts and leaves an owner that tests false.
    if ((owner.ui_ = std::dynamic_pointer_cast<PLUIObject>(object)))
        return owner;
    owner.standAlone_ = std::dynamic_pointer_cast<PLStandAloneItem>(object);
    return owner;
}

QList<std::shared_ptr<PLNodeReceiver>> CellInspReceiverOwner::receivers() const
{
    return ui_ ? ui_->receivers() : standAlone_ ? standAlone_->receivers() : QList<std::shared_ptr<PLNodeReceiver>>();
}

std::shared_ptr<PLNodeReceiver> CellInspReceiverOwner::createNewReceiver() const
{
    return ui_ ? ui_->createNewReceiver() : standAlone_ ? standAlone_->createNewReceiver() : nullptr;
}

void CellInspReceiverOwner::deleteReceiverAtIndex(qint64 index) const
{
    if (ui_)
        ui_->deleteReceiverAtIndex(index);
    else if (standAlone_)
        standAlone_->deleteReceiverAtIndex(index);
}

bool CellInspReceiverOwner::moveReceiverAtIndex(qint64 from, qint64 to) const
{
    // Does not forward to a stand-alone item, so the caller gets the same false as from an empty
    // owner.
    return ui_ && ui_->moveReceiverAtIndex(from, to);
}

void CellInspReceiverOwner::inspectReceiverAtIndex(qint64 index) const
{
    if (ui_)
        ui_->inspectReceiverAtIndex(index);
    else if (standAlone_)
        standAlone_->inspectReceiverAtIndex(index);
}

void CellInspReceiverOwner::inspectReceiversAtIndices(const QList<qint64>& indices) const
{
    if (ui_)
        ui_->inspectReceiversAtIndices(indices);
    else if (standAlone_)
        standAlone_->inspectReceiversAtIndices(indices);
}

bool CellInspReceiverOwner::ignoreReceiversIfNotVisible() const
{
    return ui_ ? ui_->ignoreReceiversIfNotVisible() : standAlone_ && standAlone_->ignoreReceiversIfNotVisible();
}

void CellInspReceiverOwner::setIgnoreReceiversIfNotVisible(bool ignore) const
{
    if (ui_)
        ui_->setIgnoreReceiversIfNotVisible(ignore);
    else if (standAlone_)
        standAlone_->setIgnoreReceiversIfNotVisible(ignore);
}
