#pragma once
// Keeps a pop-up filled with the video-effect library's menu (AssetMgrVidFX), topped by a search
// field and a separator, and refills it whenever the library announces a change. The pop-up is
// a PLPopUpButton (held weakly; a click on it opens the shown menu below) or a
// PopUpButtonUIObject (held weakly). Searching the shown menu leaves the search field and the
// separators and lists the matching effects flat, best match first; an empty search brings
// back the full categorised menu. Choosing an effect in the shown menu selects its item in the
// pop-up with output, so the pop-up's action runs.
//
// Main thread only. The search handler holds the controller weakly.
#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QString>

#include <memory>

class PLMenuItemSearch;
class PLMenuRep;
class PLPopUpButton;
class PopUpButtonUIObject;
class QAction;
class QMenu;
class QObject;

class VidFXButtonController : public std::enable_shared_from_this<VidFXButtonController> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<VidFXButtonController> create();
    explicit VidFXButtonController(Key);
    ~VidFXButtonController();
    VidFXButtonController(const VidFXButtonController&) = delete;
    VidFXButtonController& operator=(const VidFXButtonController&) = delete;

    // The same pop-up changes nothing; null forgets it; a PLPopUpButton is held and filled at
    // once; any other object is refused (logged) and the current pop-up kept. True when taken.
    bool setPopUpButton(QObject* popUp);
    bool setPopUpButton(const std::shared_ptr<PopUpButtonUIObject>& popUp);
    PLPopUpButton* popUpButton() const { return button_.data(); }
    std::shared_ptr<PopUpButtonUIObject> popUpButtonUIObject() const { return item_.lock(); }

    // The pop-up's menu becomes: search item, separator, the library's menu.
    void updatePopUpButton();
    void vidFXListChangedNotification() { updatePopUpButton(); }

    // The pop-up's menu as a system menu, the caller's to own and show. A choice in it, in a
    // submenu or among search results, goes to chooseShownItem once; its entries do not call the
    // pop-up themselves.
    QMenu* createShownMenu() const;
    // A choice in the shown menu: the pop-up's item with the action's represented object is
    // selected with output. Nothing for an action without one.
    void chooseShownItem(QAction* action) const;
    // The search field's handler: filters the menu that holds `search`.
    void searchShownMenu(PLMenuItemSearch* search, const QString& text) const;

private:
    std::shared_ptr<PLMenuRep> _popUpMenu() const;
    void _selectInPopUp(const std::shared_ptr<class PLMenuItemRep>& item) const;
    void _watchButton();

    QPointer<PLPopUpButton> button_;
    std::weak_ptr<PopUpButtonUIObject> item_;
    QPointer<QObject> clickFilter_;   // child of the button
    PLObserverToken listObserver_;
};
