#pragma once
// What keeps an audio input pop-up (PLPopUpButton showing PLAudioDeviceMenus' input menu) current:
// the search item that filters its open menu, rebuilding its menu only while it is closed, and
// following a device's rename.
// Main thread, except rebuildInputMenuOfPopUp, which moves itself there.
#include <QVariantMap>

#include <functional>
#include <memory>

class PLMenuItemRep;
class PLMenuRep;
class PLPopUpButton;
class PopUpButtonUIObjectProtocol;

class PLAudioInputPopUps {
public:
    // Inserts at the top of `menu` a search item (tag -5) that filters the pop-up's open menu,
    // and a separator (tag -5) under it. Nothing without a menu or a pop-up. The search holds the
    // pop-up weakly.
    static void addSearchItemToInputsMenu(const std::shared_ptr<PLMenuRep>& menu, PLPopUpButton* popUp);
    // The same for the pop-up of a builder element (its UI object, held weakly), whatever view
    // shows it.
    static void addSearchItemToInputsMenu(const std::shared_ptr<PLMenuRep>& menu,
                                          const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp);
    // Lets the builder's audio-spectrum elements put the search item into their input menus.
    static void installSeams();
    // Runs `block` on the main thread once the pop-up's menu is closed (looking again every 0.5 s
    // while it is open; dropped when the pop-up goes meanwhile). Nothing without a block.
    static void rebuildInputMenuOfPopUp(PLPopUpButton* popUp, std::function<void()> block);
    // Makes the pop-up's menu follow a device renamed (the rename notification's user info).
    static void retitleInputMenuOfPopUp(PLPopUpButton* popUp, const QVariantMap& renameUserInfo);
    // PLAudioDeviceMenus::handleInputMenuNonChoice, with "the user really clicked" meaning the
    // pop-up's menu is open while the choice arrives (a choice made there reaches the pop-up's
    // action before the menu goes).
    static bool handleInputMenuNonChoice(const std::shared_ptr<PLMenuItemRep>& item, PLPopUpButton* popUp);
    static bool takeMenuClickOnItem(PLPopUpButton* popUp, const std::shared_ptr<PLMenuItemRep>& item);

    PLAudioInputPopUps() = delete;
};
