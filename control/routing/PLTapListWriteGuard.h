#pragma once
// Holds the tap list's write lock for a scope. Declare the keep-alive list before it, so that taps
// (and layers) referenced while sorting are released after the unlock: a tap whose last owner
// lets go meanwhile then tears itself down outside the lock it needs.
#include "control/routing/PLTapSend.h"

struct PLTapListWriteGuard {
    PLTapListWriteGuard() { PLTapSend::tapList().wrlock(); }
    ~PLTapListWriteGuard() { PLTapSend::tapList().unlock(); }
    PLTapListWriteGuard(const PLTapListWriteGuard&) = delete;
    PLTapListWriteGuard& operator=(const PLTapListWriteGuard&) = delete;
};
