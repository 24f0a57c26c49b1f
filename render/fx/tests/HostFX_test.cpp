// The filter, composition and crop effects without a GPU: which filters take an image, creation
// limits, copies, what the manager makes from items and library entries, the composition
// placeholders that save what they loaded, and the crop rectangle's snapping.
#include "app/canvas/PLFrame.h"
#include "hosts/CIFilterHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIFilterDescriptor.h"
#include "platform/testing/PLLogCapture.h"
#include "render/fx/CIFXObject.h"
#include "render/fx/HostFXSetUp.h"
#include "render/fx/QCFXObject.h"
#include "render/fx/TDFXObject.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXObjectCrop.h"
#include "render/fx/VuoFXObject.h"
#include "render/layers/LayerSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

namespace {

// Exercises the effects through plain values, snapshots and frames built on a null texture, so no
// GPU context is needed. Effects come either straight from their create functions or from the
// shared manager, which turns a snapshot map or a library entry into an effect once the classes
// are registered. Several tests then put effects in a chain, pass a frame through and look at the
// state left on them. Failures that return null or a placeholder are also checked by their log
// text, so those messages are part of what the tests fix.
class HostFXTest : public ::testing::Test {
protected:
    // Runs before each test in the same process, so registering the effect kinds has to tolerate
    // being repeated.
    void SetUp() override { HostFXSetUp::registerEffectKinds(); }
    // The seam is static and outlives the fixture; resetting it keeps a chain factory set during
    // one test from reaching the next.
    void TearDown() override { LayerSeams::makeVidFXChain.reset(); }
};

// A generator: no image input, only its output.
const CIFilterDescriptor& generatorDescriptor()
{
    // The filter is constructed from this object's address, so the descriptor is a function
    // static: built on the first call and alive until the process exits.
    static const CIFilterDescriptor d = [] {
        CIFilterDescriptor d;
        d.name = QStringLiteral("TestGenerator");
        // One numeric input, so the filter does have inputs but none that is an image. A check
        // that merely counted inputs would wrongly accept it.
        CIFilterInput n;
        n.key = QStringLiteral("inputWidth");
        n.attributeClass = QStringLiteral("NSNumber");
        n.defaultValue = 1.0;
        d.inputs = {n};
        d.apply = [](const QVariantMap&) { return CIImage::imageWithColor(CIColor::whiteColor()); };
        return d;
    }();
    return d;
}

} // namespace

TEST_F(HostFXTest, OnlyFiltersWithAnImageInputContainOne)
{
    // The generator has no registered name to look up, so it is built directly on its descriptor.
    const auto generator = std::make_shared<CIFilter>(&generatorDescriptor());
    const struct Row {
        const char* name;
        std::shared_ptr<CIFilter> filter;
        bool contains;
    } rows[] = {
        {"alpha", CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")), true},
        {"addition", CIFilter::filterWithName(QStringLiteral("CIAdditionCompositing")), true},
        {"generator (only outputImage)", generator, false},
        {"none", nullptr, false},
    };
    // For the "none" row get() yields a null pointer, so containsImageInput has to accept null and
    // answer false.
    for (const Row& r : rows)
        EXPECT_EQ(CIFXObject::containsImageInput(r.filter.get()), r.contains) << r.name;
}

TEST_F(HostFXTest, CoreImageEffectNeedsAFilterAndASize)
{
    // Must exist before the failing calls below, since their messages are counted.
    PLLogCapture log;
    const auto alpha = CIFilter::filterWithName(QStringLiteral("PLFilterAlpha"));
    // One zero dimension is enough for refusal, even though the height is a usable 60.
    EXPECT_EQ(CIFXObject::createWithCIFilter(alpha, QSizeF(0, 60)), nullptr);
    EXPECT_EQ(CIFXObject::createWithCIFilter(nullptr, QSizeF(80, 60)), nullptr);
    // A missing filter and an empty size log the same line, hence two matches, one from each call
    // above.
    EXPECT_EQ(log.count("err: -[CIFXObject initWithCIFilter:sized:] - BAIL"), 2);

    const auto fx = CIFXObject::createWithCIFilter(alpha, QSizeF(80, 60));
    ASSERT_NE(fx, nullptr);
    // The display name is not the filter's name: "Alpha" is shown, while the resource path keeps
    // "PLFilterAlpha", the name used to look the filter up.
    EXPECT_EQ(fx->name(), QStringLiteral("Alpha"));
    EXPECT_EQ(fx->resourcePath(), QStringLiteral("PLFilterAlpha"));
    EXPECT_EQ(fx->className(), QStringLiteral("CIFXObject"));
    // The holder has a size of its own, so resizing the effect has to be passed on to it.
    fx->setSize(QSizeF(640, 480));
    EXPECT_EQ(fx->filterHolder()->size(), QSizeF(640, 480));
    // Deleting the effect also marks its holder deleted, and from then on copy() gives null. Take
    // copies before this call.
    fx->prepareToBeDeleted();
    EXPECT_TRUE(fx->filterHolder()->deleted());
    EXPECT_EQ(fx->copy(), nullptr);
}

TEST_F(HostFXTest, CoreImageCopyAndSnapshotKeepTheFilterAndItsSettings)
{
    const auto fx = CIFXObject::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")), QSizeF(80, 60));
    // None of the values set here is the neutral one, so a copy that fell back to defaults would
    // differ in the comparisons below.
    ASSERT_TRUE(fx->filterHolder()->setUIItemValue(QStringLiteral("alphaNumber"), 0.3));
    fx->wetDrySlider()->setDoubleValue(0.4, true);
    fx->enableButton()->setBoolValue(false, true);
    fx->setName(QStringLiteral("Half"));
    const QVariantMap snap = fx->createSnapshot();
    // Each builder item is saved as a map of its own, not as a bare number; the older layout
    // further down is the bare number.
    EXPECT_EQ(snap.value(QStringLiteral("uiBuilder")).toMap().value(QStringLiteral("alphaNumber")).typeId(),
              QMetaType::QVariantMap);

    const auto copy = std::dynamic_pointer_cast<CIFXObject>(fx->copy());
    ASSERT_NE(copy, nullptr);
    // The copy owns a separate filter instance, so a value changed on one effect does not show up
    // on the other.
    EXPECT_NE(copy->filterHolder()->filter(), fx->filterHolder()->filter());
    EXPECT_EQ(copy->createSnapshot(), snap);
    EXPECT_EQ(copy->name(), QStringLiteral("Half"));
    // The same settings seen through the effect's own accessors: the enable button set to false
    // reads as bypass true, and the wet/dry slider at 0.4 reads as opacity 0.4.
    EXPECT_TRUE(copy->bypass());
    EXPECT_DOUBLE_EQ(copy->opacity(), 0.4);

    // Through the manager: the item names the filter.
    const auto made = std::dynamic_pointer_cast<CIFXObject>(VidFXChainManager::mainManager()->allocObjectFromSnap(snap));
    ASSERT_NE(made, nullptr);
    EXPECT_DOUBLE_EQ(made->filterHolder()->uiItemValue(QStringLiteral("alphaNumber")).toDouble(), 0.3);
    // An effect stored before the builder kept the filter's values plain.
    QVariantMap older = snap;
    // Replaces the item's map with a plain 0.6. The number differs from the 0.3 in snap, so a
    // loader that ignored the old layout could not pass by accident.
    older.insert(QStringLiteral("uiBuilder"), QVariantMap{{QStringLiteral("alphaNumber"), 0.6}});
    const auto oldMade = std::dynamic_pointer_cast<CIFXObject>(VidFXChainManager::mainManager()->allocObjectFromSnap(older));
    ASSERT_NE(oldMade, nullptr);
    EXPECT_DOUBLE_EQ(oldMade->filterHolder()->uiItemValue(QStringLiteral("alphaNumber")).toDouble(), 0.6);
    EXPECT_TRUE(fx->matchesSnap(snap));
    // Only the resource path differs from snap, so the mismatch comes from that key alone.
    QVariantMap other = snap;
    other.insert(QStringLiteral("resourcePath"), QStringLiteral("CIScreenBlendMode"));
    EXPECT_FALSE(fx->matchesSnap(other));

    // A filter not installed here: a placeholder that saves the item unchanged and passes frames.
    PLLogCapture log;
    // The class name still says CIFXObject, so the manager takes the Core Image route and fails
    // only when it looks the filter up.
    other.insert(QStringLiteral("resourcePath"), QStringLiteral("CINoSuchFilter"));
    const auto kept = VidFXChainManager::mainManager()->allocObjectFromSnap(other);
    ASSERT_NE(kept, nullptr);
    // The placeholder is of another type although the item names CIFXObject, so a caller that
    // casts must expect null here.
    EXPECT_EQ(std::dynamic_pointer_cast<CIFXObject>(kept), nullptr);
    EXPECT_EQ(kept->name(), QStringLiteral("CINoSuchFilter"));
    // Compares the whole map, including the builder values and slider state, so saving again loses
    // no settings of the absent filter.
    EXPECT_EQ(kept->createSnapshot(), other);
    EXPECT_TRUE(log.has("err: no filter named CINoSuchFilter, kept unchanged"));
    EXPECT_TRUE(VidFXChainManager::mainManager()
                    ->createObjectArrayFromAssetRef(QVariantMap{{QStringLiteral("type"), qint64(1)},
                                                                {QStringLiteral("resourceName"), QStringLiteral("CINoSuchFilter")}})
                    .isEmpty())
        << "the library offers installed filters only";

    // The same kind of entry with a filter that does exist, showing that the empty result above
    // comes from the name and not from the asset type.
    const auto fromLibrary = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(
        QVariantMap{{QStringLiteral("type"), qint64(1)}, {QStringLiteral("resourceName"), QStringLiteral("CIScreenBlendMode")}});
    ASSERT_EQ(fromLibrary.size(), 1);
    EXPECT_EQ(fromLibrary.first()->resourcePath(), QStringLiteral("CIScreenBlendMode"));
}

TEST_F(HostFXTest, CompositionPlaceholdersSaveWhatTheyLoaded)
{
    // The names follow two rules: the Quartz Composer effect keeps the file extension, the other
    // two drop it, as in "Feedback" from Feedback.tox.
    const struct Row {
        const char* className;
        qint64 assetType;
        const char* path;
        const char* name;
        bool usesQC;
    } rows[] = {
        {"QCFXObject", 2, "/fx/Kaleido.qtz", "Kaleido.qtz", true},
        {"TDFXObject", 14, "/fx/Feedback.tox", "Feedback", false},
        {"VuoFXObject", 13, "/fx/Ripple.vuo", "Ripple", false},
    };
    const auto manager = VidFXChainManager::mainManager();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.className);
        // Keys the placeholder cannot interpret come back as they were.
        const QVariantMap item{{QStringLiteral("className"), QLatin1String(r.className)},
                               {QStringLiteral("resourcePath"), QLatin1String(r.path)},
                               {QStringLiteral("uiBuilder"), QVariantMap{{QStringLiteral("speed"), 0.7}}},
                               {QStringLiteral("wetDrySlider"), QVariantMap{{QStringLiteral("val"), 0.2}}},
                               {QStringLiteral("futureKey"), QVariantList{1, QStringLiteral("two")}}};
        const auto fx = std::dynamic_pointer_cast<VidFXObject>(manager->allocObjectFromSnap(item));
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->className(), QLatin1String(r.className));
        EXPECT_EQ(fx->name(), QLatin1String(r.name));
        EXPECT_EQ(fx->usesQC(), r.usesQC);
        // Equality over the full item covers futureKey as well, so the snapshot cannot be rebuilt
        // from known keys alone.
        EXPECT_EQ(fx->createSnapshot(), item);
        const auto copy = fx->copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->createSnapshot(), item);

        // In a chain: saved unchanged, and a frame passes through untouched.
        const auto chain = manager->createChain();
        chain->addObject(fx);
        EXPECT_EQ(chain->createSnapshot().value(QStringLiteral("itemArray")).toList(), QVariantList{item});
        // The frame starts without a texture, so a null texture after the pass shows that the
        // placeholder put nothing in its place.
        auto frame = std::make_shared<PLFrame>(nullptr);
        auto msg = VidFXChainMsgPtr::createWithFrame(frame, nullptr);
        chain->passPtrThruChain(msg.get());
        EXPECT_EQ(frame->texture(), nullptr);
        chain->prepareToBeDeleted();

        // A new one from the library saves the base keys with its file.
        const auto fresh = manager->createObjectArrayFromAssetRef(
            QVariantMap{{QStringLiteral("type"), r.assetType}, {QStringLiteral("resourceName"), QLatin1String(r.path)}});
        ASSERT_EQ(fresh.size(), 1);
        // No stored item lies behind this effect, so its snapshot is generated; only the class and
        // the file path are checked.
        const QVariantMap freshSnap = fresh.first()->createSnapshot();
        EXPECT_EQ(freshSnap.value(QStringLiteral("className")), QLatin1String(r.className));
        EXPECT_EQ(freshSnap.value(QStringLiteral("resourcePath")), QLatin1String(r.path));
    }
    // Opened after the loop above so that the counts cover just the calls that follow.
    PLLogCapture log;
    // These items leave out uiBuilder. Three are loaded but two messages are expected, because the
    // Quartz Composer class stays silent.
    for (const Row& r : rows)
        manager->allocObjectFromSnap(QVariantMap{{QStringLiteral("className"), QLatin1String(r.className)},
                                                 {QStringLiteral("resourcePath"), QLatin1String(r.path)}});
    EXPECT_TRUE(log.has("err, uiBuilderSnap nil -[TDFXObject loadSnapshot:]"));
    EXPECT_TRUE(log.has("err, uiBuilderSnap nil -[VuoFXObject loadSnapshot:]"));
    EXPECT_EQ(log.count("uiBuilderSnap nil"), 2) << "Quartz Composer does not log it";
    EXPECT_EQ(QCFXObject::createWithFile(QString(), QSizeF(80, 60)), nullptr);
    EXPECT_EQ(VuoFXObject::createWithFile(QStringLiteral("/fx/a.vuo"), QSizeF(80, 0)), nullptr);
    // An empty path and a zero height are refused by different classes, but both messages end in
    // the same marker, giving two.
    EXPECT_EQ(log.count("- BAIL"), 2);
}

TEST_F(HostFXTest, QuartzComposerKeepsTheLastLayerPath)
{
    const auto qc = QCFXObject::createWithFile(QStringLiteral("/fx/Kaleido.qtz"), QSizeF(80, 60));
    // A new effect has no layer path yet, so nothing is pending.
    EXPECT_FALSE(qc->filePathNeedsUpdate());
    qc->setLayerFilePath(QStringLiteral("/media/a.mov"));
    qc->setLayerFilePath(QStringLiteral("/media/b.mov"));
    qc->setLayerFilePath(QString());   // no path changes nothing
    EXPECT_EQ(qc->layerFilePath(), QStringLiteral("/media/b.mov"));
    // Setting a path raises the flag, and the empty path that came last does not clear it.
    EXPECT_TRUE(qc->filePathNeedsUpdate());
    const auto copy = std::dynamic_pointer_cast<QCFXObject>(qc->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->layerFilePath(), QStringLiteral("/media/b.mov"));

    // The chain hands the layer's file only to its Quartz Composer effects.
    const auto chain = VidFXChainManager::mainManager()->createChain();
    // The effect must be in the chain before the path is set, since the chain passes it to the
    // effects it holds at that moment.
    chain->addObject(qc);
    chain->setLayerFilePath(QStringLiteral("/media/c.mov"));
    EXPECT_EQ(qc->layerFilePath(), QStringLiteral("/media/c.mov"));
    chain->prepareToBeDeleted();
}

// Uses plain TEST because cropSourceRect is static and needs neither registered classes nor an
// effect object.
TEST(VidFXObjectCrop, RectangleSnapsToWholePixelsInsideTheTexture)
{
    const QSizeF vga(640, 480);
    // Edges move outward, not the size: x runs from 10.2 to 110.3, so 10 to 111, width 101; y from
    // 20.7 to 70.7, so 20 to 71, height 51. Flipped, the top becomes 480 - 71 = 409. The rectangle
    // at 600, 460 would reach 680 x 500 and is cut at 640 x 480, leaving 40 x 20.
    const struct Row {
        const char* name;
        QRectF pixels;
        bool flipV;
        // An empty optional means there is nothing to crop and the image passes as it is; a full
        // rectangle gives this, not a source rectangle of the full size.
        std::optional<QRectF> src;
    } rows[] = {
        {"full rectangle passes", QRectF(0, 0, 640, 480), false, std::nullopt},
        {"rounding noise on a full rectangle", QRectF(1e-9, 0, 640 - 2e-9, 480 + 1e-9), false, std::nullopt},
        {"rounding noise at whole edges", QRectF(64.0000000001, 0, 575.9999999999, 240), false, QRectF(64, 0, 576, 240)},
        {"outward to whole pixels", QRectF(10.2, 20.7, 100.1, 50), false, QRectF(10, 20, 101, 51)},
        {"flipped counts from the bottom", QRectF(10.2, 20.7, 100.1, 50), true, QRectF(10, 409, 101, 51)},
        {"whole edges stay put", QRectF(64, 48, 320, 240), false, QRectF(64, 48, 320, 240)},
        {"empty becomes one pixel", QRectF(100, 100, 0, 0), false, QRectF(100, 100, 1, 1)},
        {"kept inside the texture", QRectF(600, 460, 80, 40), false, QRectF(600, 460, 40, 20)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VidFXObjectCrop::cropSourceRect(r.pixels, vga, r.flipV, vga), r.src) << r.name;
}

TEST_F(HostFXTest, CoreImageRendersForSurfacesOnlyBeforeAnActiveQuartzComposerEffect)
{
    const auto manager = VidFXChainManager::mainManager();
    const auto chain = manager->createChain();
    const auto ci = CIFXObject::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")), QSizeF(80, 60));
    const auto qc = QCFXObject::createWithFile(QStringLiteral("/fx/Kaleido.qtz"), QSizeF(80, 60));
    const auto vuo = VuoFXObject::createWithFile(QStringLiteral("/fx/Ripple.vuo"), QSizeF(80, 60));
    // The order matters: the Core Image effect looks at what runs after it, and Vuo stands behind
    // Quartz Composer to be next when that one drops out.
    chain->addObject(ci);
    chain->addObject(qc);
    chain->addObject(vuo);
    const struct Row {
        const char* name;
        bool qcBypassed;
        double qcWetDry;
        bool surface;
    } rows[] = {
        {"next is Quartz Composer", false, 1.0, true},
        {"Quartz Composer bypassed: Vuo follows", true, 1.0, false},
        {"Quartz Composer dry: Vuo follows", false, 0.0, false},
    };
    // The rows share one chain, so the choice has to be made anew on each pass: the first row
    // leaves it true and the second must turn it off.
    for (const Row& r : rows) {
        // Both settings are written in each row, so the last row is no longer bypassed and drops
        // out only for its wet/dry of 0.
        qc->setBypass(r.qcBypassed);
        qc->wetDrySlider()->setDoubleValue(r.qcWetDry, true);
        auto msg = VidFXChainMsgPtr::createWithFrame(std::make_shared<PLFrame>(nullptr), nullptr);
        chain->passPtrThruChain(msg.get());
        // The frame carries no texture, so the choice is made even when there is no picture to
        // filter.
        EXPECT_EQ(ci->filterHolder()->renderToIOSurface(), r.surface) << r.name;
    }
    chain->prepareToBeDeleted();
}
