#pragma once
// The hardware learn of one receiver: the kind of input it watches for and the observers of the
// detect notifications it listens to while it learns. Stopping waits, outside its lock, for a
// notification running on another thread.
#include "platform/foundation/PLObserverToken.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class NodeReceiverLearn {
public:
    bool learning() const { return flag_.load(); }
    std::int32_t state() const { return state_.load(); }
    // A learn of `state` is under way; the caller has stopped the last one.
    void begin(std::int32_t state)
    {
        state_.store(state);
        flag_.store(true);
    }
    // Keeps an observer for the learn under way.
    void keep(PLObserverToken token);
    void stop();

private:
    std::atomic<bool> flag_{false};
    std::atomic<std::int32_t> state_{0};
    std::mutex lock_;   // tokens_
    std::vector<PLObserverToken> tokens_;
};
