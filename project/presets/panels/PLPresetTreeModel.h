#pragma once
// The tree half of the presets' outline models: rows over shared objects, rebuilt whole on each
// reset and kept alive by the model until the next one, so an object may rebuild its own tree
// while the outline still shows the old rows. Subclasses give the columns and the cells.
// Main thread.
#include <QAbstractItemModel>

#include <memory>
#include <vector>

template <class T>
class PLPresetTreeModel : public QAbstractItemModel {
public:
    using Ptr = std::shared_ptr<T>;
    using QAbstractItemModel::QAbstractItemModel;

    // The object of a row; null for an invalid index. Reads the index only, so any model's
    // helper (a delegate) may call it.
    static Ptr objectOf(const QModelIndex& index)
    {
        const auto* item = static_cast<Item*>(index.internalPointer());
        return index.isValid() && item ? item->object : nullptr;
    }

    // The first row, depth first, whose object passes `test`; invalid when none does.
    template <class Test>
    QModelIndex findIndex(const Test& test) const
    {
        return find(roots_, test);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        const auto& items = childrenOf(parent);
        if (row < 0 || row >= int(items.size()) || column < 0 || column >= columnCount(parent))
            return {};
        return createIndex(row, column, items.at(size_t(row)).get());
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        const auto* item = static_cast<Item*>(child.internalPointer());
        if (!child.isValid() || !item || !item->parent)
            return {};
        return createIndex(item->parent->row, 0, item->parent);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return int(childrenOf(parent).size());
    }

protected:
    // Call between beginResetModel() and endResetModel(). `subObjects(object)` lists an object's
    // children; null roots and children get no row.
    template <class Roots, class SubObjects>
    void rebuildTree(const Roots& roots, const SubObjects& subObjects)
    {
        roots_.clear();
        int row = 0;
        for (const Ptr& root : roots)
            if (root)
                roots_.push_back(build(root, nullptr, row++, subObjects));
    }
    int rootCount() const { return int(roots_.size()); }

private:
    struct Item {
        Ptr object;
        Item* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Item>> children;
    };

    template <class SubObjects>
    static std::unique_ptr<Item> build(const Ptr& object, Item* parent, int row, const SubObjects& subObjects)
    {
        auto item = std::make_unique<Item>();
        item->object = object;
        item->parent = parent;
        item->row = row;
        int r = 0;
        for (const Ptr& sub : subObjects(object))
            if (sub)
                item->children.push_back(build(sub, item.get(), r++, subObjects));
        return item;
    }

    template <class Test>
    QModelIndex find(const std::vector<std::unique_ptr<Item>>& items, const Test& test) const
    {
        for (const auto& item : items) {
            if (test(item->object))
                return createIndex(item->row, 0, item.get());
            if (const QModelIndex found = find(item->children, test); found.isValid())
                return found;
        }
        return {};
    }

    const std::vector<std::unique_ptr<Item>>& childrenOf(const QModelIndex& parent) const
    {
        if (!parent.isValid())
            return roots_;
        return static_cast<Item*>(parent.internalPointer())->children;
    }

    std::vector<std::unique_ptr<Item>> roots_;
};
