#pragma once
// What the multi-button and multi-slider groups share about their grids: counts kept within
// bounds (a stored or remote count may ask for anything), the element list grown or shrunk to
// match (new elements made outside the list's lock), and the counts read back from a snapshot.
// Any thread; the caller's lock guards its list.
#include "platform/foundation/PLSnapshotValue.h"

#include <QList>
#include <QSize>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace MultiGroupGrid {

inline QSize boundedCounts(const QSize& counts, int maxPerSide, int maxElements)
{
    const int cols = std::clamp(counts.width(), 0, maxPerSide);
    int rows = std::clamp(counts.height(), 0, maxPerSide);
    if (cols * rows > maxElements)
        rows = maxElements / std::max(cols, 1);
    return QSize(cols, rows);
}

// Sets the counts and makes the list that long; answers the elements taken off its end.
template <class T>
QList<std::shared_ptr<T>> resize(std::shared_mutex& lock, QList<std::shared_ptr<T>>& list, QSize& counts,
                                 const QSize& newCounts, const std::function<std::shared_ptr<T>(int index)>& make)
{
    const int want = newCounts.width() * newCounts.height();
    int have = 0;
    {
        std::shared_lock g(lock);
        have = int(list.size());
    }
    QList<std::shared_ptr<T>> made;
    for (int i = have; i < want; ++i)
        made.append(make(i));
    QList<std::shared_ptr<T>> removed;
    std::unique_lock g(lock);
    counts = newCounts;
    while (list.size() > want)
        removed.append(list.takeLast());
    for (const auto& e : made)
        if (list.size() < want)
            list.append(e);
    return removed;
}

// "cols" and "rows" of a snapshot, each falling back to the current count; none when neither.
inline std::optional<QSize> snapshotCounts(const QVariantMap& snapshot, const QSize& current, int maxPerSide)
{
    const auto cols = PLSnapshotValue::integer(snapshot.value(QStringLiteral("cols")), 0, maxPerSide);
    const auto rows = PLSnapshotValue::integer(snapshot.value(QStringLiteral("rows")), 0, maxPerSide);
    if (!cols && !rows)
        return std::nullopt;
    return QSize(int(cols.value_or(current.width())), int(rows.value_or(current.height())));
}

} // namespace MultiGroupGrid
