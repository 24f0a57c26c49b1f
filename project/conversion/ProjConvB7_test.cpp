/*
 * Feeds hand-built beta-7 dictionaries to the ProjConvB7 converters and compares the returned
 * variant maps with the expected current layout, covering pages, presets, layers, effects, plugins
 * and saved effect chains. Most tests are pure: they pass an input map and the fake context from
 * testContext, then walk the result with small lookup helpers. Where the converter packs a part
 * into an archived byte array, the test must unarchive that part before looking inside. The two
 * chain tests at the end differ, since they change the library held by AssetMgrVidFX and write to
 * disk, so each first points that library at its own temporary folder.
 */
#include "project/conversion/ProjConvB7.h"

#include "assets/AssetMgrVidFX.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a context whose lookups know one name each, so a test reaches the success branch with
// that name and the fallback branch with another. The canvas numbers come back in the preset test
// as width, height and a render interval of 1/60.
ProjConvContext testContext()
{
    ProjConvContext ctx;
    ctx.canvasWidth = 1920;
    ctx.canvasHeight = 1080;
    ctx.canvasFPS = 60;
    // An empty string means the filter has no display name. The composition mode test relies on
    // this, as CINope then falls back to OpenGL- Add.
    ctx.ciFilterDisplayName = [](const QString& f) { return f == QStringLiteral("CIMultiplyBlendMode") ? QStringLiteral("Multiply") : QString(); };
    // The lookup compares against the bare file name. An effect stored as /lib/Blur.qtz is found
    // only if the converter has cut off the folder first.
    ctx.qcEffectResourceName = [](const QString& n) -> std::optional<QString> {
        if (n == QStringLiteral("Blur.qtz"))
            return QStringLiteral("/fx/Blur.qtz");
        return std::nullopt;
    };
    // The two stubs wrap their argument instead of converting it, so the output shows exactly
    // which shape number or spline the converter passed on.
    ctx.convertB7WaveformType = [](qint64 shape) -> std::optional<QVariantMap> { return QVariantMap{{QStringLiteral("shape"), shape}}; };
    ctx.convertB7SplineDict = [](const QVariantMap& s) -> std::optional<QVariantMap> { return QVariantMap{{QStringLiteral("spline"), s}}; };
    return ctx;
}

// Expected pop-up values come from the application's own helper. A comparison with pop therefore
// checks which title the converter picked, while the inner layout of a pop-up dictionary is not
// pinned down here.
QVariantMap pop(const char* name)
{
    return PopUpButtonUIObject::convertOldFormatItemName(QString::fromUtf8(name));
}

QVariantMap oldButton(int value)
{
    return {{QStringLiteral("buttonValue"), value}};
}

// Carries no envelope keys, so a test that needs minenv and maxenv has to write out the slider
// dictionary itself, as the waveform test does.
QVariantMap oldSlider(double value)
{
    return {{QStringLiteral("behaviorFlag"), 0}, {QStringLiteral("value"), value}};
}

// A root object that is not a map turns into an empty map through toMap, so a check that expects
// an empty result needs a separate look at the stored type.
QVariantMap unarchived(const QVariant& data)
{
    return PLKeyedArchive::unarchiveObjectWithData(data.toByteArray()).toMap();
}

// Follows the keys one level at a time. A missing key or a value that is not a map gives an empty
// map and the walk goes on, so a wrong path shows up as a failed comparison on an invalid value
// and not as a crash.
QVariantMap path(const QVariantMap& m, std::initializer_list<const char*> keys)
{
    QVariantMap cur = m;
    for (const char* k : keys)
        cur = cur.value(QString::fromUtf8(k)).toMap();
    return cur;
}

} // namespace

// ---------------------------------------------------------------- pages and presets

TEST(ProjConvB7, PagesAndSlots)
{
    // An invalid variant still yields a complete root container with an empty contents list, so
    // callers get a usable page tree for a project that had no pages.
    EXPECT_EQ(ProjConvB7::convertB7PagesDict(QVariant()),
              (QVariantMap{{QStringLiteral("type"), qint64(12)}, {QStringLiteral("contents"), QVariantList()}}));
    // The custom resolution flag is set but no dimensions are given, which forces the converter to
    // supply a player size of its own.
    const QVariantMap qc{{QStringLiteral("vvFileType"), 1}, {QStringLiteral("useCustomResForQtz"), true}, {QStringLiteral("name"), QStringLiteral("q")},
                         {QStringLiteral("uniqueFileId"), 42}, {QStringLiteral("fullPath"), QStringLiteral("/m/q.qtz")},
                         {QStringLiteral("movieProps"), QVariantMap{{QStringLiteral("allowLiveUpdating"), true}}}};
    const QVariantMap text{{QStringLiteral("vvFileType"), 3}, {QStringLiteral("storeStringWithSetFileFlag"), true},
                           {QStringLiteral("myString"), QStringLiteral("hello")}, {QStringLiteral("fullPath"), QStringLiteral("/t.txt")}};
    // The four slots cover the kinds of entry a page can meet here: a plain number for an unused
    // slot, two clip dictionaries, and a string that is neither. Slot positions matter, so each
    // must produce one output entry.
    const QVariantMap old{{QStringLiteral("pages"), QVariantList{QVariantMap{
        {QStringLiteral("name"), QStringLiteral("P1")}, {QStringLiteral("uniqueFileId"), 7},
        {QStringLiteral("contents"), QVariantList{0, qc, text, QStringLiteral("odd")}}}}}};
    const QVariantMap pages = ProjConvB7::convertB7PagesDict(old);
    const QVariantMap page = pages.value(QStringLiteral("contents")).toList().value(0).toMap();
    EXPECT_EQ(page.value(QStringLiteral("name")).toString(), QStringLiteral("P1"));
    // A page has no path of its own in the old data; its name serves for both fields.
    EXPECT_EQ(page.value(QStringLiteral("path")).toString(), QStringLiteral("P1"));
    EXPECT_EQ(page.value(QStringLiteral("uniqueID")), QVariant(7));
    EXPECT_EQ(page.value(QStringLiteral("type")), QVariant(qint64(11)));
    const QVariantList clipSlots = page.value(QStringLiteral("contents")).toList();
    ASSERT_EQ(clipSlots.size(), 4);

    const QVariantMap empty = clipSlots[0].toMap();
    EXPECT_EQ(empty.value(QStringLiteral("name")).toString(), QStringLiteral("<empty>"));
    EXPECT_EQ(empty.value(QStringLiteral("type")), QVariant(qint64(10)));
    // The attributes of an unused slot are an archived empty dictionary. The type check after this
    // one is what proves that a byte array is really stored, because an absent value would also
    // read as an empty map.
    EXPECT_EQ(unarchived(empty.value(QStringLiteral("attribs"))), QVariantMap());
    EXPECT_TRUE(empty.value(QStringLiteral("attribs")).typeId() == QMetaType::QByteArray);

    const QVariantMap qcClip = clipSlots[1].toMap();
    // The clip path is built from the old file id, here 42, while the real file location goes into
    // the media snapshot.
    EXPECT_EQ(qcClip.value(QStringLiteral("path")).toString(), QStringLiteral("PLFileClip:/42"));
    EXPECT_EQ(qcClip.value(QStringLiteral("mediaSnap")).toMap(),
              (QVariantMap{{QStringLiteral("type"), qint64(2)}, {QStringLiteral("path"), QStringLiteral("/m/q.qtz")}}));
    EXPECT_EQ(qcClip.value(QStringLiteral("lock")), QVariant(false));
    // This is the default size, as the input asked for a custom resolution without naming one.
    EXPECT_EQ(unarchived(qcClip.value(QStringLiteral("attribs"))).value(QStringLiteral("playerSize")).toString(), QStringLiteral("{640, 480}"));

    const QVariantMap textClip = clipSlots[2].toMap();
    // A text clip that stores its own string points at the built-in text source. The old file
    // location, /t.txt, is kept apart in mediaPath, and the string itself travels in the archived
    // attributes.
    EXPECT_EQ(textClip.value(QStringLiteral("mediaSnap")).toMap().value(QStringLiteral("path")).toString(), QStringLiteral("mirx:/Text/New Text"));
    EXPECT_EQ(textClip.value(QStringLiteral("mediaPath")).toString(), QStringLiteral("/t.txt"));
    EXPECT_EQ(unarchived(textClip.value(QStringLiteral("attribs"))).value(QStringLiteral("TXTString")).toString(), QStringLiteral("hello"));

    // The odd string slot is neither dropped nor treated as unused: it keeps its place with an
    // attribs entry and nothing else.
    EXPECT_EQ(clipSlots[3].toMap().keys(), QStringList{QStringLiteral("attribs")});
}

TEST(ProjConvB7, MediaTypes)
{
    struct Case {
        QVariantMap item;
        qint64 type;
    };
    // Old type 2 splits on isVideoInput into 5 or 7, and old types 4 and 5 merge into 6. A missing
    // type is not the same as type 0: the first row gives 1, while the last row, with no key at
    // all, gives 0, just like the unknown type 9.
    const Case cases[] = {
        {{{QStringLiteral("vvFileType"), 0}}, 1},
        {{{QStringLiteral("vvFileType"), 1}}, 2},
        {{{QStringLiteral("vvFileType"), 2}, {QStringLiteral("isVideoInput"), true}}, 5},
        {{{QStringLiteral("vvFileType"), 2}}, 7},
        {{{QStringLiteral("vvFileType"), 3}}, 4},
        {{{QStringLiteral("vvFileType"), 4}}, 6},
        {{{QStringLiteral("vvFileType"), 5}}, 6},
        {{{QStringLiteral("vvFileType"), 6}}, 3},
        {{{QStringLiteral("vvFileType"), 9}}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        // Each item is wrapped in a page of its own, because the media type is reached here
        // through the public page conversion.
        const QVariantMap old{{QStringLiteral("pages"), QVariantList{QVariantMap{{QStringLiteral("contents"), QVariantList{c.item}}}}}};
        const QVariantMap clip = ProjConvB7::convertB7PagesDict(old).value(QStringLiteral("contents")).toList()[0].toMap()
                                     .value(QStringLiteral("contents")).toList()[0].toMap();
        EXPECT_EQ(clip.value(QStringLiteral("mediaSnap")).toMap().value(QStringLiteral("type")), QVariant(c.type))
            << c.item.value(QStringLiteral("vvFileType")).toInt();
    }
}

TEST(ProjConvB7, PresetEndsWithClockAndNoteAndHoldsTheCanvas)
{
    const ProjConvContext ctx = testContext();
    // Holds one layer and two plugins, the second without a superSnap. That second plugin must
    // vanish from the preset without stopping the conversion of the rest.
    const QVariantMap old{{QStringLiteral("PLPMNameKey"), QStringLiteral("Intro")},
                          {QStringLiteral("compositorSnapshot"), QVariantMap{{QStringLiteral("layerSnapArray"), QVariantList{QVariantMap{{QStringLiteral("layerName"), QStringLiteral("L1")}}}}}},
                          {QStringLiteral("PMSnapshot"), QVariantList{
                               QVariantMap{{QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Sticky")}, {QStringLiteral("windowTitle"), QStringLiteral("N")}}}},
                               QVariantMap{{QStringLiteral("noSuperSnap"), 1}}}}};
    const QVariantMap preset = ProjConvB7::convertB7PresetDict(old, ctx);
    EXPECT_EQ(preset.value(QStringLiteral("name")).toString(), QStringLiteral("Intro"));
    // The old flat layer list ends up inside a single group that stands for the canvas, which is
    // why the decoded root has grp set to 1 and carries the size and frame timing from the
    // context.
    const QVariantMap canvas = unarchived(preset.value(QStringLiteral("_layersSnapData")));
    EXPECT_EQ(canvas.value(QStringLiteral("name")).toString(), QStringLiteral("Canvas/Main Output"));
    EXPECT_EQ(canvas.value(QStringLiteral("grp")), QVariant(qint64(1)));
    const QVariantMap grp = canvas.value(QStringLiteral("GrpCtrlr")).toMap();
    EXPECT_EQ(grp.value(QStringLiteral("wide")), QVariant(qint64(1920)));
    EXPECT_EQ(grp.value(QStringLiteral("high")), QVariant(qint64(1080)));
    // The interval is the inverse of the context's frame rate: 60 frames per second gives about
    // 0.0167 seconds.
    EXPECT_DOUBLE_EQ(grp.value(QStringLiteral("RndInt")).toDouble(), 1.0 / 60);
    EXPECT_EQ(canvas.value(QStringLiteral("lyrs")).toList().size(), 1);
    const QVariantList plugins = unarchived(preset.value(QStringLiteral("_pluginsSnapData"))).value(QStringLiteral("snapArray")).toList();
    // Two plugins go in, one is dropped and two are appended, which makes three. The assertion
    // stops the test before the indexed reads below could run past the list.
    ASSERT_EQ(plugins.size(), 3);
    EXPECT_EQ(plugins[0].toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("StickyPlugin"));
    EXPECT_EQ(plugins[1].toMap(), ProjConvB7::addedClockSnapshot());
    EXPECT_EQ(plugins[2].toMap(), ProjConvB7::addedNoteSnapshot());
    // The comparison above uses the same function on both sides, so the literal text is checked
    // here on its own.
    EXPECT_EQ(ProjConvB7::addedNoteSnapshot().value(QStringLiteral("name")).toString(), QStringLiteral("B7 -> B8 preset conversion complete!"));
}

// ---------------------------------------------------------------- layers and effects

TEST(ProjConvB7, EmptyLayer)
{
    // With no old transport buttons the selection falls back to Loop, but the menu has no entries.
    // The list is overwritten because menu items are collected from the buttons found in the old
    // layer.
    QVariantMap loopMode = pop("Loop");
    loopMode.insert(QStringLiteral("menuItemArray"), QVariantList());
    // The whole map is compared, so an extra key fails the test as much as a missing one. A layer
    // without data must not gain a name, a size mode or a layer list.
    const QVariantMap expected{
        {QStringLiteral("grp"), qint64(0)},
        {QStringLiteral("SRCCtrlr"), QVariantMap{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true},
                                                 {QStringLiteral("filePlayerSnap"), QVariantMap{{QStringLiteral("srcQT"),
                                                     QVariantMap{{QStringLiteral("qtSourceController"), QVariantMap{{QStringLiteral("loopMode"), loopMode}}}}}}}}},
        {QStringLiteral("CmpCtrlr"), QVariantMap{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true},
                                                 {QStringLiteral("compMode"), pop("OpenGL- Add")}}},
        {QStringLiteral("FXCtrlr"), QVariantMap{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true}}},
    };
    EXPECT_EQ(ProjConvB7::_convertB7LayerSnapDict({}, testContext()), expected);
}

TEST(ProjConvB7, LoopModeAndTransport)
{
    struct Case {
        QVariantMap movie;
        const char* selected;
        QStringList titles;
    };
    // The menu lists a title for each button that exists, whatever its value, while the selection
    // depends on the values. In the second row play-once and reverse loop are both on and reverse
    // loop wins. In the third row the one button is off, so Loop is selected although the menu
    // offers just Hold.
    const Case cases[] = {
        {{{QStringLiteral("playOnceButton"), oldButton(1)}, {QStringLiteral("loopButton"), oldButton(0)}}, "Hold",
         {QStringLiteral("Hold"), QStringLiteral("Loop")}},
        {{{QStringLiteral("playOnceButton"), oldButton(1)}, {QStringLiteral("loopButton"), oldButton(0)}, {QStringLiteral("rLoopButton"), oldButton(1)}},
         "Reversing Loop", {QStringLiteral("Hold"), QStringLiteral("Loop"), QStringLiteral("Reversing Loop")}},
        {{{QStringLiteral("playOnceButton"), oldButton(0)}}, "Loop", {QStringLiteral("Hold")}},
        {{{QStringLiteral("loopButton"), oldButton(1)}}, "Loop", {QStringLiteral("Loop")}},
    };
    for (const Case& c : cases) {
        const QVariantMap layer{{QStringLiteral("movieSourceDict"), c.movie}};
        const QVariantMap loop = path(ProjConvB7::_convertB7LayerSnapDict(layer, testContext()),
                                      {"SRCCtrlr", "filePlayerSnap", "srcQT", "qtSourceController", "loopMode"});
        EXPECT_EQ(loop.value(QStringLiteral("selectedItemName")).toString(), QString::fromUtf8(c.selected));
        QStringList titles;
        for (const QVariant& i : loop.value(QStringLiteral("menuItemArray")).toList())
            titles << i.toMap().value(QStringLiteral("title")).toString();
        EXPECT_EQ(titles, c.titles);
    }

    // Transport state is read from sourceDict, whereas the loop buttons above came from
    // movieSourceDict. Both end up under the same qtSourceController.
    const QVariantMap layer{{QStringLiteral("sourceDict"), QVariantMap{{QStringLiteral("sourceFileID"), 5},
                                                                       {QStringLiteral("pauseToggleControl"), oldButton(1)},
                                                                       {QStringLiteral("speedSlider"), oldSlider(0.75)}}}};
    const QVariantMap src = path(ProjConvB7::_convertB7LayerSnapDict(layer, testContext()), {"SRCCtrlr", "filePlayerSnap"});
    EXPECT_EQ(src.value(QStringLiteral("path")).toString(), QStringLiteral("PLFileClip:/5"));
    const QVariantMap controls = path(src, {"srcQT", "qtSourceController"});
    // The meaning is inverted: the old button is on when paused, the new one is on when playing,
    // so 1 becomes false.
    EXPECT_EQ(path(controls, {"playPauseButton"}).value(QStringLiteral("val")), QVariant(false));
    const QVariantMap rate = path(controls, {"rateSlider"});
    // The slider value goes through the speed remapping and is not copied: 0.75 becomes about
    // 0.8346, the figure that the SpeedRemapping test also expects.
    EXPECT_NEAR(rate.value(QStringLiteral("val")).toDouble(), 0.8345727, 1e-6);
    EXPECT_EQ(rate.value(QStringLiteral("sliderMode")), QVariant(qint64(1)));
}

TEST(ProjConvB7, SpeedRemapping)
{
    // The curve leaves 0.5 in place and is symmetric around it: the results for 0.25 and 0.75 add
    // up to 1. It reaches the top early, so 0.9 and 1.0 both give 1.0.
    const std::pair<double, double> cases[] = {{0, 0.0}, {0.25, 0.1654273}, {0.5, 0.5}, {0.75, 0.8345727}, {0.9, 1.0}, {1.0, 1.0}};
    for (const auto& [in, out] : cases)
        EXPECT_NEAR(ProjConvB7::convertB7SpeedValue(in), out, 1e-6) << in;
}

TEST(ProjConvB7, CompositionModeNames)
{
    const ProjConvContext ctx = testContext();
    struct Case {
        QVariantMap layer;
        const char* expected;
    };
    // A missing groupRenderingMode or a value of 1 lets dFactor decide, with 771 giving Over and
    // 772 or nothing giving Add. A value of 0 ignores dFactor and looks at compRenderingMode: 1
    // takes the qtz name as it is, 0 looks up the display name of the filter. A missing or unknown
    // name ends at Add, and so does an unknown mode such as 5, even with dFactor 771.
    const Case cases[] = {
        {{}, "OpenGL- Add"},
        {{{QStringLiteral("dFactor"), 772}}, "OpenGL- Add"},
        {{{QStringLiteral("dFactor"), 771}}, "OpenGL- Over"},
        {{{QStringLiteral("groupRenderingMode"), 1}, {QStringLiteral("dFactor"), 771}}, "OpenGL- Over"},
        {{{QStringLiteral("groupRenderingMode"), 0}}, "OpenGL- Add"},
        {{{QStringLiteral("groupRenderingMode"), 0}, {QStringLiteral("compRenderingMode"), 1}, {QStringLiteral("qcCompFilterName"), QStringLiteral("Glow.qtz")}}, "Glow.qtz"},
        {{{QStringLiteral("groupRenderingMode"), 0}, {QStringLiteral("compRenderingMode"), 1}}, "OpenGL- Add"},
        {{{QStringLiteral("groupRenderingMode"), 0}, {QStringLiteral("compRenderingMode"), 0}, {QStringLiteral("compFilterName"), QStringLiteral("CIMultiplyBlendMode")}}, "Multiply"},
        {{{QStringLiteral("groupRenderingMode"), 0}, {QStringLiteral("compRenderingMode"), 0}, {QStringLiteral("compFilterName"), QStringLiteral("CINope")}}, "OpenGL- Add"},
        {{{QStringLiteral("groupRenderingMode"), 5}, {QStringLiteral("dFactor"), 771}}, "OpenGL- Add"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjConvB7::layerCompModeName(c.layer, ctx), QString::fromUtf8(c.expected)) << c.expected;
    // Effects are checked with the same dFactor rule as layers. The argument is a variant, so an
    // effect without any stored settings can be passed on and gets the default mode.
    EXPECT_EQ(ProjConvB7::effectCompModeName(QVariantMap{{QStringLiteral("dFactor"), 771}}, ctx), QStringLiteral("OpenGL- Over"));
    EXPECT_EQ(ProjConvB7::effectCompModeName(QVariant(), ctx), QStringLiteral("OpenGL- Add"));
}

TEST(ProjConvB7, PositionSizeModesAndGroups)
{
    const ProjConvContext ctx = testContext();
    // Size mode 4 has no current counterpart, so the key is left out instead of being filled with
    // a guess. The position mode beside it is still converted.
    const QVariantMap sized = ProjConvB7::_convertB7LayerSnapDict(
        {{QStringLiteral("sizeController"), QVariantMap{{QStringLiteral("layerSizeMode"), 4}, {QStringLiteral("layerPosMode"), 2}}}}, ctx);
    EXPECT_FALSE(path(sized, {"CmpCtrlr"}).contains(QStringLiteral("sizeMode")));
    EXPECT_EQ(path(sized, {"CmpCtrlr", "posMode"}), pop("Onscreen"));

    // An empty group stays a group, with its controller, but gets no lyrs key. Code that reads the
    // result has to accept a group without that key.
    const QVariantMap emptyGroup = ProjConvB7::_convertB7LayerSnapDict(
        {{QStringLiteral("groupFlag"), true}, {QStringLiteral("layerArray"), QVariantList()}}, ctx);
    EXPECT_EQ(emptyGroup.value(QStringLiteral("grp")), QVariant(qint64(1)));
    EXPECT_TRUE(emptyGroup.contains(QStringLiteral("GrpCtrlr")));
    EXPECT_FALSE(emptyGroup.contains(QStringLiteral("lyrs")));

    // Children pass through the layer conversion as well, which shows in layerName arriving as
    // name.
    const QVariantMap group = ProjConvB7::_convertB7LayerSnapDict(
        {{QStringLiteral("groupFlag"), true}, {QStringLiteral("layerArray"), QVariantList{QVariantMap{{QStringLiteral("layerName"), QStringLiteral("in")}}}}}, ctx);
    EXPECT_EQ(group.value(QStringLiteral("lyrs")).toList().value(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("in"));
}

TEST(ProjConvB7, EffectChains)
{
    const ProjConvContext ctx = testContext();
    // The middle effect has no resource in the context and is expected to disappear, so the third
    // input becomes the second output. The surviving order must not change, as effects are applied
    // as a chain.
    const QVariantList chain{
        QVariantMap{{QStringLiteral("fxNameString"), QStringLiteral("CIGaussianBlur")}, {QStringLiteral("collapsedFlag"), true}},
        QVariantMap{{QStringLiteral("fxNameString"), QStringLiteral("/lib/Missing.qtz")},
                    {QStringLiteral("attributeLoader"), QVariantMap{{QStringLiteral("attributeDicts"), QVariantMap()}}}},
        QVariantMap{{QStringLiteral("fxNameString"), QStringLiteral("/lib/Blur.qtz")},
                    {QStringLiteral("attributeLoader"), QVariantMap{{QStringLiteral("attributeDicts"), QVariantMap()}}}},
    };
    const QVariantList items = ProjConvB7::_convertB7VidFXChainSnapshot(chain, ctx).value(QStringLiteral("itemArray")).toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("className")).toString(), QStringLiteral("CIFXObject"));
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("resourcePath")).toString(), QStringLiteral("CIGaussianBlur"));
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("colps")), QVariant(true));
    // No blend settings were stored with this effect, so the default mode is written out
    // explicitly.
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("compModeButton")).toMap(), pop("OpenGL- Add"));
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("className")).toString(), QStringLiteral("QCFXObject"));
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("resourcePath")).toString(), QStringLiteral("/fx/Blur.qtz"));
}

TEST(ProjConvB7, EffectLocalPresets)
{
    const ProjConvContext ctx = testContext();
    // The chain lies beside an unrelated value. After conversion its old key is gone and its
    // effects are found under fxChain, while zOther passes through untouched.
    const QVariantMap storedChain{{QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("title"), QStringLiteral("A")}}},
                                  {QStringLiteral("storedSnapshot"), QVariantMap{{QStringLiteral("aChain"), QVariantList{QVariantMap{{QStringLiteral("fxNameString"), QStringLiteral("CIBloom")}}}},
                                                                                 {QStringLiteral("zOther"), 1}}}};
    const QVariantMap storedEmpty{{QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("title"), QStringLiteral("B")}}},
                                  {QStringLiteral("storedSnapshot"), QVariantMap()}};
    const QVariantMap layer{{QStringLiteral("localPresetView"), QVariantMap{{QStringLiteral("itemArray"), QVariantList{storedChain, storedEmpty}}}}};
    const QVariantList prsts = path(ProjConvB7::_convertB7LayerSnapDict(layer, ctx), {"FXCtrlr", "lclPrsts"}).value(QStringLiteral("prsts")).toList();
    ASSERT_EQ(prsts.size(), 2);
    const QVariantMap snap = prsts[0].toMap().value(QStringLiteral("snap")).toMap();
    EXPECT_FALSE(snap.contains(QStringLiteral("aChain")));
    EXPECT_EQ(snap.value(QStringLiteral("zOther")), QVariant(1));
    EXPECT_EQ(path(snap, {"fxChain", "fxChainSnap"}).value(QStringLiteral("itemArray")).toList().size(), 1);
    // A preset with nothing stored keeps its place in the list with an empty snapshot; no empty
    // chain is added to it.
    EXPECT_EQ(prsts[1].toMap().value(QStringLiteral("snap")).toMap(), QVariantMap());
}

// ---------------------------------------------------------------- plugins

namespace {
// The superSnap is inserted last and replaces one given in extra. Its name selects the plugin
// kind, and its windowTitle, always W here, becomes the name of the converted plugin.
QVariantMap plugin(const char* kind, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("name"), QString::fromUtf8(kind)}, {QStringLiteral("windowTitle"), QStringLiteral("W")}});
    return extra;
}
// The restore flag is a required argument because it decides whether the converter reads the
// component's settings at all.
QVariantMap component(const char* name, int restore, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("componentName"), QString::fromUtf8(name));
    extra.insert(QStringLiteral("restore"), restore);
    return extra;
}
} // namespace

TEST(ProjConvB7, PluginKindsAndMissingSuperSnap)
{
    const ProjConvContext ctx = testContext();
    // There are two different kinds of failure. Without a superSnap, or with one that lacks a
    // windowTitle, there is no result, even for a known kind such as Sticky. A complete superSnap
    // with an unknown name does give a result, but it holds just the two restore flags and no
    // kind.
    EXPECT_FALSE(ProjConvB7::_convertB7PluginSnapDict({}, ctx).has_value());
    EXPECT_FALSE(ProjConvB7::_convertB7PluginSnapDict({{QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Sticky")}}}}, ctx).has_value());
    EXPECT_EQ(*ProjConvB7::_convertB7PluginSnapDict(plugin("Nope"), ctx),
              (QVariantMap{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true}}));
    // Waveform and Oscillator both become the LFO plugin, so the old kind cannot be told from the
    // new one. None of these inputs has components, so each kind must also convert without them.
    const std::pair<const char*, const char*> kinds[] = {
        {"PreviewWindow", "Preview"},   {"TwoChannelMixer", "TwoChannelMixer"}, {"AudioAnalysis", "AudioAnalysisPlugin"},
        {"WiiMote", "WiiMote"},         {"Sticky", "StickyPlugin"},            {"MediaBin", "MediaBrowser"},
        {"Waveform", "LFOPlugin"},      {"Oscillator", "LFOPlugin"},           {"StepSequencer", "StepSequencer"},
    };
    for (const auto& [oldKind, kind] : kinds) {
        const auto out = ProjConvB7::_convertB7PluginSnapDict(plugin(oldKind), ctx);
        ASSERT_TRUE(out.has_value()) << oldKind;
        EXPECT_EQ(out->value(QStringLiteral("kind")).toString(), QString::fromUtf8(kind));
        EXPECT_EQ(out->value(QStringLiteral("name")).toString(), QStringLiteral("W"));
    }
}

TEST(ProjConvB7, ComponentsNeedRestore)
{
    const ProjConvContext ctx = testContext();
    // The device name is present but restore is 0, so the component must be ignored and deviceID
    // must stay absent, not empty.
    const auto off = ProjConvB7::_convertB7PluginSnapDict(
        plugin("AudioAnalysis", {{QStringLiteral("componentArray"), QVariantList{component("input settings", 0, {{QStringLiteral("inputDeviceName"), QStringLiteral("mic")}})}}}), ctx);
    EXPECT_FALSE(off->contains(QStringLiteral("deviceID")));
    // Turning pass-through off is expressed as a special output device name, since the result has
    // no separate flag for it in these checks.
    const auto on = ProjConvB7::_convertB7PluginSnapDict(
        plugin("AudioAnalysis", {{QStringLiteral("componentArray"), QVariantList{
            component("input settings", 1, {{QStringLiteral("inputDeviceName"), QStringLiteral("mic")}}),
            component("output settings", 1, {{QStringLiteral("passThruAudio"), false}}),
            component("analysis bands", 1, {{QStringLiteral("viewSlices"), QVariantList{QVariantMap{{QStringLiteral("bqFreq"), 400}}}}})}}}), ctx);
    EXPECT_EQ(on->value(QStringLiteral("deviceID")).toString(), QStringLiteral("mic"));
    EXPECT_EQ(on->value(QStringLiteral("outputDeviceID")).toString(), QStringLiteral("No Play-Thru"));
    const QVariantMap band = on->value(QStringLiteral("filtersArray")).toList().value(0).toMap();
    // The old band gives nothing but its frequency of 400. The other four values are defaults, and
    // the exact comparison keeps them fixed.
    EXPECT_EQ(band, (QVariantMap{{QStringLiteral("width"), qint64(150)}, {QStringLiteral("frequency"), 400}, {QStringLiteral("nodeName"), QStringLiteral("tmpName")},
                                 {QStringLiteral("smoothing"), 0.1}, {QStringLiteral("gain"), 1.0}}));
}

TEST(ProjConvB7, WaveformLFO)
{
    const ProjConvContext ctx = testContext();
    // The wave component has no waveType, and the frequency slider sits at 0 with an envelope from
    // 0 to 1.
    const auto out = ProjConvB7::_convertB7PluginSnapDict(
        plugin("Waveform", {{QStringLiteral("componentArray"), QVariantList{
            component("wave settings", 1),
            component("slider settings", 1, {{QStringLiteral("frequencySlider"), QVariantMap{{QStringLiteral("behaviorFlag"), 0}, {QStringLiteral("value"), 0},
                                                                                            {QStringLiteral("minenv"), 0}, {QStringLiteral("maxenv"), 1}}}})}}}),
        ctx);
    // A missing wave type means shape 3, named Sine. The number is visible because the stub in the
    // context hands it back.
    EXPECT_EQ(out->value(QStringLiteral("waveformsArray")).toList(),
              (QVariantList{QVariantMap{{QStringLiteral("shape"), qint64(3)}, {QStringLiteral("nodeName"), QStringLiteral("Sine")}}}));
    const QVariantMap rate = out->value(QStringLiteral("rateSlider")).toMap();
    // The old slider range lands in the upper half of the new one: 0 becomes 0.5 and 1 stays 1.0.
    // The envelope ends move with the value, otherwise the value could fall outside its own
    // limits.
    EXPECT_DOUBLE_EQ(rate.value(QStringLiteral("val")).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(rate.value(QStringLiteral("minEnv")).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(rate.value(QStringLiteral("maxEnv")).toDouble(), 1.0);
    // Nothing in the input sets the time mode or the clock name; both are defaults that tie the
    // plugin to a clock.
    EXPECT_EQ(out->value(QStringLiteral("timeMode")), QVariant(qint64(1)));
    EXPECT_EQ(out->value(QStringLiteral("clockTimeReceiverName")).toString(), QStringLiteral("Clock 1"));

    // Type 9 is unknown and falls back to Sine, the same result as a missing type.
    const std::pair<int, const char*> shapes[] = {{0, "Square"}, {1, "Ramp"}, {2, "Triangle"}, {4, "Cosine"}, {6, "Random"}, {9, "Sine"}};
    for (const auto& [type, name] : shapes) {
        const auto o = ProjConvB7::_convertB7PluginSnapDict(
            plugin("Waveform", {{QStringLiteral("componentArray"), QVariantList{component("wave settings", 1, {{QStringLiteral("waveType"), type}})}}}), ctx);
        EXPECT_EQ(o->value(QStringLiteral("waveformsArray")).toList().value(0).toMap().value(QStringLiteral("nodeName")).toString(), QString::fromUtf8(name));
    }
}

TEST(ProjConvB7, MediaBinSelections)
{
    const ProjConvContext ctx = testContext();
    const QVariantMap queue{{QStringLiteral("layerQueueArray"), QVariantList{QVariantMap{{QStringLiteral("layerName"), QStringLiteral("A")}, {QStringLiteral("active"), true}},
                                                                             QVariantMap{{QStringLiteral("layerName"), QStringLiteral("B")}}}}};
    // Two layers occupy rows 0 and 1, so row 2 is one past the end. The selection must come out
    // empty without an out-of-range read, and both layers must still be listed.
    QVariantMap pastEnd = queue;
    pastEnd.insert(QStringLiteral("nextTriggerRow"), 2);
    const auto a = ProjConvB7::_convertB7PluginSnapDict(plugin("MediaBin", {{QStringLiteral("layerController"), pastEnd}}), ctx);
    EXPECT_EQ(a->value(QStringLiteral("layersButton")).toMap().value(QStringLiteral("selectedItemName")).toString(), QString());
    // A missing key would also read as an empty string, so this proves that the selection is
    // written even when it is empty.
    EXPECT_TRUE(a->value(QStringLiteral("layersButton")).toMap().value(QStringLiteral("selectedItemName")).isValid());
    EXPECT_EQ(path(*a, {"triggerView"}).value(QStringLiteral("layersArray")).toList().size(), 2);

    // The second tab has no pageId and the bin has no currentPageId. The visibility settings name
    // pages 3 and 4, which have no tab here.
    const auto b = ProjConvB7::_convertB7PluginSnapDict(plugin("MediaBin", {
        {QStringLiteral("layerController"), queue},
        {QStringLiteral("pageTabsView"), QVariantMap{{QStringLiteral("pageTabsArray"), QVariantList{
            QVariantMap{{QStringLiteral("pageId"), 1}, {QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("title"), QStringLiteral("One")}}}},
            QVariantMap{{QStringLiteral("superSnap"), QVariantMap{{QStringLiteral("title"), QStringLiteral("NoId")}}}}}}}},
        {QStringLiteral("pageSettingsDict"), QVariantMap{{QStringLiteral("PageVisible-3"), false}, {QStringLiteral("PageVisible-4"), true}}}}), ctx);
    EXPECT_EQ(path(*b, {"layersButton"}).value(QStringLiteral("selectedItemName")).toString(), QStringLiteral("A"));
    // A tab without "pageId" matches a bin without "currentPageId".
    EXPECT_EQ(path(*b, {"pagesButton"}).value(QStringLiteral("selectedItemName")).toString(), QStringLiteral("NoId"));
    EXPECT_EQ(path(*b, {"pagesButton"}).value(QStringLiteral("menuItemArray")).toList().size(), 2);
    const QVariantList pages = path(*b, {"triggerView"}).value(QStringLiteral("pagesArray")).toList();
    ASSERT_EQ(pages.size(), 3);
    // The id 3 is taken from the text of the key PageVisible-3. This entry comes ahead of the tab
    // with id 1, which has no visibility setting and counts as active.
    EXPECT_EQ(pages[0].toMap(), (QVariantMap{{QStringLiteral("active"), false}, {QStringLiteral("uniqueID"), qint64(3)}}));
    EXPECT_EQ(pages[1].toMap(), (QVariantMap{{QStringLiteral("active"), true}, {QStringLiteral("uniqueID"), 1}}));
}

TEST(ProjConvB7, WiiRemoteAndNote)
{
    const ProjConvContext ctx = testContext();
    // Options are sorted by device, nunchuk values into chukOptions and remote values into
    // wiiOptions, under shorter names. Absent settings are not filled with defaults, so each map
    // holds exactly one entry.
    const auto noLeds = ProjConvB7::_convertB7PluginSnapDict(plugin("WiiMote", {{QStringLiteral("nunPitchClipHigh"), 0.9}, {QStringLiteral("wiiYawOffset"), 0.1}}), ctx);
    EXPECT_FALSE(noLeds->contains(QStringLiteral("LED")));
    EXPECT_EQ(noLeds->value(QStringLiteral("chukOptions")).toMap(), (QVariantMap{{QStringLiteral("pitchHigh"), 0.9}}));
    EXPECT_EQ(noLeds->value(QStringLiteral("wiiOptions")).toMap(), (QVariantMap{{QStringLiteral("yawOff"), 0.1}}));
    const auto leds = ProjConvB7::_convertB7PluginSnapDict(
        plugin("WiiMote", {{QStringLiteral("leds"), QVariantMap{{QStringLiteral("led1"), 1}, {QStringLiteral("led3"), 1}}}}), ctx);
    // The lights become a bit mask with led1 as the lowest bit: led1 gives 1 and led3 gives 4,
    // together 5.
    EXPECT_EQ(leds->value(QStringLiteral("LED")), QVariant(qint64(5)));

    // A note without text has no string key at all, yet it is still marked as editable.
    const auto note = ProjConvB7::_convertB7PluginSnapDict(plugin("Sticky", {{QStringLiteral("componentArray"), QVariantList()}}), ctx);
    EXPECT_FALSE(note->contains(QStringLiteral("string")));
    EXPECT_EQ(note->value(QStringLiteral("isEditable")), QVariant(true));
    // This component has neither a name nor a restore flag, so the note text is taken without the
    // check that the audio and waveform components need.
    const auto written = ProjConvB7::_convertB7PluginSnapDict(
        plugin("Sticky", {{QStringLiteral("componentArray"), QVariantList{QVariantMap{{QStringLiteral("stickyString"), QStringLiteral("hi")}}}}}), ctx);
    EXPECT_EQ(written->value(QStringLiteral("string")).toString(), QStringLiteral("hi"));
}

// ---------------------------------------------------------------- saved layer chains

TEST(ProjConvB7, LayerChainsImportOnceIntoTheirFavourites)
{
    // The library comes from a static accessor and not from a fixture, so it has to be pointed at
    // this folder before anything is imported. QTemporaryDir deletes the folder when the test
    // ends.
    QTemporaryDir dir;
    const auto& lib = AssetMgrVidFX::mainInstance();
    lib->setLibraryPath(dir.filePath(QStringLiteral("Mirx6VidFXChains")));
    const ProjConvContext ctx = testContext();
    // Cold has no snapshot and must still be imported as a chain, so a missing effect list is not
    // a reason to skip an entry.
    const QVariantList chains{
        QVariantMap{{QStringLiteral("PLPMNameKey"), QStringLiteral("Warm")},
                    {QStringLiteral("snapshot"), QVariantList{QVariantMap{{QStringLiteral("fxNameString"), QStringLiteral("CIBloom")}}}}},
        QVariantMap{{QStringLiteral("PLPMNameKey"), QStringLiteral("Cold")}},
    };
    // An empty list reports false and leaves the disk alone, which the next check confirms. This
    // has to run before the real import, as that one creates the library file.
    EXPECT_FALSE(ProjConvB7::importLayerChains({}, ctx));
    EXPECT_FALSE(QFileInfo::exists(lib->libraryPath()));
    ASSERT_TRUE(ProjConvB7::importLayerChains(chains, ctx));
    EXPECT_TRUE(QFileInfo::exists(lib->libraryPath()));
    const auto group = lib->favoriteNamed(QStringLiteral("converted from b7"));
    ASSERT_TRUE(group);
    const auto warm = lib->assetWithType(AssetRef::VidFXChain, QStringLiteral("Warm"));
    // Later lines dereference this pointer, so the test has to stop here if the asset was not
    // found.
    ASSERT_TRUE(warm);
    EXPECT_TRUE(warm->deletable());
    EXPECT_EQ(warm->assetSnapDict().value(QStringLiteral("itemArray")).toList().size(), 1);
    EXPECT_EQ(group->lockCreateArrayCopy().size(), 2);
    // Cold was given second but comes first, so the group's order is not the order of import.
    EXPECT_EQ(group->lockCreateArrayCopy().value(0)->name(), QStringLiteral("Cold"));

    // Again: the same assets are reused and filed once.
    const qsizetype before = lib->assets().size();
    // A repeated import finds the chains by type and name and reuses them. Neither the asset count
    // nor the favourites group may grow, so importing the same old project twice leaves no
    // duplicates.
    ASSERT_TRUE(ProjConvB7::importLayerChains(chains, ctx));
    EXPECT_EQ(lib->assets().size(), before);
    EXPECT_EQ(group->lockCreateArrayCopy().size(), 2);
}

TEST(ProjConvB7, ChainNamedLikeAnotherKindOfAssetGetsAUniqueName)
{
    QTemporaryDir dir;
    const auto& lib = AssetMgrVidFX::mainInstance();
    lib->setLibraryPath(dir.filePath(QStringLiteral("Mirx6VidFXChains")));
    // Puts an asset of another type under the name that the chain is about to ask for. A chain of
    // that name would simply be reused, so the type has to differ to reach the renaming.
    auto effect = AssetRefVidFXChain::createWithType(AssetRef::CoreImage);
    effect->setName(QStringLiteral("Bloom"));
    lib->addAsset(effect);
    ASSERT_TRUE(ProjConvB7::importLayerChains({QVariantMap{{QStringLiteral("PLPMNameKey"), QStringLiteral("Bloom")}}}, testContext()));
    // The taken name gets a number, giving Bloom 2, and the existing effect keeps its own name. A
    // name that nobody uses comes back unchanged, as the line below shows with Fresh.
    EXPECT_TRUE(lib->assetWithType(AssetRef::VidFXChain, QStringLiteral("Bloom 2")));
    EXPECT_EQ(lib->getUniqueChainNameBasedOnString(QStringLiteral("Fresh")), QStringLiteral("Fresh"));
}
