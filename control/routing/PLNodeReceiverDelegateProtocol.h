#pragma once
// What a receiver tells its owner. Calls come on the thread that delivered the message, renamed or
// removed the node (input threads, the main thread), never while the receiver holds a lock; the
// owner moves interface work to the main thread itself. Every operation is optional. The kinds'
// protocols derive from this one virtually, so that one owner can serve several kinds.
#include <QString>

#include <memory>
#include <optional>

class OSCMessage;
class OSCNode;
class PLNodeReceiver;

class PLNodeReceiverDelegateProtocol {
public:
    virtual ~PLNodeReceiverDelegateProtocol() = default;

    // The owner's description as a UI item, for lists of receivers (the data-sources window) when
    // a receiver has none of its own; nothing when the owner is no UI item. Main thread.
    virtual std::optional<QString> receiverOwnerUIItemDescription() const { return std::nullopt; }
    // The receiver was bound (the node) or unbound (null).
    virtual void receiverEnableFlagChanged(const std::shared_ptr<OSCNode>& node) { (void)node; }
    // A message reached the node of a receiver of the base kind.
    virtual void receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromNodeReceiver)
    {
        (void)msg;
        (void)fromNodeReceiver;
    }
    // The bound node has a new full name, which the receiver now follows.
    virtual void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
    {
        (void)receiver;
        (void)node;
    }
    // The bound node went away; the receiver now waits for a node of its address.
    virtual void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
    {
        (void)receiver;
        (void)node;
    }
};
