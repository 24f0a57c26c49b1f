#pragma once
// An OSC address tree; the space is itself the root node ("/"). The application-wide tree
// (_mainDIZAZAddressSpace) is mainAddressSpace(); other spaces (the OSCQuery server's, mirrors
// of remote servers) are made with createWithName.
// Thread-safe: lookups, creation and dispatch from any thread; renames and removals are
// serialised by the space's edit lock, which is taken before any node lock and never held while
// calling out. Delegates (of the space and of its nodes) are called on the editing thread once
// the edit's locks are released.
#include "platform/osc/OSCNode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QObject;

class OSCAddressSpaceDelegateProtocol {
public:
    virtual ~OSCAddressSpaceDelegateProtocol() = default;
    // The node has a new full name: it was renamed or moved, or it was created in or added to
    // the space (so that links waiting for an address can find it). Called once per node of a
    // moved or added subtree.
    virtual void nodeRenamed(const std::shared_ptr<OSCNode>& node) { (void)node; }
};

class OSCAddressSpace : public OSCNode {
public:
    using Ptr = std::shared_ptr<OSCAddressSpace>;

    static const Ptr& mainAddressSpace();
    static Ptr createWithName(const QString& name = QStringLiteral("/"));
    explicit OSCAddressSpace(const QString& name);

    bool isOSCAddressSpace() const override { return true; }
    QString description() const override;

    // "/a//b/" gives ["a", "b"]; "/" gives [].
    static QStringList addressArrayForString(const QString& address);

    // The node at a "/" path, the space itself for "/"; with createIfMissing also every missing
    // node on the way (through findNodeForAddressArray, which subclasses may replace).
    OSCNode::Ptr findNodeForAddress(const QString& address, bool createIfMissing = false);
    // Existing nodes matching OSC 1.0 patterns, one per component: ? * [abc] [a-z] [!a] {x,y}.
    // Components without pattern characters are compared exactly. A child named exactly like
    // the component is the one match for it ("ctrl [7]" reaches the node "ctrl [7]", not
    // "ctrl 7"). Nothing is created.
    QList<OSCNode::Ptr> findNodesMatchingAddressArray(const QStringList& patterns);
    QList<OSCNode::Ptr> findNodesMatchingAddress(const QString& pattern);

    // Moves the node at `from`, with its subtree, delegates and last message, to `to`, creating
    // missing parents. When a node exists at `to` the moved node is merged into it: its children
    // join (recursively merged by name) and its delegates are handed over with nodeNameChanged.
    // No node at `from`, a move into its own subtree or a path beyond the create depth changes
    // nothing and answers false.
    bool renameAddress(const QString& from, const QString& to);
    bool renameAddressArray(const QStringList& from, const QStringList& to);
    // With nullptr: removes the node at the address and its subtree; every delegate of them gets
    // nodeDeleted. With a node (without a parent): puts it at the address, creating parents; a
    // node already there is replaced as by addLocalNode. The root cannot be set or removed.
    bool setNode(const OSCNode::Ptr& node, const QString& address);
    bool setNodeForAddressArray(const OSCNode::Ptr& node, const QStringList& path);

    // Delivers the message synchronously on this thread to the node at its address (nothing
    // when there is none); an address with pattern characters goes to every matching node.
    void dispatchMessage(const OSCMessage::Ptr& msg) override;
    // The space routes by address: as the one above.
    void dispatchMessage(const OSCMessage::Ptr& msg, const OSCNode::Ptr&) override { dispatchMessage(msg); }

    std::shared_ptr<OSCAddressSpaceDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<OSCAddressSpaceDelegateProtocol>& d);

    // How many spellings the lookup table keeps now (tests: what a peer's addresses can make it hold).
    qsizetype rememberedAddressCount() const
    {
        std::lock_guard g(foundLock_);
        return found_.size();
    }

private:
    friend class OSCNode;
    void _reportNodeRenamed(const OSCNode::Ptr& node);

    std::mutex editLock_;
    mutable std::mutex spaceDelegateLock_;
    std::weak_ptr<OSCAddressSpaceDelegateProtocol> delegate_;
    // Addresses found, kept until any node anywhere is added, renamed, moved or removed: a
    // split and a walk per message cost more than the rest of a dispatch. A leaf lock.
    static constexpr qsizetype kMaxFound = 4096;
    static constexpr qsizetype kMaxFoundAddressLength = 256;   // longer addresses are looked up, not kept
    mutable std::mutex foundLock_;
    std::uint64_t foundGen_ = 0;
    QHash<QString, std::weak_ptr<OSCNode>> found_;
};
