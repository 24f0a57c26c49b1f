#pragma once
// The nodes every control-surface item keeps, whatever its kind: the owner (held weakly), the send
// node in the application-wide address space, the OSCQuery node in M5OSCManager's OSCQuery space
// (both held weakly: a node the space dropped reads as none), the three flags (sending, OSCQuery
// node wanted, change notices armed) and the receiver guard that keeps an item's receivers off its
// own output. Kinds hold one and add their value, sub-nodes and node attributes.
//
// Addresses with plugin name N and key K: send "/N/K" with one leading and one trailing "/" of K
// removed; OSCQuery "/OSCQUERY/N/K" with K as it is; both sanitised as OSC paths.
//
// OSCQuery change notices (added, removed, renamed, changed) go out only while armed, to the
// panel's OSCQuery server (ControlSurfaceView::oscQueryServer); the nodes live in its OSCQuery
// space (ControlSurfaceView::oscQuerySpace).
//
// Threads: any. nodeLock (a plain leaf mutex, lent to kinds for their own node references) guards
// the two references only; it is never held while a message is dispatched or a space changes,
// except for dropping a reference to nothing. Flags are atomics; the owner has its own leaf lock.
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/osc/OSCValue.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Node types items give their nodes.
enum CSNodeType : int {
    CSNodeContainer = 1,
    CSNodeNumber = 2,
    CSNodePoint = 3,
    CSNodeColor = 4,
    CSNodeString = 5,
};

class CSItemNodes {
public:
    // `sendNodeType`: what the send node is given; `mainSpace` null: the application-wide space.
    explicit CSItemNodes(int sendNodeType, std::shared_ptr<OSCAddressSpace> mainSpace = nullptr);
    CSItemNodes(const CSItemNodes&) = delete;
    CSItemNodes& operator=(const CSItemNodes&) = delete;

    static QString sendAddressFor(const QString& pluginName, const QString& key);
    static QString oscqAddressFor(const QString& pluginName, const QString& key);
    static std::shared_ptr<OSCAddressSpace> oscqSpace();

    // ---- owner
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs);
    std::shared_ptr<ControlSurfaceItemOwner> cs() const;
    QString pluginName() const;   // null without an owner
    // Tells the owner the item changed (nothing without one or once it is gone).
    void reportUsed(const std::shared_ptr<UIBuilderItem>& item) const;

    // ---- flags
    bool sendEnabled() const { return sendEnabled_.load(); }
    bool setSendEnabledFlag(bool enabled) { return sendEnabled_.exchange(enabled) != enabled; }   // changed?
    bool oscqEnabled() const { return oscqEnabled_.load(); }
    void setOSCQEnabled(bool enabled) { oscqEnabled_.store(enabled); }
    bool sendOSCQChanges() const { return sendOSCQChanges_.load(); }
    void setSendOSCQChanges(bool send) { sendOSCQChanges_.store(send); }

    // ---- send node
    OSCNode::Ptr sendNode() const;
    // A different node replaces the held one (which stays in its space); none removes the held
    // node from the application-wide space and forgets it.
    void setSendNode(const OSCNode::Ptr& node);
    // The held send node, else the one at the key's send address (found or made, typed). With
    // `rename` a held node elsewhere is renamed to the address (its subtree moves with it). None
    // without a key.
    OSCNode::Ptr ensureSendNode(const QString& key, bool rename);
    std::shared_ptr<OSCAddressSpace> mainSpace() const { return space_; }
    OSCNode::Ptr findOrCreateNode(const QString& address, int type) const;   // application-wide
    void removeNode(const OSCNode::Ptr& node) const;                          // from its own space

    // ---- OSCQuery node
    OSCNode::Ptr oscqNode() const;
    // The delegate (what takes OSCQuery writes) leaves the old node and joins the new one.
    void setOSCQNode(const OSCNode::Ptr& node, const std::weak_ptr<OSCNodeDelegateProtocol>& delegate);
    // Creates, moves, describes (with `describe`) or removes the OSCQuery node for the key and
    // announces what happened while armed; a description that changed apart from its value and
    // path counts as changed.
    void updateOSCQNode(const QString& key, const std::function<void(OSCNode&)>& describe,
                        const std::weak_ptr<OSCNodeDelegateProtocol>& delegate);

    // ---- sending and guarding
    // One message to the node's full address with these values, dispatched on the node.
    static void dispatchOn(const OSCNode::Ptr& node, const QList<OSCValue::Ptr>& values);
    // A message to the OSCQuery node's full address with these values; null without a node.
    std::shared_ptr<OSCMessage> oscqMessage(const QList<OSCValue::Ptr>& values) const;
    // The value as a number, none for NaN, an infinite number or the infinity value (which would
    // read as 0, the type's limit or 1).
    static std::optional<double> finiteNumber(const OSCValue::Ptr& value);
    static bool isEqualToOrBelow(const QString& path, const OSCNode::Ptr& node);
    // No for a missing path or a deleted item; yes without a send node; no (logged with `opName`)
    // for the send node's address or one below it.
    bool isPathSafe(const QString& path, bool itemDeleted, const char* opName) const;

    std::mutex& nodeLock() const { return nodeLock_; }

private:
    const std::shared_ptr<OSCAddressSpace> space_;
    const int sendNodeType_;
    std::atomic<bool> sendEnabled_{true};
    std::atomic<bool> oscqEnabled_{true};
    std::atomic<bool> sendOSCQChanges_{false};
    mutable std::mutex csLock_;   // a leaf
    std::weak_ptr<ControlSurfaceItemOwner> cs_;
    mutable std::mutex nodeLock_;
    std::weak_ptr<OSCNode> sendNode_;
    std::weak_ptr<OSCNode> oscqNode_;
};
