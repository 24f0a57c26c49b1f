#pragma once
// What a node tells the objects bound to it. Nodes hold their delegates weakly; a delegate that
// has gone is skipped and dropped. Calls come on the thread that dispatched, renamed or removed,
// never while the node holds a lock, so a delegate may add or remove delegates of any node.
#include <memory>

class OSCMessage;
class OSCNode;

class OSCNodeDelegateProtocol {
public:
    virtual ~OSCNodeDelegateProtocol() = default;
    // A message dispatched to the node.
    virtual void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& receivedOSCMessage)
    {
        (void)node;
        (void)receivedOSCMessage;
    }
    // The node's full name changed (it or an ancestor was renamed or moved), or the delegate was
    // handed over to this node because its old node was merged into it.
    virtual void nodeNameChanged(const std::shared_ptr<OSCNode>& node) { (void)node; }
    // The node left the address space and was torn down.
    virtual void nodeDeleted(const std::shared_ptr<OSCNode>& node) { (void)node; }
};

using OSCNodeDelegate = OSCNodeDelegateProtocol;
