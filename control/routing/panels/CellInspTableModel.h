#pragma once
// The table model of the inspector tabs' tables (receivers, presets): rows, values and edits are
// the tab controller's, so the controller stays the one place that reads the item. Check-box
// columns show and take 0 or 1; a menu column shows the title of the item its value indexes and
// edits with a pop-up of the titles. A drop onto a row is a drop above it.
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
        std::function<QMimeData*(int row)> writeRow;
        std::function<bool(const QMimeData* data, int row)> acceptDrop;
    };

    CellInspTableModel(QStringList titles, Source source, QObject* parent = nullptr);

    void setEditableColumns(const QSet<int>& columns) { editable_ = columns; }
    void setCheckColumns(const QSet<int>& columns) { check_ = columns; }
    // Installs the pop-up editor in the view's column.
    void setMenuColumn(QAbstractItemView* view, int column, QStringList titles);
    QStringList menuTitles(int column) const { return menus_.value(column); }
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
    static int selectedRow(const QAbstractItemView* view);
    // Selects exactly these rows (none for an empty list) without telling the selection's observers.
    static void selectRowsQuietly(QAbstractItemView* view, const QList<int>& rows);

private:
    QStringList titles_;
    Source source_;
    QSet<int> editable_;
    QSet<int> check_;
    QHash<int, QStringList> menus_;
};
