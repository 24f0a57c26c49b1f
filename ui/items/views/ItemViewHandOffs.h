#pragma once
// What the button and pop-up views hand to the inspectors: the button's contextual menu (its
// inspector's menu, the application's address space under "Use Data Source") and, in hardware-
// learn mode, the inspector tab a press on an inspected item brings forward.
// Main thread.
#include <QString>

#include <memory>

class PLUIObject;
class PLUIObjectProtocol;
class QMenu;

// An item inspector with a contextual menu of its own: a new menu per call, owned by the caller.
class ItemInspectorContextualMenu {
public:
    virtual ~ItemInspectorContextualMenu() = default;
    virtual QMenu* makeContextualMenu() = 0;
};

namespace ItemViewHandOffs {

inline constexpr const char* kUseDataSourceTitle = "Use Data Source";

// Sets the button views' seams (once is enough; again is harmless).
void setUp();

// The button item's menu: the button inspector's (a lone "Use Data Source" item without one),
// "Use Data Source" holding the address-space menu. Null without a QApplication or an item.
QMenu* makeButtonContextualMenu(const std::shared_ptr<PLUIObjectProtocol>& item);

// A source chosen from an address-space menu: the item's first receiver (made when it has none)
// takes the address and is enabled; an empty address disables it and clears its source.
void useDataSource(const std::shared_ptr<PLUIObject>& item, const QString& address);

// The item's inspector shows the tab titled `tabTitle` (when it has one and shows another). A
// preset index of 0 or more also asks the presets tab for that row.
void showInspectorTab(const std::shared_ptr<PLUIObjectProtocol>& item, const QString& tabTitle, qint64 presetIndex);

} // namespace ItemViewHandOffs
