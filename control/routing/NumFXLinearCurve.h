#pragma once
// A curve of straight segments between its nodes, kept in ascending time: flat before the first
// node and after the last. Its snapshot has the keys of the curve models ("pointsArray" of node
// dictionaries with "waveformType" 0, "point.x", "point.y"; "autospace", "visible", "locked").
//
// Threads: as NumFXCurve; the nodes sit behind a reader/writer lock.
#include "control/routing/NumFXCurve.h"

#include <QList>

#include <atomic>
#include <shared_mutex>

class NumFXLinearCurve : public NumFXCurve {
public:
    // Snapshots hold at most this many nodes.
    static constexpr qsizetype kMaxNodes = 4096;

    void addNodeAtPoint(const QPointF& point) override;
    double evaluateAtTime(double time) const override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override { deleted_.store(true); }
    bool deleted() const { return deleted_.load(); }
    QList<QPointF> nodes() const;

private:
    mutable std::shared_mutex lock_;
    QList<QPointF> nodes_;
    bool autospace_ = false;
    bool visible_ = true;
    bool locked_ = false;
    std::atomic<bool> deleted_{false};
};
