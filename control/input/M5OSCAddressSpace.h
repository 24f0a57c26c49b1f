#pragma once
// The address space of one mirrored remote OSCQuery server: the nodes it creates are M5OSCNodes,
// which carry typed values, and its root carries one itself when the remote root describes a
// value. Threads: built and searched on the OSCQuery client's threads, read on main. Lookups hold
// a child list's read lock only while searching; a child is created after it is released, so
// two threads creating the same child at once merge into one (the later one stays).
#include "control/input/M5OSCNodeValue.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QJsonValue>
#include <memory>
#include <mutex>

class M5OSCAddressSpace : public OSCAddressSpace {
public:
    using Ptr = std::shared_ptr<M5OSCAddressSpace>;

    static Ptr createWithName(const QString& name = QStringLiteral("/"));
    explicit M5OSCAddressSpace(const QString& name);

    QString description() const override;

    // Replaces the root's value with one made from the OSCQuery TYPE, VALUE and RANGE attributes
    // for the space's own address.
    void populateNodeValueWithTypeString(const QString& typeString, const QJsonValue& jsonValArray,
                                         const QJsonValue& jsonRangeArray);
    M5OSCNodeValue::Ptr nodeValue() const;

    // A missing child is created as an M5OSCNode.
    OSCNode::Ptr findLocalNodeNamed(const QString& name, bool createIfMissing = false) override;
    // An empty path is logged and answers nullptr; nodes created before the last are containers.
    OSCNode::Ptr findNodeForAddressArray(const QStringList& path, bool createIfMissing = false) override;

private:
    mutable std::mutex valueLock_;   // nodeValue_ only; a leaf lock
    M5OSCNodeValue::Ptr nodeValue_;
};
