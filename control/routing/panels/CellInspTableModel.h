#pragma once
// The table model of the item inspector tabs' and media-bin inspectors' tables: rows, values and edits are
// the tab controller's, so the controller stays the one place that reads the item. Check-box
// columns show 0, 1 or -1 (mixed) and take 0 or 1; a menu column shows the title of the item its value indexes and
// edits with a pop-up of the titles (a row without titles has no pop-up); an image value is the
// cell's decoration. A drop onto a row is a drop above it.
// Main thread only.
#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QMimeData;

class CellInspTableModel : public QAbstractTableModel {
public:
    struct Source {
        std::function<int()> rows;
        std::function<QVariant(int column, int row)> value;
        std::function<void(const QVariant& value, int column, int row)> setValue;
        QString dragType;   // empty: no reorder by drag
        QStringList dropTypes;   // more types a drop may carry
        std::function<QMimeData*(int row)> writeRow;   // the first dragged row
        std::function<QMimeData*(const QList<int>& rows)> writeRows;   // all of them, ascending; instead of writeRow when set
        std::function<bool(const QMimeData* data, int row)> acceptDrop;
        // Instead of acceptDrop when set: also tells a drop onto the row from one above it.
        std::function<bool(const QMimeData* data, int row, bool ontoRow)> acceptDropOnto;
        // The drop's result goes back to Qt; otherwise a drop is never reported done, so a moving
        // source never removes what the controller already moved.
        bool reportDrop = false;
    };

    CellInspTableModel(QStringList titles, Source source, QObject* parent = nullptr);
    // A tab controller's source: its numberOfRows, objectValue and setObjectValue, and a reorder of
    // its rows by a drag of `dragType` through its writeRow and acceptDrop.
    template <class Controller>
    static Source controllerSource(Controller* c, const char* dragType);

    void setEditableColumns(const QSet<int>& columns) { editable_ = columns; }
    void setCheckColumns(const QSet<int>& columns) { check_ = columns; }
    // Installs the pop-up editor in the view's column; the titles may differ from row to row.
    using MenuTitles = std::function<QStringList(int row)>;
    void setMenuColumn(QAbstractItemView* view, int column, QStringList titles);
    void setMenuColumn(QAbstractItemView* view, int column, MenuTitles titles);
    QStringList menuTitles(int column, int row = -1) const;
    // Counts and reads every row again; the selected rows that still exist stay selected, quietly.
    void reload(QAbstractItemView* view = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    // The selected rows of the view, ascending; the first of them or -1.
    static QList<int> selectedRows(const QAbstractItemView* view);
    // `fallback` without a view or selection.
    static int selectedRow(const QAbstractItemView* view, int fallback = -1);
    // Selects exactly these rows (none for an empty list) without telling the selection's observers.
    static void selectRowsQuietly(QAbstractItemView* view, const QList<int>& rows);
    static void selectRowQuietly(QAbstractItemView* view, int row) { selectRowsQuietly(view, row >= 0 ? QList<int>{row} : QList<int>()); }

private:
    QStringList titles_;
    Source source_;
    QSet<int> editable_;
    QSet<int> check_;
    QHash<int, MenuTitles> menus_;
};

template <class Controller>
CellInspTableModel::Source CellInspTableModel::controllerSource(Controller* c, const char* dragType)
{
    Source source;
    source.rows = [c] { return c->numberOfRows(); };
    source.value = [c](int column, int row) { return c->objectValue(column, row); };
    source.setValue = [c](const QVariant& value, int column, int row) { c->setObjectValue(value, column, row); };
    source.dragType = QString::fromLatin1(dragType);
    source.writeRow = [c](int row) { return c->writeRow(row); };
    source.acceptDrop = [c](const QMimeData* data, int row) { return c->acceptDrop(data, row); };
    return source;
}
