/*
 * Turns the tap list into menu models and maps menu items back to tap names.
 * menuRepOfTapsMatchingMask takes the entries from PLTapSend and hands them to
 * CreateMenuRepForTaps, which makes one item per entry and decides on submenus and separators. The
 * tap name travels in the item's represented object, because the title can carry an indent;
 * TapNameForMenuItem reads it back. The two matching helpers compare titles exactly before they
 * ignore indents, so a layer is still found after its depth changes.
 */
#include "control/routing/PLTapMenus.h"

#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>

QList<qint64> IndicesOfMatchingMenuTitles(const QStringList& oldTitles, const QStringList& newTitles)
{
    QList<qint64> result(newTitles.size(), PLTapMenuIndexNotFound);
    QList<bool> used(oldTitles.size(), false);
    // Both passes share result and used, so the second one fills only gaps and can't take an old
    // index twice. For old A, "    B", B and new B, B, B, the exact pass gives the first B index
    // 2; the stripped pass gives the second B index 1, and the third finds nothing left.
    auto pass = [&](const QStringList& olds, const QStringList& news) {
        for (qsizetype n = 0; n < news.size(); ++n) {
            if (result[n] != PLTapMenuIndexNotFound)
                continue;
            for (qsizetype o = 0; o < olds.size(); ++o) {
                if (!used[o] && olds[o] == news[n]) {
                    result[n] = o;
                    used[o] = true;
                    break;
                }
            }
        }
    };
    // The exact pass has to finish for all titles first, or an indented title could claim an old
    // index that a later title matches exactly.
    pass(oldTitles, newTitles);
    QStringList oldStripped, newStripped;
    for (const QString& t : oldTitles)
        oldStripped.append(stringByDeletingPrependedWhitespaces(t));
    for (const QString& t : newTitles)
        newStripped.append(stringByDeletingPrependedWhitespaces(t));
    pass(oldStripped, newStripped);
    return result;
}


// ---- Menu models

namespace {
std::shared_ptr<PLMenuRep> newTapMenu(const QString& title)
{
    auto menu = PLMenuRep::create(title);
    menu->setAutoenablesItems(false);
    return menu;
}
} // namespace

std::shared_ptr<PLMenuItemRep> CreateMenuItemRepForTapEntry(const std::shared_ptr<PLTapMenuEntry>& entry)
{
    if (!entry)
        return nullptr;
    auto item = PLMenuItemRep::createWithTitle(entry->title(), entry->name());
    item->setToolTip(entry->toolTip().isEmpty() ? entry->name() : entry->toolTip());
    if (!entry->image().isNull())
        item->setImage(entry->image());
    return item;
}

std::shared_ptr<PLMenuRep> CreateMenuRepForTaps(const QList<std::shared_ptr<PLTapMenuEntry>>& entries,
                                                qint64 startingType, bool allowSubmenus, quint64 minCount)
{
    auto menu = newTapMenu(QStringLiteral("ASDF"));
    if (allowSubmenus && quint64(entries.size()) >= minCount) {
        // Remembers what was last added at the top level, so a separator goes only between plain
        // items and submenus. An entry that joins an existing submenu leaves it as it is, since
        // the top level doesn't change.
        enum class Last { None, Item, Submenu } last = Last::None;
        QHash<QString, std::shared_ptr<PLMenuRep>> submenus;
        for (const auto& entry : entries) {
            auto item = CreateMenuItemRepForTapEntry(entry);
            if (!item)
                continue;
            const QString group = TrimmedStringOrNil(entry->subgroupTitle());
            if (!group.isNull()) {
                std::shared_ptr<PLMenuRep>& submenu = submenus[group];
                if (!submenu) {
                    submenu = newTapMenu(group);
                    auto holder = PLMenuItemRep::createWithTitle(group);
                    holder->setSubmenu(submenu);
                    if (last == Last::Item)
                        menu->addSeparatorItem();
                    menu->addItem(holder);
                    last = Last::Submenu;
                }
                submenu->addItem(item);
            } else {
                if (last == Last::Submenu)
                    menu->addSeparatorItem();
                menu->addItem(item);
                last = Last::Item;
            }
        }
        return menu;
    }
    qint64 previous = startingType;
    for (const auto& entry : entries) {
        auto item = CreateMenuItemRepForTapEntry(entry);
        if (!item)
            continue;
        const qint64 type = entry->type();
        // The two types are tested as one or-ed value, so neighbouring layer types such as 1 and 2
        // get no separator, while 1 and 64 do. previous moves on only with a separator and so
        // keeps the first type of a layer block.
        if (type != previous && !TapTypeIsLayerType(type | previous)) {
            menu->addSeparatorItem();
            previous = type;
        }
        menu->addItem(item);
    }
    return menu;
}

QString TapNameForMenuItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item)
        return QString();
    const QVariant represented = item->representedObject();
    if (represented.typeId() == QMetaType::QString)
        return represented.toString();
    const QString tip = item->toolTip();
    if (!tip.isEmpty())
        return tip;
    return item->title();
}

QString TapNameForMenuItem(const QAction* item)
{
    if (!item)
        return QString();
    if (item->data().typeId() == QMetaType::QString)
        return item->data().toString();
    // QAction::toolTip() falls back to the text: only an explicitly set tip counts here.
    const QString tip = item->toolTip();
    const QString title = PLMenuItemRep::titleOfSystemItem(item);
    // A tip equal to the icon text is taken for that fallback, so the title is used instead.
    if (!tip.isEmpty() && tip != item->iconText())
        return tip;
    return title;
}

std::shared_ptr<PLMenuItemRep> FindMatchingMenuItemRep(const std::shared_ptr<PLMenuRep>& menu,
                                                       const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!menu || !item || item->hasSubmenu())
        return nullptr;
    // Identity is checked before titles, so that with two leaves of one title the chosen one is
    // kept.
    if (menu->hierContainsItem(item))
        return item;
    const QString title = item->title();
    if (title.isNull())
        return nullptr;
    if (auto same = menu->hierSingleItemWithTitle(title))
        return same;
    return menu->hierSingleItemWithIndentedTitle(stringByDeletingPrependedWhitespaces(title));
}

std::shared_ptr<PLMenuRep> PLTapSendMenus::menuRepOfAllTaps()
{
    return menuRepOfTapsMatchingMask(PLTapType::AllTypes);
}

std::shared_ptr<PLMenuRep> PLTapSendMenus::menuRepOfTapsMatchingMask(qint64 mask)
{
    return menuRepOfTapsMatchingMask(mask, false, 0);
}

std::shared_ptr<PLMenuRep> PLTapSendMenus::menuRepOfTapsMatchingMask(qint64 mask, bool allowSubmenus, quint64 minCount)
{
    const std::optional<PLTapMenuEntries> entries = PLTapSend::menuEntriesOfTapsMatchingMask(mask);
    // No result gives no menu, whereas a result without entries still gives an empty menu.
    if (!entries)
        return nullptr;
    return CreateMenuRepForTaps(entries->entries, entries->startingType, allowSubmenus, minCount);
}
