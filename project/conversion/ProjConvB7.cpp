/*
 * Builds a project dictionary in the newer layout from an older one: pages of clips, and presets
 * holding a layer tree and a plugin list. convertB7ProjectDict starts both branches; pages go
 * through convertPage to convertClip slot by slot, while a preset's layers and plugins are
 * converted singly and then packed into two archives. These steps return new dictionaries and
 * leave their input untouched. importLayerChains works differently: it merges chains into the
 * shared effect library and saves that.
 */
#include "project/conversion/ProjConvB7.h"

#include "project/conversion/ProjConvArchives.h"
#include "project/conversion/ProjConvB7Items.h"

#include "assets/AssetMgrVidFX.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/builder/models/IMGSrcElement.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <cmath>

using namespace ProjConvB7Items;

namespace {


QString sizeString(double w, double h)
{
    return QStringLiteral("{%1, %2}").arg(QString::number(w, 'g', 12), QString::number(h, 'g', 12));
}

// The sides fall back separately: a width of 800 with no usable height gives "{800, 480}".
QString playerSize(const QVariantMap& item, const char* horKey, const char* vertKey)
{
    const double w = PLSnapshotValue::number(item.value(QLatin1String(horKey))).value_or(640);
    const double h = PLSnapshotValue::number(item.value(QLatin1String(vertKey))).value_or(480);
    return sizeString(w, h);
}

// Goes by the stored type and does not try to convert, so a string such as "0" is no number here.
// convertPage relies on this to recognise the slots it turns into "<empty>" clips.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

QVariantMap emptyAttribs()
{
    return {{QStringLiteral("attribs"), ProjConvArchives::archive(QVariantMap())}};
}

// Old type 2 splits on isVideoInput into 5 or 7, while old types 4 and 5 merge into 6. A missing
// or unknown type gives 0, for which the switch in convertClip adds no attributes. The caller's
// switch works with the new numbers, so a change here has to be matched there.
qint64 newMediaType(const QVariantMap& item)
{
    const auto old = PLSnapshotValue::integer(item.value(QStringLiteral("vvFileType")));
    if (!old)
        return 0;
    switch (*old) {
    case 0: return 1;
    case 1: return 2;
    case 2: return flag(item, "isVideoInput") ? 5 : 7;
    case 3: return 4;
    case 4:
    case 5: return 6;
    case 6: return 3;
    default: return 0;
    }
}

// Attributes are gathered in a plain map along the way and archived as the last step; the two
// lambdas write into that same map by reference.
QVariantMap convertClip(const QVariantMap& item)
{
    QVariantMap clip{{QStringLiteral("type"), qint64(10)}};
    if (item.contains(QStringLiteral("name")))
        clip.insert(QStringLiteral("name"), item.value(QStringLiteral("name")));
    if (const auto id = PLSnapshotValue::integer(item.value(QStringLiteral("uniqueFileId"))))
        clip.insert(QStringLiteral("path"), QStringLiteral("PLFileClip:/%1").arg(*id));
    const qint64 type = newMediaType(item);
    const auto oldType = PLSnapshotValue::integer(item.value(QStringLiteral("vvFileType")));
    QVariantMap attribs;
    QVariant mediaPath = item.value(QStringLiteral("fullPath"));
    // A text clip that carried its own string gets the path of a new text instead, and the string
    // moves into the attributes. Only mediaSnap sees the replaced path; mediaPath further down
    // still takes the old fullPath. An item without vvFileType never matches, since an empty
    // optional is unequal to 3.
    if (oldType == 3 && flag(item, "storeStringWithSetFileFlag")) {
        mediaPath = QStringLiteral("mirx:/Text/New Text");
        attribs.insert(QStringLiteral("TXTString"), item.value(QStringLiteral("myString")));
    }
    QVariantMap mediaSnap{{QStringLiteral("type"), type}};
    if (mediaPath.isValid())
        mediaSnap.insert(QStringLiteral("path"), mediaPath);
    clip.insert(QStringLiteral("mediaSnap"), mediaSnap);
    if (item.contains(QStringLiteral("fullPath")))
        clip.insert(QStringLiteral("mediaPath"), item.value(QStringLiteral("fullPath")));
    // The meaning is inverted: live updating allowed becomes lock false. Without a readable
    // setting the key is left out instead of getting a default.
    if (const auto live = PLSnapshotValue::boolean(map(item, "movieProps").value(QStringLiteral("allowLiveUpdating"))))
        clip.insert(QStringLiteral("lock"), !*live);

    // Comes in two shapes: new type 2 has attributeDicts directly inside it, whereas types 3 and 4
    // keep one such dictionary under each style name, which styledBuilder looks up first.
    const QVariant qcSnap = item.value(QStringLiteral("QCAttributeSnapshot"));
    const QVariant styleName = item.value(QStringLiteral("styleName"));
    const auto customSize = [&] {
        if (flag(item, "useCustomResForQtz"))
            attribs.insert(QStringLiteral("playerSize"), playerSize(item, "qtzHorRes", "qtzVertRes"));
    };
    // Does not depend on useStyle, so a clip can receive builder settings without a style control.
    // A style name that is not in the snapshot hands an empty map to the builder's conversion.
    const auto styledBuilder = [&] {
        if (qcSnap.isValid() && styleName.typeId() == QMetaType::QString)
            if (const auto b = UIBuilder::_convertB7SnapDict(
                    qcSnap.toMap().value(styleName.toString()).toMap().value(QStringLiteral("attributeDicts")).toMap()))
                attribs.insert(QStringLiteral("uiBuilderQC"), *b);
    };
    const bool useStyle = PLSnapshotValue::integer(item.value(QStringLiteral("useStyle"))) == 1;
    // These are the new type numbers: 2 was old type 1, 3 was old 6, 4 was old 3, and 6 was old 4
    // or 5. Type 6 reads its size from its own flag and pair of keys.
    switch (type) {
    case 2:
        if (qcSnap.toMap().contains(QStringLiteral("attributeDicts")))
            if (const auto b = UIBuilder::_convertB7SnapDict(map(qcSnap.toMap(), "attributeDicts")))
                attribs.insert(QStringLiteral("uiBuilderQC"), *b);
        customSize();
        break;
    case 3:
        if (useStyle && styleName.typeId() == QMetaType::QString)
            if (const auto s = IMGSrcElement::_convertB7MenuItemName(styleName.toString()))
                attribs.insert(QStringLiteral("IMGStyleControl"), *s);
        styledBuilder();
        customSize();
        break;
    case 4:
        if (useStyle && styleName.typeId() == QMetaType::QString) {
            const QVariantMap s = PopUpButtonUIObject::convertOldFormatItemName(styleName.toString());
            // This converter reports failure with an empty map, unlike the image one above, which
            // returns an optional.
            if (!s.isEmpty())
                attribs.insert(QStringLiteral("TXTStyleControl"), s);
        }
        styledBuilder();
        customSize();
        break;
    case 6:
        if (flag(item, "useCustomResForURL"))
            attribs.insert(QStringLiteral("playerSize"), playerSize(item, "urlHorRes", "urlVertRes"));
        break;
    default:
        break;
    }
    // Has to follow the switch, because the archive is a snapshot of the map and later inserts
    // would not reach it. The entry is written even when no attribute was found.
    clip.insert(QStringLiteral("attribs"), ProjConvArchives::archive(attribs));
    return clip;
}

QVariantMap convertPage(const QVariantMap& old)
{
    QVariantMap page{
        {QStringLiteral("name"), old.value(QStringLiteral("name"))},
        {QStringLiteral("path"), old.value(QStringLiteral("name"))},
        {QStringLiteral("uniqueID"), old.value(QStringLiteral("uniqueFileId"))},
        {QStringLiteral("type"), qint64(11)},
    };
    // Keys absent from the old page arrived above as invalid values and are removed here. erase()
    // returns the following iterator, so the loop must not advance again after it.
    for (auto it = page.begin(); it != page.end();)
        it = it->isValid() ? std::next(it) : page.erase(it);
    if (old.contains(QStringLiteral("contents"))) {
        QVariantList clipSlots;
        // One new slot is appended for each old one, whatever its type, so that clips keep their
        // position on the page. The list [0, {clip}, "x"] becomes an "<empty>" clip, the converted
        // clip and a slot with nothing but empty attributes.
        for (const QVariant& slot : old.value(QStringLiteral("contents")).toList()) {
            if (isNumber(slot)) {
                QVariantMap empty = emptyAttribs();
                empty.insert(QStringLiteral("name"), QStringLiteral("<empty>"));
                empty.insert(QStringLiteral("type"), qint64(10));
                clipSlots.append(empty);
            } else if (slot.typeId() == QMetaType::QVariantMap) {
                clipSlots.append(convertClip(slot.toMap()));
            } else {
                clipSlots.append(emptyAttribs());
            }
        }
        page.insert(QStringLiteral("contents"), clipSlots);
    }
    return page;
}

} // namespace

// ---------------------------------------------------------------- file, pages, presets

QVariantMap ProjConvB7::convertB7ProjectDict(const QVariantMap& old, const ProjConvContext& ctx)
{
    // Entries that are not dictionaries are dropped, so later presets move up. Both result keys
    // are present even when the old project had neither presets nor pages.
    QVariantList presets;
    for (const QVariant& p : old.value(QStringLiteral("presets")).toList())
        if (p.typeId() == QMetaType::QVariantMap)
            presets.append(convertB7PresetDict(p.toMap(), ctx));
    return {
        {QStringLiteral("projPages"), convertB7PagesDict(old.value(QStringLiteral("pageControllerSetup")))},
        {QStringLiteral("prsts"), QVariantMap{{QStringLiteral("prsts"), presets}, {QStringLiteral("rowHeight"), qint64(15)}}},
    };
}

// Accepts any value: one that is not a dictionary reads as an empty map and yields a page list
// with no contents.
QVariantMap ProjConvB7::convertB7PagesDict(const QVariant& pageControllerSetup)
{
    QVariantList pages;
    for (const QVariant& p : pageControllerSetup.toMap().value(QStringLiteral("pages")).toList())
        if (p.typeId() == QMetaType::QVariantMap)
            pages.append(convertPage(p.toMap()));
    return {{QStringLiteral("type"), qint64(12)}, {QStringLiteral("contents"), pages}};
}

// The old layers come as a flat list; this wraps them in a single group at full fader value, which
// becomes the root of the preset's layer archive.
QVariantMap ProjConvB7::canvasLayer(const QVariantList& layers, const ProjConvContext& ctx)
{
    return {
        {QStringLiteral("grp"), qint64(1)},
        {QStringLiteral("name"), QStringLiteral("Canvas/Main Output")},
        {QStringLiteral("RestLayers"), qint64(1)},
        {QStringLiteral("masterFader"), QVariantMap{{QStringLiteral("val"), 1.0}}},
        {QStringLiteral("GrpCtrlr"), groupController(ctx)},
        {QStringLiteral("lyrs"), layers},
    };
}

QVariantMap ProjConvB7::addedClockSnapshot()
{
    return {
        {QStringLiteral("kind"), QStringLiteral("ClockPlugin")},
        {QStringLiteral("name"), QStringLiteral("Clock 1")},
        {QStringLiteral("RestContent"), true},
        {QStringLiteral("RestWin"), true},
        {QStringLiteral("beatsPerMeasure"), qint64(4)},
        {QStringLiteral("displayTimeMode"), qint64(0)},
        {QStringLiteral("divisions"), qint64(2)},
        {QStringLiteral("measureDuration"), qint64(2)},
        {QStringLiteral("mode"), qint64(0)},
    };
}

// The text is stored read-only and uses carriage returns as its line breaks.
QVariantMap ProjConvB7::addedNoteSnapshot()
{
    return {
        {QStringLiteral("kind"), QStringLiteral("StickyPlugin")},
        {QStringLiteral("name"), QStringLiteral("B7 -> B8 preset conversion complete!")},
        {QStringLiteral("RestContent"), true},
        {QStringLiteral("RestWin"), true},
        {QStringLiteral("isEditable"), false},
        {QStringLiteral("string"),
         QStringLiteral("\r\rWelcome to the 8th series of Mirx5 betas!\r\rMost of your project file- including this "
                        "preset- has been converted and is open right now.  Some aspects of your project file (like "
                        "window position and layout) couldn't or shouldn't be converted as a result of low-level "
                        "changes to the design and layout of Mirx5 (for more info see the FAQ).\r\rIf you're new to "
                        "this series of builds please check out the video tutorials linked to off the page that "
                        "appears when you select \"Tutorials/Documentation\" from the Help menu.")},
        {QStringLiteral("tabSnap"), QVariantMap{{QStringLiteral("src"), QStringLiteral("/<No Src Chosen>")}}},
        {QStringLiteral("tbIndx"), qint64(0)},
        {QStringLiteral("tbSlctd"), true},
        {QStringLiteral("wind"), QVariantMap{{QStringLiteral("tlFrm"), QStringLiteral("{{600, 600}, {500, 200}}")}}},
    };
}

QVariantMap ProjConvB7::convertB7PresetDict(const QVariantMap& preset, const ProjConvContext& ctx)
{
    QVariantMap out;
    if (preset.contains(QStringLiteral("PLPMNameKey")))
        out.insert(QStringLiteral("name"), preset.value(QStringLiteral("PLPMNameKey")));
    QVariantList layers;
    for (const QVariant& l : map(preset, "compositorSnapshot").value(QStringLiteral("layerSnapArray")).toList())
        if (l.typeId() == QMetaType::QVariantMap)
            layers.append(_convertB7LayerSnapDict(l.toMap(), ctx));
    QVariantList plugins;
    // A plugin whose conversion returns nothing is skipped, and the remaining ones keep their
    // order.
    for (const QVariant& p : preset.value(QStringLiteral("PMSnapshot")).toList())
        if (p.typeId() == QMetaType::QVariantMap)
            if (const auto c = _convertB7PluginSnapDict(p.toMap(), ctx))
                plugins.append(*c);
    // Appended to every converted preset after its own plugins, so three convertible plugins give
    // a list of five and an empty preset still gets two.
    plugins.append(addedClockSnapshot());
    plugins.append(addedNoteSnapshot());
    const QByteArray layersData = ProjConvArchives::archive(canvasLayer(layers, ctx));
    const QByteArray pluginsData = ProjConvArchives::archive(
        QVariantMap{{QStringLiteral("RestPlugins"), qint64(1)}, {QStringLiteral("snapArray"), plugins}});
    // Empty data means that archiving failed; the key is then omitted, so the preset does not
    // carry an unreadable archive.
    if (!layersData.isEmpty())
        out.insert(QStringLiteral("_layersSnapData"), layersData);
    if (!pluginsData.isEmpty())
        out.insert(QStringLiteral("_pluginsSnapData"), pluginsData);
    return out;
}

// The result tells whether there were chains to merge, not whether they reached the disk: a failed
// save is logged and still returns true.
bool ProjConvB7::importLayerChains(const QVariantList& chains, const ProjConvContext& ctx)
{
    if (chains.isEmpty())
        return false;
    const auto& lib = AssetMgrVidFX::mainInstance();
    // The chains join what the user's library file holds: read it first, or the save that
    // keeps the file whole would refuse and the imported chains would be lost.
    if (!lib->libraryRead())
        lib->loadLib();
    const QString groupName = QStringLiteral("converted from b7");
    NamedMutLockArray::Ptr group = lib->favoriteNamed(groupName);
    if (!group)
        group = lib->addFavorite(groupName);
    for (const QVariant& c : chains) {
        const QVariantMap chain = c.toMap();
        const QVariant nameValue = chain.value(QStringLiteral("PLPMNameKey"));
        const QString name = nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
        // An existing chain of this name is reused, and its snapshot is replaced below if the old
        // file has one. A name that is not a string is looked up as an empty one.
        AssetRef::Ptr asset = lib->assetWithType(AssetRef::VidFXChain, name);
        if (!asset) {
            auto fresh = AssetRefVidFXChain::create();
            fresh->setDeletable(true);
            // No chain has this name at this point, but the name may still be in use in the
            // library, in which case a unique one is derived from it.
            fresh->setName(lib->assetNameInUse(name) ? lib->getUniqueChainNameBasedOnString(name) : name);
            lib->addAsset(fresh);
            asset = fresh;
        }
        if (chain.contains(QStringLiteral("snapshot")))
            asset->setAssetSnapDict(_convertB7VidFXChainSnapshot(chain.value(QStringLiteral("snapshot")), ctx));
        // Held over the membership test, the append and the sort, so that other users of the lock
        // see the group only in order. It is released at the end of each pass, before the next
        // conversion and before the save.
        auto guard = group->writeGuard();
        if (!group->array().contains(asset))
            group->array().append(asset);
        std::stable_sort(group->array().begin(), group->array().end(),
                         [](const AssetRef::Ptr& x, const AssetRef::Ptr& y) { return x->nameCompare(y.get()) < 0; });
    }
    // Saved once after the loop, when all chains and the sorted group are in place.
    if (!lib->saveLib())
        PLLog("ERR: the converted layer chains could not be saved to the effect library");
    return true;
}
