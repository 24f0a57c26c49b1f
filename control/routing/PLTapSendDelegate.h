#pragma once
// Told when a tap's receivers come or go, on the thread that added or removed the receiver.
// Must not add or remove receivers of the same tap from inside the call.
class PLTapSend;

class PLTapSendDelegate {
public:
    virtual ~PLTapSendDelegate() = default;
    virtual void tapSendReceiversChanged(PLTapSend* tap) = 0;
};
