#include "plugins/oscquery/OSCQueryBrowserDrops.h"

#include "control/input/M5OSCNode.h"
#include "control/routing/DataSourceDrag.h"

#include <QMimeData>

namespace OSCQueryBrowserDrops {

std::optional<Payload> payloadForItem(const OSCQueryOVObject& item, const QString& serverFullName)
{
    if (serverFullName.isEmpty() || item.address().isEmpty())
        return std::nullopt;
    M5OSCNodeValueRef::Ptr single;
    if (item.type() == OSCQueryOVObject::Value)
        single = item.valRef();
    else if (item.type() == OSCQueryOVObject::Node && item.contents().isEmpty() && item.valRefs().size() == 1)
        single = item.valRefs().first()->valRef();
    if (item.type() == OSCQueryOVObject::Value && !single)
        return std::nullopt;
    if (single)
        return Payload{DataSourceDrag::kOSCSendValueType,
                       {{QStringLiteral("snap"), single->createSnapshot()}, {QStringLiteral("serverName"), serverFullName}}};
    if (item.type() != OSCQueryOVObject::Node)
        return std::nullopt;
    return Payload{kNodeType, {{QStringLiteral("address"), item.address()}, {QStringLiteral("serverName"), serverFullName}}};
}

QMimeData* createMimeData(const Payload& payload)
{
    const QByteArray data = DataSourceDrag::encode(payload.dict);
    if (data.isEmpty())
        return nullptr;
    auto* mime = new QMimeData();
    mime->setData(payload.type, data);
    return mime;
}

std::optional<PLUIObjectOSCSendTarget> resolveOSCSendDrop(const M5OSCQueryManager& registry, const QString& serverName,
                                                          const QVariantMap& valueRef)
{
    const M5OSCQueryServer::Ptr server = registry.findServerWithFullName(serverName);
    const M5OSCNodeValueRef::Ptr ref = M5OSCNodeValueRef::createWithSnapshot(valueRef);
    if (!server || !ref || !server->addressSpace())
        return std::nullopt;
    const auto node = std::dynamic_pointer_cast<M5OSCNode>(server->addressSpace()->findNodeForAddress(ref->address(), false));
    const M5OSCNodeValue::Ptr value = node ? node->nodeValue() : nullptr;
    const int i = ref->index();
    const OSCOutPort::Ptr port = server->outPort();
    if (!value || i >= value->numberOfValues() || !port)
        return std::nullopt;
    PLUIObjectOSCSendTarget t;
    t.address = ref->address();
    t.valType = value->valTypeForIndex(i);
    if (const OSCValue::Ptr m = value->minValForIndex(i))
        t.minimum = m->calculateDoubleValue();
    if (const OSCValue::Ptr m = value->maxValForIndex(i))
        t.maximum = m->calculateDoubleValue();
    t.port = port->port();
    t.ipAddress = port->addressString();
    t.label = port->portLabel();
    t.valueCount = value->numberOfValues();
    return t;
}

} // namespace OSCQueryBrowserDrops
