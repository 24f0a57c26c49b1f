#include "plugins/timing/models/TwoChannelMixerFade.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <utility>

void TwoChannelMixerFade::start(double from, std::optional<double> to, double now)
{
    std::lock_guard g(lock_);
    startVal_ = from;
    if (to && std::isfinite(*to))
        endVal_ = *to;
    startTime_ = now;
    running_ = true;
}

bool TwoChannelMixerFade::stop()
{
    std::lock_guard g(lock_);
    return std::exchange(running_, false);
}

bool TwoChannelMixerFade::running() const
{
    std::lock_guard g(lock_);
    return running_;
}

double TwoChannelMixerFade::startValue() const
{
    std::lock_guard g(lock_);
    return startVal_;
}

double TwoChannelMixerFade::endValue() const
{
    std::lock_guard g(lock_);
    return endVal_;
}

std::optional<TwoChannelMixerFade::Step> TwoChannelMixerFade::step(double now, double duration, double minEnv, double maxEnv)
{
    std::lock_guard g(lock_);
    if (!running_)
        return std::nullopt;
    Step s;
    const double t = now - startTime_;
    if (t > duration || !(duration > 0.0)) {
        s.value = endVal_;
        s.finished = true;
    } else {
        s.value = startVal_ + (endVal_ - startVal_) * t / duration;
    }
    if (s.value <= minEnv) {
        s.value = minEnv;
        s.finished = true;
    } else if (s.value >= maxEnv) {
        s.value = maxEnv;
        s.finished = true;
    }
    if (s.finished)
        running_ = false;
    return s;
}

double TwoChannelMixerLaw::volumeFor(double opacity, double minEnv, double maxEnv)
{
    return minEnv + opacity * (maxEnv - minEnv);
}

// ---------------------------------------------------------------- fade curve

TCMFadeCurve::TCMFadeCurve(std::initializer_list<QPointF> nodes)
{
    for (const QPointF& p : nodes)
        addNodeAtPoint(p);
}

double TCMFadeCurve::evaluateAtTime(double t) const
{
    std::lock_guard g(lock_);
    if (nodes_.empty() || !std::isfinite(t))
        return 0.0;
    if (t <= nodes_.front().x())
        return nodes_.front().y();
    if (t >= nodes_.back().x())
        return nodes_.back().y();
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        const QPointF& a = nodes_[i - 1];
        const QPointF& b = nodes_[i];
        if (t <= b.x()) {
            const double span = b.x() - a.x();
            return span > 0.0 ? a.y() + (b.y() - a.y()) * (t - a.x()) / span : b.y();
        }
    }
    return nodes_.back().y();
}

void TCMFadeCurve::addNodeAtPoint(const QPointF& point)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    std::lock_guard g(lock_);
    const auto at = std::upper_bound(nodes_.begin(), nodes_.end(), point.x(), [](double x, const QPointF& n) { return x < n.x(); });
    nodes_.insert(at, point);
}

QList<QPointF> TCMFadeCurve::points() const
{
    std::lock_guard g(lock_);
    return QList<QPointF>(nodes_.begin(), nodes_.end());
}

QVariantMap TCMFadeCurve::createSnapshot() const
{
    QVariantList nodes;
    for (const QPointF& p : points())
        nodes.append(QVariantMap{{QStringLiteral("waveformType"), qint64(0)},
                                 {QStringLiteral("point.x"), double(float(p.x()))},
                                 {QStringLiteral("point.y"), double(float(p.y()))},
                                 {QStringLiteral("useControlPoint"), false}});
    return {{QStringLiteral("pointsArray"), nodes},
            {QStringLiteral("autospace"), false},
            {QStringLiteral("visible"), true},
            {QStringLiteral("locked"), false}};
}

void TCMFadeCurve::loadSnapshot(const QVariantMap& snapshot)
{
    std::vector<QPointF> loaded;
    for (const QVariant& v : snapshot.value(QStringLiteral("pointsArray")).toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap n = v.toMap();
        bool okX = false, okY = false;
        const double x = n.value(QStringLiteral("point.x")).toDouble(&okX);
        const double y = n.value(QStringLiteral("point.y")).toDouble(&okY);
        if (okX && okY && std::isfinite(x) && std::isfinite(y))
            loaded.emplace_back(x, y);
    }
    if (loaded.empty())
        return;
    std::stable_sort(loaded.begin(), loaded.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    std::lock_guard g(lock_);
    nodes_ = std::move(loaded);
}
