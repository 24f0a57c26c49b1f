/*
 * Packs and unpacks the value carried by a drag and judges whether an item could send it. The
 * judgement rebuilds the value reference, looks up the remote node and leaves the verdict to
 * DataSourceDrag.
 */
#include "control/routing/panels/SenderDropPayload.h"

#include "control/input/M5OSCNodeValueRef.h"
#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"

namespace SenderDropPayload {

std::optional<QVariantMap> decode(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    // No class is allowed: only plain property-list values come out.
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data);
    // An archive whose root is a list or a number is turned away here, before toMap could make an
    // empty dictionary of it.
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap dict = root.toMap();
    if (!PLSnapshotValue::string(dict.value(QStringLiteral("serverName"))) || dict.value(QStringLiteral("snap")).typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return dict;
}

QByteArray encode(const QVariantMap& dict)
{
    return PLKeyedArchive::archivedDataWithRootObject(dict);
}

bool valueDropFits(const QVariantMap& dict, std::int32_t senderTypesMask)
{
    // The shape is checked again because a caller may pass a dictionary that did not come through
    // decode.
    const auto server = PLSnapshotValue::string(dict.value(QStringLiteral("serverName")));
    const QVariant snap = dict.value(QStringLiteral("snap"));
    if (!server || snap.typeId() != QMetaType::QVariantMap)
        return false;
    const auto ref = M5OSCNodeValueRef::createWithSnapshot(snap.toMap());
    if (!ref)
        return false;
    DataSourceDrag::OSCSendValue value;
    value.index = ref->index();
    // Only the first value of a remote node is looked up; the decision refuses the others.
    DataSourceDrag::RemoteValue remote;
    // The lookup result has two layers, and both must hold something. Otherwise the remote keeps
    // its default values and the decision is made on those.
    if (value.index == 0)
        if (const auto target = UIItemsSeams::resolveOSCSendDrop(*server, snap.toMap()); target && *target)
            remote = {(*target)->valueCount, (*target)->valType};
    return DataSourceDrag::oscSendDecision(value, remote, senderTypesMask, __func__) == DataSourceDrag::OSCSendRefusal::None;
}

} // namespace SenderDropPayload
