#pragma once
// The curve of the lookup-curve modifier as it sees it: a function of time made of nodes (time,
// value), evaluated at the incoming value, with the curve's own snapshot. The curve model of the
// interface implements it; NumFXLinearCurve is the plain curve the modifier makes when no maker
// is set on RoutingSeams::createNumFXCurve.
//
// Threads: evaluateAtTime on the evaluating threads, without allocating; edits and snapshots on
// the main thread or a loading snapshot.
#include <QPointF>
#include <QVariantMap>

class NumFXCurve {
public:
    virtual ~NumFXCurve() = default;

    virtual void addNodeAtPoint(const QPointF& point) = 0;   // x time, y value
    // 0 once torn down.
    virtual double evaluateAtTime(double time) const = 0;
    virtual QVariantMap createSnapshot() const = 0;
    // Values of the wrong type, NaN and infinities keep what is set.
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;
    virtual void prepareToBeDeleted() = 0;
};
