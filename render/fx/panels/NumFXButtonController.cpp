/*
 * Fills an attached pop-up's menu from the effect library, on attachment and again at each
 * list-changed notification. The pop-up sits in one of two weak slots, as a widget or as an item;
 * popUpButton turns either into an item, and updatePopUpButton gives up when there is none.
 */
#include "render/fx/panels/NumFXButtonController.h"

#include "assets/AssetMgrNumFX.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

NumFXButtonController::NumFXButtonController()
{
    // A rebuild queued for the main thread can outlive the controller, so it tests this weak copy
    // before touching any member.
    const std::weak_ptr<void> life = life_;
    listChanged_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AssetMgrNumFX::kListChangedNotification), nullptr, [this, life](const PLNotification&) {
            // The pop-up's widget is reached on main only.
            runOnMain([this, life] {
                if (!life.expired())
                    updatePopUpButton();
            }, true);
        }));
}

NumFXButtonController::~NumFXButtonController()
{
    // Notifications end first; expiring life_ then disarms rebuilds already queued.
    listChanged_.reset();
    life_.reset();
}

void NumFXButtonController::setPopUpButton(PLPopUpButton* popUp)
{
    // Null skips this return and goes on to clear both slots.
    if (popUp && popUp == button_.data())
        return;
    item_.reset();
    button_ = popUp;
    if (popUp)
        updatePopUpButton();
}

void NumFXButtonController::setPopUpButton(const std::shared_ptr<PopUpButtonUIObject>& popUp)
{
    if (popUp && popUp == item_.lock())
        return;
    button_ = nullptr;
    item_ = popUp;
    if (popUp)
        updatePopUpButton();
}

std::shared_ptr<PopUpButtonUIObject> NumFXButtonController::popUpButton() const
{
    if (button_)
        return std::dynamic_pointer_cast<PopUpButtonUIObject>(button_->myObject());
    return item_.lock();
}

void NumFXButtonController::updatePopUpButton()
{
    const auto target = popUpButton();
    if (!target)
        return;
    // Taken before the menu is replaced and loaded back afterwards, so the selection survives the
    // rebuild.
    const QVariantMap state = target->createLocalSnapshot();
    target->updateButtonMenuRepWithContentsOfMenuRep(AssetMgrNumFX::mainInstance()->createMenuRepForAssets());
    if (!state.isEmpty())
        target->loadLocalSnapshot(state, false);
}
