#pragma once
// How a list's cues follow their target data source: a renamed data source takes its cues'
// target names along (media cues and groups keep theirs), changed possible values carry each
// cue's index to its value's new place, and a changed type passes to the cues that target it
// (media cues keep theirs). Works on the cues given, sub-cues included. Main thread, as the data
// sources' reports.
#include "plugins/cues/models/CueValue.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <cstdint>

class CuesTargetFollow {
public:
    using CuePtr = CueValue::Ptr;
    static void renamed(const QList<CuePtr>& cues, const QString& oldName, const QString& newName);
    static void possibleValsChanged(const QList<CuePtr>& cues, const QString& name, const QVariantList& oldVals,
                                    const QVariantList& newVals);
    static void typeChanged(const QList<CuePtr>& cues, const QString& name, std::int64_t type);
};
