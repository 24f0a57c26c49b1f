#pragma once
// What a resort makes of a list's sorted cues: the per-target lists the tick plays (data sources
// in the user's order, then the layers; a layer named as a data source takes its entry), the time
// slider's span and its automatic marks, and each cue's time index (cues sharing a start share an
// index; a group takes its cues'). Main thread, as the resort; touches no engine state.
#include "plugins/cues/models/CuesPlayTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CuesPlayTableBuilder {
public:
    struct Input {
        QList<CueValue::Ptr> cues;                     // the top-level cues by start time
        QList<CueValue::Ptr> flat;                     // the enabled ones, groups expanded
        QList<CueValueDataSource::Ptr> dataSources;
        QStringList layers;                            // the host's layer names
        double startTime = 0;
        bool useClockTime = false;
        double displayFPS = 30;
        bool autoMarks = true;
        QList<double> marks;                           // kept when marks are not automatic
    };
    struct Result {
        std::shared_ptr<CuesPlayTable> table;
        double lo = 0, hi = 0;                          // the span; 0 … 0 without cues
        QList<double> marks;
    };
    // Sets the cues' time indexes as it goes.
    static Result build(const Input& in);
};
