#include "control/routing/panels/SenderDropPayload.h"

#include "control/input/M5OSCNodeValueRef.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"

namespace SenderDropPayload {

std::optional<QVariantMap> decode(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    // No class is allowed: only plain property-list values come out.
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data);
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

std::int32_t senderTypeBitForValType(std::int32_t valType)
{
    switch (valType) {
    case 1:
    case 5: return 2;
    case 2:
    case 6: return 4;
    case 3: return 8;
    case 8: return 16;
    case 11:
    case 12: return 32;
    default: return 0;
    }
}

bool valueDropFits(const QVariantMap& dict, std::int32_t senderTypesMask)
{
    const auto server = PLSnapshotValue::string(dict.value(QStringLiteral("serverName")));
    const QVariant snap = dict.value(QStringLiteral("snap"));
    if (!server || snap.typeId() != QMetaType::QVariantMap)
        return false;
    const auto ref = M5OSCNodeValueRef::createWithSnapshot(snap.toMap());
    if (!ref)
        return false;
    if (ref->index() != 0) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", __func__);
        return false;
    }
    const auto target = UIItemsSeams::resolveOSCSendDrop(*server, snap.toMap());
    if (!target || !*target)
        return false;
    if ((*target)->valueCount >= 2) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", __func__);
        return false;
    }
    const std::int32_t bit = senderTypeBitForValType((*target)->valType);
    return bit != 0 && (senderTypesMask & bit) != 0;
}

} // namespace SenderDropPayload
