#pragma once
// What the multi-button and multi-slider groups share about their grids: counts kept within
// bounds (a stored or remote count may ask for anything), the element list grown or shrunk to
// match (new elements made outside the list's lock), and the counts read back from a snapshot.
// Any thread; the caller's lock guards its list.
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QList>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QString>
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

// Sets the counts and rebuilds the list by grid place: an element keeps its column and row (so
// its index moves when the column count changes), places the old grid lacked get new elements
// (made outside the lock), and the elements of columns or rows that are gone are answered.
template <class T>
QList<std::shared_ptr<T>> resize(std::shared_mutex& lock, QList<std::shared_ptr<T>>& list, QSize& counts,
                                 const QSize& newCounts, const std::function<std::shared_ptr<T>(int index)>& make)
{
    QSize old;
    QList<std::shared_ptr<T>> was;
    {
        std::shared_lock g(lock);
        old = counts;
        was = list;
    }
    const int c = old.width(), C = newCounts.width(), R = newCounts.height();
    QList<std::shared_ptr<T>> next;
    next.reserve(qsizetype(std::max(C, 0)) * std::max(R, 0));
    for (int row = 0; row < R; ++row)
        for (int col = 0; col < C; ++col) {
            const qsizetype at = qsizetype(row) * c + col;
            const bool kept = col < c && at < was.size();
            next.append(kept ? was.at(at) : make(row * C + col));
        }
    QList<std::shared_ptr<T>> removed;
    for (qsizetype i = 0; i < was.size(); ++i) {
        const int col = c > 0 ? int(i % c) : 0, row = c > 0 ? int(i / c) : 0;
        if (col >= C || row >= R)
            removed.append(was.at(i));
    }
    std::unique_lock g(lock);
    counts = newCounts;
    list = std::move(next);
    return removed;
}

// The counts as stored ("{columns, rows}"), the form older layouts and other tools read back.
inline QString countsText(const QSize& counts)
{
    return QStringLiteral("{%1, %2}").arg(counts.width()).arg(counts.height());
}

// "{c, r}" (spaces and a missing brace tolerated), each side held to the bound; none for anything else.
inline std::optional<QSize> countsFromText(const QVariant& value, int maxPerSide)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral(R"(^\s*\{?\s*(\d{1,9})\s*,\s*(\d{1,9})\s*\}?\s*$)"));
    const auto m = form.match(value.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const int cols = m.captured(1).toInt(), rows = m.captured(2).toInt();
    if (cols > maxPerSide || rows > maxPerSide)
        PLLog("\t\terr: stored counts %d x %d held to %d a side", cols, rows, maxPerSide);
    return QSize(std::min(cols, maxPerSide), std::min(rows, maxPerSide));
}

// A cell's title: the row alone in one column, the column alone in one row, else "c,r".
inline QString cellTitle(int index, const QSize& counts)
{
    const int cols = std::max(counts.width(), 1);
    const int c = index % cols, r = index / cols;
    if (counts.width() <= 1)
        return QString::number(r);
    if (counts.height() <= 1)
        return QString::number(c);
    return QStringLiteral("%1,%2").arg(c).arg(r);
}

// Cell `index` of a grid in a box of `size`, with y growing upward (row 0 on top): 1 point of
// margin at the left and top, 2 between cells, what flooring leaves at the right and bottom.
// Empty for a grid with no cells.
inline QRect cellFrameYUp(int index, const QSize& counts, const QSize& size)
{
    const int cols = counts.width(), rows = counts.height();
    if (cols < 1 || rows < 1 || index < 0 || index >= cols * rows)
        return {};
    const int w = (size.width() - 2 * cols) / cols, h = (size.height() - 2 * rows) / rows;
    const int c = index % cols, r = index / cols;
    return QRect(c * w + 2 * c + 1, size.height() - ((r + 1) * h + 2 * r) - 1, w, h);
}

// The same cell with y growing downward (widget coordinates).
inline QRect cellFrameYDown(int index, const QSize& counts, const QSize& size)
{
    const QRect up = cellFrameYUp(index, counts, size);
    if (up.isEmpty())
        return up;
    return QRect(up.x(), size.height() - up.y() - up.height(), up.width(), up.height());
}

// The counts of a snapshot: `key` ("btnCount", "sldrCount") as text, else the older "cols" and
// "rows", each falling back to the current count; none when the snapshot has neither.
inline std::optional<QSize> snapshotCounts(const QVariantMap& snapshot, const QString& key, const QSize& current, int maxPerSide)
{
    if (const auto fromText = countsFromText(snapshot.value(key), maxPerSide))
        return fromText;
    const auto cols = PLSnapshotValue::integer(snapshot.value(QStringLiteral("cols")), 0, maxPerSide);
    const auto rows = PLSnapshotValue::integer(snapshot.value(QStringLiteral("rows")), 0, maxPerSide);
    if (!cols && !rows)
        return std::nullopt;
    return QSize(int(cols.value_or(current.width())), int(rows.value_or(current.height())));
}

} // namespace MultiGroupGrid
