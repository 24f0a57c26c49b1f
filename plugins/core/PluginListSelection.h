#pragma once
// The plugin list's selected rows: ascending, unique and inside the list. The table follows a
// change through the callback; the rows are read against the list's current order.
//
// Threads: main thread (the table's).
#include "platform/basics/MutLockArray.h"

#include <QList>

#include <functional>
#include <memory>

class PLPlugin;

class PluginListSelection {
public:
    using Plugins = MutLockArray<std::shared_ptr<PLPlugin>>;
    // `plugins` outlives the selection (the list owns both); `changed` is told after a change
    // made through setRows or select.
    PluginListSelection(const Plugins& plugins, std::function<void()> changed)
        : plugins_(plugins), changed_(std::move(changed))
    {
    }

    const QList<int>& rows() const { return rows_; }
    bool isEmpty() const { return rows_.isEmpty(); }
    qsizetype size() const { return rows_.size(); }
    // Sorted, made unique and held to the list; nothing is told when nothing changed.
    void setRows(const QList<int>& rows);
    // The plugin's row alone (nothing when it is not listed).
    void select(const std::shared_ptr<PLPlugin>& plugin);
    // Without telling: the table reloads after these.
    void clear() { rows_.clear(); }
    void dropRowsFrom(qsizetype count);

    std::shared_ptr<PLPlugin> firstPlugin() const;
    QList<std::shared_ptr<PLPlugin>> selectedPlugins() const;

private:
    const Plugins& plugins_;
    std::function<void()> changed_;
    QList<int> rows_;
};
