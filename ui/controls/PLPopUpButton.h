#pragma once
// The pop-up of every panel: a plain widget (a combo box inside) that views a pop-up item
// (PopUpButtonUIObjectProtocol). The combo box is refilled on main from the item's leaves whenever
// the item flags its views; choosing an entry selects it in the item with output.
// See PLUIObjectControl for threads and for what happens when deleted or unbound.
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/PopUpButtonUIObjectProtocol.h"

#include <QIcon>

class QComboBox;

class PLPopUpButton : public PLUIObjectControl {
public:
    explicit PLPopUpButton(QWidget* parent = nullptr);
    ~PLPopUpButton() override;

    std::shared_ptr<PopUpButtonUIObjectProtocol> myObject() const;
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButtonUIObject() const { return popUpButtonUIObject_; }
    void deletePopUpButtonUIObject();

    // ---- forwarded
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant());
    void addItemsWithTitles(const QStringList& titles);
    void addSeparatorItem();
    void removeAllItems();
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu);
    qint64 numberOfItems() const;
    qint64 indexOfSelectedItem() const;
    qint64 selectedItemIndex() const { return indexOfSelectedItem(); }
    std::shared_ptr<PLMenuItemRep> selectedItem() const;
    QString titleOfSelectedItem() const;
    qint64 indexOfItemWithTitle(const QString& title) const;
    void selectItemAtIndex(qint64 index, bool andOutput = true);
    void setSelectedItemIndex(qint64 index) { selectItemAtIndex(index, true); }
    void selectItemWithTitle(const QString& title, bool andOutput = true);
    void selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput = true);

    // The image beside the selected title (the caution mark of some composition modes); a null
    // icon clears it. Any thread (applied on main).
    void setCustomArrowImage(const QIcon& icon);

    void prepareToBeDeleted() override;

    QComboBox* comboBox() const { return combo_; }   // tests and layout

protected:
    void itemDidChange() override;

private:
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButtonUIObject_;   // owned; made through ControlsSeams
    QComboBox* combo_ = nullptr;   // child widget
    bool filling_ = false;         // main only: the combo box is being refilled
    QIcon customArrow_;            // main only
};
