/*
 * Diffs two menus level by level: run pairs equal items, builds a result list in the new order,
 * recurses into submenus and writes each level back into the old menu. On the way it fills one
 * list of replaced items and one of new titled leaves. handOverReceivers then matches the two by
 * title, and destroyRemovedReceivers has to come last, since candidates stripped earlier would
 * have no receiver to give.
 */
#include "ui/items/popup/PUBMenuUpdate.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/items/popup/PUBMenuTree.h"

using PUBMenuTree::hasItems;
using PUBMenuTree::walk;
using PUBMenuTree::withoutLeadingBlanks;

void PUBMenuUpdate::run(const std::shared_ptr<PLMenuRep>& a, const std::shared_ptr<PLMenuRep>& b)
{
    // The stop test runs on entry, so a level already begun is still finished and written back.
    if (!a || stopped_())
        return;
    auto& removed = removed_;
    auto& created = created_;
    // The list is flat, so a replaced group brings along its nested groups and receiver-bearing
    // leaves. Returning false makes the walk cover the whole subtree.
    const auto addRemoved = [&removed](const std::shared_ptr<PLMenuItemRep>& item) {
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item);
        if (!pub)
            return;
        if (pub->submenu()) {
            removed.append(pub);
            walk(pub->submenu(), [&removed](const std::shared_ptr<PLMenuItemRep>& child) {
                if (const auto c = std::dynamic_pointer_cast<PUBMenuItem>(child); c && (c->submenu() || c->receiver()))
                    removed.append(c);
                return false;
            });
        } else if (pub->receiver()) {
            removed.append(pub);
        }
    };
    const auto makeNew = [&](const std::shared_ptr<PLMenuItemRep>& source) {
        auto fresh = PUBMenuItem::createByCopyingItemRep(source);
        // Receivers come by hand-over only.
        fresh->destroyReceiver();
        wire_(fresh);
        if (!source->isSeparatorItem() && !hasItems(source->submenu()) && !fresh->title().isNull())
            created.append(fresh);
        return fresh;
    };

    const QList<std::shared_ptr<PLMenuItemRep>> olds = a->itemArray().lockCreateArrayCopy();
    // A null b gives an empty list: no old item finds a partner and the level ends up empty.
    const QList<std::shared_ptr<PLMenuItemRep>> news = b ? b->itemArray().lockCreateArrayCopy() : QList<std::shared_ptr<PLMenuItemRep>>();
    // Equal items are kept in pairs, first come first served on both sides.
    QList<qsizetype> match(news.size(), -1);
    QList<bool> used(olds.size(), false);
    // With olds A, B, A and news A, A, C, match becomes 0, 2, -1 and B stays unused. A null entry
    // keeps -1 and is skipped below.
    for (qsizetype j = 0; j < news.size(); ++j)
        for (qsizetype i = 0; news[j] && i < olds.size(); ++i)
            if (!used[i] && olds[i] && std::dynamic_pointer_cast<PUBMenuItem>(olds[i]) && olds[i]->isEqual(news[j].get())) {
                used[i] = true;
                match[j] = i;
                break;
            }
    for (qsizetype i = 0; i < olds.size(); ++i)
        if (!used[i])
            addRemoved(olds[i]);

    QList<std::shared_ptr<PLMenuItemRep>> result;
    for (qsizetype j = 0; j < news.size(); ++j) {
        const auto& src = news[j];
        if (!src)
            continue;
        std::shared_ptr<PUBMenuItem> x;
        if (match[j] >= 0) {
            x = std::static_pointer_cast<PUBMenuItem>(olds[match[j]]);
            // A leaf that became a group, or the reverse, is a new item.
            if (hasItems(x->submenu()) != hasItems(src->submenu())) {
                addRemoved(x);
                x = makeNew(src);
            }
        } else {
            x = makeNew(src);
        }
        x->copySettingsFromMenuItemRep(src);
        if (const auto sub = x->submenu())
            run(sub, src->submenu());
        result.append(x);
    }
    a->itemArray().lockReplaceWithObjectsFromArray(result);
}

void PUBMenuUpdate::handOverReceivers()
{
    if (removed_.isEmpty() || created_.isEmpty())
        return;
    QList<std::shared_ptr<PUBMenuItem>> candidates;
    for (const auto& r : removed_) {
        // A receiver is worth moving when it differs from its default state or is open in the
        // inspector; groups do not take part.
        const auto rx = r->submenu() ? nullptr : r->receiver();
        if (rx && !r->title().isNull() && (!rx->defaultState() || rx->inspected()))
            candidates.append(r);
    }
    QList<bool> taken(candidates.size(), false);
    QList<bool> served(created_.size(), false);
    // The exact pass finishes before blanks are ignored. If the new leaves are "Red" and "  Red"
    // and the old one was "  Red", the second gets the receiver although the first comes earlier.
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype c = 0; c < created_.size(); ++c) {
            if (served[c])
                continue;
            const QString t = pass ? withoutLeadingBlanks(created_[c]->title()) : created_[c]->title();
            for (qsizetype k = 0; k < candidates.size(); ++k) {
                const QString o = pass ? withoutLeadingBlanks(candidates[k]->title()) : candidates[k]->title();
                if (!taken[k] && o == t) {
                    taken[k] = served[c] = true;
                    created_[c]->takeReceiverFromItem(candidates[k]);
                    break;
                }
            }
        }
}

void PUBMenuUpdate::destroyRemovedReceivers()
{
    for (const auto& r : removed_)
        r->destroyReceiver();
}
