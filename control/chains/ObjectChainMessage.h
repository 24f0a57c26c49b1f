#pragma once
// The object handed along a chain (passPtrThruChain): each object reads what the objects before
// it left there and leaves its own result. Chain kinds derive their message types from it.
class ObjectChainMessage {
public:
    virtual ~ObjectChainMessage() = default;
};
