/*
 * Adapts a controller's data-source callbacks to Qt's item-model interface, so that one model
 * serves text, check-box, pop-up and image cells. No cell value is cached: data asks the source
 * each time, and setData hands the edit straight back and then announces the row as changed.
 * Pop-up columns go through a delegate that carries the chosen index, with the titles fetched per
 * row. The static helpers pack and read a dragged row's number, turn a drop position into a list
 * index and change a selection without signals.
 */
#include "browser/inspectors/MBInspTableModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

namespace {

// The pop-up of a menu column: its index goes back to the model as the cell's value.
class MenuCellDelegate : public QStyledItemDelegate {
public:
    MenuCellDelegate(MBInspTableModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // A null editor makes the view open nothing, which is how a row without titles stays
        // uneditable although its column is flagged editable.
        const QStringList titles = model_->menuTitles(index.column(), index.row());
        if (titles.isEmpty())
            return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(titles);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // An invalid value selects no item (-1), and setModelData writes nothing for -1, so
        // opening and closing the pop-up on an unresolved cell leaves it unchanged.
        const QVariant v = index.data(Qt::EditRole);
        static_cast<QComboBox*>(editor)->setCurrentIndex(v.isValid() ? v.toInt() : -1);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const int chosen = static_cast<QComboBox*>(editor)->currentIndex();
        if (chosen >= 0)
            model->setData(index, chosen, Qt::EditRole);
    }

private:
    MBInspTableModel* model_;
};

} // namespace

MBInspTableModel::MBInspTableModel(QStringList titles, Source source, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), source_(std::move(source))
{
}

void MBInspTableModel::reload(QAbstractItemView* view)
{
    // The reset drops the selection, so the row numbers are saved first. Numbers are kept, not
    // items: after rows have moved, the same positions are selected again, and rows past the new
    // end are skipped.
    QList<int> rows;
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (selection)
        for (const QModelIndex& index : selection->selectedRows())
            rows << index.row();
    beginResetModel();
    endResetModel();
    if (!selection)
        return;
    const QSignalBlocker block(selection);
    for (int row : rows)
        if (row < rowCount())
            selection->select(index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int MBInspTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !source_.rows ? 0 : std::max(0, source_.rows());
}

int MBInspTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant MBInspTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !source_.value)
        return {};
    // Runs for every role the view asks about, even those answered with nothing, so the source's
    // value call should stay cheap.
    const QVariant v = source_.value(index.column(), index.row());
    if (check_.contains(index.column())) {
        // Only 1 counts as checked; an invalid value shows no box at all.
        if (role == Qt::CheckStateRole)
            return v.isValid() ? QVariant(v.toInt() == 1 ? Qt::Checked : Qt::Unchecked) : QVariant();
        return {};
    }
    if (const auto menu = menus_.constFind(index.column()); menu != menus_.constEnd()) {
        if (role == Qt::EditRole)
            return v;
        if (role == Qt::DisplayRole && v.isValid())
            return (*menu)(index.row()).value(v.toInt());
        return {};
    }
    if (v.userType() == QMetaType::QImage)
        return role == Qt::DecorationRole ? v : QVariant();
    return role == Qt::DisplayRole || role == Qt::EditRole ? v : QVariant();
}

bool MBInspTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !source_.setValue || !editable_.contains(index.column()))
        return false;
    if (check_.contains(index.column())) {
        if (role != Qt::CheckStateRole)
            return false;
        // Qt sends Qt::Checked, which is 2, while the source takes 1 or 0: 2 becomes 1 and
        // everything else, 1 (partially checked) included, becomes 0.
        source_.setValue(value.toInt() == Qt::Checked ? 1 : 0, index.column(), index.row());
    } else {
        if (role != Qt::EditRole)
            return false;
        source_.setValue(value, index.column(), index.row());
    }
    // A source may change other cells of the row along with the edited one, so the full row is
    // announced.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags MBInspTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (editable_.contains(index.column()))
        f |= check_.contains(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

void MBInspTableModel::setMenuColumn(QAbstractItemView* view, int column, MenuTitles titles)
{
    menus_.insert(column, std::move(titles));
    // setEditableColumns replaces the whole set, so it has to run before this insert, or the
    // column loses its pop-up.
    editable_.insert(column);
    if (view)
        view->setItemDelegateForColumn(column, new MenuCellDelegate(this, view));
}

QStringList MBInspTableModel::menuTitles(int column, int row) const
{
    const auto menu = menus_.constFind(column);
    return menu == menus_.constEnd() ? QStringList() : (*menu)(row);
}

QVariant MBInspTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titles_.value(section);
    return {};
}

QMimeData* MBInspTableModel::mimeData(const QModelIndexList& indexes) const
{
    if (!source_.writeRows)
        return nullptr;
    // A selected row appears once per column in the indexes, so duplicates are dropped and the
    // rows sorted.
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    return source_.writeRows(rows);
}

bool MBInspTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    if (!data || !source_.acceptDrop)
        return false;
    for (const QString& type : source_.mimeTypes)
        if (data->hasFormat(type))
            return true;
    return false;
}

bool MBInspTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    // Dropping on empty space gives row -1 and no parent, which counts as below the last row.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // A drop onto a row is a drop above it.
    const int target = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    return source_.acceptDrop(data, target);
}

int MBInspTableModel::selectedRow(const QAbstractItemView* view, int fallback)
{
    if (!view || !view->selectionModel())
        return fallback;
    const auto rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void MBInspTableModel::selectRowQuietly(QAbstractItemView* view, int row)
{
    if (!view || !view->selectionModel() || !view->model())
        return;
    const QSignalBlocker block(view->selectionModel());
    view->selectionModel()->clearSelection();
    // An out-of-range row leaves nothing selected, as the old selection is already cleared.
    if (row >= 0 && row < view->model()->rowCount())
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QMimeData* MBInspTableModel::rowDragData(const QString& type, const QList<int>& rows)
{
    if (rows.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(type, QByteArray::number(rows.constFirst()));
    return data;
}

int MBInspTableModel::draggedRow(const QMimeData* data, const QString& type)
{
    if (!data || !data->hasFormat(type))
        return -1;
    bool ok = false;
    const int row = data->data(type).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

// The drop position is a gap in the list before the move, the result an index after it. Taking the
// row out shifts later ones up, so moving down subtracts one: with 4 rows, from 0 to 3 gives 2,
// while from 3 to 1 gives 1. From 1 to 2 gives 1, its own place, hence -1. The position may equal
// count, the gap below the last row.
int MBInspTableModel::dropTarget(int from, int to, int count)
{
    if (from < 0 || from >= count || to < 0 || to > count || from == to)
        return -1;
    const int target = from < to ? to - 1 : to;
    return target == from ? -1 : target;
}
