/*
 * Builds the searchable font menu and refills its open QMenu as the user types. `install` hands
 * the builder the factory; the factory's search item calls `showMatches`, which clears the font
 * entries and adds new ones through `addChoice`. The pop-up is locked anew at each use, so a menu
 * that outlives it does nothing but close.
 */
#include "ui/builder/UIBuilderFontMenu.h"

#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/PLFontUtils.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QMenu>
#include <QSet>

namespace UIBuilderFontMenu {

namespace {

// Appends a menu entry for `item` whose choice selects that font in the pop-up.
void addChoice(QMenu* live, const PLMenuItemRep& item, const std::weak_ptr<PopUpButtonUIObject>& popUp)
{
    QAction* action = PLSystemMenus::createNSMenuItemFromMe(item);
    if (!action)
        return;
    // QMenu::addAction does not take ownership, so the parent is what gets the entry deleted with
    // the menu.
    action->setParent(live);
    live->addAction(action);
    // Copied because the handler runs long after `item` may be gone.
    const QString title = item.title();
    QObject::connect(action, &QAction::triggered, live, [popUp, title, live] {
        if (const auto p = popUp.lock())
            p->selectItemWithTitle(title, true);
        live->close();
    });
}

} // namespace

void install()
{
    UIBuilderSeams::fontMenuWithSearch.set(&createFontMenuWithSearch);
}

std::shared_ptr<PLMenuRep> createFontMenuWithSearch(const std::weak_ptr<PopUpButtonUIObject>& popUp)
{
    auto menu = PLFontUtils::createFontMenuRepCopy<PLMenuRep>();
    // Both go in at index 0, so the order counts: the search item pushes the separator to 1, and
    // the fonts start at 2.
    menu->insertItem(PLMenuItemRep::createSeparatorItem(), 0);
    auto search = PLMenuItemRep::createSearchItem();
    search->setSearchHandler([popUp](PLMenuItemSearch* item, const QString& text) { showMatches(item, text, popUp); });
    menu->insertItem(search, 0);
    return menu;
}

void showMatches(PLMenuItemSearch* item, const QString& text, const std::weak_ptr<PopUpButtonUIObject>& popUp)
{
    const auto p = popUp.lock();
    if (!p || !item)
        return;
    QMenu* live = nullptr;
    for (QObject* o : item->associatedObjects())
        if ((live = qobject_cast<QMenu*>(o)))
            break;
    if (!live)
        return;
    // The search field and the separators stay; every other entry goes.
    for (QAction* a : live->actions()) {
        if (a == item || a->isSeparator())
            continue;
        live->removeAction(a);
        a->deleteLater();
    }
    if (text.isEmpty()) {
        // A fresh copy keeps the fonts in menu order, with no scoring.
        const auto fresh = PLFontUtils::createFontMenuRepCopy<PLMenuRep>();
        for (qint64 i = 0; i < fresh->numberOfItems(); ++i)
            if (const auto font = fresh->itemAtIndex(i))
                addChoice(live, *font, popUp);
        return;
    }
    using Holder = PLFuzzyMatchSortHolder<std::shared_ptr<PLMenuItemRep>>;
    QList<Holder> holders;
    QSet<const PLMenuItemRep*> kept;
    const auto menu = p->buttonMenuRep();
    // An item met twice in the recursive list is offered once. No holder means that the title does
    // not match.
    for (const auto& rep : menu ? menu->allItemsRecursively() : QList<std::shared_ptr<PLMenuItemRep>>()) {
        if (!rep || rep->isSearchItem() || rep->isSeparatorItem() || kept.contains(rep.get()))
            continue;
        if (auto holder = Holder::createWithObject(rep, rep->title(), text)) {
            holders << *holder;
            kept.insert(rep.get());
        }
    }
    Holder::sort(holders);
    for (const auto& holder : holders)
        addChoice(live, *holder.object(), popUp);
}

} // namespace UIBuilderFontMenu
