#include "control/routing/NodeReceiverLearn.h"

#include <utility>

void NodeReceiverLearn::keep(PLObserverToken token)
{
    std::lock_guard g(lock_);
    tokens_.push_back(std::move(token));
}

void NodeReceiverLearn::stop()
{
    if (!flag_.load())
        return;
    std::vector<PLObserverToken> tokens;
    {
        std::lock_guard g(lock_);
        tokens.swap(tokens_);
    }
    // Removal waits for calls running on other threads, so it happens outside every lock.
    tokens.clear();
    flag_.store(false);
}
