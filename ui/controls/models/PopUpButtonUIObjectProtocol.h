#pragma once
// The pop-up item as its controls and their owners see it (PopUpButtonUIObject, ui/items,
// implements it). The menu is a tree of menu models (PLMenuRep of ui/workspace, named here only);
// items are addressed by a flat index over the leaves in depth-first order; -1 means none.
//
// Threads: any thread (see PLUIObjectProtocol).
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QStringList>
#include <QVariant>

#include <functional>

class PLMenuItemRep;   // ui/workspace
class PLMenuRep;       // ui/workspace

class PopUpButtonUIObjectProtocol : public virtual PLUIObjectProtocol {
public:
    // ---- menu
    virtual std::shared_ptr<PLMenuRep> buttonMenuRep() const = 0;
    virtual void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant()) = 0;
    virtual void addSeparatorItem() = 0;
    virtual void removeAllItems() = 0;
    // Takes over the items of `menu` (copied); the selection follows the selected title when it is
    // still there, else it clears.
    virtual void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu) = 0;
    virtual qint64 numberOfItems() const = 0;   // leaves
    // Titles of the leaves in index order (separators as empty strings), for a flat widget.
    virtual QStringList leafTitles() const = 0;
    // Items added below the menu's own each time a view shows the menu to the user; they are no
    // entries of the pop-up and a choice runs the item's own action, not the pop-up's. The
    // callback runs on main, under no lock of the item; null, or a null menu, adds nothing.
    using ShownMenuExtraItems = std::function<std::shared_ptr<PLMenuRep>()>;
    virtual void setShownMenuExtraItems(ShownMenuExtraItems callback) { (void)callback; }
    virtual std::shared_ptr<PLMenuRep> shownMenuExtraItems() const { return nullptr; }

    // ---- selection
    virtual qint64 indexOfSelectedItem() const = 0;
    virtual std::shared_ptr<PLMenuItemRep> selectedItem() const = 0;
    virtual QString titleOfSelectedItem() const = 0;   // "-" when nothing is selected
    virtual QString lastSelectedItemName() const { return {}; }   // null when none
    virtual qint64 indexOfItemWithTitle(const QString& title) const = 0;
    // Index -1 clears the selection. Other out-of-range indexes, separators and unknown titles
    // change nothing and output nothing.
    virtual void selectItemAtIndex(qint64 index, bool andOutput = true) = 0;
    virtual void selectItemWithTitle(const QString& title, bool andOutput = true) = 0;
    virtual void selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput = true) = 0;

    // What the view shows on the button.
    virtual QString displayString() const { return titleOfSelectedItem(); }
    // A view of the item was shown: an item that ignores its receivers while hidden sends its
    // controllers its state again, now that it listens.
    virtual void viewBecameVisible() {}
};
