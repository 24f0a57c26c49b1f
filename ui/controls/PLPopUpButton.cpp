/*
 * Puts a view on a menu item model: edits, selections and queries go to the item that myObject
 * finds at the moment of the call, and nothing is cached here but the combo box's flat list. A
 * choice in the box travels through activated to selectItemAtIndex; a change in the item returns
 * through itemDidChange, which brings the box back in line. Two items can be in play, the own one
 * made in _generalInit and the bound one, and they need not be the same. Without a bound item the
 * forwarders do nothing or answer an empty value.
 */
#include "ui/controls/PLPopUpButton.h"

#include "ui/controls/MirxMenuAdditions.h"
#include "ui/controls/models/ControlsSeams.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <functional>

namespace {
// The combo box keeps the flat list for keyboard use and takes the pointer for the view, which
// draws it; a click opens the item's menu.
class PopUpCombo : public QComboBox {
public:
    // The owner is also the Qt parent, which deletes the box, so the plain pointer carries no
    // ownership.
    PopUpCombo(PLPopUpButton* owner) : QComboBox(owner), owner_(owner) {}
    // QComboBox calls this when a key asks for its list, so the flat list gives way to the owner's
    // menu there too.
    void showPopup() override { owner_->showMenu(); }

protected:
    // The base handler is not called, since it would start the combo box's own press handling
    // beside the owner's.
    void mousePressEvent(QMouseEvent* event) override { owner_->handlePress(event); }
    void paintEvent(QPaintEvent*) override {}

private:
    PLPopUpButton* owner_;
};

} // namespace

// The box is made in the initialiser list because _generalInit uses it straight away.
PLPopUpButton::PLPopUpButton(QWidget* parent) : PopUpButtonUIObjectControl(parent), combo_(new PopUpCombo(this))
{
    _generalInit();
}

PLPopUpButton::PLPopUpButton(const QVariantMap& archive, QWidget* parent)
    : PopUpButtonUIObjectControl(parent), combo_(new PopUpCombo(this))
{
    _generalInit();
    // Must follow _generalInit: loadCoderDict returns at once when no item is bound.
    loadCoderDict(coderDictFromArchive(archive));
}

QVariantMap PLPopUpButton::coderDictFromArchive(const QVariantMap& archive)
{
    QVariantMap out;
    const QVariant key = archive.value(QStringLiteral("key"));
    // A value of another type is left out, not converted: a key stored as the number 5 does not
    // become "5".
    if (key.metaType().id() == QMetaType::QString)
        out.insert(QStringLiteral("key"), key);
    const QVariant onMain = archive.value(QStringLiteral("triggerOnMain"));
    const int t = onMain.metaType().id();
    // Numbers collapse to a boolean, so 0 gives false and 2 gives true; a string such as "true" is
    // dropped.
    if (t == QMetaType::Bool || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double)
        out.insert(QStringLiteral("triggerOnMain"), onMain.toBool());
    return out;
}

void PLPopUpButton::loadCoderDict(const QVariantMap& coderDict)
{
    // The bound item is required even for "triggerOnMain", which goes to the own item.
    auto bound = myObject();
    if (coderDict.isEmpty() || !bound)
        return;
    // Tests for presence, so a stored false is applied while a missing entry leaves the item's
    // setting as it was.
    if (coderDict.contains(QStringLiteral("triggerOnMain")) && popUpButtonUIObject_)
        popUpButtonUIObject_->setTriggerOnMain(coderDict.value(QStringLiteral("triggerOnMain")).toBool());
    if (coderDict.contains(QStringLiteral("key")))
        bound->setKey(coderDict.value(QStringLiteral("key")).toString());
}

void PLPopUpButton::_generalInit()
{
    setMinimumHeight(18);
    // Never shown: the view draws itself; the box keeps the flat list and the keyboard choice.
    combo_->hide();
    combo_->setGeometry(rect());
    // QComboBox emits activated for a user's choice and not for setCurrentIndex; filling_ also
    // shuts out a signal that arrives during a refill. With this as context the connection ends
    // with the view.
    QObject::connect(combo_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!filling_)
            selectItemAtIndex(index, true);
    });
    // The factory may yield nothing, and the pointer it yields is tested again below, so the view
    // can exist without an own item.
    if (auto made = ControlsSeams::makePopUpButtonUIObject())
        popUpButtonUIObject_ = *made;
    if (popUpButtonUIObject_) {
        popUpButtonUIObject_->setObjToPassWithTarget(this);
        popUpButtonUIObject_->addView(this);
    }
}

PLPopUpButton::~PLPopUpButton()
{
    PLPopUpButton::prepareToBeDeleted();
}

std::shared_ptr<PopUpButtonUIObjectProtocol> PLPopUpButton::myObject() const
{
    // Null when nothing is bound or the bound item is of another kind. The returned pointer shares
    // ownership, so the item outlives the call made through it.
    return std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(myUIObject());
}

void PLPopUpButton::deletePopUpButtonUIObject()
{
    if (deleted() || !popUpButtonUIObject_)
        return;
    // Moving the pointer out empties the member first, so code reached from the two calls below
    // finds no own item; the local reference keeps the item alive until they return.
    auto own = std::move(popUpButtonUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLPopUpButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The own item stays referenced (unbound) until destruction.
    PopUpButtonUIObjectControl::prepareToBeDeleted();
    // The base class deals with the bound item, which may be a different one, so the own item is
    // detached and ended separately.
    if (popUpButtonUIObject_) {
        popUpButtonUIObject_->removeView(this);
        popUpButtonUIObject_->prepareToBeDeleted();
    }
}

void PLPopUpButton::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    if (auto m = myObject())
        m->addItemWithTitle(title, representedObject);
}

void PLPopUpButton::addItemsWithTitles(const QStringList& titles)
{
    // One lookup serves the whole list, so the titles all go to the same item.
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

std::shared_ptr<PLMenuRep> PLPopUpButton::buttonMenuRep() const
{
    auto m = myObject();
    return m ? m->buttonMenuRep() : nullptr;
}

qint64 PLPopUpButton::indexOfSelectedItem() const
{
    auto m = myObject();
    // NotFound is a huge positive number, so a test for a negative index does not catch it.
    return m ? m->indexOfSelectedItem() : NotFound;
}

QString PLPopUpButton::lastSelectedItemName() const
{
    auto m = myObject();
    return m ? m->lastSelectedItemName() : QString();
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
    return m ? m->indexOfItemWithTitle(title) : NotFound;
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

void PLPopUpButton::selectLastItem(bool andOutput)
{
    // Three items give index 2; an empty menu gives -1, which is handed to the item as it is.
    if (auto m = myObject())
        m->selectItemAtIndex(m->numberOfItems() - 1, andOutput);
}

void PLPopUpButton::setMenu(const QMenu* menu)
{
    auto m = myObject();
    if (!menu || !m)
        return;
    // Emptied first so the new entries replace the old ones; the null test above comes earlier so
    // that a null menu does not clear anything.
    m->removeAllItems();
    MirxMenuAdditions::forEachLeaf(menu, [&](QAction* a) {
        if (a->isSeparator())
            m->addSeparatorItem();
        else
            m->addItemWithTitle(a->text(), a->data());
    });
}

void PLPopUpButton::setCustomArrowImage(const QIcon& icon)
{
    // On the view's own thread the call below runs at once, elsewhere it is queued. The icon is
    // captured by value, and a queued call is dropped if the view is destroyed first.
    if (deleted())
        return;
    // Pixmaps are made on main only.
    QMetaObject::invokeMethod(
        this,
        [this, icon] {
            // The height is read when the change is applied, not when it was requested: a view 20
            // high asks for 20 by 20. The lower bound of 1 keeps a view without height from asking
            // for an empty pixmap.
            const int side = std::max(1, height());
            setCustomArrowImage(icon.isNull() ? QImage() : icon.pixmap(QSize(side, side)).toImage());
        },
        Qt::AutoConnection);
}

void PLPopUpButton::resizeEvent(QResizeEvent* event)
{
    PopUpButtonUIObjectControl::resizeEvent(event);
    // The box is in no layout, so its geometry has to follow the view by hand.
    combo_->setGeometry(rect());
}

void PLPopUpButton::itemDidChange()
{
    PopUpButtonUIObjectControl::itemDidChange();
    auto m = myObject();
    // Stays set until the selection is restored, so neither the refill nor the new current index
    // can come back as a user's choice.
    filling_ = true;
    const QStringList titles = m ? m->leafTitles() : QStringList();
    // Sizes are compared first, which keeps the index valid in both lists. Going from A, B to A, C
    // stops at index 1 and refills; an unchanged list is left alone and just the selection is
    // brought up to date.
    bool same = titles.size() == combo_->count();
    for (int i = 0; same && i < titles.size(); ++i)
        same = combo_->itemText(i) == titles.at(i);
    if (!same) {
        combo_->clear();
        combo_->addItems(titles);
    }
    // The range test below comes before the narrowing to int, so NotFound and a missing item both
    // end as -1, no current entry.
    const qint64 sel = m ? m->indexOfSelectedItem() : -1;
    combo_->setCurrentIndex(sel >= 0 && sel < combo_->count() ? int(sel) : -1);
    filling_ = false;
}
