/*
 * Threads making the same resolved path meet at a shared record in the pending table; the made
 * node reaches waiters through the registry, not through the record.
 */
#include "media/library/PLFileMakeGate.h"

#include <thread>

struct PLFileMakeGate::PendingMake {
    std::thread::id maker = std::this_thread::get_id();
    bool done = false;
};

PLFileMakeGate::PLFileMakeGate() = default;
PLFileMakeGate::~PLFileMakeGate() = default;

PLFilePtr PLFileMakeGate::makeOnce(const QString& path, const QString& resolved, const Lookup& registered, const Make& make)
{
    std::shared_ptr<PendingMake> mine;
    {
        std::unique_lock guard(pendingLock_);
        for (;;) {
            if (PLFilePtr found = registered(path))
                return found;
            if (resolved != path)
                if (PLFilePtr found = registered(resolved))
                    return found;
            const std::shared_ptr<PendingMake> other = pending_.value(resolved);
            if (!other || other->maker == std::this_thread::get_id())
                break;   // nobody else makes it (or this thread does, further up: make another)
            // The shared pointer keeps this record alive after its maker removes the table entry,
            // so the wait can still read done.
            pendingDone_.wait(guard, [&] { return other->done; });
            if (!registered(resolved))
                return nullptr;   // the other maker found no kind for it either
        }
        // A nested call finds its own thread's entry and leaves mine null, so only the outer call
        // ends the wait.
        if (!pending_.contains(resolved)) {
            mine = std::make_shared<PendingMake>();
            pending_.insert(resolved, mine);
        }
    }
    // Made unlocked, since making may re-enter here and the mutex is not recursive.
    PLFilePtr made = make();
    if (mine) {
        std::lock_guard guard(pendingLock_);
        mine->done = true;
        pending_.remove(resolved);
    }
    pendingDone_.notify_all();
    return made;
}
