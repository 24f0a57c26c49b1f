/*
 * Caches one menu under a mutex and rebuilds it when it is absent or marked stale.
 */
#include "media/library/PLFileContentsMenu.h"

std::shared_ptr<PLMenuRep> PLFileContentsMenu::menu(const Build& build)
{
    std::lock_guard guard(lock_);
    if (!menu_ || needsRefresh())
        rebuildLocked(build);
    return menu_;
}

void PLFileContentsMenu::rebuild(const Build& build)
{
    std::lock_guard guard(lock_);
    rebuildLocked(build);
}

void PLFileContentsMenu::rebuildLocked(const Build& build)
{
    // The mutex is not recursive, so `build` must not call back into this object's locking
    // methods.
    menu_ = build();
    setNeedsRefresh(false);
}

std::shared_ptr<PLMenuRep> PLFileContentsMenu::cached()
{
    std::lock_guard guard(lock_);
    return menu_;
}

void PLFileContentsMenu::reset()
{
    std::lock_guard guard(lock_);
    menu_.reset();
}
