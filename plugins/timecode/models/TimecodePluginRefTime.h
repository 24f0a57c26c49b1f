#pragma once
// One named reference time of a timecode plugin ("Act 2" at 00:12:30:00), and the search the
// plugin runs on every new time: the last reference at or before it. Names are meant to be unique
// within one list; times need not be.
//
// Threads: any. The name sits behind its own leaf lock, the time is atomic; the list that holds
// the references (TimecodeEngine::refTimes) has its own reader/writer lock.
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

class TimecodePluginRefTime {
public:
    using Ptr = std::shared_ptr<TimecodePluginRefTime>;
    // What the search answers when no reference is at or before the time.
    static constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

    // A null name is none.
    static Ptr create(const QString& name = QString(), double time = 0);
    TimecodePluginRefTime() = default;

    QString name() const;
    void setName(const QString& name);
    double time() const { return time_.load(); }
    void setTime(double seconds);   // NaN and infinities are refused

    // {"n": name (only when there is one), "t": seconds}
    QVariantMap createSnapshot() const;
    // Name "n" (none when missing), time "t" (0 when missing or not a finite number).
    void loadSnapshot(const QVariantMap& snapshot);
    // Older snapshots kept times one frame early: "t" + 1 / fps. Ignored for a rate of 0.
    void loadLegacySnapshot(const QVariantMap& snapshot, double fps);

    // The index of the reference with the greatest time at or before t, the first of several with
    // that time; kNotFound for none. `sorted`: the list is in ascending time (a binary search),
    // else one pass in list order.
    static std::int64_t indexOfLastRefTimeAtOrBefore(double t, const QList<Ptr>& refs, bool sorted);

private:
    mutable std::mutex lock_;   // leaf: name_
    QString name_;
    std::atomic<double> time_{0};
};
