#pragma once
// What an LTC receiver's or sender's device delegate holds of its owner: the device keeps its
// delegates strongly, so the delegate reaches the owner by a plain pointer that the owner's
// teardown clears, waiting out a buffer under way. The audio thread so never drops the last
// reference to an owner. Enter from the audio thread; detach from any other, never from a delivery.
#include <atomic>
#include <thread>

template <class Owner>
class LTCDeviceLink {
public:
    explicit LTCDeviceLink(Owner* owner) : owner_(owner) {}

    // Audio thread: fn(owner) unless detached; no lock, no allocation.
    template <class F>
    void enter(F&& fn)
    {
        // Sequentially consistent with detach: either it sees this call or this sees its null.
        calls_.fetch_add(1);
        if (Owner* o = owner_.load())
            fn(*o);
        calls_.fetch_sub(1);
    }
    // No call reaches the owner once this returns.
    void detach()
    {
        owner_.store(nullptr);
        while (calls_.load() != 0)
            std::this_thread::yield();
    }

private:
    std::atomic<Owner*> owner_;
    std::atomic<int> calls_{0};
};
