/*
 * Turns per-source timing histories into sorted table rows that hold the newest measured time and
 * the mean. setHistories() computes everything up front in seconds, and data() only formats the
 * stored rows as milliseconds.
 */
#include "plugins/core/kinds/PerformanceSourcesModel.h"

#include <algorithm>
#include <cmath>

namespace {

// A negative time stands for not measured and gives "-"; 0.0166 s gives "16.60".
QString milliseconds(double seconds)
{
    return seconds < 0 ? QStringLiteral("-") : QString::number(seconds * 1000.0, 'f', 2);
}

} // namespace

PerformanceSourcesModel::PerformanceSourcesModel(QObject* parent) : QAbstractTableModel(parent) {}

void PerformanceSourcesModel::setHistories(const QHash<QString, History>& histories)
{
    QList<Row> rows;
    for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
        Row row{it.key(), -1, -1};
        double sum = 0;
        int measured = 0;
        for (const auto& d : it.value()) {
            // Unmeasured (negative) and broken (non-finite) times take no part.
            const double t = d ? d->totalTime() : -1;
            // Written as a negated comparison so that NaN is rejected too; infinity needs the
            // second test. Times of 0.010, -1 and 0.020 leave last at 0.020 and mean at 0.015, so
            // the skipped entry does not weigh on the mean.
            if (!(t >= 0) || !std::isfinite(t))
                continue;
            sum += t;
            ++measured;
            row.last = t;
        }
        if (measured > 0)
            row.mean = sum / measured;
        rows.append(row);
    }
    // QHash has no dependable order, so without sorting the rows could jump between reloads.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.source.compare(b.source, Qt::CaseInsensitive) < 0; });
    // The rows are finished before the reset starts, so views never see a half-built list.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PerformanceSourcesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children: the table stays flat in an outline view.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PerformanceSourcesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PerformanceSourcesModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (index.column()) {
    case SourceColumn: return row.source;
    case LastColumn: return milliseconds(row.last);
    case MeanColumn: return milliseconds(row.mean);
    default: return {};
    }
}

QVariant PerformanceSourcesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SourceColumn: return QStringLiteral("Source");
    case LastColumn: return QStringLiteral("Last (ms)");
    case MeanColumn: return QStringLiteral("Mean (ms)");
    default: return {};
    }
}
