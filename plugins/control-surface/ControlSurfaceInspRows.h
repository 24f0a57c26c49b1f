#pragma once
// The rows of one table of the control-surface inspector: which list index (of the panel's items,
// or of its expressions) each row shows, in the table's sort ("index", "key", "sendEnabled",
// "type"; empty: unsorted), made again at each refresh so that a table's count never moves under
// it, and whether rows may be dragged in that order. Holds no items. Main thread.
#include <QList>
#include <QString>

#include <functional>

class ControlSurfaceInspRows {
public:
    // What a sort by a column reads of one list entry.
    struct Entry {
        QString key;
        bool sendEnabled = false;
        QString type;
    };

    // The rows of a list of `count` entries; `entries` is asked only for a sort by a column (a
    // stable sort; entries beyond `count` are left out).
    void rebuild(int count, const std::function<QList<Entry>()>& entries);
    void clear() { rows_.clear(); }

    int count() const { return int(rows_.size()); }
    // The list index of a row; -1 outside.
    int listIndexAtRow(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row) : -1; }
    int rowOfListIndex(int index) const { return index < 0 ? -1 : int(rows_.indexOf(index)); }

    const QString& sortKey() const { return sortKey_; }
    bool ascending() const { return ascending_; }
    // Takes effect at the next rebuild.
    void setSort(const QString& key, bool ascending);
    // A click on the column `key` sorts ascending, a second click on it turns the order round.
    bool ascendingAfterClickOn(const QString& key) const { return sortKey_ == key ? !ascending_ : true; }
    // Rows are dragged to reorder only while the order is the list's.
    bool mayWriteRows() const;

private:
    QList<int> rows_;
    QString sortKey_;
    bool ascending_ = true;
};
