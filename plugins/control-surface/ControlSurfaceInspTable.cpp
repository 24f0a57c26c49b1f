/*
 * Decides which drags may start and land on a table and hands accepted drops to the inspector. A
 * payload is taken as a row of this same table, as a remote value for the item table, or is
 * ignored. Both kinds of drop are queued, so the tables are rebuilt only after the drop handler
 * has returned.
 */
#include "plugins/control-surface/ControlSurfaceInspTable.h"

#include "control/routing/panels/SenderDropPayload.h"

#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

ControlSurfaceInspTable::ControlSurfaceInspTable(ControlSurfaceViewInspector& insp, Table table, QWidget* parent)
    : PLNSTableView(parent), insp_(insp), table_(table)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

std::optional<QVariantMap> ControlSurfaceInspTable::nodeValue(const QDropEvent* event) const
{
    const QMimeData* data = event ? event->mimeData() : nullptr;
    const QString type = QString::fromLatin1(SenderDropPayload::kOSCSendDragType);
    if (table_ != Table::Items || !data || data->hasFormat(QString::fromLatin1(ControlSurfaceViewInspector::kDragType))
        || !data->hasFormat(type))
        return std::nullopt;
    return SenderDropPayload::decode(data->data(type));
}

int ControlSurfaceInspTable::draggedRow(const QDropEvent* event) const
{
    const QMimeData* data = event ? event->mimeData() : nullptr;
    const QString type = QString::fromLatin1(ControlSurfaceViewInspector::kDragType);
    // Both tables use the same drag type, so only the source tells their rows apart.
    if (!data || event->source() != this || !data->hasFormat(type))
        return -1;
    const QJsonValue v = QJsonDocument::fromJson(data->data(type)).object().value(QStringLiteral("row"));
    const int rows = model() ? model()->rowCount() : 0;
    // A missing or non-numeric "row" fails isDouble, and the range is tested before the conversion
    // to int. With 4 rows, 3 passes and 4 gives -1.
    return v.isDouble() && v.toDouble() >= 0 && v.toDouble() < rows ? v.toInt() : -1;
}

void ControlSurfaceInspTable::startDrag(Qt::DropActions actions)
{
    if (insp_.mayWriteRows(table_))
        PLNSTableView::startDrag(actions);
}

void ControlSurfaceInspTable::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedRow(event) < 0 && !nodeValue(event)) {
        event->ignore();
        return;
    }
    PLNSTableView::dragEnterEvent(event);
    // Qt's own handler goes by the model's mimeTypes, which lack the remote value's type, so
    // acceptance is set after it.
    event->acceptProposedAction();
}

void ControlSurfaceInspTable::dragMoveEvent(QDragMoveEvent* event)
{
    PLNSTableView::dragMoveEvent(event);
    if (draggedRow(event) >= 0 || nodeValue(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ControlSurfaceInspTable::dropEvent(QDropEvent* event)
{
    const int dragged = draggedRow(event);
    if (dragged < 0) {
        if (const auto dict = nodeValue(event)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            // The value is copied into the call because the event and its data are gone by then.
            QMetaObject::invokeMethod(this, [this, d = *dict] { insp_.acceptNodeValueDrop(d); }, Qt::QueuedConnection);
            return;
        }
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    // Empty space below 4 rows gives target 4, one past the last row.
    const int target = at.isValid() ? at.row() : (model() ? model()->rowCount() : 0);
    // After a move, Qt's startDrag clears or removes the dragged cells itself. Reporting
    // IgnoreAction leaves the reordering to the inspector alone.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    QMetaObject::invokeMethod(this, [this, dragged, target] { insp_.acceptDrop(table_, dragged, target); }, Qt::QueuedConnection);
}
