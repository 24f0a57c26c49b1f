/*
 * Keeps the root of a tree of OSC nodes: finds nodes by address or pattern, moves, adds and
 * deletes them, and hands messages to them. Addresses are split at the slashes, and the tree is
 * then walked or edited by component. Exact finds go through a bounded table of weak pointers,
 * which counts only for the structure generation it was filled in. Edits run under editLock_, with
 * a CallOutScope around them so that delegates are called after it is released.
 */
#include "platform/osc/OSCAddressSpace.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/osc/OSCPatternMatch.h"

const OSCAddressSpace::Ptr& OSCAddressSpace::mainAddressSpace()
{
    // Made at the first call and kept until the program ends; C++ runs the initialiser once even
    // when threads arrive together.
    static const Ptr space = createWithName(QStringLiteral("/"));
    return space;
}

OSCAddressSpace::Ptr OSCAddressSpace::createWithName(const QString& name) { return std::make_shared<OSCAddressSpace>(name); }

OSCAddressSpace::OSCAddressSpace(const QString& name) : OSCNode(name) { setNodeType(OSCNodeDirectory); }

QString OSCAddressSpace::description() const { return QStringLiteral("<OSCAddressSpace %1>").arg(nodeName()); }

QStringList OSCAddressSpace::addressArrayForString(const QString& address)
{
    // "/a//b/" gives {a, b} and "/" gives an empty list, which a find of one node takes as the
    // space itself and the edits refuse.
    return address.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

OSCNode::Ptr OSCAddressSpace::findNodeForAddress(const QString& address, bool createIfMissing)
{
    if (address.isEmpty())
        return nullptr;
    // Read before the search, so a change to the tree meanwhile shows as a different number
    // afterwards and the result is not kept.
    const std::uint64_t gen = structureGeneration();
    if (!createIfMissing) {
        std::lock_guard g(foundLock_);
        if (foundGen_ != gen) {
            found_.clear();   // lets go of gone nodes' memory now, not at the next find
            foundGen_ = gen;
        } else if (const auto it = found_.constFind(address); it != found_.constEnd()) {
            // The node may be gone although its entry is still here; the full search below then
            // decides.
            if (OSCNode::Ptr n = it->lock())
                return n;
        }
    }
    const QStringList parts = addressArrayForString(address);
    // Gives null unless a shared_ptr owns the space, as it does when createWithName made it.
    if (parts.isEmpty())
        return weak_from_this().lock();
    OSCNode::Ptr n = findNodeForAddressArray(parts, createIfMissing);
    // Only the plain spellings a control sends are kept: a peer's address padded with empty
    // parts finds the same node, and would make the table hold whatever it sent.
    const bool plain = address.size() <= kMaxFoundAddressLength && !address.contains(QLatin1String("//"))
                       && !address.endsWith(QLatin1Char('/'));
    if (n && plain && structureGeneration() == gen) {
        std::lock_guard g(foundLock_);
        if (foundGen_ != gen || found_.size() >= kMaxFound) {
            found_.clear();
            foundGen_ = gen;
        }
        // A copy of its own: a pooled message's address is refilled in place, which sharing would defeat.
        found_.insert(QString(address.constData(), address.size()), n);
    }
    return n;
}

QList<OSCNode::Ptr> OSCAddressSpace::findNodesMatchingAddressArray(const QStringList& patterns)
{
    if (patterns.isEmpty())
        return {};
    // Goes down one component at a time, with current holding the nodes that fit so far. For {"a",
    // "b*"} it is the space, then its child a, then those children of a whose names fit b*.
    QList<OSCNode::Ptr> current{weak_from_this().lock()};
    for (const QString& pattern : patterns) {
        QList<OSCNode::Ptr> next;
        const bool wild = OSCMessage::addressHasWildcards(pattern);
        for (const OSCNode::Ptr& n : current) {
            // A name that is the component itself wins: names such as "ctrl [7]" hold pattern
            // characters, and a message sent to one must reach it.
            if (OSCNode::Ptr c = n->findLocalNodeNamed(pattern, false)) {
                next.append(c);
                continue;
            }
            if (!wild)
                continue;
            for (const OSCNode::Ptr& c : n->nodeContents().lockCreateArrayCopy())
                if (OSCPatternMatchesName(pattern, c->nodeName()))
                    next.append(c);
        }
        current.swap(next);
        if (current.isEmpty())
            break;
    }
    return current;
}

QList<OSCNode::Ptr> OSCAddressSpace::findNodesMatchingAddress(const QString& pattern)
{
    return findNodesMatchingAddressArray(addressArrayForString(pattern));
}

bool OSCAddressSpace::renameAddress(const QString& from, const QString& to)
{
    return renameAddressArray(addressArrayForString(from), addressArrayForString(to));
}

bool OSCAddressSpace::renameAddressArray(const QStringList& from, const QStringList& to)
{
    // A caller with an array of its own has not been through the splitter, which drops empty
    // components, so they are refused here.
    if (from.isEmpty() || to.isEmpty() || from.contains(QString()) || to.contains(QString()))
        return false;
    if (from == to)
        return findNodeForAddressArray(from, false) != nullptr;
    // Moving {a, b} to {a, b, c} would hang the node beneath itself, cut off from the root.
    if (to.size() > from.size() && to.mid(0, from.size()) == from) {
        PLLog("\t\terr: cannot move %s into its own subtree %s, in %s",
              PLLogBounded(from.join(QLatin1Char('/'))).constData(),
              PLLogBounded(to.join(QLatin1Char('/'))).constData(), __func__);
        return false;
    }
    if (to.size() > kMaxCreateDepth)
        return false;

    CallOutScope scope;   // delegates hear of the move once the locks below are released
    QList<OSCNode::Ptr> renamed;
    OSCNode::Ptr mergedInto;
    {
        std::lock_guard g(editLock_);
        const OSCNode::Ptr node = findNodeForAddressArray(from, false);
        if (!node)
            return false;
        const OSCNode::Ptr oldParent = node->parentNode();
        // For /a/b to /x/y the parent is /x, made if missing, and y is the name used in the attach
        // below. A target of one component hangs from the space itself.
        const OSCNode::Ptr newParent =
            to.size() == 1 ? weak_from_this().lock() : findNodeForAddressArray(to.mid(0, to.size() - 1), true);
        if (!oldParent || !newParent)
            return false;
        if (newParent.get() != this && newParent->nodeType() == OSCNodeTypeUnknown)
            newParent->setNodeType(OSCNodeDirectory);
        // From here the node is in no parent, so each way out must attach it, merge it or prepare
        // it for deletion.
        oldParent->removeLocalNode(node);
        OSCNode::Ptr existing;
        // Three outcomes: the name was free and the node is in; the name was taken, so existing is
        // set and the node is merged into it; or neither, and the move is undone.
        if (newParent->_attachChild(node, to.last(), false, &existing)) {
            node->_collectSubtree(renamed);
        } else if (existing) {
            QList<OSCNode::Ptr> moved;
            _mergeNode(node, existing, &moved);
            for (const OSCNode::Ptr& m : moved)
                m->_collectSubtree(renamed);
            mergedInto = existing;
        } else {
            // The new parent went away meanwhile: put the node back where it was.
            if (!oldParent->_attachChild(node, node->nodeName(), false, nullptr))
                node->prepareToBeDeleted();
            return false;
        }
    }
    // Starts after the block above has released editLock_. After a merge the node that took the
    // others in is reported first, then the moved ones.
    for (const OSCNode::Ptr& n : renamed)
        n->informDelegatesOfNameChange();
    if (mergedInto)
        _reportNodeRenamed(mergedInto);
    for (const OSCNode::Ptr& n : renamed)
        _reportNodeRenamed(n);
    return true;
}

bool OSCAddressSpace::setNode(const OSCNode::Ptr& node, const QString& address)
{
    return setNodeForAddressArray(node, addressArrayForString(address));
}

bool OSCAddressSpace::setNodeForAddressArray(const OSCNode::Ptr& node, const QStringList& path)
{
    if (path.isEmpty() || path.contains(QString()))
        return false;
    // Must stay above the lock guard further down: locals are destroyed in reverse order, so
    // editLock_ is released before the scope ends.
    CallOutScope scope;
    // A null node means delete what is at the path. The node leaves its parent under the lock, and
    // is prepared for deletion only after the lock is released.
    if (!node) {
        OSCNode::Ptr removed;
        {
            std::lock_guard g(editLock_);
            removed = findNodeForAddressArray(path, false);
            if (!removed)
                return false;
            if (const OSCNode::Ptr parent = removed->parentNode())
                parent->removeLocalNode(removed);
        }
        removed->prepareToBeDeleted();
        return true;
    }
    // Takes only a node without a parent; one already in a tree is moved by renaming its address.
    if (node->isOSCAddressSpace() || node->parentNode() || path.size() > kMaxCreateDepth)
        return false;
    std::lock_guard g(editLock_);
    const OSCNode::Ptr parent =
        path.size() == 1 ? weak_from_this().lock() : findNodeForAddressArray(path.mid(0, path.size() - 1), true);
    if (!parent)
        return false;
    if (parent.get() != this && parent->nodeType() == OSCNodeTypeUnknown)
        parent->setNodeType(OSCNodeDirectory);
    // The name is set first, because addLocalNode is given the node alone and no name.
    node->_setParent(nullptr, path.last());
    return parent->addLocalNode(node);
}

void OSCAddressSpace::dispatchMessage(const OSCMessage::Ptr& msg)
{
    if (!msg)
        return;
    if (msg->wildcardsInAddress()) {
        for (const OSCNode::Ptr& n : findNodesMatchingAddress(msg->address())) {
            if (n.get() == this)
                OSCNode::dispatchMessage(msg);
            else
                n->dispatchMessage(msg);
        }
        return;
    }
    // Looks without creating: a message to an address that has no node is dropped.
    const OSCNode::Ptr n = findNodeForAddress(msg->address(), false);
    if (!n)
        return;
    // The address "/" finds this space. The base version is then named outright, as a virtual call
    // would come back here without end.
    if (n.get() == this)
        OSCNode::dispatchMessage(msg);
    else
        n->dispatchMessage(msg);
}

std::shared_ptr<OSCAddressSpaceDelegateProtocol> OSCAddressSpace::delegate() const
{
    std::lock_guard g(spaceDelegateLock_);
    return delegate_.lock();
}

void OSCAddressSpace::setDelegate(const std::weak_ptr<OSCAddressSpaceDelegateProtocol>& d)
{
    std::lock_guard g(spaceDelegateLock_);
    delegate_ = d;
}

void OSCAddressSpace::_reportNodeRenamed(const OSCNode::Ptr& node)
{
    if (!node)
        return;
    // The closure holds strong pointers to the delegate and the node, so both live until the
    // report has run.
    if (auto d = delegate())
        callOut([d, node] { d->nodeRenamed(node); });
}
