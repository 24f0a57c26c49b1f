/*
 * Looks up, lists and moves presets in a tree where a preset is recorded twice: in the list that
 * holds it and through its own parent link. The walks descend over copies of the lists, so no list
 * stays locked while they recurse. The moves use the parent link to find the holding list, so both
 * records have to change together, as restoreOrderFromStructureSnapshot does.
 */
#include "project/presets/PresetHierarchy.h"

#include "project/presets/PLMasterPreset.h"

#include <functional>

PresetHierarchy::PresetPtr PresetHierarchy::findNamed(const QString& name, const PresetPtr& inPreset) const
{
    // In Qt a null string equals an empty one, so without this check a null name would match a
    // preset whose name is empty.
    if (name.isNull())
        return nullptr;
    const QList<PresetPtr> list = inPreset ? inPreset->subPresets().lockCreateArrayCopy() : topLevel_.lockCreateArrayCopy();
    for (const PresetPtr& p : list) {
        if (!p)
            continue;
        if (p->presetName() == name)
            return p;
        // The whole branch below p is searched before its next sibling: with A holding B, then C,
        // the order is A, B, C, and the first of two equal names wins.
        if (PresetPtr hit = findNamed(name, p))
            return hit;
    }
    return nullptr;
}

QList<PresetHierarchy::PresetPtr> PresetHierarchy::allInDisplayOrder() const
{
    QList<PresetPtr> out;
    std::function<void(const QList<PresetPtr>&)> walk = [&](const QList<PresetPtr>& list) {
        for (const PresetPtr& p : list) {
            if (!p)
                continue;
            out.append(p);
            walk(p->subPresets().lockCreateArrayCopy());
        }
    };
    walk(topLevel_.lockCreateArrayCopy());
    return out;
}

PresetHierarchy::PresetArray* PresetHierarchy::listOf(const PresetPtr& parent)
{
    return parent ? &parent->subPresets() : &topLevel_;
}

void PresetHierarchy::removeFromItsList(const PresetPtr& preset)
{
    if (!preset)
        return;
    PresetArray* list = listOf(preset->parentPreset());
    // The index holds until the removal only because moves stay on the main thread; the two calls
    // lock separately.
    const qsizetype i = list->lockIndexOfObject(preset);
    if (i >= 0) {
        list->lockRemoveObjectAtIndex(i);
        return;
    }
    // A parent link that went stale: look everywhere.
    if (topLevel_.lockRemoveIdenticalPtr(preset))
        return;
    for (const PresetPtr& p : allInDisplayOrder())
        if (p->subPresets().lockRemoveIdenticalPtr(preset))
            return;
}

PresetHierarchy::PresetPtr PresetHierarchy::lastIn(const PresetPtr& preset) const
{
    // A preset without sub-presets is its own answer; null comes back only when the top level has
    // no last preset.
    PresetPtr p = preset ? preset : topLevel_.lockLastObject();
    while (p) {
        const PresetPtr last = p->subPresets().lockLastObject();
        if (!last)
            break;
        p = last;
    }
    return p;
}

QVariantMap PresetHierarchy::structureSnapshot() const
{
    QVariantList prsts;
    for (const PresetPtr& p : topLevel_.lockCreateArrayCopy())
        if (p)
            prsts.append(p->createStructureSnapshot());
    return {{QStringLiteral("prsts"), prsts}};
}

void PresetHierarchy::restoreOrderFromStructureSnapshot(const QVariantMap& snapshot, const PresetPtr& toGroup)
{
    PresetArray* target = listOf(toGroup);
    // Counts placed presets, not entries, so skipped names leave no gap. With the list X, A, B and
    // a snapshot naming B, then A, the result is B, A, X: presets not named end up behind.
    qsizetype k = 0;
    for (const QVariant& v : snapshot.value(QStringLiteral("prsts")).toList()) {
        const QVariantMap entry = v.toMap();
        if (!entry.contains(QStringLiteral("name")))
            continue;
        const PresetPtr x = findNamed(entry.value(QStringLiteral("name")).toString());
        // A preset never goes below itself.
        if (!x || (toGroup && x->containsPreset(toGroup)))
            continue;
        // Has to run before setParentPreset, because it finds the old list through the old parent
        // link.
        removeFromItsList(x);
        target->lockInsertObject(x, k);
        x->setParentPreset(toGroup);
        restoreOrderFromStructureSnapshot(entry, x);
        ++k;
    }
}

void PresetHierarchy::retire(const QList<PresetPtr>& presets)
{
    for (const PresetPtr& p : presets)
        if (p)
            p->prepareToBeDeleted();
}
