#pragma once
// What the Performance plugin's outline shows: one row per timing source, sorted by name, with
// its newest total render time and the mean over its history, in milliseconds ("-" while nothing
// was measured). It holds a copy taken at the last reload. Main thread only.
#include "app/canvas/LayerTimingDescriptor.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

class PerformanceSourcesModel : public QAbstractTableModel {
public:
    enum Column { SourceColumn = 0, LastColumn, MeanColumn, ColumnCount };
    using History = QList<std::shared_ptr<LayerTimingDescriptor>>;

    explicit PerformanceSourcesModel(QObject* parent = nullptr);

    // Replaces the rows with these sources.
    void setHistories(const QHash<QString, History>& histories);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString source;
        double last = -1;   // seconds; negative: not measured
        double mean = -1;
    };
    QList<Row> rows_;
};
