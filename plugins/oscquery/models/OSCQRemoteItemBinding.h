#pragma once
// The binding every remote item shares (see OSCQRemoteItem): the owner (held weakly), the
// listener on the owner's server mirror for the key's remote address, the send node in the
// application-wide address space (held weakly: a node someone removed reads as none), the
// sending flag, and the receiver guard that keeps the program's receivers off the item's own
// output. Kinds hold one and add their value, sub-nodes and drag-source offers.
//
// Send address: "/" + plugin name + "/" + key less one leading and one trailing "/", sanitised
// as an OSC path: plugin "OSCQ Client", key "/synth/cutoff_0" -> "/OSCQ Client/synth/cutoff_0".
//
// Threads: any. The node lock (a plain leaf mutex, also lent to kinds for their sub-node lists)
// guards the send-node reference only; it is never held while a message is dispatched or the
// address space changes (removal tells the nodes' delegates). The sending flag is atomic.
#include "control/input/M5OSCQueryServer.h"
#include "plugins/oscquery/models/OSCQRemoteItemOwner.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// Node types remote items give their nodes.
enum OSCQItemNodeType : int {
    OSCQItemNodeGroup = 1,    // holds only per-element sub-nodes
    OSCQItemNodeSingle = 2,   // one value
    OSCQItemNodePoint = 3,    // a 2-D point
    OSCQItemNodeColor = 4,
    OSCQItemNodeString = 5,
};

struct OSCQParsedKey {
    QString address;   // the remote node's address, sanitised
    int index = -1;    // the value index within the node's values
};

class OSCQRemoteItemBinding {
public:
    // `space` null: the application-wide address space (OSCAddressSpace::mainAddressSpace).
    explicit OSCQRemoteItemBinding(int nodeType = OSCQItemNodeSingle, std::shared_ptr<OSCAddressSpace> space = nullptr);
    ~OSCQRemoteItemBinding();
    OSCQRemoteItemBinding(const OSCQRemoteItemBinding&) = delete;
    OSCQRemoteItemBinding& operator=(const OSCQRemoteItemBinding&) = delete;

    // ---- the key
    // Split at the last "_": the part before it sanitised as an OSC path, the part after it a
    // decimal index. None without "_" or with either part empty.
    static std::optional<OSCQParsedKey> parseKey(const QString& key);
    static QString sendAddressFor(const QString& pluginName, const QString& key);
    QString sendAddressForKey(const QString& key) const;   // with the owner's name

    // ---- owner
    void setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs);
    std::shared_ptr<OSCQRemoteItemOwner> cs() const;
    std::shared_ptr<M5OSCQueryServer> server() const;   // the owner's mirror, or none
    QString pluginName() const;                          // null without an owner

    // ---- rebinding (steps shared by every kind's setKey)
    // The listener leaves the stream it joined (on the mirror it joined) and, with a key that
    // parses, joins the owner's mirror for the key's remote address; the same stream on the same
    // mirror is kept as it is (an unparsable key is logged with `opName`). While sending, the send
    // node is found or created for the new key (node type given) and moved to the computed address
    // when it sits elsewhere; with no new key the send node is dropped. Answers the new key's
    // parse (none for no key or one that does not parse).
    std::optional<OSCQParsedKey> rebind(const QString& oldKey, const QString& newKey,
                                        const std::weak_ptr<const void>& listener, const char* opName);
    // Only the listener's leaving (deletion from a destructor, where it can no longer be locked).
    void removeListener(const void* listener);
    // rebind for an item that is its own listener: `self` is the item (weak), `raw` its address;
    // while the item is being destroyed (self expired) only the listener leaves and the send
    // node goes.
    std::optional<OSCQParsedKey> rebindItem(const std::weak_ptr<const void>& self, const void* raw,
                                            const QString& oldKey, const QString& newKey, const char* opName);
    // A drag-source offer: the receiver snapshot with "src" set to the address.
    static QVariantMap offer(QVariantMap receiverSnapshot, const QString& src);

    // ---- sending
    bool sendEnabled() const { return sendEnabled_.load(); }
    // Stores the flag; false when it did not change. Kinds then make or drop their nodes.
    bool setSendEnabledFlag(bool enabled) { return sendEnabled_.exchange(enabled) != enabled; }
    int nodeType() const { return nodeType_.load(); }
    void setNodeType(int type);   // also given to a held send node
    OSCNode::Ptr sendNode() const;
    // A different node replaces the held one; none removes the held node's address from the
    // address space and forgets it.
    void setSendNode(const OSCNode::Ptr& node);
    // The held send node, else the one at the key's send address (found or created, typed).
    // With `moveToAddress` a held node elsewhere is moved there with its subtree. None without
    // a key.
    OSCNode::Ptr ensureSendNode(const QString& key, bool moveToAddress);
    std::shared_ptr<OSCAddressSpace> addressSpace() const { return space_; }
    // Finds or creates the node at the address (sanitised) and gives it the type.
    OSCNode::Ptr findOrCreateNode(const QString& address, int type) const;
    // Removes the node's address from the address space (nothing for none).
    void removeNode(const OSCNode::Ptr& node) const;
    // One message to the node's full address with these values, dispatched on the node.
    static void dispatchOn(const OSCNode::Ptr& node, const QList<OSCValue::Ptr>& values);

    // ---- receiver guard
    // Whether a receiver may take `source`: no for a missing source or a deleted item; yes without
    // a send node; no (logged with `opName`) when the source is the send node's address or below it.
    bool isPathSafe(const QString& source, bool itemDeleted, const char* opName) const;

    std::mutex& nodeLock() const { return nodeLock_; }

private:
    void _joinStream(const std::weak_ptr<const void>& listener, const std::shared_ptr<M5OSCQueryServer>& mirror,
                     const QString& address);
    void _leaveStream(const void* listener);

    const std::shared_ptr<OSCAddressSpace> space_;
    std::atomic<int> nodeType_;
    std::atomic<bool> sendEnabled_{true};
    mutable std::mutex csLock_;   // a leaf
    std::weak_ptr<OSCQRemoteItemOwner> cs_;
    mutable std::mutex nodeLock_;
    std::weak_ptr<OSCNode> sendNode_;
    std::mutex listenLock_;   // a leaf: the stream joined
    std::weak_ptr<M5OSCQueryServer> listenMirror_;
    QString listenAddress_;
};

// What a remote item's inner object keeps to take in remote messages: its value index in the
// node (-1 none) and the last OSCQuery message published for it (held weakly, its own lock).
class OSCQIncomingGate {
public:
    int valIndex() const { return valIndex_.load(); }
    void setValIndex(int index) { valIndex_.store(index); }
    OSCMessage::Ptr lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const OSCMessage::Ptr& message);
    // The value the message carries for the item, or none when it is skipped: no message, the
    // last published one, a negative index. Index 0 reads the first value; above 0 the value at
    // that flat index (arrays walked in place).
    OSCValue::Ptr valueFor(const OSCMessage::Ptr& message) const;

private:
    std::atomic<int> valIndex_{-1};
    mutable std::mutex lock_;   // a leaf
    std::weak_ptr<OSCMessage> lastPublished_;
};

// The value at flat index i of the message's values, arrays walked in place; none past the end.
OSCValue::Ptr OSCQValueAtFlatIndex(const OSCMessage& message, int index);
// Nearest integer, halves away from zero; saturating, NaN gives 0.
std::int64_t OSCQRoundHalfAway(double value);
// A number as an OSC integer of the given type ("i" clamped to 32 bits), rounded as the remote
// slider rounds; none for any other type.
OSCValue::Ptr OSCQRoundedIntegerOfType(double value, int type);
