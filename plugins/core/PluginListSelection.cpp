/*
 * Keeps the selected rows as a sorted, unique list of indexes into the shared plugin array.
 * Changes made through setRows reach the callback, while lookups turn rows into plugins under the
 * array's read guard.
 */
#include "plugins/core/PluginListSelection.h"

#include <algorithm>

void PluginListSelection::setRows(const QList<int>& rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // With five plugins, {3, 1, 1, 9} is sorted to {1, 1, 3, 9}, made unique as {1, 3, 9} and cut
    // to {1, 3}.
    const qsizetype count = plugins_.lockCount();
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [count](int r) { return r < 0 || r >= count; }),
                 sorted.end());
    if (sorted == rows_)
        return;
    rows_ = sorted;
    if (changed_)
        changed_();
}

void PluginListSelection::select(const std::shared_ptr<PLPlugin>& plugin)
{
    const qsizetype index = plugin ? plugins_.lockIndexOfIdenticalPtr(plugin) : -1;
    if (index < 0)
        return;
    // Clearing first makes the callback run even when this row is already the selection, since
    // setRows ignores an unchanged list.
    setRows({});
    setRows({int(index)});
}

void PluginListSelection::dropRowsFrom(qsizetype count)
{
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [count](int r) { return r >= count; }), rows_.end());
}

std::shared_ptr<PLPlugin> PluginListSelection::firstPlugin() const
{
    if (rows_.isEmpty())
        return nullptr;
    auto g = plugins_.readGuard();
    return plugins_.objectAtIndex(rows_.first());
}

QList<std::shared_ptr<PLPlugin>> PluginListSelection::selectedPlugins() const
{
    QList<std::shared_ptr<PLPlugin>> out;
    auto g = plugins_.readGuard();
    for (int row : rows_)
        if (const auto plugin = plugins_.objectAtIndex(row))
            out.append(plugin);
    return out;
}
