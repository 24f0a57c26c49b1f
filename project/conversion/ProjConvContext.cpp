/*
 * Assembles, on request, the context that the conversion rules consult in the running application.
 * The blend-mode names are gathered from the menu once, while the context is being built, and the
 * canvas numbers are read from the user defaults at the same moment, so both stay fixed for the
 * life of one context. The other functions forward to the library or the conversion seams each
 * time a rule calls them.
 */
#include "project/conversion/ProjConvContext.h"

#include "project/conversion/ConversionSeams.h"

#include "assets/AssetMgrVidFX.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "render/layers/CompModeButtonController.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QSet>

namespace {

// The asset names of the composition-mode menu (the library's when it is set up).
void collectNames(const std::shared_ptr<PLMenuRep>& menu, QSet<QString>& names, int depth)
{
    // Levels 0 to 16 are read and deeper ones are ignored, which bounds the recursion even if a
    // menu were to contain itself.
    if (!menu || depth > 16)
        return;
    for (const auto& item : menu->itemArray().lockCreateArrayCopy()) {
        if (!item)
            continue;
        // An item that opens a submenu contributes only the names inside it; its own represented
        // object is not looked at.
        if (const auto sub = item->submenu()) {
            collectNames(sub, names, depth + 1);
            continue;
        }
        if (const auto ref = CompModeButtonController::assetRefFromRepresentedObject(item->representedObject()))
            if (!ref->name.isEmpty())
                names.insert(ref->name);
    }
}

double positiveDefault(const QString& key, double fallback)
{
    // A value that yields no number takes the fallback, and so do zero, negative numbers and NaN,
    // as none of them is greater than 0: a stored width of 0 gives 1280.
    const auto v = PLSnapshotValue::number(UserDefaults::standardUserDefaults().objectForKey(key));
    return v && *v > 0 ? *v : fallback;
}

QVariantMap nonEmpty(const std::optional<QVariantMap>& v)
{
    return v ? *v : QVariantMap();
}

} // namespace

ProjConvContext ProjConvContext::current()
{
    ProjConvContext ctx;
    QSet<QString> names;
    collectNames(CompModeButtonController::createMenuRepForAssets(false), names, 0);
    // The set is captured by value because the function outlives this scope.
    ctx.compModeAssetNamed = [names](const QString& name) -> std::optional<QString> {
        if (names.contains(name))
            return name;
        return std::nullopt;
    };
    ctx.updateWindowSnapDict = [](QVariantMap& wind) {
        if (const auto updated = ConversionSeams::updateWindowSnapDict(wind))
            wind = *updated;
    };
    ctx.ciFilterDisplayName = [](const QString& filter) { return CIFilter::localizedNameForFilterName(filter); };
    ctx.qcEffectResourceName = [](const QString& name) -> std::optional<QString> {
        const auto asset = AssetMgrVidFX::mainInstance()->assetWithType(AssetRef::QuartzComposer, name);
        if (!asset)
            return std::nullopt;
        return asset->resourceName();
    };
    ctx.convertB7SplineDict = [](const QVariantMap& spline) -> std::optional<QVariantMap> {
        // No result and an empty result both become nullopt, so a rule has one case to test; the
        // next two conversions do the same.
        const QVariantMap m = nonEmpty(ConversionSeams::convertB7SplineDict(spline));
        return m.isEmpty() ? std::nullopt : std::optional<QVariantMap>(m);
    };
    ctx.convertB7WaveformType = [](qint64 shape) -> std::optional<QVariantMap> {
        const QVariantMap m = nonEmpty(ConversionSeams::convertB7WaveformType(shape));
        return m.isEmpty() ? std::nullopt : std::optional<QVariantMap>(m);
    };
    ctx.convertB7StepSequencerSnapDict = [](const QVariantMap& state) -> std::optional<QVariantMap> {
        const QVariantMap m = nonEmpty(ConversionSeams::convertB7StepSequencerSnapDict(state));
        return m.isEmpty() ? std::nullopt : std::optional<QVariantMap>(m);
    };
    ctx.canvasWidth = positiveDefault(QStringLiteral("defaultCanvasWidth"), 1280);
    ctx.canvasHeight = positiveDefault(QStringLiteral("defaultCanvasHeight"), 720);
    ctx.canvasFPS = positiveDefault(QStringLiteral("defaultCanvasFPS"), 30);
    return ctx;
}
