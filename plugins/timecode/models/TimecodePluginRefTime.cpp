/*
 * Keeps a named point in time, saves and restores it as a small map, and finds the latest point at
 * or before a given time in a list. The name is guarded by lock_ and the time is stored apart from
 * it, so a reader during a load can see the new name with the old time.
 */
#include "plugins/timecode/models/TimecodePluginRefTime.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <cmath>

namespace {
const QString kName = QStringLiteral("n");
const QString kTime = QStringLiteral("t");

QString nameIn(const QVariantMap& snapshot) { return PLSnapshotValue::string(snapshot.value(kName)).value_or(QString()); }
double timeIn(const QVariantMap& snapshot) { return PLSnapshotValue::number(snapshot.value(kTime)).value_or(0.0); }
} // namespace

TimecodePluginRefTime::Ptr TimecodePluginRefTime::create(const QString& name, double time)
{
    auto r = std::make_shared<TimecodePluginRefTime>();
    r->setName(name);
    r->setTime(time);
    return r;
}

QString TimecodePluginRefTime::name() const
{
    std::lock_guard g(lock_);
    return name_;
}

void TimecodePluginRefTime::setName(const QString& name)
{
    std::lock_guard g(lock_);
    name_ = name;
}

// NaN and infinities leave the old time standing.
void TimecodePluginRefTime::setTime(double seconds)
{
    if (std::isfinite(seconds))
        time_.store(seconds);
}

QVariantMap TimecodePluginRefTime::createSnapshot() const
{
    QVariantMap s;
    // One copy serves both the test and the insert, so a rename in between can't split them. A
    // null name is left out and loads back as null.
    const QString n = name();
    if (!n.isNull())
        s.insert(kName, n);
    s.insert(kTime, time());
    return s;
}

void TimecodePluginRefTime::loadSnapshot(const QVariantMap& snapshot)
{
    // A missing key resets its field, to a null name or time 0, and doesn't keep the old value.
    setName(nameIn(snapshot));
    time_.store(timeIn(snapshot));
}

// Adds one frame to the stored time: 9 at 30 fps becomes 9.0333. An unusable rate returns before
// anything is changed.
void TimecodePluginRefTime::loadLegacySnapshot(const QVariantMap& snapshot, double fps)
{
    if (fps == 0 || !std::isfinite(fps))
        return;
    setName(nameIn(snapshot));
    const double t = timeIn(snapshot) + 1.0 / fps;
    time_.store(std::isfinite(t) ? t : 0.0);
}

// Among equal times both ways give the lowest index: for 1, 3, 3, 7 and t = 5 the answer is 1.
// With sorted set, the list must ascend.
std::int64_t TimecodePluginRefTime::indexOfLastRefTimeAtOrBefore(double t, const QList<Ptr>& refs, bool sorted)
{
    const qsizetype n = refs.size();
    if (n == 0 || std::isnan(t))
        return kNotFound;
    // A null entry counts as infinitely late, so no finite t selects it; in a sorted list it
    // belongs at the end.
    const auto timeAt = [&](qsizetype i) { return refs.at(i) ? refs.at(i)->time() : std::numeric_limits<double>::infinity(); };
    if (!sorted) {
        std::int64_t best = kNotFound;
        double bestTime = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const double x = timeAt(i);
            // The kNotFound test lets a first match below zero beat the initial bestTime of 0.
            if (x <= t && (best == kNotFound || x > bestTime)) {
                best = i;
                bestTime = x;
            }
        }
        return best;
    }
    qsizetype candidate;
    // Settling both ends first gives the search its bracket, and a single entry never reaches it.
    if (t >= timeAt(n - 1)) {
        candidate = n - 1;
    } else if (t < timeAt(0)) {
        return kNotFound;
    } else {
        qsizetype low = 0, high = n - 1;   // low's time <= t < high's time
        while (high - low > 1) {
            const qsizetype middle = low + (high - low) / 2;
            if (timeAt(middle) <= t)
                low = middle;
            else
                high = middle;
        }
        candidate = low;
    }
    // The search may land on any of several equal times, so step back to the first.
    while (candidate > 0 && timeAt(candidate - 1) == timeAt(candidate))
        --candidate;
    return candidate;
}
