#pragma once
// The contextual menu of a slider view: a copy of the slider inspector's menu with its "Use Data
// Source" and "Use Num FX Asset" actions given the data-source and value-effect submenus
// (SliderViewSeams). The inspector acts on its first inspected slider, so the view inspects its
// item before showing it. Main thread.
class QMenu;

class SliderContextMenu {
public:
    // A new menu that deletes itself when closed, or null when any of the three menus is missing.
    static QMenu* make();
};
