/*
 * Keeps one replaceable check behind a mutex and answers from a snapshot of it, false when none is
 * set.
 */
#include "app/services/ModalVisibility.h"

#include <memory>
#include <mutex>

namespace {
std::mutex checkLock;
std::shared_ptr<const PLFullscreenModalCheck> currentCheck;
} // namespace

PLFullscreenModalCheck PLSetWillFullscreenHideAModalCheck(PLFullscreenModalCheck check)
{
    std::lock_guard<std::mutex> g(checkLock);
    PLFullscreenModalCheck old = currentCheck ? *currentCheck : PLFullscreenModalCheck();
    currentCheck = check ? std::make_shared<const PLFullscreenModalCheck>(std::move(check)) : nullptr;
    return old;
}

bool PLWillFullscreenHideAModal()
{
    // The copy keeps the check alive if it is replaced meanwhile; calling it unlocked lets it
    // install another without deadlock.
    std::shared_ptr<const PLFullscreenModalCheck> c;
    {
        std::lock_guard<std::mutex> g(checkLock);
        c = currentCheck;
    }
    return c && (*c)();
}
