#pragma once
// One row of a filtered outline of a mirrored address space: a node (type 1) with its value rows
// and the child nodes that pass the filter words, or one value reference (type 2). Built once
// from the live tree and never changed, so the outline reads it without touching the mirror.
// An item's children are its value rows followed by its child nodes; empty lists are absent.
// Any thread: the tree is read through copies of each node's child list.
#include "control/input/M5OSCNodeValueRef.h"
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCNode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

class M5OSCNodeValue;

class OSCQueryOVObject : public MirxObject {
public:
    using Ptr = std::shared_ptr<const OSCQueryOVObject>;

    enum Type : std::int64_t { Empty = 0, Node = 1, Value = 2 };

    // A node item for the subtree; none for a null node. Without words every child stays; with
    // words a child stays when it matches them or keeps a child node of its own.
    static Ptr createWithNode(const OSCNode::Ptr& node, const std::optional<QStringList>& filterStringArray);
    // A value item; none for a null reference.
    static Ptr createWithValRef(const M5OSCNodeValueRef::Ptr& valRef);

    std::int64_t type() const { return type_; }
    const QString& address() const { return address_; }
    const M5OSCNodeValueRef::Ptr& valRef() const { return valRef_; }
    // Empty when absent.
    const QList<Ptr>& valRefs() const { return valRefs_; }
    const QList<Ptr>& contents() const { return contents_; }

    int numberOfChildren() const;
    Ptr childAtIndex(int index) const;   // value items first, then nodes; none out of range
    bool isExpandable() const;           // two or more value items, or a child node

    // {"t", "v" (value) or "a" (node)}; empty when the item has no address.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap&) {}

    QString description() const override;

    // The typed value of a mirrored node or of a mirror's root; none for other nodes.
    static std::shared_ptr<M5OSCNodeValue> nodeValueOf(const OSCNode* node);

    OSCQueryOVObject() = default;   // use the factories

private:
    static std::shared_ptr<OSCQueryOVObject> _build(const OSCNode::Ptr& node, const std::optional<QStringList>& words,
                                                    int depth);

    std::int64_t type_ = Empty;
    QString address_;
    M5OSCNodeValueRef::Ptr valRef_;
    QList<Ptr> valRefs_;
    QList<Ptr> contents_;
};
