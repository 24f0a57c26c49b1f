/*
 * Keeps the filter list and makes each structural change in two steps: the list is altered under
 * its write lock, then the filters taken out are torn down with the lock released, so the analysis
 * loop waits only for the list edit. Reading methods work on a copy from filters(). New filters
 * come from the host under a name unique in the list, also when defaults or snapshots are loaded.
 */
#include "plugins/audioanalysis/models/AAFilterBank.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>

QList<std::shared_ptr<AABiquadDS>> AAFilterBank::filters() const
{
    // The guard must outlive the copy, which is made before it is released on return.
    auto g = filters_.readGuard();
    return filters_.array();
}

bool AAFilterBank::isThisNameUnique(const QString& name) const
{
    // A null name counts as taken; an empty one that is not null is compared like the rest.
    if (name.isNull())
        return false;
    for (const auto& f : filters())
        if (f->nodeName() == name)
            return false;
    return true;
}

QString AAFilterBank::nextUnqiueFilterNameForBasePath(const QString& base) const
{
    const bool numbered = base.isEmpty() || base == QLatin1String("Filter");
    const QString stem = numbered ? QStringLiteral("Filter") : base;
    if (!numbered && isThisNameUnique(stem))
        return stem;
    // The lowest free number wins, so with "Filter 1" and "Filter 3" present the next is "Filter
    // 2". The loop ends because a finite list cannot hold every candidate.
    for (int i = 1;; ++i) {
        const QString candidate = QStringLiteral("%1 %2").arg(stem).arg(i);
        if (isThisNameUnique(candidate))
            return candidate;
    }
}

std::shared_ptr<AABiquadDS> AAFilterBank::addFilterWithName(const QString& base)
{
    if (host_.filterBankClosed())
        return nullptr;
    if (filters().size() >= kMaxFilters) {
        PLLog("\t\terr: %s, at most %d filters", __func__, kMaxFilters);
        return nullptr;
    }
    const QString name = nextUnqiueFilterNameForBasePath(base);
    auto filter = host_.makeFilterNamed(name);
    if (!filter)
        return nullptr;
    filters_.lockAddObject(filter);
    host_.filterBankChanged();
    return filter;
}

void AAFilterBank::removeFilter(const std::shared_ptr<AABiquadDS>& filter)
{
    if (!filter)
        return;
    bool removed = false;
    {
        // Only the call that really took the filter out goes on to tear it down, so a filter not
        // in this list is left alone.
        auto g = filters_.writeGuard();
        removed = filters_.array().removeOne(filter);
    }
    if (!removed)
        return;
    filter->prepareToBeDeleted();
    host_.filterBankChanged();
}

void AAFilterBank::removeFilterAtIndex(qsizetype index)
{
    // The copy keeps the filter alive while removeFilter works through a reference into it; a
    // reference into the live array would not survive the removal.
    const auto list = filters();
    if (index >= 0 && index < list.size())
        removeFilter(list.at(index));
}

void AAFilterBank::removeInspectedBiquadDS()
{
    QList<std::shared_ptr<AABiquadDS>> taken;
    {
        auto g = filters_.writeGuard();
        auto& a = filters_.array();
        // Going backwards, takeAt shifts only entries already visited.
        for (qsizetype i = a.size() - 1; i >= 0; --i)
            if (a.at(i)->inspected())
                taken.append(a.takeAt(i));
    }
    for (const auto& f : taken)
        f->prepareToBeDeleted();
    if (!taken.isEmpty())
        host_.filterBankChanged();
}

QList<AAFilterBank::Placement> AAFilterBank::autospacePlacements(qsizetype n)
{
    QList<Placement> out;
    if (n <= 0)
        return out;
    if (n == 1) {
        out.append({5000.0f, 1.5f});
        return out;
    }
    // Three filters give 10 / 2 = 5, cut to 2 octaves; 11 give 1; 128 give about 0.08, raised to
    // 0.15.
    const float width = std::clamp(10.0f / float(n - 1), 0.15f, 2.0f);
    const float low = n <= 3 ? 250.0f : (n <= 7 ? 200.0f : 120.0f);
    const float lo = std::log10(low), hi = std::log10(20000.0f);
    for (qsizetype k = 0; k < n; ++k) {
        // Dividing by n, not n - 1, keeps t under 1, so the last filter stays below 20 kHz. For n
        // = 2 the frequencies are 250 Hz and about 2236 Hz.
        const float t = float(k) / float(n);
        out.append({std::pow(10.0f, t * (hi - lo) + lo), width});
    }
    return out;
}

void AAFilterBank::autospaceAllFilters()
{
    const auto list = filters();
    const auto places = autospacePlacements(list.size());
    for (qsizetype k = 0; k < list.size(); ++k) {
        list.at(k)->setWidth(places.at(k).width);
        list.at(k)->setFrequency(places.at(k).frequency);
    }
}

void AAFilterBank::prepareDefaultFilters()
{
    // The old filters leave the list before the new ones are added, otherwise their names would
    // still be taken and the numbering would not start at 1.
    QList<std::shared_ptr<AABiquadDS>> taken;
    {
        auto g = filters_.writeGuard();
        taken.swap(filters_.array());
    }
    for (const auto& f : taken)
        f->prepareToBeDeleted();
    const Placement defaults[3] = {{200.0f, 1.5f}, {1200.0f, 1.5f}, {8000.0f, 2.0f}};
    for (const Placement& p : defaults)
        if (auto f = addFilterWithName(QStringLiteral("Filter"))) {
            f->setFrequency(p.frequency);
            f->setWidth(p.width);
        }
}

void AAFilterBank::removeAllFilters()
{
    QList<std::shared_ptr<AABiquadDS>> taken;
    {
        auto g = filters_.writeGuard();
        taken.swap(filters_.array());
    }
    for (const auto& f : taken)
        f->prepareToBeDeleted();
}

QVariantList AAFilterBank::createSnapshots() const
{
    QVariantList list;
    for (const auto& f : filters())
        list.append(f->createSnapshot());
    return list;
}

void AAFilterBank::loadSnapshots(QVariantList entries)
{
    if (entries.size() > kMaxFilters) {
        PLLog("\t\terr: %s, %lld filters, the first %d are kept", "loadLocalPresetSnapshot", qlonglong(entries.size()), kMaxFilters);
        entries = entries.mid(0, kMaxFilters);
    }
    // Surplus filters go from the end, so the remaining ones keep their index and match the entry
    // of the same index. With five filters and three entries the last two are torn down.
    QList<std::shared_ptr<AABiquadDS>> taken;
    {
        auto g = filters_.writeGuard();
        auto& a = filters_.array();
        while (a.size() > entries.size())
            taken.append(a.takeLast());
    }
    for (const auto& f : taken)
        f->prepareToBeDeleted();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Past the end of the list a filter is added under a default name before its entry is
        // loaded into it.
        auto f = filters_.lockObjectAtIndex(i);
        if (!f)
            f = addFilterWithName(QString());
        if (f)
            f->loadSnapshot(entries.at(i).toMap());
    }
}
