/*
 * Rewrites a loaded project dictionary in place, walking from the root down. One path goes through
 * pages to their clips; the other goes through nested presets into their archived layers and
 * plugins, and from each layer to its controllers and effects. Nested QVariant dictionaries cannot
 * be edited where they lie, so withMap and eachMap take a copy, run a rule on it and store it
 * back, and the walk is built from these two helpers. Window frames and blend-mode names are
 * resolved through the context, and nothing else is shared between rules.
 */
#include "project/conversion/ProjConvM5.h"

#include "project/conversion/ProjConvArchives.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <QVariantList>

namespace {

// Presets nest in presets and layers in layers; a file nested past this is left as it is there.
constexpr int kMaxNesting = 256;

// Tests the stored type exactly instead of asking whether the value converts. A QStringList, for
// instance, would convert to a list, but it does not pass here and so is not rewritten as another
// type.
bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

// Applies `rule` to the dictionary under `key`, when there is one.
template <typename Rule>
void withMap(QVariantMap& dict, const QString& key, Rule&& rule)
{
    auto it = dict.find(key);
    if (it == dict.end() || !isMap(*it))
        return;
    // The rule works on a copy, which replaces the old value only after the rule returns. The rule
    // must leave `dict` itself alone, because `it` is still used afterwards.
    QVariantMap m = it->toMap();
    rule(m);
    *it = m;
}

// Applies `rule` to every dictionary element of the array under `key`.
template <typename Rule>
void eachMap(QVariantMap& dict, const QString& key, Rule&& rule)
{
    auto it = dict.find(key);
    if (it == dict.end() || !isList(*it))
        return;
    QVariantList list = it->toList();
    for (QVariant& e : list) {
        // Elements that are not dictionaries keep their value and place, so the length and order
        // of the array do not change.
        if (!isMap(e))
            continue;
        QVariantMap m = e.toMap();
        rule(m);
        e = m;
    }
    *it = list;
}

void windowRule(QVariantMap& snap, const ProjConvContext& ctx)
{
    if (ctx.updateWindowSnapDict)
        withMap(snap, QStringLiteral("wind"), [&](QVariantMap& wind) { ctx.updateWindowSnapDict(wind); });
}

// The last path component's extension and the name without it.
void splitExtension(const QString& name, QString& base, QString& ext)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the last component. "Multiply.fs" has its dot
    // at 8 and no slash (-1), so 8 > 0 splits it into "Multiply" and "fs". In "Folder/.fs" the
    // slash is at 6 and the dot at 7, and 7 > 7 fails, so the whole name is the base and the
    // extension is empty. A dot in a folder name is ignored in the same way. Folders stay part of
    // the base.
    if (dot > slash + 1 && dot > 0) {
        base = name.left(dot);
        ext = name.mid(dot + 1);
    } else {
        base = name;
        ext.clear();
    }
}

} // namespace

void ProjConvM5::convertM5ProjectDict(QVariantMap& root, const ProjConvContext& ctx)
{
    // Files converted from beta 7 keep their sections under the older names, which the open
    // sequence reads first: they need the same rules.
    for (const QString& key : {QStringLiteral("_projPages"), QStringLiteral("projPages")})
        withMap(root, key, [&](QVariantMap& pages) { convertM5PagesDict(pages); });
    for (const QString& key : {QStringLiteral("_prsts"), QStringLiteral("prsts")})
        withMap(root, key, [&](QVariantMap& presets) { convertM5PresetsDict(presets, ctx); });
    // Written whether or not a section was found, and without looking at the number the file had
    // before.
    root.insert(QStringLiteral("pvn"), qint64(2));
}

void ProjConvM5::convertM5PagesDict(QVariantMap& pages)
{
    const QString kContents = QStringLiteral("contents");
    if (pages.value(kContents).toList().isEmpty())
        return;
    eachMap(pages, kContents, [&](QVariantMap& page) {
        if (page.value(kContents).toList().isEmpty())
            return;
        eachMap(page, kContents, [](QVariantMap& clip) {
            // The kind is read from inside "mediaSnap". The clip has a "type" entry of its own,
            // which plays no part here.
            const auto type = PLSnapshotValue::integer(clip.value(QStringLiteral("mediaSnap")).toMap().value(QStringLiteral("type")));
            if (type != 6)
                return;
            // The slot stays in the list without its media, so the clips after it keep their
            // positions. Entries not named here survive, for example "uniqueID" and "attribs".
            clip.remove(QStringLiteral("mediaSnap"));
            clip.remove(QStringLiteral("mediaPath"));
            clip.remove(QStringLiteral("path"));
            clip.insert(QStringLiteral("clipName"), QStringLiteral("<empty>"));
            clip.insert(QStringLiteral("name"), QStringLiteral("<empty>"));
        });
    });
}

void ProjConvM5::convertM5PresetsDict(QVariantMap& presets, const ProjConvContext& ctx)
{
    eachMap(presets, QStringLiteral("prsts"), [&](QVariantMap& p) { _convertM5PresetDict(p, ctx); });
}

void ProjConvM5::_convertM5PresetDict(QVariantMap& preset, const ProjConvContext& ctx, int depth)
{
    // The top-level presets are depth 0, so depths 0 to 256 are converted. Layers inside an
    // archive count again from 0, since convertM5LayersDict starts its own walk.
    if (depth > kMaxNesting)
        return;
    ProjConvArchives::convertArchivedMap(preset, QStringLiteral("_layersSnapData"),
                                         [&](QVariantMap& layer) { convertM5LayersDict(layer, ctx); });
    ProjConvArchives::convertArchivedMap(preset, QStringLiteral("_pluginsSnapData"),
                                         [&](QVariantMap& plugins) { convertM5PluginsDict(plugins, ctx); });
    eachMap(preset, QStringLiteral("prsts"), [&](QVariantMap& p) { _convertM5PresetDict(p, ctx, depth + 1); });
}

void ProjConvM5::convertM5LayersDict(QVariantMap& rootLayer, const ProjConvContext& ctx)
{
    _convertM5LayerSnapDict(rootLayer, ctx);
}

void ProjConvM5::_convertM5LayerSnapDict(QVariantMap& layer, const ProjConvContext& ctx, int depth)
{
    if (depth > kMaxNesting)
        return;
    withMap(layer, QStringLiteral("SRCCtrlr"), [&](QVariantMap& s) { _convertM5SRCCtrlrSnap(s, ctx); });
    withMap(layer, QStringLiteral("GrpCtrlr"), [&](QVariantMap& s) { _convertM5GrpCtrlrSnap(s, ctx); });
    withMap(layer, QStringLiteral("FXCtrlr"), [&](QVariantMap& s) { _convertM5FXCtrlrSnap(s, ctx); });
    withMap(layer, QStringLiteral("CmpCtrlr"), [&](QVariantMap& s) { _convertM5CmpCtrlrSnap(s, ctx); });
    // Only child layers deepen the walk; the four controllers above belong to this layer and can
    // be converted in any order.
    eachMap(layer, QStringLiteral("lyrs"), [&](QVariantMap& l) { _convertM5LayerSnapDict(l, ctx, depth + 1); });
}

void ProjConvM5::_convertM5SRCCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx)
{
    windowRule(snap, ctx);
}

void ProjConvM5::_convertM5GrpCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx)
{
    windowRule(snap, ctx);
}

void ProjConvM5::_convertM5FXCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx, int depth)
{
    if (depth > kMaxNesting)
        return;
    windowRule(snap, ctx);
    withMap(snap, QStringLiteral("fxChainSnap"), [&](QVariantMap& chain) {
        eachMap(chain, QStringLiteral("itemArray"), [&](QVariantMap& fx) { _convertM5VidFXObjectSnapshot(fx, ctx); });
    });
    withMap(snap, QStringLiteral("lclPrsts"), [&](QVariantMap& lcl) {
        eachMap(lcl, QStringLiteral("prsts"), [&](QVariantMap& stored) {
            withMap(stored, QStringLiteral("snap"), [&](QVariantMap& s) {
                // A stored preset holds a complete snapshot of the same controller under
                // "fxChain". Calling this method again therefore covers its window, its effects
                // and any local presets of its own, with the depth check ending the descent.
                withMap(s, QStringLiteral("fxChain"), [&](QVariantMap& c) { _convertM5FXCtrlrSnap(c, ctx, depth + 1); });
            });
        });
    });
}

void ProjConvM5::_convertM5VidFXObjectSnapshot(QVariantMap& fx, const ProjConvContext& ctx)
{
    const QString className = fx.value(QStringLiteral("className")).toString();
    // The three classes exclude one another, and an effect of another class, or with none, passes
    // straight on to the composition mode step below, which applies to all effects.
    if (className == QStringLiteral("PLRGBTrails")) {
        fx.insert(QStringLiteral("className"), QStringLiteral("ISFFXObject"));
        fx.insert(QStringLiteral("resourcePath"), QStringLiteral("/Library/Graphics/ISF/RGB Trails 3.0.fs"));
        QVariantMap builder;
        // The weights move from the effect into the new "uiBuilder" dictionary. The contains()
        // test keeps an absent weight absent instead of storing an invalid value for it.
        for (const char* key : {"rWeight", "gWeight", "bWeight", "aWeight"})
            if (fx.contains(QLatin1String(key)))
                builder.insert(QLatin1String(key), fx.take(QLatin1String(key)));
        builder.insert(QStringLiteral("PLGridSize"), QStringLiteral("{-1, -1}"));
        fx.insert(QStringLiteral("uiBuilder"), builder);
    } else if (className == QStringLiteral("PLLUTMaskMixer")) {
        const QVariantMap holder = fx.value(QStringLiteral("lutHolder")).toMap();
        // Pairs of the old name in "lutHolder" and the new name on the effect itself. The last two
        // keep their name and only move up one level.
        static const QList<std::pair<QString, QString>> moves{
            {QStringLiteral("bright"), QStringLiteral("brightSlider")},
            {QStringLiteral("maskImage"), QStringLiteral("mask")},
            {QStringLiteral("contrast"), QStringLiteral("contrastSlider")},
            {QStringLiteral("maskSizingMode"), QStringLiteral("maskSizingMode")},
            {QStringLiteral("showAlpha"), QStringLiteral("showAlpha")},
        };
        for (const auto& [from, to] : moves)
            if (holder.contains(from))
                fx.insert(to, holder.value(from));
        // Whatever the table does not name is dropped together with the holder. The class name
        // stays as it was.
        fx.remove(QStringLiteral("lutHolder"));
    } else if (className == QStringLiteral("PLLUT")) {
        fx.insert(QStringLiteral("className"), QStringLiteral("PLLUTVidFXObject"));
    }
    withMap(fx, QStringLiteral("compModeButton"), [&](QVariantMap& button) {
        const QString kSel = QStringLiteral("selectedItemName");
        // A button without a selected name is left without one, unlike the controller's "compMode"
        // below, which is given a name in any case.
        if (button.contains(kSel))
            button.insert(kSel, _convertM5CompMode(button.value(kSel).toString(), ctx));
    });
}

void ProjConvM5::_convertM5CmpCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx, int depth)
{
    if (depth > kMaxNesting)
        return;
    windowRule(snap, ctx);
    withMap(snap, QStringLiteral("compMode"), [&](QVariantMap& mode) {
        const QString kSel = QStringLiteral("selectedItemName");
        const QVariant old = mode.value(kSel);
        // A missing or non-string name is passed as a null string, which maps to "Addition.metal".
        // The entry is therefore present afterwards even if the dictionary was empty.
        mode.insert(kSel, _convertM5CompMode(old.typeId() == QMetaType::QString ? old.toString() : QString(), ctx));
    });
    withMap(snap, QStringLiteral("localPresetItem"), [&](QVariantMap& lcl) {
        eachMap(lcl, QStringLiteral("prsts"), [&](QVariantMap& stored) {
            withMap(stored, QStringLiteral("snap"), [&](QVariantMap& s) {
                // As with the effect controller, a stored preset contains a whole controller
                // snapshot, so the same rule is run on it one level deeper.
                withMap(s, QStringLiteral("compController"),
                        [&](QVariantMap& c) { _convertM5CmpCtrlrSnap(c, ctx, depth + 1); });
            });
        });
    });
}

void ProjConvM5::convertM5PluginsDict(QVariantMap& plugins, const ProjConvContext& ctx)
{
    eachMap(plugins, QStringLiteral("snapArray"), [&](QVariantMap& p) { _convertM5PluginSnapDict(p, ctx); });
}

void ProjConvM5::_convertM5PluginSnapDict(QVariantMap& plugin, const ProjConvContext& ctx)
{
    windowRule(plugin, ctx);
}

// Tries the candidates from most to least specific, and the first hit wins. Null and the fixed old
// names are answered without asking the library, so those results do not depend on what it
// contains.
QString ProjConvM5::_convertM5CompMode(const QString& oldName, const ProjConvContext& ctx)
{
    const QString addition = QStringLiteral("Addition.metal");
    const QString sourceAtop = QStringLiteral("SourceAtop.metal");
    if (oldName.isNull() || oldName == QStringLiteral("OpenGL- Add"))
        return addition;
    if (oldName == QStringLiteral("OpenGL- Over"))
        return sourceAtop;
    QString base, ext;
    splitExtension(oldName, base, ext);
    const auto lookup = [&](const QString& name) -> std::optional<QString> {
        // A context without a lookup function behaves like an empty library.
        return ctx.compModeAssetNamed ? ctx.compModeAssetNamed(name) : std::nullopt;
    };
    // The extension is matched in any case, so "PLSourceAtop.FS" counts as a shader too, but the
    // base name must match exactly.
    const bool isShader = ext.compare(QStringLiteral("fs"), Qt::CaseInsensitive) == 0;
    if (isShader && base == QStringLiteral("PLSourceAtop"))
        return sourceAtop;
    // The Metal asset comes before the old name, so "Multiply.fs" becomes "Multiply.metal" even
    // when the library also has "Multiply.fs". Without a Metal asset the old name is kept if it
    // exists, and then the bare "Multiply" is tried.
    if (isShader)
        if (const auto a = lookup(base + QStringLiteral(".metal")))
            return *a;
    if (const auto a = lookup(oldName))
        return *a;
    if (const auto a = lookup(base))
        return *a;
    // Every name that found no asset ends here, so the caller always receives a name that is not
    // empty.
    return addition;
}
