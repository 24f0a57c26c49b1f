#include "audio/panels/PLAudioInputPopUps.h"

#include "audio/PLAudioDeviceMenus.h"
#include "platform/foundation/MainThread.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

namespace {

// An action without the property reads as 0.
qint64 tagOf(const QAction* a)
{
    return a->property("PLTag").toLongLong();
}

// Tests the type, because the separator below the search field carries the same tag.
bool isSearchAction(const QAction* a)
{
    return qobject_cast<const PLMenuItemSearch*>(a) != nullptr;
}

// What a search reaches of the pop-up it filters: the pop-up's own menu (null once the pop-up is
// gone) and the choice of one of its items, with output.
struct SearchedPopUp {
    std::function<std::shared_ptr<PLMenuRep>()> menu;
    std::function<void(const std::shared_ptr<PLMenuItemRep>&)> choose;
};

// The pop-up's own model item a fresh system item stands for: by UID, else by title.
std::shared_ptr<PLMenuItemRep> ownItemFor(const SearchedPopUp& popUp, const QAction* a)
{
    const auto menu = popUp.menu();
    if (!menu)
        return nullptr;
    // The UID goes first because two devices can share a title. Data of another type is not taken
    // for a UID, and the title decides.
    if (a->data().typeId() == QMetaType::QString)
        if (auto item = menu->hierItemWithRepresentedObject(a->data()))
            return item;
    return menu->hierItemWithTitle(PLMenuItemRep::titleOfSystemItem(a));
}

// A fresh system item chosen in the open menu selects the pop-up's own item, with output.
void connectChoice(QAction* a, QMenu* live, const SearchedPopUp& popUp)
{
    // With the live menu as context, the connection ends when that menu is destroyed.
    QObject::connect(a, &QAction::triggered, live, [a, live, popUp] {
        const auto own = ownItemFor(popUp, a);
        if (!own)
            return;
        // Selects before closing: takeMenuClickOnItem accepts a choice as a real click only while
        // the menu is open.
        popUp.choose(own);
        live->close();
    });
}

// Takes the entries out of `menu` and every submenu, depth first, giving them to `owner`.
void takeFlattened(QMenu* menu, QObject* owner, QList<QAction*>& into)
{
    // actions() returns a list of its own, so entries can be removed from the menu during the
    // loop.
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        if (a->menu()) {
            takeFlattened(a->menu(), owner, into);
            a->deleteLater();
            continue;
        }
        // The new owner keeps the entry alive when the menu it came from is deleted.
        a->setParent(owner);
        into << a;
    }
}

// An empty text restores the full menu with its submenus; any other text gives one flat list,
// ranked by match. Every early return before the clearing step leaves the open menu as it was.
void filterLiveMenu(PLMenuItemSearch* searchItem, const QString& text, const SearchedPopUp& popUp)
{
    if (!searchItem)
        return;
    const auto model = popUp.menu();
    if (!model)
        return;
    QMenu* live = nullptr;
    // The action can be attached to several objects; the first QMenu among them is taken as the
    // open menu. The failed cast leaves live null when there is none.
    for (QObject* o : searchItem->associatedObjects())
        if ((live = qobject_cast<QMenu*>(o)))
            break;
    if (!live)
        return;

    // Everything after the search field and the separator below it goes.
    const QList<QAction*> current = live->actions();
    qsizetype keep = current.indexOf(searchItem);
    if (keep < 0)
        return;
    // With the search field at 0 and its separator at 1, keep becomes 2 and clearing starts there.
    // The field itself must survive, since the user is typing in it.
    ++keep;
    if (keep < current.size() && current[keep]->isSeparator())
        ++keep;
    for (qsizetype i = keep; i < current.size(); ++i) {
        live->removeAction(current[i]);
        // Deletes just what this menu owns; an entry with another parent is only taken out.
        if (current[i]->parent() == live)
            current[i]->deleteLater();
    }

    // This menu is deleted on return, so whatever is to stay in the live menu must get a new
    // parent before that.
    std::unique_ptr<QMenu> fresh(PLSystemMenus::createNSMenuFromMe(*model));
    if (!fresh)
        return;
    QList<QAction*> taken;
    const bool flatten = !text.isEmpty();
    for (QAction* a : fresh->actions()) {
        fresh->removeAction(a);
        if (flatten && a->menu()) {
            takeFlattened(a->menu(), live, taken);
            a->deleteLater();
            continue;
        }
        a->setParent(live);
        // Passing the flags matters: setParent with the parent alone resets the window type, and
        // the submenu would no longer open as a pop-up window.
        if (QMenu* submenu = a->menu())   // owned by the menu, not by its entry
            submenu->setParent(live, submenu->windowFlags());
        taken << a;
    }
    // The fresh menu's own search item and its separator.
    if (!taken.isEmpty() && isSearchAction(taken.first())) {
        taken.takeFirst()->deleteLater();
        if (!taken.isEmpty() && taken.first()->isSeparator())
            taken.takeFirst()->deleteLater();
    }

    // The entries are new objects on every pass, so their choices have to be connected again here
    // as well.
    if (!flatten) {
        for (QAction* a : taken) {
            live->addAction(a);
            if (a->menu()) {
                const QList<QAction*> inner = a->menu()->actions();
                for (QAction* b : inner)
                    if (!b->isSeparator() && !b->menu())
                        connectChoice(b, live, popUp);
            } else if (!a->isSeparator()) {
                connectChoice(a, live, popUp);
            }
        }
        return;
    }

    QList<PLFuzzyMatchSortHolder<QAction*>> holders;
    QSet<QString> keys;
    for (QAction* a : taken) {
        const qint64 tag = tagOf(a);
        // Separators, search entries and tags from SearchTag to RecentsHeaderTag are no sources,
        // and would be noise in a flat list.
        if (a->isSeparator() || isSearchAction(a) || (tag >= PLAudioDeviceMenus::SearchTag && tag <= PLAudioDeviceMenus::RecentsHeaderTag)) {
            a->deleteLater();
            continue;
        }
        const QString title = PLMenuItemRep::titleOfSystemItem(a);
        // The prefix keeps a UID from clashing with an equal title. A device with UID Synth found
        // in two submenus gives uid:Synth twice, and the first entry stays.
        const QString key = a->data().typeId() == QMetaType::QString ? QStringLiteral("uid:") + a->data().toString()
                                                                       : QStringLiteral("title:") + title;
        if (keys.contains(key)) {
            a->deleteLater();
            continue;
        }
        keys.insert(key);
        // No holder means the title does not match the text, so the entry is dropped.
        if (auto holder = PLFuzzyMatchSortHolder<QAction*>::createWithObject(a, title, text))
            holders << *holder;
        else
            a->deleteLater();
    }
    PLFuzzyMatchSortHolder<QAction*>::sort(holders);
    for (const auto& h : holders) {
        live->addAction(h.object());
        connectChoice(h.object(), live, popUp);
    }
    if (holders.isEmpty()) {
        // Owned by the live menu, so the next change of text clears it along with the other
        // entries.
        QAction* none = live->addAction(QStringLiteral("No matching sources"));
        none->setEnabled(false);
    }
}

} // namespace

namespace {

void insertSearchItem(const std::shared_ptr<PLMenuRep>& menu, SearchedPopUp popUp)
{
    auto search = PLMenuItemRep::createSearchItem();
    search->setTag(PLAudioDeviceMenus::SearchTag);
    search->setSearchHandler([popUp = std::move(popUp)](PLMenuItemSearch* item, const QString& text) {
        filterLiveMenu(item, text, popUp);
    });
    auto separator = PLMenuItemRep::createSeparatorItem();
    separator->setTag(PLAudioDeviceMenus::SearchTag);
    // Both go in at index 0, the separator first, so the search item ends up above it.
    menu->insertItem(separator, 0);
    menu->insertItem(search, 0);
}

} // namespace

void PLAudioInputPopUps::addSearchItemToInputsMenu(const std::shared_ptr<PLMenuRep>& menu, PLPopUpButton* popUp)
{
    if (!menu || !popUp)
        return;
    const QPointer<PLPopUpButton> guarded(popUp);
    insertSearchItem(menu, {[guarded] { return guarded ? guarded->buttonMenuRep() : nullptr; },
                            [guarded](const std::shared_ptr<PLMenuItemRep>& item) {
                                if (guarded)
                                    guarded->selectItem(item, true);
                            }});
}

void PLAudioInputPopUps::addSearchItemToInputsMenu(const std::shared_ptr<PLMenuRep>& menu,
                                                   const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp)
{
    if (!menu || !popUp)
        return;
    // A shared pointer in the handlers would let the search item keep the pop-up alive.
    const std::weak_ptr<PopUpButtonUIObjectProtocol> weak = popUp;
    insertSearchItem(menu, {[weak] {
                                const auto p = weak.lock();
                                return p ? p->buttonMenuRep() : nullptr;
                            },
                            [weak](const std::shared_ptr<PLMenuItemRep>& item) {
                                if (const auto p = weak.lock())
                                    p->selectItem(item, true);
                            }});
}

void PLAudioInputPopUps::installSeams()
{
    ElementServiceSeams::addAudioInputSearchItem.set(
        [](const std::shared_ptr<PLMenuRep>& menu, const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp) {
            addSearchItemToInputsMenu(menu, popUp);
        });
}

void PLAudioInputPopUps::rebuildInputMenuOfPopUp(PLPopUpButton* popUp, std::function<void()> block)
{
    // Checked first, as calling an empty std::function throws.
    if (!block)
        return;
    QPointer<PLPopUpButton> guarded(popUp);
    if (!isMainThread()) {
        runOnMain([guarded, block = std::move(block)] { rebuildInputMenuOfPopUp(guarded.data(), block); });
        return;
    }
    // A null pop-up counts as closed, so the block runs at once. Each call made while the menu is
    // open waits on its own timer, so several requests are not merged: every block runs in the end
    // if the pop-up lives.
    if (popUp && popUp->isTrackingMenu()) {
        QTimer::singleShot(500, popUp, [guarded, block = std::move(block)] {
            if (guarded)
                rebuildInputMenuOfPopUp(guarded.data(), block);
        });
        return;
    }
    block();
}

void PLAudioInputPopUps::retitleInputMenuOfPopUp(PLPopUpButton* popUp, const QVariantMap& renameUserInfo)
{
    if (!popUp)
        return;
    PLAudioDeviceMenus::retitleInputMenu(popUp->buttonMenuRep(), renameUserInfo);
}

bool PLAudioInputPopUps::takeMenuClickOnItem(PLPopUpButton* popUp, const std::shared_ptr<PLMenuItemRep>& item)
{
    return popUp && item && popUp->isTrackingMenu();
}

bool PLAudioInputPopUps::handleInputMenuNonChoice(const std::shared_ptr<PLMenuItemRep>& item, PLPopUpButton* popUp)
{
    // If the pop-up is gone when the callback runs, takeMenuClickOnItem gets null and answers
    // false.
    QPointer<PLPopUpButton> guarded(popUp);
    return PLAudioDeviceMenus::handleInputMenuNonChoice(
        item, [guarded](const std::shared_ptr<PLMenuItemRep>& chosen) { return takeMenuClickOnItem(guarded.data(), chosen); });
}
