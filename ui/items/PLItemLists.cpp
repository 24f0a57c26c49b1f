#include "ui/items/PLItemLists.h"

#include "control/routing/DataSender.h"
#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/SenderPaneProtocol.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"

namespace PLItemLists {

void inspectOnlyReceiverAt(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, qint64 index)
{
    for (qsizetype i = 0; i < receivers.size(); ++i) {
        const auto& r = receivers.at(i);
        if (!r)
            continue;
        auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName());
        if (!pane)
            continue;
        if (i == index) {
            if (!r->inspected())
                pane->inspectThisObject(r);
        } else if (r->inspected()) {
            pane->uninspectThisObject(r.get());
        }
    }
}

void inspectOnlySenderAt(const QList<std::shared_ptr<DataSender>>& senders, qint64 index, const SenderPart& partOf)
{
    for (qsizetype i = 0; i < senders.size(); ++i) {
        const auto part = senders.at(i) ? partOf(*senders.at(i)) : nullptr;
        if (!part)
            continue;
        auto pane = MIDIOSCDMXSender::inspectorNamed(part->inspectorClassName());
        if (!pane)
            continue;
        if (i == index) {
            if (!part->inspected())
                pane->inspectThisObject(part);
        } else if (part->inspected()) {
            pane->uninspectThisObject(part.get());
        }
    }
}

std::optional<QVariantMap> senderSnapshotForOSCSendDrop(const QVariantMap& dict, const std::function<qint32(qint32)>& typeFor)
{
    const auto server = PLSnapshotValue::string(dict.value(QStringLiteral("serverName")));
    const QVariant ref = dict.value(QStringLiteral("snap"));
    if (!server || ref.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const auto found = UIItemsSeams::resolveOSCSendDrop(*server, ref.toMap());
    if (!found || !*found)
        return std::nullopt;
    const PLUIObjectOSCSendTarget& t = **found;
    QVariantMap s = PLUIObject::senderSnapshotForOSCValue(t.address, typeFor ? typeFor(t.valType) : t.valType, t.minimum, t.maximum);
    s.insert(QStringLiteral("outputPort"), int(t.port));
    if (!t.ipAddress.isEmpty())
        s.insert(QStringLiteral("outputIPAddress"), t.ipAddress);
    if (!t.label.isEmpty())
        s.insert(QStringLiteral("outputLabel"), t.label);
    return s;
}

} // namespace PLItemLists
