/*
 * Turns an outline item into a drag payload, archives it for the pasteboard, and passes a dropped
 * reference on to the shared resolver. The server's full name goes into both kinds of payload, as
 * a drop finds the server by it. No state is kept between calls.
 */
#include "plugins/oscquery/OSCQueryBrowserDrops.h"

#include "control/input/M5OSCNode.h"
#include "control/routing/DataSourceDrag.h"
#include "ui/items/OSCSendDropResolve.h"

#include <QMimeData>

namespace OSCQueryBrowserDrops {

std::optional<Payload> payloadForItem(const OSCQueryOVObject& item, const QString& serverFullName)
{
    if (serverFullName.isEmpty() || item.address().isEmpty())
        return std::nullopt;
    // Set when the item stands for exactly one value: /ints/slider qualifies, /pair with two
    // values does not.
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
    // An empty archive gives null, so callers must test the pointer; otherwise the new object is
    // theirs to delete or hand on.
    if (data.isEmpty())
        return nullptr;
    auto* mime = new QMimeData();
    mime->setData(payload.type, data);
    return mime;
}

std::optional<PLUIObjectOSCSendTarget> resolveOSCSendDrop(const M5OSCQueryManager& registry, const QString& serverName,
                                                          const QVariantMap& valueRef)
{
    return OSCSendDropResolve::resolve(registry, serverName, valueRef);
}

} // namespace OSCQueryBrowserDrops
