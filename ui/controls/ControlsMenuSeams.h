#pragma once
// The controls' call up into the workspace's menus: menuFromMenuRep is set by
// UIItemViewsSetUp::setUp. Without it a pop-up shows a flat menu of its leaves. A widget, so
// kept out of the controls' models.
#include "platform/foundation/PLSeam.h"

class PLMenuRep;
class QMenu;

namespace ControlsSeams {

// Main thread: a new menu (the caller owns it) converted from a menu model, submenus kept.
inline const PLSeam<QMenu*(const PLMenuRep& menu)> menuFromMenuRep{"Controls.menuFromMenuRep"};

} // namespace ControlsSeams
