/*
 * Marks an item as the acting drag source while its payload is out, with running_ telling
 * release() whether there is a mark to take back.
 */
#include "ui/controls/UIItemDragSession.h"

#include "ui/controls/models/PLUIObjectProtocol.h"

#include <utility>

std::optional<QVariantMap> UIItemDragSession::begin(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    if (running_.load() || !item || item->actingAsDSDragSource())
        return std::nullopt;
    QVariantMap dict = item->dsDragSourceSnapshotsDict();
    if (dict.isEmpty())
        return std::nullopt;
    // Acting from before the session starts, so the item's own views refuse its drag.
    item->setActingAsDSDragSource(true);
    item_ = item;
    running_.store(true);
    return dict;
}

void UIItemDragSession::release()
{
    if (!running_.exchange(false))
        return;
    // The session does not keep the item alive; one destroyed during the drag locks to null and
    // needs no unmarking.
    if (const auto item = std::exchange(item_, {}).lock())
        item->setActingAsDSDragSource(false);
}
