/*
 * Keeps the presets in one locked array. Some methods read the entries under the read lock, while
 * others take a copy through all() and call the presets with no list lock held. The loops skip
 * null entries, so the names and snapshots returned need not line up with list indices. Retiring
 * and moving are delegated to PLItemLists.
 */
#include "ui/items/PLUIObjectPresetList.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/PLUIObjectPreset.h"

#include <QSet>

namespace {

// Collects the names as exact text, then counts up from 1 until a number is free: names 1 and 3
// give 2, and an empty list gives 1. With k distinct names taken the loop ends at k + 1 at the
// latest.
QString smallestFreeNumber(const QList<PLUIObjectPresetList::Ptr>& presets)
{
    QSet<QString> taken;
    for (const auto& p : presets)
        if (p)
            taken.insert(p->presetName());
    int n = 1;
    while (taken.contains(QString::number(n)))
        ++n;
    return QString::number(n);
}

} // namespace

void PLUIObjectPresetList::addWithUniqueName(const Ptr& preset)
{
    QString name;
    {
        const auto guard = list_.writeGuard();
        name = smallestFreeNumber(list_.array());
        list_.array().append(preset);
    }
    preset->setPresetName(name);
}

QString PLUIObjectPresetList::uniqueName() const
{
    const auto guard = list_.readGuard();
    return smallestFreeNumber(list_.array());
}

bool PLUIObjectPresetList::isNameUnique(const QString& name) const
{
    if (name.isNull())
        return false;
    const auto guard = list_.readGuard();
    for (const auto& p : list_.array())
        if (p && p->presetName() == name)
            return false;
    return true;
}

qsizetype PLUIObjectPresetList::retireAll()
{
    return PLItemLists::retireAll(list_);
}

bool PLUIObjectPresetList::retireAt(qint64 index)
{
    return PLItemLists::retireAt(list_, index);
}

bool PLUIObjectPresetList::move(qint64 from, qint64 to)
{
    return PLItemLists::moveWithin(list_, from, to);
}

PLUIObjectPresetList::Ptr PLUIObjectPresetList::at(qint64 index) const
{
    // The bounds test and the read share one lock, so the list cannot shrink between them. The
    // shared pointer returned keeps the preset alive after the lock is released.
    const auto guard = list_.readGuard();
    return index >= 0 && index < list_.array().size() ? list_.array().at(index) : nullptr;
}

QStringList PLUIObjectPresetList::names() const
{
    QStringList out;
    for (const auto& p : all())
        if (p)
            out.append(p->presetName());
    return out;
}

QVariantList PLUIObjectPresetList::snapshots() const
{
    QVariantList out;
    const auto guard = list_.readGuard();
    for (const auto& p : list_.array())
        if (p && !p->deleted())
            out.append(p->createSnapshot());
    return out;
}

void PLUIObjectPresetList::describe(const QString& description) const
{
    const auto guard = list_.readGuard();
    for (const auto& p : list_.array())
        if (p)
            p->setUIItemDescription(description);
}

void PLUIObjectPresetList::setLabelAttribs(const QVariantMap& sync, const QVariantMap& unsync) const
{
    const auto guard = list_.readGuard();
    for (const auto& p : list_.array())
        if (p)
            p->setLabelAttribs(p->receiverEnabled() ? sync : unsync);
}

void PLUIObjectPresetList::inspectOnlyAt(qint64 index) const
{
    // The copy lets presets be shown and hidden without the list lock. An index at or past the end
    // matches no entry, so it hides everything just as a negative one does.
    const auto ps = all();
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const auto& p = ps.at(i);
        if (!p)
            continue;
        if (i == index) {
            if (!p->inspected())
                p->inspectSelf(false);
        } else if (p->inspected()) {
            p->uninspectSelf();
        }
    }
}

void PLUIObjectPresetList::uninspectAll() const
{
    for (const auto& p : all())
        if (p && (p->inspected() || (p->nodeReceiver() && p->nodeReceiver()->inspected())))
            p->uninspectSelf();
}
