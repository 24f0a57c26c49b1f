#pragma once
// A node that carries a typed value (M5OSCNodeValue) and can be matched against filter words:
// the node kind of address spaces that mirror a remote OSCQuery server. Children it creates are
// of this kind too, so a mirrored subtree is typed throughout.
// Threads: made and populated on the OSCQuery client's threads, read and filtered on main. The
// value pointer has its own lock; the value guards its own fields. Lookups hold the children's
// read lock only while searching; creation goes through addLocalNode after it is released, so two
// threads creating the same child at once merge into one (the later one stays).
#include "control/input/M5OSCNodeValue.h"
#include "platform/osc/OSCNode.h"

#include <QJsonValue>
#include <QStringList>
#include <memory>
#include <mutex>

class M5OSCNode : public OSCNode {
public:
    using Ptr = std::shared_ptr<M5OSCNode>;

    static Ptr createWithName(const QString& name);
    explicit M5OSCNode(const QString& name);


    // Replaces the value with one made from the OSCQuery TYPE, VALUE and RANGE attributes for the
    // node's address (call it once the node is in its space).
    void populateNodeValueWithTypeString(const QString& typeString, const QJsonValue& jsonValArray,
                                         const QJsonValue& jsonRangeArray);
    M5OSCNodeValue::Ptr nodeValue() const;
    // The value's message for the node's address; nullptr without a value.
    OSCMessage::Ptr createOSCMessage() const;

    // True when one of the words occurs, ignoring case and diacritics, in the node's address, its
    // OSC description or its value's type-and-UI-item text. No words (or only empty ones): false.
    bool matchesFilterStringArray(const QStringList& filters) const;

    OSCNode::Ptr findLocalNodeNamed(const QString& name, bool createIfMissing = false) override;
    // An empty path is logged and answers nullptr; created nodes before the last are containers.
    OSCNode::Ptr findNodeForAddressArray(const QStringList& path, bool createIfMissing = false) override;
    // The value follows the node's new address.
    void informDelegatesOfNameChange() override;

private:
    mutable std::mutex valueLock_;   // nodeValue_ only; a leaf lock
    M5OSCNodeValue::Ptr nodeValue_;
};
