#pragma once
// Calls from the controls up into the UI items (ui/items), which set the item factories at their
// class set-up (UIItemsSetUp::classSetUp). A control made while the factories are unset has no
// item of its own and shows nothing until an item binds it with addView. The menu conversion, a
// widget, is in ui/controls/ControlsMenuSeams.h.
#include "platform/foundation/PLSeam.h"

#include <memory>

class ButtonUIObjectProtocol;
class PopUpButtonUIObjectProtocol;
class SliderUIObjectProtocol;

namespace ControlsSeams {

inline const PLSeam<std::shared_ptr<SliderUIObjectProtocol>()> makeSliderUIObject{"Controls.makeSliderUIObject"};
inline const PLSeam<std::shared_ptr<ButtonUIObjectProtocol>()> makeButtonUIObject{"Controls.makeButtonUIObject"};
inline const PLSeam<std::shared_ptr<PopUpButtonUIObjectProtocol>()> makePopUpButtonUIObject{"Controls.makePopUpButtonUIObject"};

} // namespace ControlsSeams
