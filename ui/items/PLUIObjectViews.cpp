/*
 * Walks a list of weak pointers, locking each entry before use and skipping views that have gone.
 */
#include "ui/items/PLUIObjectViews.h"

// Runs from the end so that a removal never shifts an entry still to be visited.
void PLUIObjectViews::remove(const PLUIObjectViewProtocol* view)
{
    const auto guard = list_.writeGuard();
    auto& a = list_.array();
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        const auto live = a.at(i).lock();
        if (!live || live.get() == view)
            a.removeAt(i);
    }
}

// The strong pointers returned keep the views alive after the list lock is released.
QList<std::shared_ptr<PLUIObjectViewProtocol>> PLUIObjectViews::live() const
{
    QList<std::shared_ptr<PLUIObjectViewProtocol>> out;
    const auto guard = list_.readGuard();
    for (const auto& v : list_.array())
        if (auto view = v.lock())
            out.append(view);
    return out;
}

void PLUIObjectViews::setNeedUpdate() const
{
    forEach([](PLUIObjectViewProtocol& v) { v.setSpritesNeedUpdate(); });
}

void PLUIObjectViews::setNeedRender() const
{
    forEach([](PLUIObjectViewProtocol& v) { v.setNeedsRender(true); });
}

// False for an empty list. After the first visible view the rest are no longer asked.
bool PLUIObjectViews::anyVisible() const
{
    bool any = false;
    forEach([&any](PLUIObjectViewProtocol& v) { any = any || v.viewIsVisible(); });
    return any;
}

bool PLUIObjectViews::anyMouseDown() const
{
    bool down = false;
    forEach([&down](PLUIObjectViewProtocol& v) { down = down || v.mouseIsDown(); });
    return down;
}
