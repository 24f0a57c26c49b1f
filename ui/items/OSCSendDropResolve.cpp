/*
 * Follows a server name and a value reference through the registry to the server, its address
 * space, the node and the value, and copies out what a sender needs. Every link is checked before
 * it is used, and a broken one ends the lookup without a partial result. resolve() is the same
 * lookup cut down to the target, while singleValueChildRefs works the other way and makes
 * references from a node's children.
 */
#include "ui/items/OSCSendDropResolve.h"

#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCNodeValueRef.h"

namespace OSCSendDropResolve {

std::optional<RemoteValue> resolveValue(const M5OSCQueryManager& registry, const QString& serverName, const QVariantMap& valueRef)
{
    const M5OSCQueryServer::Ptr server = registry.findServerWithFullName(serverName);
    const M5OSCNodeValueRef::Ptr ref = M5OSCNodeValueRef::createWithSnapshot(valueRef);
    if (!server || !ref || !server->addressSpace())
        return std::nullopt;
    // The cast gives null for a missing node as well as for one of another class; both then end at
    // the check of `value`.
    const auto node = std::dynamic_pointer_cast<M5OSCNode>(server->addressSpace()->findNodeForAddress(ref->address(), false));
    const M5OSCNodeValue::Ptr value = node ? node->nodeValue() : nullptr;
    const int i = ref->index();
    const OSCOutPort::Ptr port = server->outPort();
    // `value` is tested first because the range check reads through it. With two values, indices 0
    // and 1 pass and 2 is refused.
    if (!value || i < 0 || i >= value->numberOfValues() || !port)
        return std::nullopt;
    RemoteValue r;
    PLUIObjectOSCSendTarget& t = r.target;
    t.address = ref->address();
    t.valType = value->valTypeForIndex(i);
    // Each bound is optional by itself, so a value may come out with a minimum and no maximum.
    if (const OSCValue::Ptr m = value->minValForIndex(i))
        t.minimum = m->calculateDoubleValue();
    if (const OSCValue::Ptr m = value->maxValForIndex(i))
        t.maximum = m->calculateDoubleValue();
    t.port = port->port();
    t.ipAddress = port->addressString();
    t.label = port->portLabel();
    t.valueCount = value->numberOfValues();
    r.nodeName = node->nodeName();
    if (const auto vals = value->possibleValsForIndex(0))
        r.possibleVals = *vals;
    return r;
}

std::optional<PLUIObjectOSCSendTarget> resolve(const M5OSCQueryManager& registry, const QString& serverName,
                                               const QVariantMap& valueRef)
{
    const auto r = resolveValue(registry, serverName, valueRef);
    return r ? std::optional(r->target) : std::nullopt;
}

std::optional<QList<QVariantMap>> singleValueChildRefs(const M5OSCQueryManager& registry, const QString& serverName,
                                                       const QString& address)
{
    const M5OSCQueryServer::Ptr server = registry.findServerWithFullName(serverName);
    if (!server)
        return std::nullopt;
    QList<QVariantMap> refs;
    const auto space = server->addressSpace();
    // An empty address or a missing address space counts as a missing node, not as a missing
    // server.
    const OSCNode::Ptr node = space && !address.isEmpty() ? space->findNodeForAddress(address, false) : nullptr;
    if (!node)
        return refs;
    for (const OSCNode::Ptr& child : node->nodeContents().lockCreateArrayCopy()) {
        const auto c = std::dynamic_pointer_cast<M5OSCNode>(child);
        const M5OSCNodeValue::Ptr v = c ? c->nodeValue() : nullptr;
        // Children without a value or with several are left out, since the fixed index 0 and count
        // 1 below describe a single one.
        if (v && v->numberOfValues() == 1)
            refs.append({{QStringLiteral("a"), c->fullName()}, {QStringLiteral("i"), 0}, {QStringLiteral("c"), 1}});
    }
    return refs;
}

} // namespace OSCSendDropResolve
