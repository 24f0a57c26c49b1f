#pragma once
// The one process-wide lock that keeps canvas passes from overlapping when several display
// links could drive the canvas (an old driving display ticking once more beside its successor).
// Plain and non-recursive; display-link ticks take it with try-lock only and skip the pass when
// it is busy, so no tick ever waits for another. Any thread.

// True when the lock was taken; release it with UnlockCanvasRenderMutex on the same thread.
bool TryLockCanvasRenderMutex();
void UnlockCanvasRenderMutex();
