/*
 * Keeps a chapter list and the marks of the time slider in step in both directions. set() rebuilds
 * the marks from a list, and followSliderMarks() rebuilds the list from the marks. Both first take
 * snapshots of the marks, from which receiver settings are given back by position. The lists are
 * changed under the lock, while the slider is called outside it.
 */
#include "media/players/movie/MediaPlayerAVFChapters.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <algorithm>
#include <cmath>

namespace {

QVariantList markSnapshots(const SliderUIObjectProtocol& slider)
{
    QVariantList snaps;
    for (const auto& mark : slider.markArray())
        snaps.append(mark->createSnapshot());
    return snaps;
}

// A mark takes the receiver settings of a snapshot (not its value); none: its receiver's defaults.
void applyReceiverSettings(SliderUIObjectMark& mark, const QVariant* snapshot)
{
    const auto receiver = mark.nodeReceiver();
    if (!receiver)
        return;
    QVariantMap snap = snapshot ? snapshot->toMap() : QVariantMap();
    snap.remove(QStringLiteral("mval"));
    // A snapshot that held nothing but "mval" is empty by now and also resets the receiver.
    if (snap.isEmpty())
        receiver->resetToDefault();
    else
        receiver->loadSnapshot(snap);
}

} // namespace

MediaPlayerAVFChapters::MediaPlayerAVFChapters(std::shared_ptr<SliderUIObjectProtocol> timeSlider)
    : timeSlider_(std::move(timeSlider))
{
}

void MediaPlayerAVFChapters::set(const QVariantList& list)
{
    loading_.store(true);
    auto& time = *timeSlider_;
    // Must be taken before the marks are deleted, as their receiver settings go with them.
    const QVariantList presets = markSnapshots(time);
    {
        std::lock_guard g(lock_);
        markPresets_ = presets;
        // Readers get an empty list during the rebuild, not chapters whose marks are gone.
        chapters_.clear();
    }
    time.deleteAllMarks();
    if (!list.isEmpty()) {
        for (const QVariant& entry : list) {
            bool ok = false;
            const double t = entry.toMap().value(QStringLiteral("time")).toDouble(&ok);
            if (ok && std::isfinite(t))
                time.createMarkWithRangedValue(t);
        }
        {
            std::lock_guard g(lock_);
            chapters_ = list;
        }
        const auto marks = time.markArray();
        // With two old marks and three new ones, the first two take over the old settings and the
        // third gets the defaults.
        for (int k = 0; k < marks.size(); ++k)
            applyReceiverSettings(*marks.at(k), k < presets.size() ? &presets.at(k) : nullptr);
    }
    loading_.store(false);
}

QVariantList MediaPlayerAVFChapters::list() const
{
    std::lock_guard g(lock_);
    return chapters_;
}

QVariantMap MediaPlayerAVFChapters::closestToTime(double t) const
{
    std::lock_guard g(lock_);
    for (const QVariant& c : chapters_) {
        const QVariantMap m = c.toMap();
        bool ok = false;
        // `ok` is read after the conversion that sets it. An entry without a time converts to 0
        // and would otherwise match t = 0.
        if (m.value(QStringLiteral("time")).toDouble(&ok) == t && ok)
            return m;
    }
    return {};
}

void MediaPlayerAVFChapters::followSliderMarks(double durationInSeconds)
{
    if (!(durationInSeconds > 0))
        return;
    auto& time = *timeSlider_;
    const auto marks = time.markArray();
    const QVariantList presets = markSnapshots(time);
    QList<double> kept, added;
    // Sorted out before the lock is taken: closestToTime() locks the same non-recursive mutex and
    // would block for good inside it.
    for (const auto& mark : marks)
        (closestToTime(mark->markValue()).isEmpty() ? added : kept).append(mark->markValue());
    bool newlyTitled = false;
    {
        std::lock_guard g(lock_);
        markPresets_ = presets;
        QVariantList remaining, removed;
        for (const QVariant& c : chapters_) {
            bool ok = false;
            const double t = c.toMap().value(QStringLiteral("time")).toDouble(&ok);
            (ok && kept.contains(t) ? remaining : removed).append(c);
        }
        int j = 0;
        // Pairs new marks with dropped chapters in order. With "A" at 5 s and "B" at 10 s,
        // dragging the first mark to 7 s drops "A" and adds 7, so "A" moves to 7 s.
        for (const double t : added) {
            QString title;
            if (j < removed.size()) {
                title = removed.at(j++).toMap().value(QStringLiteral("title")).toString();   // a moved mark
            } else {
                QVariantList titles;
                // `remaining` already holds the chapters added in earlier rounds, so two new marks
                // in one pass get different titles.
                for (const QVariant& c : remaining)
                    titles.append(c.toMap().value(QStringLiteral("title")));
                title = uniqueStringWithBase(QStringLiteral("New Chapter"), titles);
                newlyTitled = true;
            }
            remaining.append(QVariantMap{{QStringLiteral("time"), t}, {QStringLiteral("title"), title}});
        }
        // New entries were appended at the end; sorting restores time order, and chapters with
        // equal times keep their sequence.
        std::stable_sort(remaining.begin(), remaining.end(), [](const QVariant& a, const QVariant& b) {
            return a.toMap().value(QStringLiteral("time")).toDouble() < b.toMap().value(QStringLiteral("time")).toDouble();
        });
        chapters_ = remaining;
    }
    // Runs only when more marks were added than chapters dropped, and after the lock is released
    // because it calls into the receivers.
    if (newlyTitled)
        for (int k = 0; k < marks.size(); ++k)
            applyReceiverSettings(*marks.at(k), k < presets.size() ? &presets.at(k) : nullptr);
}
