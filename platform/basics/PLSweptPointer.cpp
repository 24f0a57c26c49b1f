#include "platform/basics/PLSweptPointer.h"

#include "platform/basics/PLHandOffRing.h"

namespace {

struct Request {
    std::weak_ptr<PLPublishedKept> sweep;
    std::shared_ptr<const void> release;
};

// Never destroyed: holders released during exit still find it.
PLHandOffWorker<Request, 1024>& worker()
{
    static auto* w = new PLHandOffWorker<Request, 1024>([](Request& r) {
        if (const auto holder = r.sweep.lock()) {
            PLPublishedKept::Released released;
            if (holder->sweepInto(released))
                PLPublishedSweeps::keep(r.sweep);
        }
        // What was released or handed over goes with the request, here.
    });
    return *w;
}

} // namespace

namespace PLSweptPointers {

void start()
{
    worker();
}

bool sweepSoon(std::weak_ptr<PLPublishedKept> holder)
{
    return worker().tryPush(Request{std::move(holder), nullptr});
}

bool releaseSoon(std::shared_ptr<const void>& value)
{
    Request r{{}, std::move(value)};
    if (worker().tryPush(std::move(r)))
        return true;
    value = std::move(r.release);
    return false;
}

} // namespace PLSweptPointers
