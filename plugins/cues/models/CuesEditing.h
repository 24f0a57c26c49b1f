#pragma once
// The engine's own edits of its lists: cues made or added with the list's description and the
// engine as delegate, cues taken out (top-level ones, or sub-cues out of their groups) and torn
// down, target data sources made on "/<list>/<name>" with the next free name and taken off, cues
// of one target that share a time step moved apart, and the starter content. The edits a
// performer starts (CueListEditing) build on these. The engine owns one and forwards its calls;
// it reaches the engine through its public calls.
//
// Main thread (also while a snapshot is applied or a CSV is imported).
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSource.h"
#include "platform/basics/PLTime.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

class CuesEngine;
class CuesListSettings;

class CuesEditing {
public:
    using CuePtr = CueValue::Ptr;
    using DataSourcePtr = CueValueDataSource::Ptr;

    // `engine` owns this object and `settings` and outlives both (non-owning). The wall clock is
    // handed to every new data source (its event rule); empty for the application's own.
    CuesEditing(CuesEngine& engine, const CuesListSettings& settings, PLSecondsClock wallClock)
        : engine_(engine), settings_(settings), wallClock_(std::move(wallClock))
    {
    }
    CuesEditing(const CuesEditing&) = delete;
    CuesEditing& operator=(const CuesEditing&) = delete;

    CuePtr createCueAtTime(double time);   // a non-finite time is 0
    void addCue(const CuePtr& cue);
    // Without the resort that follows: the caller resorts once.
    void removeCuesWithoutResort(const QList<CuePtr>& cues);
    void removeAllCues();

    DataSourcePtr createDataSourceOfType(std::int64_t type, const QString& baseName);
    void removeDataSource(const DataSourcePtr& ds);

    void validateCueValues();
    void resetToDefault();

private:
    CuesEngine& engine_;                   // non-owning: the owner
    const CuesListSettings& settings_;     // non-owning: the owner's
    const PLSecondsClock wallClock_;
};
