#pragma once
// One key of an ordering: results and nodes sort by a list of these, the first key first.
// A plain value.
#include <QString>

struct PLSortDescriptor {
    QString key;
    bool ascending = true;

    bool operator==(const PLSortDescriptor& o) const { return key == o.key && ascending == o.ascending; }
};
