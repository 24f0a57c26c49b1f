#pragma once
// The rows a list or outline drag carries, as JSON: a bare array (item lists) or {"rows": array}
// (the layer outline). One reader for both, so that a drop from another program or build meets
// the same rules everywhere: every entry a whole number from 0 to INT_MAX, or the payload is
// refused whole (a drop of half a selection would be a surprise).
#include <QByteArray>
#include <QList>

#include <optional>

namespace PLDragRows {

enum class Envelope { Array, RowsKey };

// The rows sorted, each once; nullopt for anything else, or for more than `maxRows` entries.
std::optional<QList<int>> read(const QByteArray& json, Envelope envelope, qsizetype maxRows);
QByteArray write(const QList<int>& rows, Envelope envelope);

} // namespace PLDragRows
