// Feeds arbitrary bytes as the pasteboard data of a data-source drag and of an OSC-send drag, as
// a drop from another program (or another build) may carry. What the decoders accept must be
// what they promise: well-formed entries only, and a payload that survives its own encoding.
#include "bench/fuzz/FuzzSupport.h"
#include "control/routing/DataSourceDrag.h"

#include <QMimeData>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    QMimeData mime;
    mime.setData(DataSourceDrag::kPasteboardType, in);
    mime.setData(DataSourceDrag::kOSCSendValueType, in);

    const auto payload = DataSourceDrag::dataSourcePayloadOf(&mime);
    fuzz::check(payload.has_value() == DataSourceDrag::decodeDataSourcePayload(in).has_value());
    if (payload) {
        fuzz::check(!payload->isEmpty());
        for (auto it = payload->cbegin(); it != payload->cend(); ++it) {
            fuzz::check(!it.key().isEmpty() && it.value().typeId() == QMetaType::QVariantMap);
            const QVariantMap snap = it.value().toMap();
            fuzz::check(!snap.contains(QStringLiteral("src")) || snap.value(QStringLiteral("src")).typeId() == QMetaType::QString);
        }
        const auto again = DataSourceDrag::decodeDataSourcePayload(DataSourceDrag::encode(*payload));
        fuzz::check(again && fuzz::sameValue(*again, *payload));
        // A target of the class an entry names, building from that entry, takes the payload.
        for (const QString& kind : payload->keys())
            fuzz::check(DataSourceDrag::payloadFitsReceiver(*payload, DataSourceDrag::receiverClassForKind(kind), {kind}));
        (void)DataSourceDrag::payloadFitsReceiver(*payload, QStringLiteral("SliderFloatNodeReceiver"), payload->keys());
    }

    const auto osc = DataSourceDrag::oscSendPayloadOf(&mime);
    if (osc) {
        const auto value = DataSourceDrag::oscSendValue(*osc);
        fuzz::check(value.has_value());
        fuzz::check(!value->serverName.isEmpty() && !value->address.isEmpty() && value->index >= 0 && value->count >= 1);
        const auto again = DataSourceDrag::decodeOSCSendPayload(DataSourceDrag::encode(*osc));
        fuzz::check(again && fuzz::sameValue(*again, *osc));
        for (std::int32_t mask : {0, -1, 1})
            for (std::int32_t type : {0, 1, 2, 3, 7, -5})
                (void)DataSourceDrag::oscSendDecision(*value, {value->count, type}, mask, "fuzz");
    }
    return 0;
}
