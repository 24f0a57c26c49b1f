/*
 * Keeps one process-wide list of item kinds, keyed by tag and variant, and makes items from it.
 * Registering and unregistering take the lock exclusively; lookups share it and work on copies, so
 * the functions a kind supplies run with the lock released. Walks over the kinds go through
 * orderedMainKinds, which leaves variants out.
 */
#include "plugins/control-surface/models/CSItemFactory.h"

#include "ui/builder/models/UIBuilderItem.h"

#include <QList>

#include <mutex>
#include <shared_mutex>

namespace {

struct Registry {
    std::shared_mutex lock;
    QList<CSItemKind> kinds;   // registration order
};

// Created on first use, so a kind registered from a static initialiser in another file finds the
// registry ready, whatever the initialisation order.
Registry& registry()
{
    static Registry r;
    return r;
}

// Null and empty strings compare equal in Qt, so a variant of {} finds the tag's main kind. When
// the list is the registry's own, the caller must hold its lock.
qsizetype indexOf(const QList<CSItemKind>& kinds, const QString& tag, const QString& variant)
{
    for (qsizetype i = 0; i < kinds.size(); ++i)
        if (kinds.at(i).tag == tag && kinds.at(i).variant == variant)
            return i;
    return -1;
}

// Main kinds, table order first, then the others in registration order.
QList<CSItemKind> orderedMainKinds(const QList<CSItemKind>& kinds)
{
    QList<CSItemKind> ordered;
    for (const QString& tag : CSItemFactory::tableOrder()) {
        const qsizetype at = indexOf(kinds, tag, {});
        if (at >= 0)
            ordered.append(kinds.at(at));
    }
    // Tags of the table were placed above and are skipped here, so no kind appears twice.
    // Registering "Foo", "Button", "Slider" in that order yields Slider, Button, Foo.
    for (const CSItemKind& k : kinds)
        if (k.variant.isEmpty() && !CSItemFactory::tableOrder().contains(k.tag))
            ordered.append(k);
    return ordered;
}

} // namespace

const QStringList& CSItemFactory::tableOrder()
{
    static const QStringList order{QStringLiteral("Slider"),          QStringLiteral("Button"),
                                   QStringLiteral("PopUpButton"),     QStringLiteral("PopUpElement"),
                                   QStringLiteral("ColorElementHSV"), QStringLiteral("StringElement"),
                                   QStringLiteral("PositionElement"), QStringLiteral("MultiButtonElement"),
                                   QStringLiteral("MultiSliderElement")};
    return order;
}

bool CSItemFactory::registerKind(const CSItemKind& kind)
{
    if (kind.tag.isEmpty() || !kind.make)
        return false;
    Registry& r = registry();
    const std::unique_lock lock(r.lock);
    const qsizetype at = indexOf(r.kinds, kind.tag, kind.variant);
    // Replaced in place: a tag registered again keeps its position among the kinds outside the
    // table, and so its turn in classTagForItem.
    if (at >= 0)
        r.kinds[at] = kind;
    else
        r.kinds.append(kind);
    return true;
}

// Registers a main kind without uninspectAll; a kind that needs that callback, or a variant, goes
// through the overload taking a CSItemKind.
bool CSItemFactory::registerKind(const QString& tag, double height, CSItemKind::Make make, CSItemKind::IsKind isKind,
                                 CSItemKind::SetUp setUp)
{
    return registerKind(CSItemKind{tag, {}, height, std::move(make), std::move(isKind), std::move(setUp)});
}

void CSItemFactory::unregisterKind(const QString& tag, const QString& variant)
{
    Registry& r = registry();
    const std::unique_lock lock(r.lock);
    const qsizetype at = indexOf(r.kinds, tag, variant);
    if (at >= 0)
        r.kinds.removeAt(at);
}

std::optional<CSItemKind> CSItemFactory::kind(const QString& tag, const QString& variant)
{
    if (tag.isEmpty())
        return std::nullopt;
    Registry& r = registry();
    const std::shared_lock lock(r.lock);
    const qsizetype at = indexOf(r.kinds, tag, variant);
    if (at < 0)
        return std::nullopt;
    // A copy, so the caller can go on using the kind after it is replaced or unregistered.
    return r.kinds.at(at);
}

std::shared_ptr<UIBuilderItem> CSItemFactory::make(const QString& tag, const QString& variant)
{
    const std::optional<CSItemKind> k = kind(tag, variant);
    // The lock is already released here, so a make function may call back into the factory.
    // registerKind refuses an empty make, so there is one to call.
    return k ? k->make() : nullptr;
}

QString CSItemFactory::classTagForItem(const UIBuilderItem* item)
{
    if (!item)
        return {};
    QList<CSItemKind> kinds;
    {
        Registry& r = registry();
        const std::shared_lock lock(r.lock);
        kinds = orderedMainKinds(r.kinds);
    }
    // The tests run outside the lock: a kind's test may look at the item's own state.
    for (const CSItemKind& k : kinds)
        if (k.isKind && k.isKind(*item))
            return k.tag;
    return {};
}

QStringList CSItemFactory::registeredTags()
{
    Registry& r = registry();
    const std::shared_lock lock(r.lock);
    QStringList tags;
    for (const CSItemKind& k : orderedMainKinds(r.kinds))
        tags.append(k.tag);
    return tags;
}

void CSItemFactory::uninspectAllKinds()
{
    QList<CSItemKind> kinds;
    {
        Registry& r = registry();
        const std::shared_lock lock(r.lock);
        kinds = orderedMainKinds(r.kinds);
    }
    // Runs on the copied list for the same reason: a callback may register or look up kinds.
    for (const CSItemKind& k : kinds)
        if (k.uninspectAll)
            k.uninspectAll();
}
