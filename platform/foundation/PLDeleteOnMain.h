#pragma once
#include "platform/foundation/MainThread.h"

// A shared_ptr deleter for objects that own widgets or join threads: the last reference may go on
// any thread (a pass, a completion handler, a loader), and the object is destroyed on main anyway.
struct PLDeleteOnMain {
    template <class T>
    void operator()(T* p) const
    {
        if (isMainThread())
            delete p;
        else
            runOnMain([p] { delete p; });
    }
};
