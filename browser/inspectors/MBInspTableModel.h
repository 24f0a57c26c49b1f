#pragma once
// The table model of the media-bin and media-page inspectors' tables: rows, values and edits are
// the owning controller's (its data-source calls), so the controller stays the one place that
// reads the bin or page. Check-box columns show and take Qt::CheckState.
//
// Main thread only.
#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

#include <functional>

class MBInspTableModel : public QAbstractTableModel {
public:
    struct Source {
        std::function<int()> rows;
        std::function<QVariant(int column, int row)> value;
        std::function<void(const QVariant& value, int column, int row)> setValue;   // may be empty
    };

    MBInspTableModel(QStringList titles, Source source, QObject* parent = nullptr);

    // Columns whose cells are edited (text or check box) and those shown as check boxes.
    void setEditableColumns(const QSet<int>& columns) { editable_ = columns; }
    void setCheckColumns(const QSet<int>& columns) { check_ = columns; }
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList titles_;
    Source source_;
    QSet<int> editable_;
    QSet<int> check_;
};
