#pragma once
// The table model of the media-bin and media-page inspectors' tables: rows, values and edits are
// the owning controller's (its data-source calls), so the controller stays the one place that
// reads the bin or page. Check-box columns show and take Qt::CheckState.
//
// Main thread only.
#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>

class QAbstractItemView;
class QMimeData;

#include <functional>

class MBInspTableModel : public QAbstractTableModel {
public:
    struct Source {
        std::function<int()> rows;
        std::function<QVariant(int column, int row)> value;
        std::function<void(const QVariant& value, int column, int row)> setValue;   // may be empty
        // Drag and drop of rows (optional): the types, the data of the dragged rows, a drop above a row.
        QStringList mimeTypes;
        std::function<QMimeData*(const QList<int>& rows)> writeRows;
        std::function<bool(const QMimeData* data, int row)> acceptDrop;
    };

    MBInspTableModel(QStringList titles, Source source, QObject* parent = nullptr);

    // Columns whose cells are edited (text or check box) and those shown as check boxes.
    void setEditableColumns(const QSet<int>& columns) { editable_ = columns; }
    void setCheckColumns(const QSet<int>& columns) { check_ = columns; }
    // A column whose value is an index into the row's menu: shown as the item's title, edited with
    // a pop-up of the titles (a row without titles has no pop-up). Installs the view's editor.
    using MenuTitles = std::function<QStringList(int row)>;
    void setMenuColumn(QAbstractItemView* view, int column, MenuTitles titles);
    QStringList menuTitles(int column, int row) const;
    // Counts and reads every row again; the view's selected rows stay selected (quietly) while they exist.
    void reload(QAbstractItemView* view = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override { return source_.mimeTypes; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    // ---- shared by the inspectors' tables
    // The single selected row of the view (-1: none), or `fallback` without a view.
    static int selectedRow(const QAbstractItemView* view, int fallback);
    // Selects the row (or nothing when negative) without telling the selection's observers.
    static void selectRowQuietly(QAbstractItemView* view, int row);
    // A row drag's payload (the first row's number) and the row read back (-1 when none).
    static QMimeData* rowDragData(const QString& type, const QList<int>& rows);
    static int draggedRow(const QMimeData* data, const QString& type);
    // Where a row dropped above row `to` of `count` rows lands (-1 when it stays in place).
    static int dropTarget(int from, int to, int count);

private:
    QStringList titles_;
    Source source_;
    QSet<int> editable_;
    QSet<int> check_;
    QHash<int, MenuTitles> menus_;
};

#include "platform/foundation/MainThread.h"
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/workspace/InspObject.h"

// A control's action for an inspector's controller: run on main while the inspector lives.
template <class Fn>
PLUIAction mbInspAction(InspectorObject* inspector, Fn fn)
{
    std::weak_ptr<InspectorObject> weak = inspector->sharedInspector();
    return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([weak, fn] {
            if (const auto self = weak.lock(); self && !self->deleted())
                fn();
        }, true);
    };
}
