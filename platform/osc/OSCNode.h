#pragma once
// One node of an OSC address tree: a name, children, the delegates bound to it and the last
// message dispatched to it. A node belongs to the address space at the root of its tree; a node
// outside any space has no full name.
// Thread-safe: messages arrive on port threads while the main thread edits the tree. Locks, each
// held only around its own fields and never while calling out: the child list (MutLockArray),
// then a child's name lock (never the other way); the delegate lock (edits; each publishes the list
// that dispatch reads without a lock); the attribute lock. The last message is a swept pointer: a
// dispatch on a real-time thread neither waits for it nor lets the message it replaced go there.
// Delegates are called after every lock is released.
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/basics/PLSweptPointer.h"
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class OSCAddressSpace;

// Node kinds. Other codes are kept as given: callers also use 4 (colour) and 5 (string).
enum OSCNodeType : int {
    OSCNodeTypeUnknown = 0,
    OSCNodeDirectory = 1,   // a container
    OSCNodeTypeFloat = 2,   // a single number
    OSCNodeType2DPoint = 3, // a point whose children "X" and "Y" carry the values
};

class OSCNode : public MirxObject, public std::enable_shared_from_this<OSCNode> {
public:
    using Ptr = std::shared_ptr<OSCNode>;
    using DelegatePtr = std::weak_ptr<OSCNodeDelegateProtocol>;

    // Paths deeper than this are never created (a hostile address must not build a deep tree).
    static constexpr int kMaxCreateDepth = 128;

    static Ptr createWithName(const QString& name);
    explicit OSCNode(const QString& name);
    ~OSCNode() override;
    OSCNode(const OSCNode&) = delete;
    OSCNode& operator=(const OSCNode&) = delete;

    bool isOSCNode() const override { return true; }
    QString description() const override;

    // --- name and place
    QString nodeName() const;
    // Renames in place. Refuses an empty name or one holding "/". Inside an address space this
    // is a rename of the node's address (see OSCAddressSpace::renameAddressArray).
    virtual bool setNodeName(const QString& name);
    // "/a/b"; "/" for the root of an address space; null when the node is in no address space.
    QString fullName() const;
    QStringList fullNameArray() const;   // the components of fullName(); empty for a root or a node in no space
    Ptr parentNode() const;
    std::shared_ptr<OSCAddressSpace> addressSpace() const;

    // --- kind and description (any thread)
    int nodeType() const { return nodeType_.load(); }
    void setNodeType(int t) { nodeType_.store(t); }
    bool hiddenInMenu() const { return hiddenInMenu_.load(); }
    void setHiddenInMenu(bool h) { hiddenInMenu_.store(h); }
    QString oscDescription() const;
    void setOSCDescription(const QString& v);
    QString typeTagString() const;
    void setTypeTagString(const QString& v);
    QVariantList tags() const;
    void setTags(const QVariantList& v);
    QVariantList extendedType() const;
    void setExtendedType(const QVariantList& v);
    QVariantList range() const;
    void setRange(const QVariantList& v);
    QVariantList clipmode() const;
    void setClipmode(const QVariantList& v);
    QVariantList units() const;
    void setUnits(const QVariantList& v);
    // All of the above taken together, under one lock (a whole-tree reply reads every node's).
    struct Attributes {
        QString oscDescription, typeTagString;
        QVariantList tags, extendedType, range, clipmode, units;
    };
    Attributes attributes() const;
    int access() const { return access_.load(); }   // OSCQuery access bits
    void setAccess(int a) { access_.store(a); }

    // --- children
    // The children, guarded by their own lock; read them with lockCreateArrayCopy() or under
    // readGuard(). Change them only through the operations below.
    const MutLockArray<Ptr>& nodeContents() const { return contents_; }
    // Adds a node without a parent as a child. A child of the same name is replaced by it: the
    // old child's delegates and the children the new one lacks move over to it, and the old
    // child goes without a nodeDeleted. Refuses a null node, a node with a parent, an address
    // space, an ancestor of this node, and any add once this node is torn down.
    virtual bool addLocalNode(const Ptr& node);
    void addLocalNodes(const QList<Ptr>& nodes);
    bool removeLocalNode(const Ptr& node);   // detaches only; the caller decides on teardown
    // The direct child of that name (exact comparison); with createIfMissing a new plain child
    // when there is none. The check and the creation are one step.
    virtual Ptr findLocalNodeNamed(const QString& name, bool createIfMissing = false);
    // The node at this path below this node. With createIfMissing every missing node is made,
    // those before the last as containers (type 1). An empty path answers nullptr.
    virtual Ptr findNodeForAddressArray(const QStringList& path, bool createIfMissing = false);

    // --- delegates (zeroing weak)
    void addDelegate(const DelegatePtr& d);       // expired or already present: nothing
    void removeDelegate(const DelegatePtr& d);    // works also for a delegate being destroyed
    void removeDelegate(const OSCNodeDelegateProtocol* d);
    QList<DelegatePtr> delegateArray() const;     // a copy, live entries only
    // Whether a live delegate is bound. Any thread, a real-time one too: no lock, no allocation.
    bool hasLiveDelegate() const;
    // Tells every delegate nodeNameChanged with this node. Called by the tree for each node
    // whose full name changed; subclasses extend it (a node that carries its address).
    virtual void informDelegatesOfNameChange();

    // --- messages
    // Keeps the message as lastReceivedMessage, then hands it to every live delegate at once,
    // on the caller's thread. Nothing once the node is torn down.
    virtual void dispatchMessage(const OSCMessage::Ptr& msg);
    // The same for a caller that holds this node already (`self`, this node's own pointer): no
    // count is taken on the node again for the delegates. `self` must outlive the call (the
    // caller's own copy, not one a delegate could reset). Another pointer is not used.
    virtual void dispatchMessage(const OSCMessage::Ptr& msg, const Ptr& self);
    OSCMessage::Ptr lastReceivedMessage() const;
    OSCValue::Ptr lastReceivedValue() const;       // the first value of that message
    // The children's current values by name: a float node (2) its last value as a double, a
    // string node (5) its last value as a string, containers, points and colours (1, 3, 4) their
    // own dictionary; other kinds, and values never received or not finite, are left out.
    QVariantMap createValDict() const;

    // Changes whenever any node of any tree gets another parent or name, or is torn down. The
    // same value read before a lookup and again later means every path answered meanwhile still
    // leads where it did, without walking the tree again. Any thread.
    static std::uint64_t structureGeneration() { return generation_.load(std::memory_order_acquire); }
    // Changes whenever any node's delegates are added or removed (not when a delegate dies
    // without removing itself), so that a reader of many nodes' delegates can tell it has
    // nothing to read again. Any thread.
    static std::uint64_t delegateGeneration() { return delegateGeneration_.load(std::memory_order_acquire); }

    // --- teardown
    // Detaches the node from its parent, tears down its children, tells its delegates
    // nodeDeleted and forgets them. Later calls do nothing.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    // Queues or makes a call to outside code so that it runs only after every tree lock of this
    // thread's current edit is released.
    static void callOut(std::function<void()> fn);
    class CallOutScope {
    public:
        CallOutScope();
        ~CallOutScope();
        CallOutScope(const CallOutScope&) = delete;
        CallOutScope& operator=(const CallOutScope&) = delete;
    };

private:
    friend class OSCAddressSpace;

    // The last message kept and the delegates told; `held` is a pointer to this node the caller
    // keeps alive, or null (one is taken).
    void dispatchToDelegates(const OSCMessage::Ptr& msg, const Ptr* held);

    // Attach under the child list's write lock. Answers the same-named child instead when there
    // is one and `replace` is false; with `replace` the new child takes that child's slot.
    bool _attachChild(const Ptr& child, const QString& name, bool replace, Ptr* existing);
    Ptr _findOrCreateChild(const QString& name, bool* created);
    void _setParent(const Ptr& parent, const QString& name);
    bool _isAncestorOrSelf(const OSCNode* n) const;
    // Moves src's children and delegates into dst and tears src down silently. Children that
    // were attached whole (not merged) are listed in `moved`.
    static void _mergeNode(const Ptr& src, const Ptr& dst, QList<Ptr>* moved);
    void _collectSubtree(QList<Ptr>& out);
    void _reportNamed();   // this node and its subtree got a full name: tell the space's delegate
    void _teardown(bool notify);

    mutable std::mutex nameLock_;
    // fullName() as it was at structure generation fullNameGen_ (under nameLock_).
    mutable QString fullName_;
    mutable std::uint64_t fullNameGen_ = ~std::uint64_t(0);
    QString name_;
    std::weak_ptr<OSCNode> parent_;

    MutLockArray<Ptr> contents_;
    // The children by exact name, guarded by contents_'s lock and changed with it, so that a
    // lookup costs one hash probe however many siblings there are. Pattern matching still walks.
    QHash<QString, Ptr> childByName_;

    // Under delegateLock_, after each change of delegates_.
    void _publishDelegates();

    mutable std::mutex delegateLock_;
    std::vector<DelegatePtr> delegates_;
    PLPublished<const std::vector<DelegatePtr>> publishedDelegates_;   // what dispatch reads

    // A replaced last message is let go at once on the dispatching thread when that frees nothing
    // there: one of the thread's own pool goes back to it (its next take reuses it), and one its
    // sender still holds stays the sender's (a sender that reuses its messages finds it free
    // again). Any other is let go on the sweeping thread.
    static bool lastMessageGoesHere(const OSCMessage::Ptr& m);
    PLSweptPointer<OSCMessage, 4> lastMessage_{&OSCNode::lastMessageGoesHere};

    mutable std::mutex attrLock_;
    QString oscDescription_;
    QString typeTagString_;
    QVariantList tags_, extendedType_, range_, clipmode_, units_;

    std::atomic<int> nodeType_{OSCNodeTypeUnknown};
    std::atomic<bool> hiddenInMenu_{false};
    std::atomic<int> access_{0};
    std::atomic<bool> deleted_{false};

    static void _bumpGeneration() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    static inline std::atomic<std::uint64_t> generation_{0};
    static inline std::atomic<std::uint64_t> delegateGeneration_{0};
};
