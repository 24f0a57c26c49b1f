/*
 * Turns a template dictionary into its two snapshots, all or nothing: `read` fetches each through
 * `snapFrom` and moves the maps into the result.
 */
#include "project/templates/TemplateSnapshots.h"

#include "platform/foundation/PLKeyedArchive.h"

namespace {

std::optional<QVariantMap> snapFrom(const QVariantMap& dict, const QString& dataKey, const QString& plainKey)
{
    // The presence of the archive key decides, not its content: a broken archive fails the read
    // even when a good plain map lies beside it.
    if (dict.contains(dataKey)) {
        const QVariant data = dict.value(dataKey);
        if (data.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data.toByteArray());
        if (root.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return root.toMap();
    }
    // A missing key yields an invalid QVariant, which fails the type test below; an empty map
    // passes.
    const QVariant plain = dict.value(plainKey);
    if (plain.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return plain.toMap();
}

} // namespace

std::optional<TemplateSnapshots> TemplateSnapshots::read(const QVariantMap& dict)
{
    std::optional<QVariantMap> layers = snapFrom(dict, QStringLiteral("layerSnapData"), QStringLiteral("layerSnap"));
    std::optional<QVariantMap> plugins = snapFrom(dict, QStringLiteral("pluginSnapData"), QStringLiteral("pluginSnap"));
    if (!layers || !plugins)
        return std::nullopt;
    return TemplateSnapshots{std::move(*layers), std::move(*plugins)};
}
