#pragma once
// What the browser puts on the pasteboard when nodes and values are dragged out of its outline,
// and how a drop target finds the remote value again (the answer of UIItemsSeams::
// resolveOSCSendDrop). Payloads are plain dictionaries, archived by the one drag codec:
//   "com.palund.OSCSendDrag_Value": {"snap": value reference snapshot, "serverName": full name}
//   "OSCSendDrag_Node":             {"address": node address, "serverName": full name}
// Any thread (the registry and the mirror guard themselves).
#include "control/input/M5OSCQueryManager.h"
#include "plugins/oscquery/models/OSCQueryOVObject.h"
#include "ui/items/PLUIObject.h"

#include <QString>
#include <QVariantMap>
#include <optional>

class QMimeData;

namespace OSCQueryBrowserDrops {

inline const QString kNodeType = QStringLiteral("OSCSendDrag_Node");

struct Payload {
    QString type;
    QVariantMap dict;
};

// A value item, or a node with one value and no child nodes, gives the value payload; any other
// node the node payload. None without a server name or for an item without an address.
std::optional<Payload> payloadForItem(const OSCQueryOVObject& item, const QString& serverFullName);
// The drag's data: the payload archived under its one type. Null when nothing can be archived.
QMimeData* createMimeData(const Payload& payload);

// The remote value a dropped reference names, with its server's output port; none when the
// server, its output port, the reference, the node or the value at the index is missing.
std::optional<PLUIObjectOSCSendTarget> resolveOSCSendDrop(const M5OSCQueryManager& registry, const QString& serverName,
                                                          const QVariantMap& valueRef);

} // namespace OSCQueryBrowserDrops
