#pragma once
// The band filters of an audio analysis engine: their list, their unique names ("Filter 1",
// "Filter 2", … or a base of the user's), adding (at most kMaxFilters), removing, the automatic
// spacing over the audible range and the three defaults.
//
// Threads: main, except that the analysis loop reads the list under its read lock (array()).
#include "plugins/audioanalysis/models/AABiquadDS.h"
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

// What the filters ask of their engine. Main thread.
class AAFilterBankHost {
public:
    virtual ~AAFilterBankHost() = default;
    virtual bool filterBankClosed() const = 0;   // the engine is torn down: nothing is added
    // A filter on the engine's node of that name; null when it cannot be made.
    virtual std::shared_ptr<AABiquadDS> makeFilterNamed(const QString& name) = 0;
    virtual void filterBankChanged() = 0;   // the list changed (the delegate is told)
};

class AAFilterBank {
public:
    static constexpr int kMaxFilters = 128;   // a snapshot's extra filters are dropped with a log

    // Frequency and width of every filter laid out by autospaceAll for n filters.
    struct Placement {
        float frequency;
        float width;
    };
    // n = 1: 5000 Hz, 1.5 octaves; else width 10/(n-1) in 0.15 ... 2 and log-spaced from 250 Hz
    // (200 Hz for 4 to 7, 120 Hz for 8 or more) up to below 20 kHz.
    static QList<Placement> autospacePlacements(qsizetype n);

    // `host` outlives this (the engine owns it).
    explicit AAFilterBank(AAFilterBankHost& host) : host_(host) {}

    MutLockArray<std::shared_ptr<AABiquadDS>>& array() { return filters_; }
    QList<std::shared_ptr<AABiquadDS>> filters() const;   // a copy, list order
    bool isThisNameUnique(const QString& name) const;
    QString nextUnqiueFilterNameForBasePath(const QString& base) const;
    // Null once closed or at kMaxFilters. Base null or "Filter" gives "Filter 1", "Filter 2", …;
    // another base itself, then "<base> 1", …
    std::shared_ptr<AABiquadDS> addFilterWithName(const QString& base);
    void removeFilter(const std::shared_ptr<AABiquadDS>& filter);
    void removeFilterAtIndex(qsizetype index);   // -1 or out of range: nothing
    void removeInspectedBiquadDS();
    void autospaceAllFilters();
    // Takes every filter out and tears it down.
    void removeAllFilters();
    // The filters' snapshots in list order, and back: the list keeps its first filters and their
    // nodes, adds or drops the rest (past kMaxFilters dropped with a log) and each loads its entry.
    QVariantList createSnapshots() const;
    void loadSnapshots(QVariantList entries);
    // Filter 1 (200 Hz, 1.5), Filter 2 (1200 Hz, 1.5), Filter 3 (8000 Hz, 2.0).
    void prepareDefaultFilters();

private:
    AAFilterBankHost& host_;
    MutLockArray<std::shared_ptr<AABiquadDS>> filters_;
};
