#pragma once
// What a chain tells its delegate (the manager that made it, unless set otherwise).
class ObjectChain;

class ObjectChainDelegateProtocol {
public:
    virtual ~ObjectChainDelegateProtocol() = default;
    // The chain's objects were re-stacked.
    virtual void chainSizeChanged(ObjectChain* chain) { (void)chain; }
};
