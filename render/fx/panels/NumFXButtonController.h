#pragma once
// Keeps a pop-up's menu equal to the value-effect library's (AssetMgrNumFX): rebuilt whenever the
// library announces a change and when a pop-up is attached, keeping the pop-up's selection when its
// asset is still listed. The pop-up is a PLPopUpButton or a PopUpButtonUIObject, held weakly.
// Main thread: a change posted elsewhere is rebuilt on main.
#include "platform/foundation/PLObserverToken.h"

#include <QPointer>

#include <memory>

class PLPopUpButton;
class PopUpButtonUIObject;

class NumFXButtonController {
public:
    NumFXButtonController();
    ~NumFXButtonController();
    NumFXButtonController(const NumFXButtonController&) = delete;
    NumFXButtonController& operator=(const NumFXButtonController&) = delete;

    // Null forgets the pop-up; the same one changes nothing.
    void setPopUpButton(PLPopUpButton* popUp);
    void setPopUpButton(const std::shared_ptr<PopUpButtonUIObject>& popUp);
    // The pop-up's item, or null when it has gone.
    std::shared_ptr<PopUpButtonUIObject> popUpButton() const;
    void updatePopUpButton();

private:
    QPointer<PLPopUpButton> button_;
    std::weak_ptr<PopUpButtonUIObject> item_;
    PLObserverToken listChanged_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
