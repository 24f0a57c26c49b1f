#pragma once
// The model of one of the control-surface inspector's two tables (items: name, list index, type
// and the send box; expressions: name and the publish box). Rows come from the inspector in its
// sort order; a typed name renames (after the editor closes), a box sets sending, and a row
// drags as the inspector's own payload. Main thread.
#include "plugins/control-surface/ControlSurfaceInsp.h"

#include <QAbstractTableModel>

class ControlSurfaceInspModel : public QAbstractTableModel {
public:
    using Table = ControlSurfaceViewInspector::Table;

    // The key of a column ("key", "index", "type", "sendEnabled"); null past the last.
    static QString columnKey(Table table, int column);
    static bool isCheckColumn(Table table, int column);

    // `insp` outlives the model (its table owns it).
    ControlSurfaceInspModel(ControlSurfaceViewInspector& insp, Table table, QObject* parent);
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    ControlSurfaceViewInspector& insp_;
    Table table_;
};
