#pragma once
// The node side every control-surface item kind shares: the owner (weakly), the send node in the
// application-wide address space at "/N/K" and the OSCQuery node at "/OSCQUERY/N/K" (both held
// weakly: a node its space dropped reads as none), the send, OSCQuery and arming flags, the
// receiver guard and the last message the item published to OSCQuery (ignored when it comes back).
//
// Send address: "/" + plugin name + "/" + key less one leading and one trailing "/", sanitised.
// OSCQuery address: "/OSCQUERY/" + plugin name + "/" + key as it is, sanitised.
//
// OSCQuery node upkeep: the node is made, moved or removed to follow key and oscqEnabled; the
// kind then sets its attributes; clients hear "added", "removed", "renamed" and "changed" (the
// node's description without VALUE and FULL_PATH differs) only while the item is armed.
//
// Threads: any. nodeLock (plain, a leaf but for the kind's sub-node list after it) guards the
// two node references only; it is never held while a space changes or a message is dispatched.
// The owner and the last published message have their own leaf locks.
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Node types the items give their nodes.
enum CSNodeType : int {
    CSNodeContainer = 1,
    CSNodeNumber = 2,
    CSNodePoint = 3,
    CSNodeColor = 4,
    CSNodeString = 5,
};

class CSItemNodes {
public:
    // Null spaces: the application-wide space and the panel's OSCQuery space (ControlSurfaceView).
    explicit CSItemNodes(int sendNodeType = CSNodeNumber, std::shared_ptr<OSCAddressSpace> space = nullptr,
                         std::shared_ptr<OSCAddressSpace> oscqSpace = nullptr);
    ~CSItemNodes();
    CSItemNodes(const CSItemNodes&) = delete;
    CSItemNodes& operator=(const CSItemNodes&) = delete;

    static QString sendAddressFor(const QString& pluginName, const QString& key);
    static QString oscqAddressFor(const QString& pluginName, const QString& key);

    // ---- owner and flags
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs);
    std::shared_ptr<ControlSurfaceItemOwner> cs() const;
    QString pluginName() const;   // null without an owner
    bool sendEnabled() const { return sendEnabled_.load(); }
    bool exchangeSendEnabled(bool enabled) { return sendEnabled_.exchange(enabled) != enabled; }
    bool oscqEnabled() const { return oscqEnabled_.load(); }
    void setOSCQEnabled(bool enabled) { oscqEnabled_.store(enabled); }
    bool sendOSCQChanges() const { return sendOSCQChanges_.load(); }
    void setSendOSCQChanges(bool send) { sendOSCQChanges_.store(send); }

    // ---- send node
    OSCNode::Ptr sendNode() const;
    // A different node replaces the held one; none removes the held node from its space.
    void setSendNode(const OSCNode::Ptr& node);
    // While sending and with a key: the held node, else the one at the key's address (found or
    // made, typed); with `move` a held node elsewhere is renamed there (same object, children
    // and receivers go with it). No key: the node is dropped. Answers the node held after.
    OSCNode::Ptr updateSendNode(const QString& key, bool move);
    void setSendNodeType(int type);   // also given to the held node
    OSCNode::Ptr findOrCreateNode(const QString& address, int type) const;
    void removeNode(const OSCNode::Ptr& node) const;
    const std::shared_ptr<OSCAddressSpace>& addressSpace() const { return space_; }
    // One message with these values to the node's full address, dispatched on the node.
    static void dispatchOn(const OSCNode::Ptr& node, const QList<OSCValue::Ptr>& values);
    // The same with the node's full address given (none: nothing is sent).
    static void dispatchOn(const OSCNode::Ptr& node, const QString& address, const QList<OSCValue::Ptr>& values);
    // A client's number for a value that must be finite: none for NaN, an infinity (the value or
    // the infinity type) and for nil.
    static std::optional<double> finiteNumber(const OSCValue& value);
    // A drag-source offer: the receiver snapshot with "src".
    static QVariantMap offer(QVariantMap receiverSnapshot, const QString& src);

    // ---- OSCQuery node
    OSCNode::Ptr oscqNode() const;
    // Upkeep for `key`; `attributes` sets the kind's attributes on the node it is given. The
    // node's messages go to `intake` (held weakly by the node).
    void updateOSCQNode(const QString& key, const std::function<void(OSCNode&)>& attributes);
    void setOSCQIntake(const std::function<void(const OSCMessage::Ptr&)>& intake);
    // A message to the OSCQuery node's full address with those values; null without a node.
    OSCMessage::Ptr createOSCQMessage(const QList<OSCValue::Ptr>& values = {}) const;

    // ---- echo guard
    void setLastPublishedOSCQMsg(const OSCMessage::Ptr& message);
    // The message is none or the one the item published last.
    bool isOwnOSCQMessage(const OSCMessage::Ptr& message) const;

    // ---- receiver guard: no for a missing source or a deleted item; yes without a send node;
    // no (logged with `opName`) for the send address or below it, and for a listed sub-node's.
    bool isPathSafe(const QString& source, bool itemDeleted, const char* opName,
                    const QList<OSCNode::Ptr>& subNodes = {}) const;

    std::mutex& nodeLock() const { return nodeLock_; }

private:
    class Intake;
    void _setOSCQNode(const OSCNode::Ptr& node);

    const std::shared_ptr<OSCAddressSpace> space_;
    const std::shared_ptr<OSCAddressSpace> oscqSpace_;
    std::atomic<int> sendNodeType_;
    std::atomic<bool> sendEnabled_{true};
    std::atomic<bool> oscqEnabled_{true};
    std::atomic<bool> sendOSCQChanges_{false};
    mutable std::mutex csLock_;   // a leaf
    std::weak_ptr<ControlSurfaceItemOwner> cs_;
    mutable std::mutex nodeLock_;
    std::weak_ptr<OSCNode> sendNode_;
    std::weak_ptr<OSCNode> oscqNode_;
    const std::shared_ptr<Intake> intake_;
    mutable std::mutex msgLock_;   // a leaf
    std::weak_ptr<OSCMessage> lastPublished_;
};
