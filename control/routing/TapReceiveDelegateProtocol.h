#pragma once
// Delegates of a tap receiver. tapReceiveChanged arrives on the thread of the change whenever
// the connection or the names may have changed; tapReceivedNewFrame arrives on the producer's
// thread for every new frame while the receiver wants every frame, and must not block.
// Delegates that touch the interface move that work to the main thread themselves.
class PLTapReceive;

class TapReceiveDelegateProtocol {
public:
    virtual ~TapReceiveDelegateProtocol() = default;
    virtual void tapReceiveChanged(PLTapReceive* receiver) = 0;
};

class TapReceiveEveryFrameDelegateProtocol : public TapReceiveDelegateProtocol {
public:
    virtual void tapReceivedNewFrame(PLTapReceive* receiver) = 0;
};
