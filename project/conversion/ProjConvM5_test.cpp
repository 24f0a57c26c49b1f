/*
 * Checks the rules on small dictionaries built by hand: each test runs one conversion and compares
 * what comes out. Most contexts come from contextWithModes, which offers a chosen list of blend
 * modes and a marker in place of the window conversion, so the results do not depend on the
 * application's libraries. Only the last test uses ProjConvContext::current(). Where whole
 * dictionaries are compared, a stray, lost or leftover entry fails the test just as a wrong value
 * does.
 */
#include "project/conversion/ProjConvM5.h"

#include "platform/foundation/PLKeyedArchive.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Sets the two functions these rules call, the mode lookup and the window conversion. The others
// stay empty, so a rule that began to call one of them without a check would throw
// std::bad_function_call.
ProjConvContext contextWithModes(const QStringList& names)
{
    ProjConvContext ctx;
    const QSet<QString> set(names.cbegin(), names.cend());
    ctx.compModeAssetNamed = [set](const QString& n) -> std::optional<QString> {
        return set.contains(n) ? std::optional<QString>(n) : std::nullopt;
    };
    // Stands in for the window conversion: marks what it converted.
    ctx.updateWindowSnapDict = [](QVariantMap& wind) {
        // Moves "frm" to "tlFrm" with a "tl:" prefix, so "F" comes out as "tl:F" and a test can
        // tell that the window was really handed over. A window that already has "tlFrm" is not
        // touched.
        if (wind.contains(QStringLiteral("frm")) && !wind.contains(QStringLiteral("tlFrm")))
            wind.insert(QStringLiteral("tlFrm"), QStringLiteral("tl:") + wind.take(QStringLiteral("frm")).toString());
    };
    return ctx;
}

QVariantMap archivedRoot(const QVariant& data)
{
    // Opens a converted archive again, since the result of a layer or plugin rule can only be
    // inspected once it is unarchived.
    return PLKeyedArchive::unarchiveObjectWithData(data.toByteArray()).toMap();
}

} // namespace

TEST(ProjConvM5, CompositionModeMapping)
{
    struct Case {
        QString old;
        QStringList library;
        const char* expected;
    };
    // Holds all three forms of "Multiply" at once, so the form that is returned shows which lookup
    // came first.
    const QStringList full{QStringLiteral("Addition.metal"), QStringLiteral("SourceAtop.metal"), QStringLiteral("Multiply.metal"),
                           QStringLiteral("Multiply.fs"), QStringLiteral("Multiply")};
    // The first rows need no library: null and the two "OpenGL-" names are fixed, and the
    // "PLSourceAtop" rows pass with an empty list. The four "Multiply.fs" rows then take away one
    // candidate at a time, so the answer steps from "Multiply.metal" to "Multiply.fs", to
    // "Multiply" and at last to the default. For ".fs" the split leaves the whole name as the base
    // with no extension, so only ".fs" itself is looked up, and the decoys in the library must not
    // be hit.
    const Case cases[] = {
        {QString(), full, "Addition.metal"},
        {QStringLiteral("OpenGL- Add"), full, "Addition.metal"},
        {QStringLiteral("OpenGL- Over"), full, "SourceAtop.metal"},
        {QStringLiteral("PLSourceAtop.fs"), {}, "SourceAtop.metal"},
        {QStringLiteral("PLSourceAtop.FS"), {}, "SourceAtop.metal"},
        {QStringLiteral("Multiply.fs"), full, "Multiply.metal"},
        {QStringLiteral("Multiply.fs"), {QStringLiteral("Multiply.fs"), QStringLiteral("Multiply")}, "Multiply.fs"},
        {QStringLiteral("Multiply.fs"), {QStringLiteral("Multiply")}, "Multiply"},
        {QStringLiteral("Multiply.fs"), {}, "Addition.metal"},
        {QStringLiteral("Screen"), {QStringLiteral("Screen")}, "Screen"},
        {QStringLiteral("Unknown Mode"), full, "Addition.metal"},
        // Only an extension: no shader name to look up, neither "" nor ".metal".
        {QStringLiteral(".fs"), full + QStringList{QString(), QStringLiteral(".metal")}, "Addition.metal"},
        {QStringLiteral(".fs"), {QStringLiteral(".fs")}, ".fs"},
        {QStringLiteral("Folder/.fs"), {QStringLiteral(".metal"), QStringLiteral("Folder/")}, "Addition.metal"},
    };
    // The message prints the old name and the library, because several rows share the same old
    // name.
    for (const Case& c : cases)
        EXPECT_EQ(ProjConvM5::_convertM5CompMode(c.old, contextWithModes(c.library)), QString::fromUtf8(c.expected))
            << qPrintable(c.old) << " with " << qPrintable(c.library.join(QLatin1Char(',')));
}

TEST(ProjConvM5, EffectRules)
{
    // Only the Metal form is in the library, so the "Multiply.fs" row below can succeed only by
    // exchanging the extension.
    const ProjConvContext ctx = contextWithModes({QStringLiteral("Multiply.metal")});
    struct Case {
        const char* name;
        QVariantMap in;
        QVariantMap expected;
    };
    // The first row has two of the four weights, and the missing two must not appear in
    // "uiBuilder"; "keep" shows that unrelated entries survive. The second shows that the builder
    // is created even when no weight exists. In the mask mixer row "other" has no new name and
    // disappears with "lutHolder", while "contrast" and "maskSizingMode" are absent and must not
    // be invented. The last two rows show that the button is converted for any class, even with no
    // class name, and that a button without a selected name gains none.
    const Case cases[] = {
        {"trails with weights",
         {{QStringLiteral("className"), QStringLiteral("PLRGBTrails")}, {QStringLiteral("rWeight"), 0.5}, {QStringLiteral("aWeight"), 1.0},
          {QStringLiteral("keep"), 7}},
         {{QStringLiteral("className"), QStringLiteral("ISFFXObject")},
          {QStringLiteral("resourcePath"), QStringLiteral("/Library/Graphics/ISF/RGB Trails 3.0.fs")},
          {QStringLiteral("uiBuilder"), QVariantMap{{QStringLiteral("rWeight"), 0.5}, {QStringLiteral("aWeight"), 1.0},
                                                    {QStringLiteral("PLGridSize"), QStringLiteral("{-1, -1}")}}},
          {QStringLiteral("keep"), 7}}},
        {"trails without weights",
         {{QStringLiteral("className"), QStringLiteral("PLRGBTrails")}},
         {{QStringLiteral("className"), QStringLiteral("ISFFXObject")},
          {QStringLiteral("resourcePath"), QStringLiteral("/Library/Graphics/ISF/RGB Trails 3.0.fs")},
          {QStringLiteral("uiBuilder"), QVariantMap{{QStringLiteral("PLGridSize"), QStringLiteral("{-1, -1}")}}}}},
        {"mask mixer",
         {{QStringLiteral("className"), QStringLiteral("PLLUTMaskMixer")},
          {QStringLiteral("lutHolder"), QVariantMap{{QStringLiteral("bright"), 1}, {QStringLiteral("maskImage"), 2},
                                                    {QStringLiteral("showAlpha"), true}, {QStringLiteral("other"), 9}}}},
         {{QStringLiteral("className"), QStringLiteral("PLLUTMaskMixer")}, {QStringLiteral("brightSlider"), 1},
          {QStringLiteral("mask"), 2}, {QStringLiteral("showAlpha"), true}}},
        {"lut", {{QStringLiteral("className"), QStringLiteral("PLLUT")}}, {{QStringLiteral("className"), QStringLiteral("PLLUTVidFXObject")}}},
        {"comp mode of any effect",
         {{QStringLiteral("className"), QStringLiteral("CIFXObject")},
          {QStringLiteral("compModeButton"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Multiply.fs")}}}},
         {{QStringLiteral("className"), QStringLiteral("CIFXObject")},
          {QStringLiteral("compModeButton"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Multiply.metal")}}}}},
        {"comp mode button without a name",
         {{QStringLiteral("compModeButton"), QVariantMap{{QStringLiteral("x"), 1}}}},
         {{QStringLiteral("compModeButton"), QVariantMap{{QStringLiteral("x"), 1}}}}},
    };
    for (const Case& c : cases) {
        // The rule edits its argument, so it is given a copy of the constant row.
        QVariantMap fx = c.in;
        ProjConvM5::_convertM5VidFXObjectSnapshot(fx, ctx);
        EXPECT_EQ(fx, c.expected) << c.name;
    }
}

TEST(ProjConvM5, PagesEmptyRetiredClipsOnly)
{
    // The clip's own "type" is 10 and the one in "mediaSnap" is 6, so the clip is emptied only if
    // the rule reads the nested one. The last three entries are there to be kept.
    const QVariantMap retired{{QStringLiteral("mediaSnap"), QVariantMap{{QStringLiteral("type"), qint64(6)}}},
                              {QStringLiteral("mediaPath"), QStringLiteral("/x")},
                              {QStringLiteral("path"), QStringLiteral("PLFileClip:/3")},
                              {QStringLiteral("name"), QStringLiteral("old")},
                              {QStringLiteral("clipName"), QStringLiteral("old")},
                              {QStringLiteral("type"), qint64(10)},
                              {QStringLiteral("uniqueID"), qint64(4)},
                              {QStringLiteral("attribs"), QByteArray("a")}};
    // A clip of another kind next to the retired one; it has to come back unchanged.
    const QVariantMap movie{{QStringLiteral("mediaSnap"), QVariantMap{{QStringLiteral("type"), qint64(1)}}},
                            {QStringLiteral("name"), QStringLiteral("m")}};
    // A page whose "contents" is an empty list, which must keep that list and its name.
    const QVariantMap emptyPage{{QStringLiteral("contents"), QVariantList()}, {QStringLiteral("name"), QStringLiteral("E")}};
    QVariantMap pages{{QStringLiteral("contents"),
                       QVariantList{QVariantMap{{QStringLiteral("contents"), QVariantList{retired, movie}}}, emptyPage}}};
    ProjConvM5::convertM5PagesDict(pages);
    const QVariantList list = pages.value(QStringLiteral("contents")).toList();
    const QVariantList clips = list.value(0).toMap().value(QStringLiteral("contents")).toList();
    // The media snapshot and both paths are gone and both names are replaced; the slot's type,
    // identifier and attributes remain.
    const QVariantMap expected{{QStringLiteral("name"), QStringLiteral("<empty>")},
                               {QStringLiteral("clipName"), QStringLiteral("<empty>")},
                               {QStringLiteral("type"), qint64(10)},
                               {QStringLiteral("uniqueID"), qint64(4)},
                               {QStringLiteral("attribs"), QByteArray("a")}};
    EXPECT_EQ(clips.value(0).toMap(), expected);
    EXPECT_EQ(clips.value(1).toMap(), movie);
    EXPECT_EQ(list.value(1).toMap(), emptyPage);
}

TEST(ProjConvM5, PresetsAtEveryDepthAndTheirArchives)
{
    const ProjConvContext ctx = contextWithModes({});
    // The composition controller has an old window that must be converted, and the source
    // controller has one with both frames that must not be. The mode is "OpenGL- Over" because its
    // answer, "SourceAtop.metal", is fixed and so works with the empty library used here.
    const QVariantMap innerLayer{
        {QStringLiteral("CmpCtrlr"), QVariantMap{{QStringLiteral("compMode"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("OpenGL- Over")}}},
                                                 {QStringLiteral("wind"), QVariantMap{{QStringLiteral("frm"), QStringLiteral("F")}}}}},
        {QStringLiteral("SRCCtrlr"), QVariantMap{{QStringLiteral("wind"), QVariantMap{{QStringLiteral("frm"), QStringLiteral("S")},
                                                                                      {QStringLiteral("tlFrm"), QStringLiteral("kept")}}}}},
    };
    // The archived root is itself a layer and innerLayer is its child, so the changes below appear
    // only if the walk follows "lyrs".
    const QVariantMap canvas{{QStringLiteral("lyrs"), QVariantList{innerLayer}}};
    const QVariantMap plugins{{QStringLiteral("snapArray"), QVariantList{QVariantMap{{QStringLiteral("wind"), QVariantMap{{QStringLiteral("frm"), QStringLiteral("P")}}}}}}};
    const QVariantMap leaf{{QStringLiteral("_layersSnapData"), PLKeyedArchive::archivedDataWithRootObject(canvas)},
                           {QStringLiteral("_pluginsSnapData"), PLKeyedArchive::archivedDataWithRootObject(plugins)}};
    // A preset with children and no archives of its own. It sits at depth 0 and the leaf at depth
    // 1, so the leaf is reached only through the recursion.
    const QVariantMap mid{{QStringLiteral("prsts"), QVariantList{leaf}}};
    // The presets are under the older key "_prsts", and "_vidins" is a section without a rule that
    // has to come through as it was.
    QVariantMap root{{QStringLiteral("pvn"), qint64(1)},
                     {QStringLiteral("_vidins"), QVariantMap{{QStringLiteral("v"), 1}}},
                     {QStringLiteral("_prsts"), QVariantMap{{QStringLiteral("prsts"), QVariantList{mid}}}}};
    ProjConvM5::convertM5ProjectDict(root, ctx);
    EXPECT_EQ(root.value(QStringLiteral("pvn")), QVariant(qint64(2)));
    EXPECT_EQ(root.value(QStringLiteral("_vidins")).toMap(), (QVariantMap{{QStringLiteral("v"), 1}}));
    // Follows root, "_prsts", the first preset (mid) and its first child (leaf). The leaf's two
    // entries are still archives at this point.
    const QVariantMap convertedLeaf = root.value(QStringLiteral("_prsts")).toMap().value(QStringLiteral("prsts")).toList()[0]
                                          .toMap().value(QStringLiteral("prsts")).toList()[0].toMap();
    const QVariantMap layer = archivedRoot(convertedLeaf.value(QStringLiteral("_layersSnapData"))).value(QStringLiteral("lyrs")).toList()[0].toMap();
    const QVariantMap cmp = layer.value(QStringLiteral("CmpCtrlr")).toMap();
    EXPECT_EQ(cmp.value(QStringLiteral("compMode")).toMap().value(QStringLiteral("selectedItemName")).toString(), QStringLiteral("SourceAtop.metal"));
    // Comparing the whole window also proves that "frm" was removed and not just copied.
    EXPECT_EQ(cmp.value(QStringLiteral("wind")).toMap(), (QVariantMap{{QStringLiteral("tlFrm"), QStringLiteral("tl:F")}}));
    // A window that already has "tlFrm" is left alone.
    EXPECT_EQ(layer.value(QStringLiteral("SRCCtrlr")).toMap().value(QStringLiteral("wind")).toMap(),
              (QVariantMap{{QStringLiteral("frm"), QStringLiteral("S")}, {QStringLiteral("tlFrm"), QStringLiteral("kept")}}));
    const QVariantMap plugin = archivedRoot(convertedLeaf.value(QStringLiteral("_pluginsSnapData"))).value(QStringLiteral("snapArray")).toList()[0].toMap();
    EXPECT_EQ(plugin.value(QStringLiteral("wind")).toMap(), (QVariantMap{{QStringLiteral("tlFrm"), QStringLiteral("tl:P")}}));
}

TEST(ProjConvM5, LocalPresetsOfControllersAreConverted)
{
    const ProjConvContext ctx = contextWithModes({});
    // The controller has no effects of its own, only a local preset whose "fxChain" holds one. The
    // nesting is "lclPrsts", "prsts", "snap", "fxChain", "fxChainSnap", "itemArray", and the
    // renamed class shows that every step was followed and written back.
    QVariantMap fxCtrlr{{QStringLiteral("lclPrsts"), QVariantMap{{QStringLiteral("prsts"), QVariantList{QVariantMap{{QStringLiteral("snap"),
        QVariantMap{{QStringLiteral("fxChain"), QVariantMap{{QStringLiteral("fxChainSnap"), QVariantMap{{QStringLiteral("itemArray"),
            QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("PLLUT")}}}}}}}}}}}}}}}};
    ProjConvM5::_convertM5FXCtrlrSnap(fxCtrlr, ctx);
    const QVariantMap fx = fxCtrlr.value(QStringLiteral("lclPrsts")).toMap().value(QStringLiteral("prsts")).toList()[0].toMap()
                               .value(QStringLiteral("snap")).toMap().value(QStringLiteral("fxChain")).toMap()
                               .value(QStringLiteral("fxChainSnap")).toMap().value(QStringLiteral("itemArray")).toList()[0].toMap();
    EXPECT_EQ(fx.value(QStringLiteral("className")).toString(), QStringLiteral("PLLUTVidFXObject"));

    // The stored "compMode" is an empty dictionary. It still counts as a dictionary, so the rule
    // runs and adds the default name where there was none.
    QVariantMap cmpCtrlr{{QStringLiteral("localPresetItem"), QVariantMap{{QStringLiteral("prsts"), QVariantList{QVariantMap{{QStringLiteral("snap"),
        QVariantMap{{QStringLiteral("compController"), QVariantMap{{QStringLiteral("compMode"), QVariantMap{}}}}}}}}}}}};
    ProjConvM5::_convertM5CmpCtrlrSnap(cmpCtrlr, ctx);
    const QVariantMap mode = cmpCtrlr.value(QStringLiteral("localPresetItem")).toMap().value(QStringLiteral("prsts")).toList()[0].toMap()
                                 .value(QStringLiteral("snap")).toMap().value(QStringLiteral("compController")).toMap()
                                 .value(QStringLiteral("compMode")).toMap();
    EXPECT_EQ(mode.value(QStringLiteral("selectedItemName")).toString(), QStringLiteral("Addition.metal"));
}

TEST(ProjConvM5, FileWithoutSectionsOnlyChangesItsVersion)
{
    QVariantMap root{{QStringLiteral("pvn"), qint64(1)}, {QStringLiteral("projVers"), QByteArray("v")}, {QStringLiteral("extra"), 1}};
    ProjConvM5::convertM5ProjectDict(root, contextWithModes({}));
    // Pages and presets are absent from the input and must not be created as empty sections; only
    // "pvn" goes from 1 to 2.
    EXPECT_EQ(root, (QVariantMap{{QStringLiteral("pvn"), qint64(2)}, {QStringLiteral("projVers"), QByteArray("v")}, {QStringLiteral("extra"), 1}}));
}

TEST(ProjConvM5, BetaSevenSectionNamesAreConvertedToo)
{
    // The clip has no names to begin with, so the "<empty>" checked below can only have been added
    // by the rule.
    const QVariantMap retired{{QStringLiteral("mediaSnap"), QVariantMap{{QStringLiteral("type"), qint64(6)}}}};
    // The section is stored as "projPages", and "_projPages" is absent, so the first key in the
    // rule's list finds nothing and the second does the work.
    QVariantMap root{{QStringLiteral("projPages"), QVariantMap{{QStringLiteral("contents"),
                         QVariantList{QVariantMap{{QStringLiteral("contents"), QVariantList{retired}}}}}}}};
    ProjConvM5::convertM5ProjectDict(root, contextWithModes({}));
    const QVariantMap clip = root.value(QStringLiteral("projPages")).toMap().value(QStringLiteral("contents")).toList()[0].toMap()
                                 .value(QStringLiteral("contents")).toList()[0].toMap();
    EXPECT_EQ(clip.value(QStringLiteral("name")).toString(), QStringLiteral("<empty>"));
    EXPECT_FALSE(clip.contains(QStringLiteral("mediaSnap")));
}

TEST(ProjConvM5, TheApplicationsBlendModesAnswerTheMapping)
{
    // Uses the application's own menu, so this test also covers how the names are collected from
    // it and depends on "Multiply.metal" being listed there.
    const ProjConvContext ctx = ProjConvContext::current();
    EXPECT_EQ(ProjConvM5::_convertM5CompMode(QStringLiteral("Multiply.fs"), ctx), QStringLiteral("Multiply.metal"));
    // The Metal form, the full name and the bare "No Such Mode" are looked up in turn, and the
    // default is returned after all three fail.
    EXPECT_EQ(ProjConvM5::_convertM5CompMode(QStringLiteral("No Such Mode.fs"), ctx), QStringLiteral("Addition.metal"));
    // Holds whatever the user defaults contain, because a value that is not positive is replaced
    // by the built-in one.
    EXPECT_EQ(ctx.canvasWidth > 0 && ctx.canvasHeight > 0 && ctx.canvasFPS > 0, true);
}
