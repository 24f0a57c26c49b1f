// What the pop-up inspector's items tab edits in the menu.
#include "ui/items/popup/PopUpButtonUIObject.h"

#include "control/routing/BoolNodeReceiver.h"

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::itemWithTitle(const QString& title) const
{
    // Only a null title is refused here; an empty but non-null one still goes to the search.
    if (deleted() || title.isNull())
        return nullptr;
    return buttonMenuRep_->hierItemWithTitle(title);
}

void PopUpButtonUIObject::removeItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (deleted() || !item || buttonMenuRep_->indexOfItem(item) == PLMenuRep::NotFound)
        return;
    buttonMenuRep_->removeItem(item);
    // The selection is a flat leaf index, so taking out an entry ahead of it shifts it: with C
    // chosen in A, B, C, removing A moves C from 2 to 1.
    _resyncSelection();
    setViewsNeedUpdate();
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::insertItem(const std::shared_ptr<PLMenuItemRep>& item, qint64 index)
{
    if (deleted() || !item)
        return;
    const auto pub = _adoptItem(item);
    if (!pub)
        return;
    // A negative index, one at or past the count and a refused insertion all end in an append:
    // with three entries, 2 goes before the last and 3 goes to the end.
    if (index < 0 || index >= buttonMenuRep_->numberOfItems() || !buttonMenuRep_->insertItem(pub, index))
        buttonMenuRep_->addItem(pub);
    _resyncSelection();
    setViewsNeedUpdate();
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::inspectItemAtIndex(qint64 index)
{
    if (deleted())
        return;
    const auto target = std::dynamic_pointer_cast<PUBMenuItem>(itemAtIndex(index));
    for (const auto& leaf : buttonMenuRep_->allItemsRecursively()) {
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(leaf);
        // The target is passed over so that choosing the same row again does not take its receiver
        // out of the inspector first.
        if (!pub || pub == target)
            continue;
        if (const auto r = pub->receiver(); r && r->inspected())
            BoolNodeReceiver::uninspectThisObject(r.get());
    }
    // An index outside the leaves leaves the target null, so the loop above has then emptied the
    // inspector of item receivers.
    if (target && !target->isSeparatorItem() && !target->isSearchItem())
        if (const auto r = target->createReceiver())
            BoolNodeReceiver::inspectThisObject(r);
}

void PopUpButtonUIObject::inspectNavReceiverAtIndex(qint64 index)
{
    if (nav_ && !deleted())
        nav_->inspectReceiverAtIndex(index);
}
