/*
 * Fills a pop-up with the video effect assets and shows them in a searchable menu of its own. The
 * target is either a PLPopUpButton or a PopUpButtonUIObject, and binding one releases the other.
 * updatePopUpButton stores the menu model in the target; for a button, the event filter turns a
 * click or key into a temporary QMenu built from that model. A choice or a search result in that
 * QMenu is traced back to the model item through its asset, and the pop-up then selects that item.
 */
#include "ui/workspace/PLSystemMenus.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/fx/panels/VidFXButtonController.h"

#include "assets/AssetMgrVidFX.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>

namespace {

// Opens the shown menu instead of the combo box's own list.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::weak_ptr<VidFXButtonController> controller, QWidget* anchor)
        : QObject(parent), controller_(std::move(controller)), anchor_(anchor)
    {
    }

protected:
    // Left click, Space, Down and F4 open the menu; other events, or a controller or anchor that
    // is gone, take the normal path.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        bool open = false;
        if (event->type() == QEvent::MouseButtonPress)
            open = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            open = key == Qt::Key_Space || key == Qt::Key_Down || key == Qt::Key_F4;
        }
        const auto c = controller_.lock();
        if (!open || !c || !anchor_)
            return QObject::eventFilter(watched, event);
        QMenu* menu = c->createShownMenu();
        // The event is consumed even without a menu, so the button does not react with its own
        // list.
        if (!menu)
            return true;
        // Deletion is deferred to the event loop because QMenu hides before it emits triggered;
        // deleting at once would lose the choice.
        QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(anchor_->mapToGlobal(QPoint(0, anchor_->height())));
        return true;
    }

private:
    std::weak_ptr<VidFXButtonController> controller_;
    QPointer<QWidget> anchor_;
};

QVariant assetOf(const QAction* a)
{
    return a ? a->data() : QVariant();
}

// The shown menu's entries are made from the pop-up's items, which call the pop-up themselves.
// Its choices go through chooseShownItem alone, or each would run the pop-up's action twice.
void detachFromTarget(QAction* a)
{
    if (!a)
        return;
    PLMenuItemRep::setSystemItemTarget(a, nullptr);
    if (QMenu* sub = a->menu())
        for (QAction* inner : sub->actions())
            detachFromTarget(inner);
}

} // namespace

std::shared_ptr<VidFXButtonController> VidFXButtonController::create()
{
    // The observer is added here and not in the constructor, as a weak_ptr to the controller
    // exists only once make_shared has returned. The callback holds it weakly, so the token the
    // controller owns does not keep the controller alive.
    auto c = std::make_shared<VidFXButtonController>(Key{});
    c->listObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(AssetMgrVidFX::kListChangedNotification), nullptr,
        [weak = std::weak_ptr<VidFXButtonController>(c)](const PLNotification&) {
            if (const auto c = weak.lock())
                c->vidFXListChangedNotification();
        }));
    return c;
}

VidFXButtonController::VidFXButtonController(Key) {}

VidFXButtonController::~VidFXButtonController()
{
    listObserver_.reset();
    // The filter is a child of the button, which may outlive the controller, so it is removed
    // explicitly.
    delete clickFilter_.data();
}

// Null unbinds whatever was bound. An object of another class returns false before anything
// changes, so the earlier binding stays in force. Passing the current button again neither
// installs a second filter nor rebuilds the menu.
bool VidFXButtonController::setPopUpButton(QObject* popUp)
{
    if (popUp && popUp == button_.data())
        return true;
    auto* button = dynamic_cast<PLPopUpButton*>(popUp);
    if (popUp && !button) {
        PLLog("\t\terr: unrecognized pop-up %s in %s", popUp->metaObject()->className(),
              "-[VidFXButtonController setPopUpButton:]");
        return false;
    }
    delete clickFilter_.data();
    button_ = button;
    item_.reset();
    if (!button)
        return true;
    _watchButton();
    updatePopUpButton();
    return true;
}

// Binds the model object without a widget: no event filter is installed, and the item is held
// weakly, so its owner decides how long it lives.
bool VidFXButtonController::setPopUpButton(const std::shared_ptr<PopUpButtonUIObject>& popUp)
{
    if (popUp && popUp == item_.lock())
        return true;
    delete clickFilter_.data();
    button_ = nullptr;
    item_ = popUp;
    if (popUp)
        updatePopUpButton();
    return true;
}

void VidFXButtonController::_watchButton()
{
    if (!button_)
        return;
    // The pop-up view takes the pointer itself (its combo box is never shown).
    auto* filter = new ClickFilter(button_.data(), weak_from_this(), button_.data());
    button_->installEventFilter(filter);
    clickFilter_ = filter;
}

std::shared_ptr<PLMenuRep> VidFXButtonController::_popUpMenu() const
{
    if (button_) {
        const auto m = button_->myObject();
        return m ? m->buttonMenuRep() : nullptr;
    }
    const auto item = item_.lock();
    return item ? item->buttonMenuRep() : nullptr;
}

void VidFXButtonController::updatePopUpButton()
{
    std::shared_ptr<PopUpButtonUIObjectProtocol> target;
    if (button_)
        target = button_->myObject();
    else
        target = item_.lock();
    if (!target)
        return;
    auto menu = AssetMgrVidFX::mainInstance()->createMenuRepForAssets();
    // Both inserts use index 0, so the later one ends on top: search field, separator, then the
    // assets.
    menu->insertItem(PLMenuItemRep::createSeparatorItem(), 0);
    auto search = PLMenuItemRep::createSearchItem();
    search->setSearchHandler([weak = weak_from_this()](PLMenuItemSearch* item, const QString& text) {
        if (const auto c = weak.lock())
            c->searchShownMenu(item, text);
    });
    menu->insertItem(search, 0);
    target->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

// The caller owns the returned menu, or gets null when nothing is bound or no menu can be made.
// Each call builds a new one from the current model.
QMenu* VidFXButtonController::createShownMenu() const
{
    const auto model = _popUpMenu();
    QMenu* menu = model ? PLSystemMenus::createNSMenuFromMe(*model) : nullptr;
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        detachFromTarget(a);
    // A choice in a submenu reaches the top menu's signal too.
    QObject::connect(menu, &QMenu::triggered, menu, [weak = weak_from_this()](QAction* a) {
        if (const auto c = weak.lock())
            c->chooseShownItem(a);
    });
    return menu;
}

void VidFXButtonController::_selectInPopUp(const std::shared_ptr<PLMenuItemRep>& item) const
{
    if (button_)
        button_->selectItem(item, true);
    else if (const auto p = item_.lock())
        p->selectItem(item, true);
}

// The action belongs to a temporary menu, so its asset serves as the key to the lasting model
// item, even one inside a submenu. Actions without data are ignored.
void VidFXButtonController::chooseShownItem(QAction* action) const
{
    const QVariant asset = assetOf(action);
    const auto menu = _popUpMenu();
    if (!asset.isValid() || !menu)
        return;
    if (const auto item = menu->hierItemWithRepresentedObject(asset))
        _selectInPopUp(item);
}

void VidFXButtonController::searchShownMenu(PLMenuItemSearch* search, const QString& text) const
{
    auto* shown = search ? qobject_cast<QMenu*>(search->parent()) : nullptr;
    if (!shown)
        return;
    // actions() returns a copy of the list, so entries can be removed during the loop. The search
    // field and separators stay in place.
    for (QAction* a : shown->actions()) {
        if (a == search || a->isSeparator())
            continue;
        shown->removeAction(a);
        a->deleteLater();
    }
    if (text.isEmpty()) {
        // Clearing the text brings back the full list with its submenus; it is built from the
        // assets alone because the search field is still in the shown menu.
        QMenu* full = PLSystemMenus::createNSMenuFromMe(*AssetMgrVidFX::mainInstance()->createMenuRepForAssets());
        if (!full)
            return;
        for (QAction* a : full->actions()) {
            detachFromTarget(a);
            full->removeAction(a);
            // Actions and submenus must change parent before the temporary menu is deleted, or
            // they would go with it. The window flags are passed along because setParent without
            // them would turn a submenu from a pop-up window into an embedded child.
            a->setParent(shown);
            if (QMenu* sub = a->menu())
                sub->setParent(shown, sub->windowFlags());
            shown->addAction(a);
        }
        delete full;
        return;
    }
    const auto menu = _popUpMenu();
    if (!menu)
        return;
    // Each effect once, however many categories list it.
    using Holder = PLFuzzyMatchSortHolder<std::shared_ptr<PLMenuItemRep>>;
    QList<Holder> matches;
    QSet<const void*> seen;
    for (const auto& item : menu->allItemsRecursively()) {
        if (!item || item->isSeparatorItem() || item->isSearchItem() || item->hasSubmenu())
            continue;
        const auto asset = item->representedObject().value<AssetRef::Ptr>();
        // An effect listed in three categories has one asset pointer and appears once; an item
        // without an asset counts by its own address.
        const void* id = asset ? static_cast<const void*>(asset.get()) : static_cast<const void*>(item.get());
        if (seen.contains(id))
            continue;
        if (auto h = Holder::createWithObject(item, item->title(), text)) {
            // Marked as seen only after a match, so a listing whose title fails does not hide a
            // later one of the same asset.
            seen.insert(id);
            matches << *h;
        }
    }
    Holder::sort(matches);
    for (const auto& m : matches)
        if (QAction* a = PLSystemMenus::createNSMenuItemFromMe(*m.object())) {
            detachFromTarget(a);
            // Owned by the shown menu, so the results are deleted along with it.
            a->setParent(shown);
            shown->addAction(a);
        }
}
