#pragma once
// Finds the remote value or node a drag out of the OSCQuery browser names, in a registry's
// mirrors: what every drop target of such drags reads (the items through UIItemsSeams::
// resolveOSCSendDrop, the cue list directly). Any thread (the registry and the mirror guard
// themselves).
#include "control/input/M5OSCQueryManager.h"
#include "platform/osc/OSCValue.h"
#include "ui/items/PLUIObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace OSCSendDropResolve {

// What a drop target that takes on the remote value reads beyond the sender's target.
struct RemoteValue {
    PLUIObjectOSCSendTarget target;
    QString nodeName;                    // the remote node's own name
    QList<OSCValue::Ptr> possibleVals;   // the allowed values of the node's first value
};

// The remote value a dropped reference names, with its server's output port; none when the
// server, its output port, the reference, the node or the value at the index is missing.
std::optional<RemoteValue> resolveValue(const M5OSCQueryManager& registry, const QString& serverName, const QVariantMap& valueRef);
std::optional<PLUIObjectOSCSendTarget> resolve(const M5OSCQueryManager& registry, const QString& serverName,
                                               const QVariantMap& valueRef);

// The value references ({"a", "i": 0, "c": 1}) of the children of the node at the address that
// hold exactly one value, in the node's order; none when the server is not found, empty when the
// node is missing.
std::optional<QList<QVariantMap>> singleValueChildRefs(const M5OSCQueryManager& registry, const QString& serverName,
                                                       const QString& address);

} // namespace OSCSendDropResolve
