/*
 * Creates the drag state objects and collects the snap targets from the registered views. The
 * group must be filled before the targets are collected, or its members would become targets
 * themselves.
 */
#include "ui/workspace/windows/WindowUXProcessObject.h"

#include "ui/workspace/windows/ModularWindowContentView.h"

std::shared_ptr<WindowUXProcessObject> WindowUXProcessObject::createWithWindow(ModularWindowContentView* view)
{
    return view ? std::make_shared<WindowUXProcessObject>(view) : nullptr;
}

std::shared_ptr<WindowResizeProcessObject> WindowResizeProcessObject::createWithWindow(ModularWindowContentView* view)
{
    return view ? std::make_shared<WindowResizeProcessObject>(view) : nullptr;
}

void WindowUXProcessObject::populateStaticFromFlux()
{
    for (ModularWindowContentView* v : ModularWindowContentView::registeredViews()) {
        // Checking the existing targets as well lets a repeated call add only newcomers.
        if (v == uxWindow_ || fluxWindows_.contains(v) || staticWindows_.contains(v))
            continue;
        staticWindows_.append(v);
    }
}
