#pragma once
// The per-target cue lists the tick plays from, built whole by a resort and published to the tick
// (CuesPlayback::playTable_), so the tick never reads a list that is being rebuilt. Data sources come
// first in the user's order, then the layers (media cues). Immutable once published; any thread.
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

struct CuesPlayTable {
    struct Target {
        QString name;                        // the data source's node name or the layer's name
        CueValueDataSource::Ptr dataSource;  // null for a layer
        std::vector<CueValue::Ptr> cues;     // enabled cues of the target, by start time
        std::vector<double> starts;          // their start times
    };
    std::vector<Target> targets;
    std::size_t dataSourceCount = 0;
    double sliderMax = 0;                    // the span's end when the table was made
    QHash<QString, QList<CueValue::Ptr>> byName;
};
