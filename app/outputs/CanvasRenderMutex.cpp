#include "app/outputs/CanvasRenderMutex.h"

#include <mutex>

namespace {
std::mutex canvasRenderMutex;   // constant-initialised: usable before any static constructor
}

bool TryLockCanvasRenderMutex()
{
    return canvasRenderMutex.try_lock();
}

void UnlockCanvasRenderMutex()
{
    canvasRenderMutex.unlock();
}
