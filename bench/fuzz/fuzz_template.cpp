// Feeds arbitrary bytes as a workspace template file: its layer and plugin snapshots. Snapshots it takes survive
// being archived again as the template writer stores them.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "project/templates/TemplateSnapshots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QVariant root = PLPropertyList::read(fuzz::bytes(data, size));
    if (root.typeId() != QMetaType::QVariantMap)
        return 0;
    const auto snaps = TemplateSnapshots::read(root.toMap());
    if (!snaps)
        return 0;
    const QByteArray layers = PLKeyedArchive::archivedDataWithRootObject(snaps->layers);
    const QByteArray plugins = PLKeyedArchive::archivedDataWithRootObject(snaps->plugins);
    if (layers.isEmpty() || plugins.isEmpty())
        return 0;   // the writer stores no snapshot it cannot archive
    const auto again = TemplateSnapshots::read(
        {{QStringLiteral("layerSnapData"), layers}, {QStringLiteral("pluginSnapData"), plugins}, {QStringLiteral("tvn"), 1}});
    fuzz::check(again && fuzz::sameValue(again->layers, snaps->layers) && fuzz::sameValue(again->plugins, snaps->plugins));
    return 0;
}
