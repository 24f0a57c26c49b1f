/*
 * Collects item changes under a mutex until a consumer takes them. Methods that alter items_ store
 * count_ before unlocking, so hasTriggeredItems can poll without the lock. Items and values are
 * taken by separate calls: a change recorded between takeItems and takeValues has its value in
 * this drain and its item in the next.
 */
#include "ui/builder/models/UIBuilderTriggeredTables.h"

void UIBuilderTriggeredTables::record(const QString& key, const std::shared_ptr<UIBuilderItem>& item, const QVariantList& values)
{
    std::lock_guard<std::mutex> lock(lock_);
    items_.insert(key, item);
    if (!values.isEmpty() && storeAllVals_)
        values_[key] += values;
    count_.store(items_.size());
}

bool UIBuilderTriggeredTables::storeAllVals() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return storeAllVals_;
}

void UIBuilderTriggeredTables::setStoreAllVals(bool store)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (storeAllVals_ == store)
        return;
    storeAllVals_ = store;
    // Dropped in both directions, so turning the setting on starts from an empty table.
    values_.clear();
}

UIBuilderTriggeredTables::ItemTable UIBuilderTriggeredTables::items() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return items_;
}

UIBuilderTriggeredTables::ValueTable UIBuilderTriggeredTables::values() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return values_;
}

UIBuilderTriggeredTables::ItemTable UIBuilderTriggeredTables::takeItems()
{
    ItemTable taken;
    std::lock_guard<std::mutex> lock(lock_);
    // Swapping with an empty table keeps the locked section short whatever the table's size.
    taken.swap(items_);
    count_.store(0);
    return taken;
}

UIBuilderTriggeredTables::ValueTable UIBuilderTriggeredTables::takeValues()
{
    ValueTable taken;
    std::lock_guard<std::mutex> lock(lock_);
    taken.swap(values_);
    return taken;
}

void UIBuilderTriggeredTables::clear()
{
    std::lock_guard<std::mutex> lock(lock_);
    items_.clear();
    values_.clear();
    count_.store(0);
}
