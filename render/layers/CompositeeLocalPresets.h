#pragma once
// The composition tab's local presets (key "compController", preset type "CC"): the snapshot of
// every item not at its default, the quads, the tab views and the Core Image mode's settings, and
// its load in the order the items depend on. It keeps the tab views' last snapshots, kept current
// by the panel, so that a preset written from another thread (or without a panel) still records
// the tabs. Any thread; the snapshots and the description sit behind a leaf lock.
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <utility>

class CompositeeTabModel;

class CompositeeLocalPresets {
public:
    // `tab` is non-owning: it owns the presets and outlives them.
    explicit CompositeeLocalPresets(CompositeeTabModel& tab) : tab_(tab) {}

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // The tab views' last snapshots (outer, size/quad).
    std::pair<QVariantMap, QVariantMap> tabViewSnapshots() const;
    void setTabViewSnapshots(const QVariantMap& outer, const QVariantMap& inner);
    // "<description>, Tab View", or empty before the layer was named.
    QString tabViewDescription() const;
    void setTabViewDescription(const QString& description);

private:
    CompositeeTabModel& tab_;
    mutable std::mutex tabSnapLock_;   // a leaf: the two snapshots and the description
    QVariantMap outerTabSnap_;
    QVariantMap sizeQuadTabSnap_;
    QString tabViewDescription_;
};
