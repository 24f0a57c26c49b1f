/*
 * Interpolates between the two nodes around the asked time, found by binary search. That search
 * needs ascending times, so addNodeAtPoint inserts in place and loadSnapshot sorts before it swaps
 * the list in. Evaluations and snapshots share the lock; edits take it alone.
 */
#include "control/routing/NumFXLinearCurve.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

const QString kPointsKey = QStringLiteral("pointsArray");
const QString kAutospaceKey = QStringLiteral("autospace");
const QString kVisibleKey = QStringLiteral("visible");
const QString kLockedKey = QStringLiteral("locked");
const QString kTypeKey = QStringLiteral("waveformType");
const QString kXKey = QStringLiteral("point.x");
const QString kYKey = QStringLiteral("point.y");

bool byTime(const QPointF& a, const QPointF& b)
{
    return a.x() < b.x();
}

} // namespace

void NumFXLinearCurve::addNodeAtPoint(const QPointF& point)
{
    if (deleted() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    std::unique_lock g(lock_);
    if (nodes_.size() >= kMaxNodes)
        return;
    // upper_bound places a node after those of equal time, so they keep their order of insertion:
    // 0.5 added to times 0, 0.5, 1 goes to index 2.
    nodes_.insert(std::upper_bound(nodes_.cbegin(), nodes_.cend(), point, byTime) - nodes_.cbegin(), point);
}

double NumFXLinearCurve::evaluateAtTime(double t) const
{
    if (deleted())
        return 0.0;
    // NaN fails both end checks below, and the search would then return the end iterator, which
    // must not be dereferenced.
    if (std::isnan(t))
        return std::numeric_limits<double>::quiet_NaN();
    std::shared_lock g(lock_);
    const QList<QPointF>& n = nodes_;
    if (n.isEmpty())
        return 0.0;
    if (t <= n.first().x())
        return n.first().y();
    if (t >= n.last().x())
        return n.last().y();
    // Here first.x < t < last.x, so next is neither the first node nor the end, and next - 1
    // exists. With nodes (0, 1) and (1, 0), t = 0.25 gives 1 + 0.25 / 1 * (0 - 1) = 0.75.
    const auto next = std::upper_bound(n.cbegin(), n.cend(), QPointF(t, 0.0), byTime);
    const QPointF b = *next;
    const QPointF a = *(next - 1);
    const double span = b.x() - a.x();
    return span > 0.0 ? a.y() + (t - a.x()) / span * (b.y() - a.y()) : b.y();
}

QList<QPointF> NumFXLinearCurve::nodes() const
{
    std::shared_lock g(lock_);
    return nodes_;
}

QVariantMap NumFXLinearCurve::createSnapshot() const
{
    std::shared_lock g(lock_);
    QVariantList points;
    for (const QPointF& p : nodes_)
        points.append(QVariantMap{{kTypeKey, qint64(0)}, {kXKey, p.x()}, {kYKey, p.y()}});
    return {{kPointsKey, points}, {kAutospaceKey, autospace_}, {kVisibleKey, visible_}, {kLockedKey, locked_}};
}

void NumFXLinearCurve::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    QList<QPointF> points;
    const QVariant raw = snapshot.value(kPointsKey);
    if (raw.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& v : raw.toList()) {
            // Counts accepted nodes, so rejected entries do not use up the limit.
            if (points.size() >= kMaxNodes)
                break;
            const QVariantMap node = v.toMap();
            const auto x = PLSnapshotValue::number(node.value(kXKey));
            const auto y = PLSnapshotValue::number(node.value(kYKey));
            if (x && y)
                points.append(QPointF(*x, *y));
        }
    }
    // Sorted before the lock is taken, so evaluations wait only for the assignment. The sort is
    // stable: nodes of equal time keep their order in the list.
    std::stable_sort(points.begin(), points.end(), byTime);
    std::unique_lock g(lock_);
    if (!points.isEmpty())
        nodes_ = points;
    autospace_ = PLSnapshotValue::boolean(snapshot.value(kAutospaceKey)).value_or(autospace_);
    visible_ = PLSnapshotValue::boolean(snapshot.value(kVisibleKey)).value_or(visible_);
    locked_ = PLSnapshotValue::boolean(snapshot.value(kLockedKey)).value_or(locked_);
}
