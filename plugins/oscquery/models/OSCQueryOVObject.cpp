/*
 * Turns a node tree into outline items, each of which stands for a node or for one value
 * reference. The build goes depth first; with filter words, a child node stays if it matches or if
 * something below it stayed. Afterwards a node shows one list of children, its values first and
 * then its child nodes, and the count and the lookup by index both rely on that order.
 */
#include "plugins/oscquery/models/OSCQueryOVObject.h"

#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCNodeValue.h"

std::shared_ptr<M5OSCNodeValue> OSCQueryOVObject::nodeValueOf(const OSCNode* node)
{
    // Nodes and the address space each have their own nodeValue(), so both types are tried. A null
    // node fails both casts and gives null.
    if (auto* n = dynamic_cast<const M5OSCNode*>(node))
        return n->nodeValue();
    if (auto* s = dynamic_cast<const M5OSCAddressSpace*>(node))
        return s->nodeValue();
    return nullptr;
}

OSCQueryOVObject::Ptr OSCQueryOVObject::createWithNode(const OSCNode::Ptr& node,
                                                       const std::optional<QStringList>& filterStringArray)
{
    return _build(node, filterStringArray, 0);
}

std::shared_ptr<OSCQueryOVObject> OSCQueryOVObject::_build(const OSCNode::Ptr& node,
                                                           const std::optional<QStringList>& words, int depth)
{
    if (!node)
        return nullptr;
    auto item = std::make_shared<OSCQueryOVObject>();
    item->type_ = Node;
    item->address_ = node->fullName();

    if (const auto val = nodeValueOf(node.get()); val && val->numberOfValues() > 0) {
        for (const auto& ref : val->valueRefs())
            if (auto v = createWithValRef(ref))
                item->valRefs_.append(v);
    }

    // Trees cannot be built deeper than this; the cap only keeps a hand-made one off the stack.
    if (depth > OSCNode::kMaxCreateDepth)
        return item;
    for (const auto& child : node->nodeContents().lockCreateArrayCopy()) {
        auto sub = _build(child, words, depth + 1);
        if (!sub)
            continue;
        // The child's contents hold only nodes that were kept, so a non-empty list means a match
        // further down, and the child must stay as the path to it. A child that is no M5OSCNode
        // cannot match by itself.
        bool keep = !words.has_value() || !sub->contents_.isEmpty();
        if (!keep)
            if (auto* m = dynamic_cast<const M5OSCNode*>(child.get()))
                keep = m->matchesFilterStringArray(*words);
        if (keep)
            item->contents_.append(sub);
    }
    // The node the build started from is not tested against the words, so it is returned even when
    // nothing below it matched.
    return item;
}

OSCQueryOVObject::Ptr OSCQueryOVObject::createWithValRef(const M5OSCNodeValueRef::Ptr& valRef)
{
    if (!valRef)
        return nullptr;
    auto item = std::make_shared<OSCQueryOVObject>();
    item->type_ = Value;
    item->address_ = valRef->address();
    item->valRef_ = valRef;
    return item;
}

int OSCQueryOVObject::numberOfChildren() const
{
    if (type_ == Value)
        return 0;
    return int(valRefs_.size() + contents_.size());
}

OSCQueryOVObject::Ptr OSCQueryOVObject::childAtIndex(int index) const
{
    if (type_ == Value || index < 0)
        return nullptr;
    if (index < valRefs_.size())
        return valRefs_.at(index);
    // Shifts the index past the values: with two values, index 2 becomes 0 and gives the first
    // child node.
    index -= int(valRefs_.size());
    return index < contents_.size() ? contents_.at(index) : nullptr;
}

bool OSCQueryOVObject::isExpandable() const
{
    // A single value is shown in the node's own row, so it takes two values or a child node to
    // have something to unfold.
    return valRefs_.size() >= 2 || !contents_.isEmpty();
}

QVariantMap OSCQueryOVObject::createSnapshot() const
{
    if (address_.isNull())
        return {};
    QVariantMap snap{{QStringLiteral("t"), qint64(type_)}};
    // A value item is saved through its reference, which also identifies the index; an address
    // alone would not tell the values of one node apart.
    if (type_ == Value && valRef_)
        snap.insert(QStringLiteral("v"), valRef_->createSnapshot());
    else
        snap.insert(QStringLiteral("a"), address_);
    return snap;
}

QString OSCQueryOVObject::description() const
{
    QString kind = QStringLiteral("?"), what;
    if (type_ == Node) {
        kind = QStringLiteral("N");
        what = address_;
    } else if (type_ == Value) {
        kind = QStringLiteral("V");
        what = valRef_ ? valRef_->description() : QString();
    }
    return QStringLiteral("<OSCQueryOVObject %1 %2>").arg(kind, what);
}
