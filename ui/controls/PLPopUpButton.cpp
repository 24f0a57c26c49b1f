#include "ui/controls/PLPopUpButton.h"

#include "ui/controls/ControlsSeams.h"

#include <QComboBox>
#include <QHBoxLayout>

PLPopUpButton::PLPopUpButton(QWidget* parent) : PLUIObjectControl(parent), combo_(new QComboBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(combo_);
    QObject::connect(combo_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!filling_)
            selectItemAtIndex(index, true);
    });
    if (auto made = ControlsSeams::makePopUpButtonUIObject())
        popUpButtonUIObject_ = *made;
    if (popUpButtonUIObject_) {
        popUpButtonUIObject_->addView(this);
        popUpButtonUIObject_->setObjToPassWithTarget(this);
    }
}

PLPopUpButton::~PLPopUpButton()
{
    PLPopUpButton::prepareToBeDeleted();
}

std::shared_ptr<PopUpButtonUIObjectProtocol> PLPopUpButton::myObject() const
{
    return std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(myUIObject());
}

void PLPopUpButton::deletePopUpButtonUIObject()
{
    if (deleted() || !popUpButtonUIObject_)
        return;
    auto own = std::move(popUpButtonUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLPopUpButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    auto own = popUpButtonUIObject_;
    PLUIObjectControl::prepareToBeDeleted();
    if (own) {
        own->removeView(this);
        own->prepareToBeDeleted();
    }
}

void PLPopUpButton::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    if (auto m = myObject())
        m->addItemWithTitle(title, representedObject);
}

void PLPopUpButton::addItemsWithTitles(const QStringList& titles)
{
    if (auto m = myObject()) {
        for (const auto& t : titles)
            m->addItemWithTitle(t);
    }
}

void PLPopUpButton::addSeparatorItem()
{
    if (auto m = myObject())
        m->addSeparatorItem();
}

void PLPopUpButton::removeAllItems()
{
    if (auto m = myObject())
        m->removeAllItems();
}

void PLPopUpButton::updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    if (auto m = myObject())
        m->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

qint64 PLPopUpButton::numberOfItems() const
{
    auto m = myObject();
    return m ? m->numberOfItems() : 0;
}

qint64 PLPopUpButton::indexOfSelectedItem() const
{
    auto m = myObject();
    return m ? m->indexOfSelectedItem() : -1;
}

std::shared_ptr<PLMenuItemRep> PLPopUpButton::selectedItem() const
{
    auto m = myObject();
    return m ? m->selectedItem() : nullptr;
}

QString PLPopUpButton::titleOfSelectedItem() const
{
    auto m = myObject();
    return m ? m->titleOfSelectedItem() : QString();
}

qint64 PLPopUpButton::indexOfItemWithTitle(const QString& title) const
{
    auto m = myObject();
    return m ? m->indexOfItemWithTitle(title) : -1;
}

void PLPopUpButton::selectItemAtIndex(qint64 index, bool andOutput)
{
    if (auto m = myObject())
        m->selectItemAtIndex(index, andOutput);
}

void PLPopUpButton::selectItemWithTitle(const QString& title, bool andOutput)
{
    if (auto m = myObject())
        m->selectItemWithTitle(title, andOutput);
}

void PLPopUpButton::selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput)
{
    if (auto m = myObject())
        m->selectItem(item, andOutput);
}

void PLPopUpButton::setCustomArrowImage(const QIcon& icon)
{
    if (deleted())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, icon] {
            customArrow_ = icon;
            itemDidChange();
        },
        Qt::AutoConnection);
}

void PLPopUpButton::itemDidChange()
{
    auto m = myObject();
    filling_ = true;
    const QStringList titles = m ? m->leafTitles() : QStringList();
    bool same = titles.size() == combo_->count();
    for (int i = 0; same && i < titles.size(); ++i)
        same = combo_->itemText(i) == titles.at(i);
    if (!same) {
        combo_->clear();
        combo_->addItems(titles);
    }
    const qint64 sel = m ? m->indexOfSelectedItem() : -1;
    combo_->setCurrentIndex(sel >= 0 && sel < combo_->count() ? int(sel) : -1);
    for (int i = 0; i < combo_->count(); ++i)
        combo_->setItemIcon(i, i == combo_->currentIndex() ? customArrow_ : QIcon());
    filling_ = false;
    update();
}
