#pragma once
// A builder's two triggered tables: key -> the item that changed (one entry per key), and, while
// storeAllVals is on, key -> every value it reported since the host last drained. The host drains
// them on its render thread; changes come from any thread. take* copy and empty a table in one
// critical section, so nothing is lost or seen twice.
//
// Threads: any. lock_ is a leaf, held only to copy or swap.
#include "ui/builder/models/UIBuilderItem.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class UIBuilderTriggeredTables {
public:
    using ItemTable = QHash<QString, std::shared_ptr<UIBuilderItem>>;
    using ValueTable = QHash<QString, QVariantList>;

    // key -> item; with storeAllVals the values are appended to the key's list.
    void record(const QString& key, const std::shared_ptr<UIBuilderItem>& item, const QVariantList& values);
    bool storeAllVals() const;
    // A change drops the value table. The same value keeps it.
    void setStoreAllVals(bool store);
    bool hasTriggeredItems() const { return count_.load() > 0; }
    ItemTable items() const;
    ValueTable values() const;
    ItemTable takeItems();
    ValueTable takeValues();
    // Both tables empty; storeAllVals is kept.
    void clear();

private:
    mutable std::mutex lock_;
    ItemTable items_;
    ValueTable values_;
    bool storeAllVals_ = false;
    std::atomic<std::int64_t> count_{0};
};
