#pragma once
// A column of a themed table or outline: its identifier, whether its cells may be edited, and its
// PLNSTableHeaderCell. Column n of the table is column n of its model.
#include "ui/controls/views/PLNSTableHeaderCell.h"

#include <QString>

class PLNSTableColumn {
public:
    // A column made from a stored layout: its header cell becomes a PLNSTableHeaderCell with the
    // stored title.
    explicit PLNSTableColumn(const QString& identifier, const QString& title = {}) : identifier_(identifier), headerCell_(title) {}

    QString identifier() const { return identifier_; }
    PLNSTableHeaderCell& headerCell() { return headerCell_; }
    const PLNSTableHeaderCell& headerCell() const { return headerCell_; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

private:
    QString identifier_;
    PLNSTableHeaderCell headerCell_;
    bool editable_ = true;
};
