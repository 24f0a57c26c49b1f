/*
 * Turns one old layer into a snapshot with a source, a composition and an effect controller, and a
 * group also into its converted members by recursion. The effect controller runs the chain
 * conversion twice over: once for the layer's live chain and once for each chain stored in its
 * local presets. Layers and effects name their blend mode through the same two helpers, one
 * reading the blend factor and one the filter names, which differ only in the keys they are given.
 * Nothing is shared between calls except constants, so results depend on the arguments and the
 * context's callbacks.
 */
#include "project/conversion/ProjConvB7Layers.h"

#include "project/conversion/ProjConvB7Items.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/builder/models/UIBuilder.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

using namespace ProjConvB7Items;

namespace {

// Bounds the recursion through nested groups, so that a very deep file cannot exhaust the stack.
// The outermost layer has depth 0; a group at depth 256 is still written, but without its members.
constexpr int kMaxNesting = 256;
const QString kAdd = QStringLiteral("OpenGL- Add");

// Anything but a string gives a null string. An empty string passes through unchanged, so callers
// test the result with isEmpty().
QString nonEmptyString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// The old blend function's destination factor: 772 (0x304) was the additive set-up, any other reads as over.
QString dFactorName(const QVariantMap& dict)
{
    const QVariant d = dict.value(QStringLiteral("dFactor"));
    // A missing factor reads as additive, while one that is present but is not 772, or not a
    // number at all, reads as over.
    if (!d.isValid())
        return kAdd;
    return PLSnapshotValue::integer(d) == 772 ? kAdd : QStringLiteral("OpenGL- Over");
}

QString filterName(const QVariantMap& dict, const char* modeKey, const char* qcKey, const char* ciKey,
                   const ProjConvContext& ctx)
{
    const QVariant mode = dict.value(QLatin1String(modeKey));
    if (!mode.isValid())
        return kAdd;
    QString name;
    // Zero selects the filter under ciKey, translated to its display name by the context. Any
    // other value, including one that does not read as an integer, selects the name under qcKey,
    // which is used as stored.
    if (PLSnapshotValue::integer(mode) != 0)
        name = nonEmptyString(dict.value(QLatin1String(qcKey)));
    else if (ctx.ciFilterDisplayName)
        name = ctx.ciFilterDisplayName(nonEmptyString(dict.value(QLatin1String(ciKey))));
    // Covers a missing filter name, an unset callback and a callback that finds nothing, so the
    // result is never empty.
    return name.isEmpty() ? kAdd : name;
}

QVariantMap movieControls(const QVariantMap& movie)
{
    QVariantMap out;
    static const LoopButton loop[3] = {{"playOnceButton", "Hold"}, {"loopButton", "Loop"}, {"rLoopButton", "Reversing Loop"}};
    insertIf(out, QStringLiteral("loopMode"), loopModePopUp(movie, loop));
    // Pairs of new key and old key; a button that is missing in the old dictionary leaves no
    // entry.
    static const std::pair<const char*, const char*> buttons[] = {
        {"muteButton", "muteButton"},          {"jumpFwdButton", "nextFrameButton"},
        {"jumpBackButton", "prevFrameButton"}, {"resetInBtn", "resetInpointButton"},
        {"resetOutBtn", "resetOutpointButton"}, {"setInBtn", "setInpointButton"},
        {"setOutBtn", "setOutpointButton"},    {"reverseButton", "reverseSpeedButton"},
    };
    for (const auto& [to, from] : buttons)
        insertIf(out, QLatin1String(to), button(movie.value(QLatin1String(from))));
    // The old control is on while paused and the new one while playing, so the value is inverted:
    // a stored true becomes false. One that does not read as a bool counts as false and becomes
    // true.
    if (auto pp = button(movie.value(QStringLiteral("pauseToggleControl")))) {
        const QString kVal = QStringLiteral("val");
        if (pp->contains(kVal))
            pp->insert(kVal, !PLSnapshotValue::boolean(pp->value(kVal)).value_or(false));
        out.insert(QStringLiteral("playPauseButton"), *pp);
    }
    static const std::pair<const char*, const char*> sliders[] = {
        {"jumpTimeSlider", "relJumpSlider"}, {"timeSlider", "timeSlider"},
        {"volumeSlider", "volumeSlider"},    {"scratchSlider", "scratchSlider"},
    };
    for (const auto& [to, from] : sliders)
        insertIf(out, QLatin1String(to), slider(movie.value(QLatin1String(from))));
    // Only the value moves to the new speed scale; the slider's other entries stay as the slider
    // conversion left them.
    if (auto rate = slider(movie.value(QStringLiteral("speedSlider")))) {
        const QString kVal = QStringLiteral("val");
        if (const auto v = PLSnapshotValue::number(rate->value(kVal)))
            rate->insert(kVal, ProjConvB7Layers::convertB7SpeedValue(*v));
        rate->insert(QStringLiteral("sliderMode"), qint64(1));
        out.insert(QStringLiteral("rateSlider"), *rate);
    }
    return out;
}

QVariantMap sourceController(const QVariantMap& layer)
{
    const QVariantMap source = map(layer, "sourceDict");
    // The movie controls may sit in their own dictionary or directly in the source dictionary. The
    // presence of the key decides, so a "movieSourceDict" that is not a dictionary gives no
    // controls. The file ID below is read from "sourceDict" in both cases: ID 12 gives
    // "PLFileClip:/12".
    const QVariantMap movie = layer.contains(QStringLiteral("movieSourceDict")) ? map(layer, "movieSourceDict") : source;
    QVariantMap player{{QStringLiteral("srcQT"), QVariantMap{{QStringLiteral("qtSourceController"), movieControls(movie)}}}};
    if (const auto id = PLSnapshotValue::integer(source.value(QStringLiteral("sourceFileID"))))
        player.insert(QStringLiteral("path"), QStringLiteral("PLFileClip:/%1").arg(*id));
    return {{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true}, {QStringLiteral("filePlayerSnap"), player}};
}

QVariantMap compositionController(const QVariantMap& layer, const ProjConvContext& ctx)
{
    QVariantMap out{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true}};
    insertIf(out, QStringLiteral("hideButt"), button(layer.value(QStringLiteral("alphaButton"))));
    insertIf(out, QStringLiteral("opacity"), slider(layer.value(QStringLiteral("alphaSlider"))));
    const QVariantMap size = map(layer, "sizeController");
    insertIf(out, QStringLiteral("xPos"), slider(size.value(QStringLiteral("xPos"))));
    insertIf(out, QStringLiteral("yPos"), slider(size.value(QStringLiteral("yPos"))));
    insertIf(out, QStringLiteral("width"), slider(size.value(QStringLiteral("xScale"))));
    insertIf(out, QStringLiteral("height"), slider(size.value(QStringLiteral("yScale"))));
    // Turns a stored index into a pop-up selecting that name: "layerPosMode" 1 gives "Center". The
    // range test comes before the lookup, as at() must not be called outside the list; such an
    // index leaves the entry out.
    const auto choice = [&](const char* key, const QStringList& names) -> std::optional<QVariantMap> {
        const auto i = PLSnapshotValue::integer(size.value(QLatin1String(key)));
        if (!i || *i < 0 || *i >= names.size())
            return std::nullopt;
        return popup(names.at(*i));
    };
    insertIf(out, QStringLiteral("posMode"),
             choice("layerPosMode", {QStringLiteral("Offscreen"), QStringLiteral("Center"), QStringLiteral("Onscreen")}));
    insertIf(out, QStringLiteral("sizeMode"),
             choice("layerSizeMode", {QStringLiteral("Fit"), QStringLiteral("Fill"), QStringLiteral("Stretch"), QStringLiteral("Copy")}));
    insertIf(out, QStringLiteral("compMode"), popup(ProjConvB7Layers::layerCompModeName(layer, ctx)));
    return out;
}

QVariantMap effectController(const QVariantMap& layer, const ProjConvContext& ctx)
{
    QVariantMap out{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true}};
    if (layer.contains(QStringLiteral("fxChainSnapshot")))
        out.insert(QStringLiteral("fxChainSnap"), ProjConvB7Layers::_convertB7VidFXChainSnapshot(layer.value(QStringLiteral("fxChainSnapshot")), ctx));
    if (layer.contains(QStringLiteral("localPresetView"))) {
        QVariantMap lcl = localPreset(layer.value(QStringLiteral("localPresetView")));
        // The old stored snapshot holds its chain under its first key, whatever that key is
        // called, first meaning first in the map's sorted order. That entry is taken out and put
        // back, converted, as "fxChain" around "fxChainSnap"; other entries stay. firstKey() needs
        // a non-empty map, hence the early return.
        convertStoredPresetSnaps(lcl, [&ctx](QVariantMap& snap) {
            if (snap.isEmpty())
                return;
            const QString first = snap.firstKey();
            const QVariant chain = snap.take(first);
            snap.insert(QStringLiteral("fxChain"),
                        QVariantMap{{QStringLiteral("fxChainSnap"), ProjConvB7Layers::_convertB7VidFXChainSnapshot(chain, ctx)}});
        });
        out.insert(QStringLiteral("lclPrsts"), lcl);
    }
    return out;
}

} // namespace

// First undoes the old curve to get the speed r, then applies the inverse of the new one; both are
// symmetric around 0.5, which is speed 0. For v = 0.75, r = 11^0.5 - 1, about 2.32, p = ln(3.32) /
// ln(6), about 0.67, and the result is about 0.83. The new scale ends at speeds -5 and 5 where the
// old one reached -10 and 10, so old values below about 0.126 or above about 0.874 end up at 0 or
// 1.
double ProjConvB7Layers::convertB7SpeedValue(double v)
{
    const double r = v < 0.5 ? 1.0 - std::pow(11.0, (0.5 - v) * 2.0) : std::pow(11.0, (v - 0.5) * 2.0) - 1.0;
    const double ln6 = 1.791759469228055;
    const double p = r < 0 ? -std::log(1.0 - r) / ln6 : std::log(1.0 + r) / ln6;
    const double out = 0.5 + 0.5 * p;
    // Tested before the clamp, because std::clamp would let a NaN through. Input that is not
    // finite, or so large that the power overflows, gives the middle position.
    if (!std::isfinite(out))
        return 0.5;
    return std::clamp(out, 0.0, 1.0);
}

QString ProjConvB7Layers::layerCompModeName(const QVariantMap& layer, const ProjConvContext& ctx)
{
    const QVariant mode = layer.value(QStringLiteral("groupRenderingMode"));
    const auto m = PLSnapshotValue::integer(mode);
    // A missing mode is treated like 1 and decided by the blend factor, 0 goes by the filter
    // names, and all else, including an unreadable value, is additive.
    if (!mode.isValid() || m == 1)
        return dFactorName(layer);
    if (m == 0)
        return filterName(layer, "compRenderingMode", "qcCompFilterName", "compFilterName", ctx);
    return kAdd;
}

QString ProjConvB7Layers::effectCompModeName(const QVariant& wetDryContext, const ProjConvContext& ctx)
{
    // An effect without a wet/dry context is additive. The rest follows layerCompModeName, with
    // the effect's own key names.
    if (wetDryContext.typeId() != QMetaType::QVariantMap)
        return kAdd;
    const QVariantMap c = wetDryContext.toMap();
    const QVariant mode = c.value(QStringLiteral("contentsRenderingMode"));
    const auto m = PLSnapshotValue::integer(mode);
    if (!mode.isValid() || m == 1)
        return dFactorName(c);
    if (m == 0)
        return filterName(c, "compRenderingMode", "QCFilterName", "CIFilterName", ctx);
    return kAdd;
}

QVariantMap ProjConvB7Layers::_convertB7LayerSnapDict(const QVariantMap& layer, const ProjConvContext& ctx, int depth)
{
    QVariantMap out;
    if (layer.contains(QStringLiteral("layerName")))
        out.insert(QStringLiteral("name"), layer.value(QStringLiteral("layerName")));
    const bool group = flag(layer, "groupFlag");
    out.insert(QStringLiteral("grp"), qint64(group ? 1 : 0));
    out.insert(QStringLiteral("SRCCtrlr"), sourceController(layer));
    out.insert(QStringLiteral("CmpCtrlr"), compositionController(layer, ctx));
    out.insert(QStringLiteral("FXCtrlr"), effectController(layer, ctx));
    if (group) {
        out.insert(QStringLiteral("GrpCtrlr"), groupController(ctx));
        const QVariantList members = layer.value(QStringLiteral("layerArray")).toList();
        // An empty group gets no "lyrs" entry. Members that are not dictionaries are skipped, so
        // the list can be shorter than the old one, but the order is kept.
        if (!members.isEmpty() && depth < kMaxNesting) {
            QVariantList lyrs;
            for (const QVariant& m : members)
                if (m.typeId() == QMetaType::QVariantMap)
                    lyrs.append(_convertB7LayerSnapDict(m.toMap(), ctx, depth + 1));
            out.insert(QStringLiteral("lyrs"), lyrs);
        }
    }
    return out;
}

// Gives a dictionary with an "itemArray" in every case; it is empty when the input is not a list.
// Effects that cannot be converted drop out and the later ones move up.
QVariantMap ProjConvB7Layers::_convertB7VidFXChainSnapshot(const QVariant& effects, const ProjConvContext& ctx)
{
    QVariantList items;
    for (const QVariant& fx : effects.toList())
        if (fx.typeId() == QMetaType::QVariantMap)
            if (const auto c = _convertB7VidFXObjectSnapshot(fx.toMap(), ctx))
                items.append(*c);
    return {{QStringLiteral("itemArray"), items}};
}

std::optional<QVariantMap> ProjConvB7Layers::_convertB7VidFXObjectSnapshot(const QVariantMap& fx, const ProjConvContext& ctx)
{
    const QVariantMap loader = map(fx, "attributeLoader");
    // The shape of the attribute loader, not the effect's name, tells the two kinds apart, and it
    // also decides below how the resource and the controls are read.
    const bool qc = loader.contains(QStringLiteral("attributeDicts"));
    const QString fxName = nonEmptyString(fx.value(QStringLiteral("fxNameString")));
    QVariantMap out{{QStringLiteral("className"), qc ? QStringLiteral("QCFXObject") : QStringLiteral("CIFXObject")}};
    if (qc) {
        // Only the last path component is looked up, and empty parts are skipped so that a
        // trailing slash does no harm: "a/b/Glow/" gives "Glow". Without a resource for it, or
        // without the callback, the whole effect is dropped.
        const QString last = fxName.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        const auto resource = ctx.qcEffectResourceName ? ctx.qcEffectResourceName(last) : std::nullopt;
        if (!resource)
            return std::nullopt;
        out.insert(QStringLiteral("resourcePath"), *resource);
    } else if (fx.contains(QStringLiteral("fxNameString"))) {
        out.insert(QStringLiteral("resourcePath"), fx.value(QStringLiteral("fxNameString")));
    }
    if (flag(fx, "collapsedFlag"))
        out.insert(QStringLiteral("colps"), true);
    insertIf(out, QStringLiteral("enableButton"), button(fx.value(QStringLiteral("theEffectBypassToggle"))));
    insertIf(out, QStringLiteral("wetDrySlider"), slider(fx.value(QStringLiteral("wetDrySlider"))));
    insertIf(out, QStringLiteral("compModeButton"), popup(effectCompModeName(fx.value(QStringLiteral("wetDryContext")), ctx)));
    // One kind keeps its control descriptions one level down, under "attributeDicts"; for the
    // other the loader itself is that dictionary.
    if (const auto b = UIBuilder::_convertB7SnapDict(qc ? map(loader, "attributeDicts") : loader))
        out.insert(QStringLiteral("uiBuilder"), *b);
    return out;
}
