#pragma once
// The pop-up of every panel: the themed pop-up view (PopUpButtonUIObjectControl) that makes and
// owns its pop-up item. An undrawn combo box over the whole view takes the pointer and the keys
// and keeps the item's leaves as a flat list (refilled on main whenever the item flags its views);
// a click on it opens the item's menu, made from its menu model each time it is shown (see
// PopUpButtonUIObjectControl::showMenu), so submenus show as submenus; choosing an entry, there or
// in the combo box, selects it in the item with output.
// See PLUIObjectControl for threads and for what happens when deleted or unbound; getters of an
// index answer PLPopUpButton::NotFound then.
#include "ui/controls/PopUpButtonUIObjectControl.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"

#include <QIcon>
#include <QMenu>

#include <limits>

class QComboBox;

class PLPopUpButton : public PopUpButtonUIObjectControl {
public:
    // The largest signed 64-bit value, as the menu model's "not found".
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

    explicit PLPopUpButton(QWidget* parent = nullptr);
    // Made from an interface description (see coderDictFromArchive), loaded into the items.
    explicit PLPopUpButton(const QVariantMap& archive, QWidget* parent = nullptr);
    ~PLPopUpButton() override;

    // "triggerOnMain" (a number or boolean) and "key" (a string) of `archive`.
    static QVariantMap coderDictFromArchive(const QVariantMap& archive);
    // "triggerOnMain" goes to the own item, "key" to the bound one.
    void loadCoderDict(const QVariantMap& coderDict) override;

    std::shared_ptr<PopUpButtonUIObjectProtocol> myObject() const;
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButtonUIObject() const { return popUpButtonUIObject_; }
    void deletePopUpButtonUIObject();
    void deleteLocalPopUpButtonUIObject() { deletePopUpButtonUIObject(); }

    // ---- forwarded
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant());
    void addItemsWithTitles(const QStringList& titles);
    void addSeparatorItem();
    void removeAllItems();
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu);
    qint64 numberOfItems() const;
    int menuItemCount() const { return int(numberOfItems()); }
    std::shared_ptr<PLMenuRep> buttonMenuRep() const;
    qint64 indexOfSelectedItem() const;
    qint64 selectedItemIndex() const { return indexOfSelectedItem(); }
    std::shared_ptr<PLMenuItemRep> selectedItem() const;
    QString titleOfSelectedItem() const;
    QString lastSelectedItemName() const;
    qint64 indexOfItemWithTitle(const QString& title) const;
    void selectItemAtIndex(qint64 index, bool andOutput = true);
    void setSelectedItemIndex(qint64 index) { selectItemAtIndex(index, true); }
    void selectItemWithTitle(const QString& title, bool andOutput = true);
    void selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput = true);
    void selectLastItem(bool andOutput = true);

    // A menu given by code becomes the item's menu model (its entries, titles and data; a
    // submenu's leaves are added in its place). Null changes nothing.
    void setMenu(const QMenu* menu);

    // The image drawn in place of the arrow (the caution mark of some composition modes); a null
    // icon clears it. Any thread (applied on main).
    void setCustomArrowImage(const QIcon& icon);
    using PopUpButtonUIObjectControl::setCustomArrowImage;

    void prepareToBeDeleted() override;

    QComboBox* comboBox() const { return combo_; }   // tests and layout

protected:
    void itemDidChange() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _generalInit();

    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButtonUIObject_;   // owned; made through ControlsSeams
    QComboBox* combo_ = nullptr;   // child widget
    bool filling_ = false;         // main only: the combo box is being refilled
};
