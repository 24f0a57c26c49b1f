#pragma once
// Calls from the controls up into the UI items (ui/items), which set the item factories at their
// class set-up (UIItemsSetUp::classSetUp), and into the workspace's menus (menuFromMenuRep, set by
// UIItemViewsSetUp::setUp). A control made while the factories are unset has no item of its own
// and shows nothing until an item binds it with addView; without the menu conversion a pop-up
// shows a flat menu of its leaves.
#include "platform/foundation/PLSeam.h"

#include <memory>

class ButtonUIObjectProtocol;
class PLMenuRep;
class QMenu;
class PopUpButtonUIObjectProtocol;
class SliderUIObjectProtocol;

namespace ControlsSeams {

inline const PLSeam<std::shared_ptr<SliderUIObjectProtocol>()> makeSliderUIObject{"Controls.makeSliderUIObject"};
inline const PLSeam<std::shared_ptr<ButtonUIObjectProtocol>()> makeButtonUIObject{"Controls.makeButtonUIObject"};
inline const PLSeam<std::shared_ptr<PopUpButtonUIObjectProtocol>()> makePopUpButtonUIObject{"Controls.makePopUpButtonUIObject"};
// Main thread: a new menu (the caller owns it) converted from a menu model, submenus kept.
inline const PLSeam<QMenu*(const PLMenuRep& menu)> menuFromMenuRep{"Controls.menuFromMenuRep"};

} // namespace ControlsSeams
