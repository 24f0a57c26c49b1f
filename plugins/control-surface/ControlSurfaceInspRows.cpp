/*
 * Builds the map from rows to list indexes for the current sort and answers lookups from it until
 * the next rebuild.
 */
#include "plugins/control-surface/ControlSurfaceInspRows.h"

#include "plugins/control-surface/models/ControlSurfaceInspRules.h"
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"

#include <algorithm>

void ControlSurfaceInspRows::rebuild(int count, const std::function<QList<Entry>()>& entries)
{
    const QString& key = sortKey_;
    const bool ascending = ascending_;
    rows_ = ControlSurfaceInspRules::indexRowMap(count, key == QLatin1String("index") && !ascending);
    // Unsorted and by place need only the plain or reversed map, so the entries are not asked for.
    if (key.isEmpty() || key == QLatin1String("index"))
        return;
    // The other columns: a stable sort of the list indexes by that column's value.
    const QList<Entry> values = entries ? entries() : QList<Entry>();
    // Keeps at() in range: a count of 5 with 3 entries gives 3 rows.
    const int n = std::min<int>(rows_.size(), values.size());
    rows_ = ControlSurfaceInspRules::indexRowMap(n, false);
    std::stable_sort(rows_.begin(), rows_.end(), [&](int a, int b) {
        const auto less = [&](int x, int y) {
            if (key == QLatin1String("sendEnabled"))
                return int(values.at(x).sendEnabled) < int(values.at(y).sendEnabled);
            if (key == QLatin1String("type"))
                return values.at(x).type < values.at(y).type;
            return values.at(x).key < values.at(y).key;
        };
        // Descending swaps the arguments instead of negating the result, which would call equal
        // values less than each other and break the sort. Equal entries therefore keep their list
        // order in both directions.
        return ascending ? less(a, b) : less(b, a);
    });
}

void ControlSurfaceInspRows::setSort(const QString& key, bool ascending)
{
    sortKey_ = key;
    ascending_ = ascending;
}

bool ControlSurfaceInspRows::mayWriteRows() const { return OSCQueryClientInspRules::rowsMayBeDragged(sortKey_, ascending_); }
