#pragma once
// The main thread's later looks at published values (platform/basics/PLPublished.h) that a publish
// or sweep had to keep for a reader: what is free by then is let go there, outside every lock.
#include <atomic>
#include <memory>
#include <vector>

// What a holder's later looks see of it; the looks themselves are in PLPublishedSweeps.cpp.
class PLPublishedKept {
public:
    using Released = std::vector<std::shared_ptr<const void>>;
    PLPublishedKept(const PLPublishedKept&) = delete;
    PLPublishedKept& operator=(const PLPublishedKept&) = delete;

protected:
    PLPublishedKept() = default;
    ~PLPublishedKept() = default;
    // Main thread, under the looks' lock: moves what is free into `released` (let go after that
    // lock); true while something is still kept.
    virtual bool sweepInto(Released& released) = 0;

private:
    friend class PLPublishedSweeps;
    std::atomic<bool> listed_{false};   // among the holders the looks visit
};

// The main thread's looks at holders that keep values. A holder's first look comes 20 ms after
// the publish or sweep that kept something, each next one twice as late, twelve in all (about
// 80 s): a copy held longer than that is let go by the owner's next publish or sweep, or its end.
// Without an application object no look is made (no event loop would run one).
class PLPublishedSweeps {
public:
    // After a publish or sweep that kept values, outside the holder's lock. Not real-time.
    static void keep(PLPublishedKept* holder);
    // From the holder's destructor, before its parts go: no look touches it after this returns.
    static void forget(PLPublishedKept* holder);

private:
    friend class PLPublishedLooks;
    static bool sweep(PLPublishedKept* holder, PLPublishedKept::Released& released);
    static void unlist(PLPublishedKept* holder);
};
