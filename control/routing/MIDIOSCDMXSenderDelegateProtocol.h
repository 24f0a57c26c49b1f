#pragma once
// Told that a sender's settings, type or output changed: a concrete sender tells its holder
// (DataSender), a holder tells its owner. Called on the thread that made the change, with no lock
// of the caller held; `sender` (the sender or holder, null when a holder switched to no sender)
// is valid for the call only.
class MirxObject;

class MIDIOSCDMXSenderDelegateProtocol {
public:
    virtual ~MIDIOSCDMXSenderDelegateProtocol() = default;
    virtual void senderDetailsChanged(MirxObject* sender) = 0;
};
