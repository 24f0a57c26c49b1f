#pragma once
// A builder's grid selection: the selected items in selection order, each once, and the
// selection as it was when a rubber band started. Plain lists; the builder redraws after a change.
//
// Threads: any. lock_ is a leaf, held only to read or change the lists.
#include "ui/builder/models/UIBuilderItem.h"

#include <QList>

#include <memory>
#include <mutex>

class UIBuilderSelection {
public:
    using ItemList = QList<std::shared_ptr<UIBuilderItem>>;

    ItemList items() const;
    bool contains(const UIBuilderItem* item) const;
    // This item alone (null: none).
    void setAlone(const std::shared_ptr<UIBuilderItem>& item);
    void add(const std::shared_ptr<UIBuilderItem>& item);
    // Whether it was selected.
    bool remove(const std::shared_ptr<UIBuilderItem>& item);
    void set(const ItemList& items);
    // Empties the selection; whether both lists were empty before.
    bool clear();
    // Empties both lists.
    void clearAll();
    // Drops the item from both lists; whether it was in either.
    bool forget(const UIBuilderItem* item);
    ItemList onMouseDown() const;
    void setOnMouseDown(const ItemList& items);

private:
    mutable std::mutex lock_;
    ItemList selected_;
    ItemList onMouseDown_;
};
