/*
 * Gives the framework's address walk typed nodes to work with, and keeps a replaceable value for
 * the root. findNodeForAddressArray hands the walk to the base class; a child missing at this
 * level is made in findLocalNodeNamed, and only if creation was asked for. The root's value lies
 * apart from the tree, behind its own mutex.
 */
#include "control/input/M5OSCAddressSpace.h"

#include "control/input/M5OSCNode.h"
#include "platform/foundation/PLLog.h"

M5OSCAddressSpace::Ptr M5OSCAddressSpace::createWithName(const QString& name)
{
    return std::make_shared<M5OSCAddressSpace>(name);
}

M5OSCAddressSpace::M5OSCAddressSpace(const QString& name) : OSCAddressSpace(name) {}

QString M5OSCAddressSpace::description() const { return QStringLiteral("<M5OSCAddressSpace %1>").arg(nodeName()); }

void M5OSCAddressSpace::populateNodeValueWithTypeString(const QString& typeString, const QJsonValue& jsonValArray,
                                                        const QJsonValue& jsonRangeArray)
{
    // Made before the lock is taken, so a reader in nodeValue() waits only for the pointer to
    // change hands.
    M5OSCNodeValue::Ptr v = M5OSCNodeValue::createWithTypeString(typeString, jsonValArray, jsonRangeArray, fullName());
    std::lock_guard g(valueLock_);
    nodeValue_ = std::move(v);
}

M5OSCNodeValue::Ptr M5OSCAddressSpace::nodeValue() const
{
    std::lock_guard g(valueLock_);
    return nodeValue_;
}

OSCNode::Ptr M5OSCAddressSpace::findLocalNodeNamed(const QString& name, bool createIfMissing)
{
    if (name.isEmpty())
        return nullptr;
    if (OSCNode::Ptr c = OSCNode::findLocalNodeNamed(name, false))
        return c;
    if (!createIfMissing)
        return nullptr;
    const M5OSCNode::Ptr child = M5OSCNode::createWithName(name);
    // A refused add answers with whichever child holds the name by now, or nullptr if none does.
    if (!addLocalNode(child))
        return OSCNode::findLocalNodeNamed(name, false);
    return child;
}

OSCNode::Ptr M5OSCAddressSpace::findNodeForAddressArray(const QStringList& path, bool createIfMissing)
{
    if (path.isEmpty()) {
        PLLog("\terr: a was %s in %s", "()", __func__);
        return nullptr;
    }
    // The framework's walk asks every node on the way for its child, so each level below the
    // root is made by an M5OSCNode, of its own kind.
    return OSCAddressSpace::findNodeForAddressArray(path, createIfMissing);
}
