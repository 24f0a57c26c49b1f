/*
 * Adapts a table controller to Qt's model interface and stores no rows of its own. Each question
 * from the view locks the weak controller, turns the column number into an identifier and passes
 * it on with the row, so the answers follow whatever node the controller shows at that moment.
 * Because nothing is cached, the controller must call reload after its node or columns change.
 * With the controller gone the table is empty and refuses edits and drops.
 */
#include "browser/files/FileBrowserTableModel.h"

#include "browser/files/FileBrowserPasteboard.h"
#include "browser/files/FileBrowserTableViewController.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>

#include <algorithm>
#include <climits>

namespace {

QVariant revealIcon()
{
    // The file manager's icon is preferred and the plain folder is the fallback. With neither in
    // the theme the cell gets no decoration at all.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("system-file-manager"), QIcon::fromTheme(QStringLiteral("folder")));
    return icon.isNull() ? QVariant() : QVariant(icon);
}

} // namespace

FileBrowserTableModel::FileBrowserTableModel(std::weak_ptr<FileBrowserTableViewController> controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(std::move(controller))
{
}

void FileBrowserTableModel::reload()
{
    // The pair is empty because the data lives in the controller and has already changed. The
    // reset makes attached views ask again for rows, columns and cells, and it drops their
    // selection.
    beginResetModel();
    endResetModel();
}

int FileBrowserTableModel::rowCount(const QModelIndex& parent) const
{
    const auto c = controller_.lock();
    // A valid parent has no children, as the table is flat. The controller counts in qint64, so
    // the count is capped before the cast; 3000000000 rows would otherwise wrap to a negative int.
    return (parent.isValid() || !c) ? 0 : int(std::min<qint64>(c->numberOfRows(), INT_MAX));
}

int FileBrowserTableModel::columnCount(const QModelIndex& parent) const
{
    const auto c = controller_.lock();
    return (parent.isValid() || !c) ? 0 : int(c->columnIdentifiers().size());
}

QVariant FileBrowserTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const auto c = controller_.lock();
    if (!c || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // Columns show their names, not their identifiers.
    static const QHash<QString, QString> titles{{kIcon, QString("")}, {kReveal, QString("")},
                                                {kFileName, QStringLiteral("Name")},
                                                {QStringLiteral("kind"), QStringLiteral("Kind")}};
    // A section out of range gives an empty identifier and so an empty title. An identifier
    // without an entry in the table is shown as it stands.
    const QString id = c->columnIdentifiers().value(section);
    return titles.value(id, id);
}

QVariant FileBrowserTableModel::data(const QModelIndex& index, int role) const
{
    const auto c = controller_.lock();
    if (!c || !index.isValid())
        return QVariant();
    const QString column = c->columnIdentifiers().value(index.column());
    // Tooltips are answered before the column tests so that the reveal column can have one too;
    // the branch below returns nothing for that role.
    if (role == Qt::ToolTipRole)
        return c->toolTip(column, index.row());
    // The reveal column draws its button only where there is something to reveal.
    if (column == kReveal)
        return (role == Qt::DecorationRole && c->rowIsRevealable(index.row())) ? revealIcon() : QVariant();
    const QVariant v = c->objectValue(column, index.row());
    // An image goes out as a decoration only. Under the display role it would reach the delegate
    // as a value to be turned into text.
    if (v.typeId() == QMetaType::QImage) {
        if (role == Qt::DecorationRole)
            return QPixmap::fromImage(v.value<QImage>());
        return QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v;
    return QVariant();
}

bool FileBrowserTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const auto c = controller_.lock();
    if (!c || role != Qt::EditRole)
        return false;
    // No dataChanged is emitted here. The controller tells the node's delegates about the edit,
    // and the refresh comes back through them.
    return c->setObjectValue(value, c->columnIdentifiers().value(index.column()), index.row());
}

Qt::ItemFlags FileBrowserTableModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the table's empty area and the gaps between rows, so it must be
    // drop-enabled for files to be inserted into the shown folder.
    Qt::ItemFlags f = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return f;
    f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const auto c = controller_.lock();
    const PLFilePtr shown = c ? c->currentFile() : nullptr;
    // Only names can be edited, and only in a writable folder. The node's own read-only flag is
    // checked later, in the controller's setObjectValue.
    if (c && shown && !shown->isReadOnly() && c->columnIdentifiers().value(index.column()) == kFileName)
        f |= Qt::ItemIsEditable;
    return f;
}

QStringList FileBrowserTableModel::mimeTypes() const
{
    return FileBrowserPasteboard::acceptedDragTypes();
}

QMimeData* FileBrowserTableModel::mimeData(const QModelIndexList& indexes) const
{
    const auto c = controller_.lock();
    QList<qint64> rows;
    // The view passes one index per selected cell, so two selected rows of three columns arrive as
    // six indexes and leave as two rows. Sorting gives the drag the table's order instead of the
    // order of clicking.
    for (const QModelIndex& i : indexes)
        if (!rows.contains(i.row()))
            rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    // Qt takes ownership of the returned data. A null result means that no drag starts.
    return c ? c->writeRowsWithIndexes(rows) : nullptr;
}

bool FileBrowserTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                            const QModelIndex& parent) const
{
    (void)action;
    (void)column;
    const auto c = controller_.lock();
    if (!c || !data)
        return false;
    // A valid parent is a drop on that row; otherwise the row is the gap's lower neighbour, or -1
    // for the empty area.
    return parent.isValid() ? c->validateDrop(parent.row(), true) : c->validateDrop(row, false);
}

bool FileBrowserTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                         const QModelIndex& parent)
{
    (void)column;
    const auto c = controller_.lock();
    if (!c || !data)
        return false;
    const Qt::DropActions offered = action == Qt::CopyAction ? Qt::DropActions(Qt::CopyAction)
                                                             : Qt::DropActions(Qt::MoveAction | Qt::LinkAction);
    if (parent.isValid())
        return c->acceptDrop(data, parent.row(), true, offered);
    // A drop on the empty area has row -1 and becomes an append: with 5 rows it is passed on as
    // position 5.
    return c->acceptDrop(data, row < 0 ? c->numberOfRows() : row, false, offered);
}
