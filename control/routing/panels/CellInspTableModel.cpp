/*
 * Serves a flat table whose cells live elsewhere: each count, value, edit and drop is forwarded to
 * the callbacks in `source_`, and the model itself keeps only titles and column kinds. A column's
 * kind (check box, menu, image or plain) decides which roles data answers and which role setData
 * takes. Menu columns are edited through a combo-box delegate that asks the model for its titles
 * and writes the chosen index back through setData. As no rows are cached, the owner calls reload
 * after its rows change, and the selection is carried over by row number.
 */
#include "control/routing/panels/CellInspTableModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
// The pop-up of a menu column: the chosen index goes back to the model as the cell's value.
class MenuCellDelegate : public QStyledItemDelegate {
public:
    MenuCellDelegate(CellInspTableModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QStringList titles = model_->menuTitles(index.column(), index.row());
        if (titles.isEmpty())
            return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(titles);
        // A choice from the pop-up is taken at once, as a menu's is, not only when the editor loses
        // the focus; a value that reloads the table has closed the editor already.
        auto* self = const_cast<MenuCellDelegate*>(this);
        // `activated` fires only on a user's choice, so setEditorData can set the index without
        // causing a commit. The const_cast is needed because createEditor is const while the
        // signals are not.
        QObject::connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            if (box->isVisible())
                emit self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // An invalid value leaves the box with nothing chosen (-1), and setModelData skips -1, so
        // opening and leaving such a cell writes nothing.
        const QVariant v = index.data(Qt::EditRole);
        static_cast<QComboBox*>(editor)->setCurrentIndex(v.isValid() ? v.toInt() : -1);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (const int chosen = static_cast<QComboBox*>(editor)->currentIndex(); chosen >= 0)
            model->setData(index, chosen, Qt::EditRole);
    }

private:
    CellInspTableModel* model_;
};
} // namespace

CellInspTableModel::CellInspTableModel(QStringList titles, Source source, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), source_(std::move(source))
{
}

void CellInspTableModel::setMenuColumn(QAbstractItemView* view, int column, QStringList titles)
{
    setMenuColumn(view, column, [titles = std::move(titles)](int) { return titles; });
}

// A column that is not a menu gives an empty list, which createEditor takes as no pop-up.
QStringList CellInspTableModel::menuTitles(int column, int row) const
{
    const auto menu = menus_.constFind(column);
    return menu == menus_.constEnd() ? QStringList() : (*menu)(row);
}

void CellInspTableModel::setMenuColumn(QAbstractItemView* view, int column, MenuTitles titles)
{
    menus_.insert(column, std::move(titles));
    // setEditableColumns replaces this whole set, so call it before setMenuColumn or include the
    // menu columns in it; otherwise their pop-ups stop opening.
    editable_.insert(column);
    if (view)
        view->setItemDelegateForColumn(column, new MenuCellDelegate(this, view));
}

void CellInspTableModel::reload(QAbstractItemView* view)
{
    // Read before the reset, which clears the selection. If rows 1 and 4 were selected and three
    // rows remain, only row 1 is selected again. Rows are matched by number, so after a reorder
    // the selection may cover other items.
    const QList<int> rows = selectedRows(view);
    beginResetModel();
    endResetModel();
    if (view) {
        QList<int> kept;
        for (int row : rows)
            if (row < rowCount())
                kept << row;
        selectRowsQuietly(view, kept);
    }
}

int CellInspTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children, as the table is flat; a negative count from the source
    // becomes 0.
    return parent.isValid() || !source_.rows ? 0 : std::max(0, source_.rows());
}

int CellInspTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant CellInspTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !source_.value)
        return {};
    // The source is asked for every role a view requests, including those that end up with no
    // answer, so its `value` callback runs often.
    const QVariant v = source_.value(index.column(), index.row());
    // Check boxes are tested first, so a column that is also a menu acts as a check box. An
    // invalid value shows no box at all, and no text appears beside one.
    if (check_.contains(index.column())) {
        if (role == Qt::CheckStateRole && v.isValid())
            return v.toInt() == 1 ? Qt::Checked : v.toInt() == -1 ? Qt::PartiallyChecked : Qt::Unchecked;
        return {};
    }
    // The edit role gives the raw index for the combo box, the display role its title: with titles
    // A and B, value 1 shows B. An index outside the list shows an empty text.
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

bool CellInspTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !source_.setValue || !editable_.contains(index.column()))
        return false;
    if (check_.contains(index.column())) {
        if (role != Qt::CheckStateRole)
            return false;
        // Qt::Checked becomes 1 and any other state 0, so the mixed state can be shown but not
        // written.
        source_.setValue(value.toInt() == Qt::Checked ? 1 : 0, index.column(), index.row());
    } else {
        if (role != Qt::EditRole)
            return false;
        source_.setValue(value, index.column(), index.row());
    }
    // The callback may have removed rows, so the row is checked again before it is announced. The
    // whole row is refreshed because one edit can change its other cells.
    if (index.row() < rowCount())
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags CellInspTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The flags are added for the invalid index too, which lets a view accept drops between rows
    // and in the empty area below them.
    if (!source_.dragType.isEmpty())
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (editable_.contains(index.column()))
        f |= check_.contains(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant CellInspTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titles_.value(section);
    return {};
}

QStringList CellInspTableModel::mimeTypes() const
{
    // Without a drag type the list is empty even if `dropTypes` is filled, and canDropMimeData
    // then refuses every drop.
    return source_.dragType.isEmpty() ? QStringList() : QStringList{source_.dragType} + source_.dropTypes;
}

QMimeData* CellInspTableModel::mimeData(const QModelIndexList& indexes) const
{
    if ((!source_.writeRow && !source_.writeRows) || indexes.isEmpty())
        return nullptr;
    QList<int> rows;
    // Views pass one index per selected cell, so a row of three columns arrives three times. Cells
    // on rows 4 and 2 give {2, 4} for writeRows, or just 2 for writeRow.
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    return source_.writeRows ? source_.writeRows(rows) : source_.writeRow(rows.constFirst());
}

bool CellInspTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    if (!data || (!source_.acceptDrop && !source_.acceptDropOnto))
        return false;
    for (const QString& type : mimeTypes())
        if (data->hasFormat(type))
            return true;
    return false;
}

bool CellInspTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Qt gives a row for a drop between rows, and -1 for one onto a cell or into empty space.
    // Between rows 2 and 3 the target is 3; onto row 2 it is 2, with `ontoRow` true; below the
    // last of five rows it is 5.
    const int target = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    const bool done = source_.acceptDropOnto ? source_.acceptDropOnto(data, target, row < 0 && parent.isValid())
                                             : source_.acceptDrop(data, target);
    return source_.reportDrop && done;
}

QList<int> CellInspTableModel::selectedRows(const QAbstractItemView* view)
{
    QList<int> rows;
    if (!view || !view->selectionModel())
        return rows;
    // Qt lists only rows selected across all columns here, so the view should select whole rows; a
    // partly selected row is left out.
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CellInspTableModel::selectedRow(const QAbstractItemView* view, int fallback)
{
    if (!view || !view->selectionModel())
        return fallback;
    const QList<int> rows = selectedRows(view);
    // `fallback` is not used for an empty selection: a view with a selection model but no selected
    // row gives -1.
    return rows.isEmpty() ? -1 : rows.constFirst();
}

void CellInspTableModel::selectRowsQuietly(QAbstractItemView* view, const QList<int>& rows)
{
    if (!view || !view->selectionModel() || !view->model())
        return;
    // The blocked signals also include those the view itself listens to for repainting, hence the
    // explicit viewport update at the end. The current index is not moved.
    const QSignalBlocker block(view->selectionModel());
    view->selectionModel()->clearSelection();
    for (int row : rows)
        if (row >= 0 && row < view->model()->rowCount())
            view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->viewport()->update();
}
