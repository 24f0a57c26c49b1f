#pragma once
// The main thread's later looks at published values (platform/basics/PLPublished.h) that a publish
// or sweep had to keep for a reader: what is free by then is let go there, outside every lock.
#include <memory>
#include <vector>

// The state of a holder that its later looks reach; it outlives the holder while a look is at it.
class PLPublishedKept {
public:
    using Released = std::vector<std::shared_ptr<const void>>;
    PLPublishedKept(const PLPublishedKept&) = delete;
    PLPublishedKept& operator=(const PLPublishedKept&) = delete;
    virtual ~PLPublishedKept() = default;

    // Main thread, outside the looks' lock: moves what is free into `released` (let go after the
    // looks' last lock); true while something is still kept.
    virtual bool sweepInto(Released& released) = 0;

protected:
    PLPublishedKept() = default;
};

// The main thread's looks at holders that keep values. A holder's first look comes 20 ms after
// the publish or sweep that kept something, each next one twice as late, twelve in all (about
// 80 s): a copy held longer than that is let go by the owner's next publish or sweep, or its end.
// The looks hold a holder's state weakly: one that has gone is passed over. Without an
// application object no look is made (no event loop would run one).
class PLPublishedSweeps {
public:
    // After a publish or sweep that kept values, outside the holder's lock. Not real-time.
    static void keep(const std::weak_ptr<PLPublishedKept>& holder);
};
