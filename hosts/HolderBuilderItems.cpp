/*
 * Sorts a builder's items by dynamic type to pass on a render size and resend their values, and
 * searches a pop-up's menu with a caller's test. Keeps no state of its own.
 */
#include "hosts/HolderBuilderItems.h"

#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

namespace HolderBuilderItems {

void resizeAndBangItems(UIBuilder& builder, const QSizeF& size)
{
    for (const auto& item : builder.itemArray()) {
        // An item goes into the first branch that fits, so the element types are tried before the
        // general control case.
        if (auto* p = dynamic_cast<PositionElement*>(item.get())) {
            p->setSize(size);
            p->bang();
        } else if (auto* r = dynamic_cast<RectangleElement*>(item.get())) {
            r->setSize(size);
            r->bang();
        } else if (auto* c = dynamic_cast<ColorElement*>(item.get())) {
            c->bang();
        } else if (auto* e = dynamic_cast<PopUpElement*>(item.get())) {
            e->bang();
        } else if (auto* control = dynamic_cast<UIBuilderControlItem*>(item.get())) {
            // Type 0 is the momentary button; a control that is no button at all is banged too.
            auto* button = dynamic_cast<UIBuilderButtonItem*>(control);
            if (!button || button->button()->buttonType() != 0)
                control->object()->bang();
        }
    }
}

qint64 indexOfMenuItem(const PopUpButtonUIObject& popUp, const std::function<bool(const PLMenuItemRep&)>& test)
{
    const qint64 n = popUp.numberOfItems();
    // An index that yields no item is skipped, so the test gets a real one.
    for (qint64 i = 0; i < n; ++i)
        if (const auto item = popUp.itemAtIndex(i); item && test(*item))
            return i;
    return -1;
}

} // namespace HolderBuilderItems
