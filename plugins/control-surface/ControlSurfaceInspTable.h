#pragma once
// One of the control-surface inspector's two tables. Drops of our own rows, from this same table
// only, land above the row under the pointer (below the last past the end); the inspector moves
// the elements and rebuilds, Qt moves nothing. The item table also takes a remote value dragged
// from an OSCQuery browser (never with our own rows). Main thread.
#include "plugins/control-surface/ControlSurfaceInsp.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QVariantMap>

#include <optional>

class ControlSurfaceInspTable : public PLNSTableView {
public:
    using Table = ControlSurfaceViewInspector::Table;

    // `insp` outlives the table (its page holds it).
    ControlSurfaceInspTable(ControlSurfaceViewInspector& insp, Table table, QWidget* parent);

    // The remote value a drop carries; nothing for our own rows or another payload.
    std::optional<QVariantMap> nodeValue(const QDropEvent* event) const;
    // The dragged row of a payload of ours; -1 when it holds none.
    int draggedRow(const QDropEvent* event) const;

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ControlSurfaceViewInspector& insp_;
    Table table_;
};
