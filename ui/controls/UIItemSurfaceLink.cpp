/*
 * Switches an item view between surfaces, handing its painting state back before another surface
 * takes it over.
 */
#include "ui/controls/UIItemSurfaceLink.h"

#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/UIItemSurface.h"

#include <utility>

void UIItemSurfaceLink::join(UIItemSurface* wanted)
{
    if (wanted && wanted == surface_.data())
        return;
    leave();
    if (!wanted)
        return;
    surface_ = wanted;
    hosted_ = true;
    // leave() has already restored the flag, so this saves the view's own value and not the false
    // set for an earlier surface.
    opaqueWhenUnhosted_ = view_.testAttribute(Qt::WA_OpaquePaintEvent);
    view_.setAttribute(Qt::WA_OpaquePaintEvent, false);
    view_.setUpdatesEnabled(false);
    wanted->addItem(&view_);
}

void UIItemSurfaceLink::leave(bool tornDown)
{
    if (UIItemSurface* s = surface_.data())
        s->removeItem(&view_, !tornDown);
    // A deleted surface leaves surface_ null but hosted_ true, so updates still come back.
    const bool wasHosted = std::exchange(hosted_, false);
    surface_.clear();
    if (wasHosted && !tornDown) {
        view_.setAttribute(Qt::WA_OpaquePaintEvent, opaqueWhenUnhosted_);
        view_.setUpdatesEnabled(true);
    }
}

UIItemSurface* UIItemSurfaceLink::surface() const
{
    return surface_.data();
}
