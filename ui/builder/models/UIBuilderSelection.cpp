/*
 * Keeps two lists of shared items behind one mutex. Each method holds the lock for its whole work,
 * and the getters return copies, so a caller can walk a list unlocked while the real one moves on.
 * Lookups go through indexOfBuilderItem, where a negative index means absent.
 */
#include "ui/builder/models/UIBuilderSelection.h"

UIBuilderSelection::ItemList UIBuilderSelection::items() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return selected_;
}

bool UIBuilderSelection::contains(const UIBuilderItem* item) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return indexOfBuilderItem(selected_, item) >= 0;
}

void UIBuilderSelection::setAlone(const std::shared_ptr<UIBuilderItem>& item)
{
    std::lock_guard<std::mutex> lock(lock_);
    // A null item never counts as already alone, so it goes on to empty the list.
    const bool alreadyAlone = item && selected_.size() == 1 && selected_.first() == item;
    if (alreadyAlone)
        return;
    selected_.clear();
    if (item)
        selected_.append(item);
}

void UIBuilderSelection::add(const std::shared_ptr<UIBuilderItem>& item)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Checking and appending under one lock keeps two threads from both adding the same item.
    if (indexOfBuilderItem(selected_, item.get()) < 0)
        selected_.append(item);
}

bool UIBuilderSelection::remove(const std::shared_ptr<UIBuilderItem>& item)
{
    std::lock_guard<std::mutex> lock(lock_);
    const auto i = indexOfBuilderItem(selected_, item.get());
    if (i < 0)
        return false;
    selected_.removeAt(i);
    return true;
}

void UIBuilderSelection::set(const ItemList& items)
{
    std::lock_guard<std::mutex> lock(lock_);
    selected_ = items;
}

bool UIBuilderSelection::clear()
{
    std::lock_guard<std::mutex> lock(lock_);
    // Read before the clear. The mouse-down list counts too: with nothing selected but one item
    // remembered there, the result is false.
    const bool wasEmpty = selected_.isEmpty() && onMouseDown_.isEmpty();
    selected_.clear();
    return wasEmpty;
}

void UIBuilderSelection::clearAll()
{
    std::lock_guard<std::mutex> lock(lock_);
    selected_.clear();
    onMouseDown_.clear();
}

bool UIBuilderSelection::forget(const UIBuilderItem* item)
{
    std::lock_guard<std::mutex> lock(lock_);
    const auto i = indexOfBuilderItem(selected_, item);
    const auto j = indexOfBuilderItem(onMouseDown_, item);
    if (i >= 0)
        selected_.removeAt(i);
    if (j >= 0)
        onMouseDown_.removeAt(j);
    return i >= 0 || j >= 0;
}

UIBuilderSelection::ItemList UIBuilderSelection::onMouseDown() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return onMouseDown_;
}

void UIBuilderSelection::setOnMouseDown(const ItemList& items)
{
    std::lock_guard<std::mutex> lock(lock_);
    onMouseDown_ = items;
}
