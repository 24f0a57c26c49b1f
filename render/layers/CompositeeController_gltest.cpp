// The composition tab: where sizing and position modes put a picture, crops, clean apertures,
// multipliers, the rectangle quad, mode choice, presets, snapshots and file attributes, and one
// picture placed by the tab and blended by the compositor, read back as pixels.
#include "render/layers/CompositeeController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/BoolNodeReceiver.h"
#include "hosts/CIFilterHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/testing/PLLogCapture.h"
#include "render/layers/Compositee.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayersSetUp.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <functional>
#include <thread>

namespace {

// Keeps every reported opacity in call order, repeats included, so a test can check both the
// values and how many calls were made; mode changes are only counted.
class RecordingDelegate : public CompositeeControllerDelegate {
public:
    QList<double> opacities;
    int modeChanges = 0;
    void opacityChanged(double opacity) override { opacities.append(opacity); }
    void compModeChanged() override { ++modeChanges; }
};

// A composition tab without a layer (as the file inspector makes one): its surface is the main
// canvas.
class CompositeeControllerTest : public ::testing::Test {
protected:
    // googletest runs this once, before the first test of the suite, so the main canvas and its
    // set-up are shared by all the tests below.
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        // As the program starts: the main canvas, made once, takes its blend pass from the layers.
        LayersSetUp::initialize();
        Canvas::initialize();
    }
    void SetUp() override
    {
        ASSERT_NE(Canvas::mainCanvas(), nullptr);
        // The main canvas outlives each test, and some tests resize it. Setting 1920 x 1080 here
        // keeps one test's size from reaching the next.
        setCanvas(QSizeF(1920, 1080));
        c = CompositeeController::createWithLayer(nullptr);
        c->setDelegate(delegate);
        // Lets work queued while the tab was made run now, so that a test starts from a settled
        // tab and records only what it causes itself.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The tab is shut down while it is still whole, and only then released. The event run
        // after that clears queued work before the next test makes its own tab.
        c->prepareToBeDeleted();
        c.reset();
        QCoreApplication::processEvents();
    }

    static void setCanvas(const QSizeF& size) { Canvas::mainCanvas()->setCanvasSize(size); }
    QRectF rect() const { return c->compositee()->layerRect(); }
    // The indices used below are 0 Fit, 1 Fill, 2 Stretch and 3 Copy. The true makes the choice
    // act on the tab, not just on the pop-up.
    void chooseSizeMode(qint64 i) { c->sizeModeItem()->selectItemAtIndex(i, true); }
    // The indices used below are 0 Offscreen, 1 Center and 2 Onscreen.
    void choosePosMode(qint64 i) { c->posModeItem()->selectItemAtIndex(i, true); }
    // Chooses by title: Core Image modes carry the filter's display name, recipes a name ending in
    // ".metal".
    void chooseMode(const QString& title) { c->compModeItem()->selectItemWithTitle(title, true); }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CompositeeController> c;
};

// Compares side by side, so a failure shows which number is off. The tolerance absorbs rounding in
// the scale and position arithmetic, and a NaN fails, since no comparison with it holds.
void expectRectNear(const QRectF& a, const QRectF& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
    EXPECT_NEAR(a.width(), b.width(), 1e-6);
    EXPECT_NEAR(a.height(), b.height(), 1e-6);
}

// The menu shows localized names, so tests start from the fixed filter name and ask for its title.
// Written-out titles would tie them to one language.
QString ciDisplayName(const char* filter)
{
    return CIFilter::localizedNameForFilterName(QString::fromLatin1(filter));
}

} // namespace

// Fit takes the smaller of 1440/1920 = 0.75 and 1080/1080 = 1, giving 1440 x 810 with (1080 - 810)
// / 2 = 135 above and below. Fill takes the larger, 1, so the width stays 1920 and x is (1440 -
// 1920) / 2 = -240.
TEST_F(CompositeeControllerTest, SizingModesPlaceAWidePictureOnAFourByThreeCanvas)
{
    setCanvas(QSizeF(1440, 1080));
    c->setLayerSize(QSizeF(1920, 1080));
    struct Case {
        const char* name;
        qint64 sizeMode;
        QRectF expected;   // at position (0.5, 0.5), in every position mode
    } cases[] = {
        {"Fit", 0, QRectF(0, 135, 1440, 810)},          // bars above and below
        {"Fill", 1, QRectF(-240, 0, 1920, 1080)},       // cut at the sides
        {"Stretch", 2, QRectF(0, 0, 1440, 1080)},
        {"Copy", 3, QRectF(-240, 0, 1920, 1080)},       // pixel for pixel, centred
    };
    for (const Case& cs : cases) {
        chooseSizeMode(cs.sizeMode);
        // For surface width W and layer width w, x runs from -w to W in mode 0, from -w/2 to W -
        // w/2 in mode 1 and from 0 to W - w in mode 2. The middle of each range is (W - w) / 2, so
        // position 0.5 gives the same rectangle in all three.
        for (qint64 pos : {0, 1, 2}) {
            choosePosMode(pos);
            SCOPED_TRACE(::testing::Message() << cs.name << " position mode " << pos);
            expectRectNear(rect(), cs.expected);
        }
    }
}

// With layer and canvas the same size, the default Fit scale is 1 and the centred offset is (1920
// - 1920) / 2 = 0, whichever range the position runs over.
TEST_F(CompositeeControllerTest, MatchingSourceFillsTheCanvasInEveryPositionMode)
{
    c->setLayerSize(QSizeF(1920, 1080));
    for (qint64 pos : {0, 1, 2}) {
        choosePosMode(pos);
        expectRectNear(rect(), QRectF(0, 0, 1920, 1080));
    }
}

TEST_F(CompositeeControllerTest, CopyIgnoresTheMultipliers)
{
    c->setLayerSize(QSizeF(960, 540));
    chooseSizeMode(3);
    // The ranged value is the number in the slider's own units, here a factor of 2; setDoubleValue
    // takes the slider's raw value instead.
    c->widthItem()->setValueWithRangedValue(2.0, true);
    c->heightItem()->setValueWithRangedValue(2.0, true);
    // The multipliers are stored even while Copy leaves them out of the rectangle, so they take
    // effect as soon as another size mode is chosen.
    EXPECT_EQ(c->sizeMultiplier(), QSizeF(2, 2));
    // The source keeps its 960 x 540 pixels and is centred: (1920 - 960) / 2 = 480 and (1080 -
    // 540) / 2 = 270.
    expectRectNear(rect(), QRectF(480, 270, 960, 540));
    chooseSizeMode(0);   // Fit honours them: 1920 x 1080 fitted, doubled
    EXPECT_NEAR(rect().width(), 3840, 1e-6);
}

// With a 960 wide layer on a 1920 wide canvas, x is -960 + 2880p in mode 0, -480 + 1920p in mode 1
// and 960p in mode 2. The cases check both ends of each range.
TEST_F(CompositeeControllerTest, PositionRunsAcrossTheRangeOfEachMode)
{
    c->setLayerSize(QSizeF(1920, 1080));
    c->widthItem()->setValueWithRangedValue(0.5, true);
    c->heightItem()->setValueWithRangedValue(0.5, true);   // 960 x 540 on 1920 x 1080
    struct Case {
        qint64 posMode;
        double px;
        double x;
    } cases[] = {
        {0, 0.0, -960}, {0, 1.0, 1920},   // Offscreen: just outside either edge
        {1, 0.0, -480}, {1, 1.0, 1440},   // Center: the centre on the edge
        {2, 0.0, 0},    {2, 1.0, 960},    // Onscreen: just inside
    };
    for (const Case& cs : cases) {
        choosePosMode(cs.posMode);
        c->xPosItem()->setDoubleValue(cs.px, true);
        EXPECT_NEAR(rect().x(), cs.x, 1e-6) << cs.posMode << " " << cs.px;
        // The slider's ranged value is the pixel position.
        EXPECT_NEAR(c->xPosItem()->rangedValue(), cs.x, 1e-6);
    }
}

TEST_F(CompositeeControllerTest, CropAndCleanApertureShrinkTheSourceBeforeFitting)
{
    chooseSizeMode(3);   // Copy shows the source size as it is
    c->setLayerSize(QSizeF(720, 480));
    // The crop is written as origin and size in fractions of the picture: the left half at full
    // height, so 720 becomes 360.
    c->rectElement()->loadSnapshot(QVariantMap{{"rect", "{{0, 0}, {0.5, 1}}"}});
    EXPECT_EQ(c->compositee()->cropRect(), QRectF(0, 0, 0.5, 1));
    EXPECT_NEAR(rect().width(), 360, 1e-6);
    // The crop has to go back to the full picture first, or its factor of 0.5 would also be in the
    // clean aperture widths below.
    c->rectElement()->resetToDefault(true);

    // The first number is an offset taken off both sides, with the third as its divisor: 720 - 2 *
    // 8 / 1 = 704.
    c->setCleanApertureSettings(QRectF(8, 0, 1, 1));
    EXPECT_NEAR(rect().width(), 704, 1e-6);
    c->setCleanApertureSettings(QRectF(0, 0, 0, 0));   // a divisor of 0 divides by 1
    EXPECT_NEAR(rect().width(), 720, 1e-6);
    c->setCleanApertureSettings(QRectF(std::nan(""), 0, 1, 1));   // refused
    // The refused value leaves the earlier settings as they were. They read back as zeros, so the
    // divisor of 1 is put in during the calculation and not stored.
    EXPECT_EQ(c->compositee()->cleanApertureSettings(), QRectF(0, 0, 0, 0));
}

TEST_F(CompositeeControllerTest, ZeroMultiplierNeverCollapsesTheLayer)
{
    c->setLayerSize(QSizeF(1920, 1080));
    c->widthItem()->setValueWithRangedValue(0.0, true);
    // A multiplier of 0 is replaced by 0.0001, which leaves the fitted 1920 pixels about 0.19
    // wide: too small to see, but still above zero.
    EXPECT_DOUBLE_EQ(c->sizeMultiplier().width(), 0.0001);
    EXPECT_GT(rect().width(), 0.0);
}

TEST_F(CompositeeControllerTest, ZeroSizedSourceOrSurfaceStaysFinite)
{
    // Fitting divides by the source size, so a size of 0 has to be caught before it puts an
    // infinity or NaN into the rectangle.
    c->setLayerSize(QSizeF(0, 0));
    EXPECT_TRUE(std::isfinite(rect().x()) && std::isfinite(rect().width()));
    c->setLayerSize(QSizeF(1920, 1080));
    // One NaN side is enough to refuse the whole rectangle, so neither multipliers nor position
    // change and the fitted rectangle stands.
    c->setLayerRectFromQuad(QRectF(0, 0, std::nan(""), 10));   // refused
    expectRectNear(rect(), QRectF(0, 0, 1920, 1080));
}

TEST_F(CompositeeControllerTest, DraggingTheRectangleQuadSetsMultipliersAndPosition)
{
    c->setLayerSize(QSizeF(1920, 1080));
    // Vertices have y running upwards, so the top corners hold the larger y. The corners span 960
    // x 540 with the lower left at (100, 50); against the fitted 1920 x 1080 both multipliers
    // become 0.5.
    c->compQuadRect()->setVertices(QVariantMap{{"tl", "{100, 590}"}, {"tr", "{1060, 590}"},
                                               {"bl", "{100, 50}"}, {"br", "{1060, 50}"}});
    EXPECT_NEAR(c->sizeMultiplier().width(), 0.5, 1e-9);
    EXPECT_NEAR(c->sizeMultiplier().height(), 0.5, 1e-9);
    // The rectangle is worked out again from multipliers and position, so this also checks the
    // position found from the drag. In mode 0, x = 100 needs (100 + 960) / 2880, about 0.368.
    expectRectNear(rect(), QRectF(100, 50, 960, 540));
    EXPECT_NEAR(c->widthItem()->rangedValue(), 0.5, 1e-9);
}

TEST_F(CompositeeControllerTest, QuadTabSwitchesPlacementWithoutTouchingTheRectangle)
{
    c->setLayerSize(QSizeF(1920, 1080));
    const QRectF before = rect();
    // Style 1 places the layer by its four free corners, style 0 by the rectangle. The rectangle
    // is kept meanwhile, so switching back brings the same placement.
    c->setSizeAndPosStyle(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->compositee()->glQuadFlag());
    EXPECT_EQ(c->sizeAndPosStyle(), 1);
    EXPECT_EQ(rect(), before);
    c->setSizeAndPosStyle(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(c->compositee()->glQuadFlag());
    EXPECT_EQ(rect(), before);
}

TEST_F(CompositeeControllerTest, QuadWarpMovesTheCompositeeCorners)
{
    // Only two corners are moved. The other two keep their defaults, (0, 50) and (640, 430), which
    // shows up in the array below.
    c->compQuadQuad()->allocSafelyGetTopLeft()->setPoint(QPointF(10, 700));
    c->compQuadQuad()->allocSafelyGetBotRight()->setPoint(QPointF(900, 5));
    float v[8];
    c->compositee()->copyQuadVerticesToArray(v);
    // The corners are written as x, y pairs in the order bottom left, bottom right, top right, top
    // left. Code reading the array depends on that order.
    EXPECT_EQ((std::array<float, 8>{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}),
              (std::array<float, 8>{0, 50, 900, 5, 640, 430, 10, 700}));
    c->setSizeAndPosStyle(1);
    QCoreApplication::processEvents();
    // The corners span x from 0 to 900 and y from 5 to 700, and the bounding rectangle is one
    // larger each way: 901 x 696.
    EXPECT_EQ(c->compositee()->calculateBoundingRect(), QRectF(0, 5, 901, 696));
}

TEST_F(CompositeeControllerTest, OpacityAndShowToggleTellTheDelegate)
{
    c->alphaItem()->setDoubleValue(0.25, true);
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 0.25);
    c->hideItem()->setBoolValue(false, true);
    EXPECT_FALSE(c->compositee()->visible());
    c->alphaItem()->setDoubleValue(0.5, true);
    c->hideItem()->setBoolValue(true, true);
    // The delegate hears the opacity in effect, not the slider's value. Hiding reports 0, moving
    // the slider to 0.5 while hidden reports 0 again, and showing the layer reports the 0.5 set
    // meanwhile.
    EXPECT_EQ(delegate->opacities, (QList<double>{0.25, 0.0, 0.0, 0.5}));
}

TEST_F(CompositeeControllerTest, ChoosingModesSetsTheCompositee)
{
    chooseMode(ciDisplayName("CIScreenBlendMode"));
    EXPECT_EQ(c->compositee()->compMode(), CompModeKind::coreImage);
    EXPECT_EQ(c->compositee()->ciCompHolder()->filter()->name(), QStringLiteral("CIScreenBlendMode"));
    EXPECT_EQ(delegate->modeChanges, 1);

    chooseMode(QStringLiteral("Multiply.metal"));
    EXPECT_EQ(c->compositee()->compMode(), CompModeKind::blendRecipe);
    // The ".metal" ending belongs to the menu title only; the compositee holds the bare recipe
    // name.
    EXPECT_EQ(c->compositee()->glslCompName(), QStringLiteral("Multiply"));
    chooseMode(QStringLiteral("Addition.metal"));
    QCoreApplication::processEvents();
    EXPECT_EQ(c->compositee()->glslCompName(), QStringLiteral("Addition"));
    EXPECT_TRUE(c->settingsItems().isEmpty());   // a recipe has no settings

    // Clears the selection without acting on it, so the compositee keeps its mode. The update then
    // has to find the title from that mode.
    c->compModeItem()->selectItemAtIndex(-1, false);
    c->updateCompModeButton();
    EXPECT_EQ(c->compModeItem()->titleOfSelectedItem(), QStringLiteral("Addition.metal"));
    // Three choices, three calls: neither clearing the pop-up nor restoring its title counts as a
    // mode change.
    EXPECT_EQ(delegate->modeChanges, 3);
}

TEST_F(CompositeeControllerTest, AnItemWithoutAssetKeepsTheModeAndLogs)
{
    // The capture has to exist before the call whose message it is to catch.
    PLLogCapture log;
    auto stray = PLMenuItemRep::createWithTitle(QStringLiteral("stray"));
    c->compModeButtonUsed(stray);
    EXPECT_TRUE(log.has("ERR: asset ref nil in"));
    EXPECT_EQ(c->compositee()->compMode(), CompModeKind::blendRecipe);
    // The delegate is called once even though the mode stays, so a call does not prove that the
    // mode is a different one.
    EXPECT_EQ(delegate->modeChanges, 1);
}

// Items at their defaults are left out of a preset and come back by reset on recall, so a new tab
// saves just these three keys.
TEST_F(CompositeeControllerTest, DefaultPresetHoldsOnlyTheAlwaysPresentParts)
{
    const QVariantMap snap = c->createLocalPresetSnapshot();
    QStringList keys = snap.keys();
    keys.sort();
    // No panel has shown the tab views yet: their snapshots are not there to keep.
    EXPECT_EQ(keys, (QStringList{"compQuadQuad", "compQuadRect", "crop"}));
}

// Each item is moved off its default first, so one that the recall passes over shows up as a wrong
// value below.
TEST_F(CompositeeControllerTest, EmptyPresetResetsEveryItemWithOutput)
{
    c->setLayerSize(QSizeF(1920, 1080));
    chooseSizeMode(2);
    choosePosMode(1);
    chooseMode(QStringLiteral("Multiply.metal"));
    c->alphaItem()->setDoubleValue(0.3, true);
    c->hideItem()->setBoolValue(false, true);
    c->xPosItem()->setDoubleValue(0.1, true);
    c->rectElement()->loadSnapshot(QVariantMap{{"rect", "{{0.25, 0}, {0.5, 1}}"}});
    c->setSizeAndPosStyle(1);
    QCoreApplication::processEvents();

    c->loadLocalPresetSnapshot(QVariantMap());
    QCoreApplication::processEvents();
    EXPECT_EQ(c->compositee()->sizeMode(), 0);
    EXPECT_EQ(c->posMode(), 0);
    // Addition is the mode a reset returns to, so a preset without a mode entry means Addition,
    // not the mode last chosen.
    EXPECT_EQ(c->compositee()->glslCompName(), QStringLiteral("Addition"));
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 1.0);
    EXPECT_TRUE(c->compositee()->visible());
    EXPECT_EQ(c->compositee()->cropRect(), QRectF(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(c->position().x(), 0.5);
    EXPECT_EQ(c->sizeAndPosStyle(), 0);
    EXPECT_FALSE(c->compositee()->glQuadFlag());
    expectRectNear(rect(), QRectF(0, 0, 1920, 1080));
}

TEST_F(CompositeeControllerTest, PresetRoundTripRestoresTheComposition)
{
    c->setLayerSize(QSizeF(1920, 1080));
    chooseSizeMode(2);
    chooseMode(ciDisplayName("CIMultiplyCompositing"));
    c->alphaItem()->setDoubleValue(0.6, true);
    c->compQuadQuad()->allocSafelyGetTopLeft()->setPoint(QPointF(3, 4));
    const QVariantMap snap = c->createLocalPresetSnapshot();

    // A second tab starts from defaults, so what it shows after the load can only have come from
    // the preset.
    auto other = CompositeeController::createWithLayer(nullptr);
    other->loadLocalPresetSnapshot(snap);
    QCoreApplication::processEvents();
    EXPECT_EQ(other->compositee()->sizeMode(), 2);
    EXPECT_EQ(other->compositee()->compMode(), CompModeKind::coreImage);
    EXPECT_EQ(other->compositee()->ciCompHolder()->filter()->name(), QStringLiteral("CIMultiplyCompositing"));
    EXPECT_DOUBLE_EQ(other->compositee()->opacity(), 0.6);
    EXPECT_EQ(other->compQuadQuad()->allocSafelyGetTopLeft()->point(), QPointF(3, 4));
    // Saving again and comparing the whole map also covers entries that have no check of their own
    // above.
    EXPECT_EQ(other->createLocalPresetSnapshot(), snap);
    // TearDown shuts down only the fixture's tab, so a test that makes another one has to do it
    // itself.
    other->prepareToBeDeleted();
}

// An item the preset does not hold comes back as a reset leaves it, whatever of it the user set
// beside the value; the item then matches a new tab's.
TEST_F(CompositeeControllerTest, RecallResetsAnItemAbsentFromThePresetBeyondItsValue)
{
    const QVariantMap preset = c->createLocalPresetSnapshot();
    // The tab hands out its items as protocols; smoothing, senders and the next-mark receiver are
    // reached through the concrete classes.
    const auto slider = [](const std::shared_ptr<SliderUIObjectProtocol>& s) { return std::dynamic_pointer_cast<SliderUIObject>(s); };
    const auto popUp = [](const std::shared_ptr<PopUpButtonUIObjectProtocol>& p) { return std::dynamic_pointer_cast<PopUpButtonUIObject>(p); };
    auto fresh = CompositeeController::createWithLayer(nullptr);
    struct Case {
        const char* name;
        // Takes the tab as an argument so that one accessor reads the same item from the used tab
        // and from the new one.
        std::function<std::shared_ptr<PLUIObjectProtocol>(CompositeeController&)> item;
        std::function<void()> set;
        std::function<bool()> stillSet;
    } cases[] = {
        {"smoothing on X Position", [](CompositeeController& t) { return t.xPosItem(); },
         [&] { slider(c->xPosItem())->setSmoothDuration(2.0); }, [&] { return slider(c->xPosItem())->smoothDuration() != 0.0; }},
        {"a sender on Opacity", [](CompositeeController& t) { return t.alphaItem(); },
         [&] { slider(c->alphaItem())->createNewSender(); }, [&] { return slider(c->alphaItem())->senderCount() != 0; }},
        {"a receiver on Width's mark", [](CompositeeController& t) { return t.widthItem(); },
         [&] { c->widthItem()->markArray().at(1)->nodeReceiver()->setSrcString(QStringLiteral("/OSC/comp/width/mark")); },
         [&] { return !c->widthItem()->markArray().at(1)->nodeReceiver()->defaultState(); }},
        {"a next-mark receiver on Y Position", [](CompositeeController& t) { return t.yPosItem(); },
         [&] { slider(c->yPosItem())->marks().nextReceiver()->setSrcString(QStringLiteral("/OSC/comp/y/next")); },
         [&] { return !slider(c->yPosItem())->marks().receiversInDefaultState(); }},
        {"a sender on Size Mode", [](CompositeeController& t) { return t.sizeModeItem(); },
         [&] { popUp(c->sizeModeItem())->createNewSender(); }, [&] { return popUp(c->sizeModeItem())->senderCount() != 0; }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        cs.set();
        // Makes sure the setting took hold; otherwise the check after the recall would pass
        // without anything having been reset.
        ASSERT_TRUE(cs.stillSet());
        c->loadLocalPresetSnapshot(preset);
        QCoreApplication::processEvents();
        EXPECT_FALSE(cs.stillSet());
        EXPECT_EQ(cs.item(*c)->createSnapshot(), cs.item(*fresh)->createSnapshot());
        // An unchanged preset also shows that no setting is left over for the next case, since all
        // cases share one tab.
        EXPECT_EQ(c->createLocalPresetSnapshot(), preset);
    }
    fresh->prepareToBeDeleted();
}

// A preset taken while a slider smooths or a pop-up sends at its default value keeps that setting:
// left out of the preset, the recall's reset would drop it.
TEST_F(CompositeeControllerTest, APresetKeepsASettingOfAnItemAtItsDefaultValue)
{
    const auto slider = std::dynamic_pointer_cast<SliderUIObject>(c->xPosItem());
    const auto popUp = std::dynamic_pointer_cast<PopUpButtonUIObject>(c->sizeModeItem());
    ASSERT_TRUE(slider && popUp);
    slider->setSmoothDuration(2.0);
    popUp->createNewSender();
    const QVariantMap preset = c->createLocalPresetSnapshot();
    // Both settings are removed before the recall, so finding them afterwards shows that the
    // preset brought them back.
    slider->setSmoothDuration(0.0);
    popUp->resetToDefault(true);
    ASSERT_EQ(popUp->senderCount(), 0);
    c->loadLocalPresetSnapshot(preset);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->smoothDuration(), 2.0);
    // Exactly one sender: the recall restores the saved one and does not add it twice.
    EXPECT_EQ(popUp->senderCount(), 1);
    EXPECT_EQ(c->createLocalPresetSnapshot(), preset);
}

// Items that differ from their default only in their value take it in place: the marks the panel
// gave the sliders are the same objects afterwards.
TEST_F(CompositeeControllerTest, RecallSetsOnlyTheValueOfAnItemThatDiffersInNothingElse)
{
    const QVariantMap preset = c->createLocalPresetSnapshot();
    // The addresses serve only to tell whether the mark objects are the same; nothing is read
    // through them.
    const auto marksOf = [](const std::shared_ptr<SliderUIObjectProtocol>& s) {
        QList<const SliderUIObjectMark*> out;
        for (const auto& m : s->markArray())
            out.append(m.get());
        return out;
    };
    const auto sliders = {c->xPosItem(), c->yPosItem(), c->widthItem(), c->heightItem(), c->alphaItem()};
    QList<QList<const SliderUIObjectMark*>> marksBefore;
    for (const auto& s : sliders) {
        marksBefore.append(marksOf(s));
        s->setDoubleValue(0.2, true);
    }
    chooseSizeMode(2);
    choosePosMode(1);

    c->loadLocalPresetSnapshot(preset);
    QCoreApplication::processEvents();
    qsizetype i = 0;
    for (const auto& s : sliders) {
        SCOPED_TRACE(s->sliderName().toStdString());
        EXPECT_DOUBLE_EQ(s->doubleValue(), s->defaultValue());
        // The index moves in step with the sliders, in the order in which the first loop stored
        // their marks. The macro evaluates its arguments once, so it advances by one per slider.
        EXPECT_EQ(marksOf(s), marksBefore.at(i++));
    }
    EXPECT_EQ(c->sizeModeItem()->indexOfSelectedItem(), 0);
    EXPECT_EQ(c->posModeItem()->indexOfSelectedItem(), 0);
    EXPECT_EQ(c->compositee()->sizeMode(), 0);
    EXPECT_EQ(c->posMode(), 0);
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 1.0);
    EXPECT_EQ(c->createLocalPresetSnapshot(), preset);
}

TEST_F(CompositeeControllerTest, RestoreContentOffLoadsNothingButTheBase)
{
    c->setRestoreContent(false);
    c->loadLocalPresetSnapshot(QVariantMap{{"opacity", c->alphaItem()->createSnapshot()}});
    c->alphaItem()->setDoubleValue(0.2, true);
    // Taken at opacity 0.2, before the slider goes to 0.9, so the value after each load tells
    // whether the content was restored.
    QVariantMap snap = c->createSnapshot();
    c->alphaItem()->setDoubleValue(0.9, true);
    // The flag inside the snapshot decides for that same load. With false the opacity entry is
    // passed over and 0.9 stays; with true the otherwise equal map brings back 0.2.
    snap.insert("RestContent", false);
    c->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 0.9);

    snap.insert("RestContent", true);
    c->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 0.2);
}

TEST_F(CompositeeControllerTest, SnapshotSaveLoadSave)
{
    chooseSizeMode(1);
    c->alphaItem()->setDoubleValue(0.4, true);
    c->localPresetItem()->plusButtonUsed();   // a new preset holding the current state
    const QVariantMap first = c->createSnapshot();
    EXPECT_TRUE(first.contains("localPresetItem"));

    auto other = CompositeeController::createWithLayer(nullptr);
    other->loadSnapshot(first);
    QCoreApplication::processEvents();
    // Equal maps after save, load and save mean that loading neither loses an entry nor adds one.
    EXPECT_EQ(other->createSnapshot(), first);
    EXPECT_EQ(other->localPresetItem()->presetArrayCount(), 1);
    other->prepareToBeDeleted();
}

TEST_F(CompositeeControllerTest, SnapshotsFromOutsideAreTolerated)
{
    // Each entry has the wrong type or an unusable value: a number or list where an item's map
    // belongs, text as a slider value, a NaN in the crop.
    const QVariantMap junk{{"xPos", 12},          {"opacity", QVariantMap{{"val", "x"}}},
                           {"compQuadQuad", "no"}, {"crop", QVariantMap{{"rect", "{{nan, 0}, {1, 1}}"}}},
                           {"sizeQuadTab", 3},     {"localPresetItem", QStringList{"a"}}};
    c->loadSnapshot(junk);
    QCoreApplication::processEvents();
    const QRectF r = rect();
    EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.width()));
    // The crop with the NaN is dropped as a whole, so the full picture stays in view.
    EXPECT_EQ(c->compositee()->cropRect(), QRectF(0, 0, 1, 1));
}

TEST_F(CompositeeControllerTest, AttributesReadValuesControlsAndItems)
{
    c->setLayerSize(QSizeF(1920, 1080));
    c->xPosItem()->setDoubleValue(0.25, true);
    // One item is reached in three ways: the plain key gives the ranged value, the key ending in
    // Control its snapshot, and the group key the item object itself.
    EXPECT_DOUBLE_EQ(c->valueForAttributeKey("compXPos").toDouble(), c->xPosItem()->rangedValue());
    EXPECT_EQ(c->valueForAttributeKey("compXPosControl").toMap(), c->xPosItem()->createSnapshot());
    const auto item = c->valueForAttributeKey("XPositionGroup").value<std::shared_ptr<MirxObject>>();
    EXPECT_EQ(item, std::dynamic_pointer_cast<MirxObject>(c->xPosItem()));
    // This key answers with the height item's snapshot, not with one for the whole tab.
    EXPECT_EQ(c->valueForAttributeKey("compControl").toMap(), c->heightItem()->createSnapshot());
    // A key with nothing to give returns an invalid QVariant, so a caller can tell it from a real
    // 0 or an empty text.
    EXPECT_FALSE(c->valueForAttributeKey("qcCompUI").isValid());
    EXPECT_FALSE(c->valueForAttributeKey("ciCompUI").isValid());   // only in a Core Image mode
    EXPECT_FALSE(c->valueForAttributeKey("nothing").isValid());
    EXPECT_EQ(c->valueForAttributeKey("compCrop").toString(), c->rectElement()->rectAsString());
    EXPECT_EQ(c->valueForAttributeKey("compQuad").toMap(), c->compQuadQuad()->vertices());
    EXPECT_EQ(c->valueForAttributeKey("sizeAndPosStyle").toLongLong(), 0);
}

TEST_F(CompositeeControllerTest, AttributesWriteThroughKeyPaths)
{
    c->setLayerSize(QSizeF(1920, 1080));
    c->setValue(4, "compCompositionMode");
    EXPECT_EQ(c->compModeItem()->indexOfSelectedItem(), 4);
    c->setValue(2, "compSizeMode");
    EXPECT_EQ(c->compositee()->sizeMode(), 2);
    c->setValue("{{0, 0}, {0.5, 0.5}}", "compCrop");
    EXPECT_EQ(c->compositee()->cropRect(), QRectF(0, 0, 0.5, 0.5));
    c->setValue(QVariantMap{{"tl", "{1, 2}"}, {"tr", "{3, 4}"}, {"bl", "{5, 6}"}, {"br", "{7, 8}"}}, "compQuad");
    EXPECT_EQ(c->compQuadQuad()->allocSafelyGetBotRight()->point(), QPointF(7, 8));
    c->setValue(1, "sizeAndPosStyle");
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->compositee()->glQuadFlag());

    // Values from a file that do not fit are dropped.
    for (const QVariant& bad : {QVariant(2.5), QVariant(std::nan("")), QVariant(1e300), QVariant("x")})
        c->setValue(bad, "compSizeMode");
    // A fraction, a NaN, a number beyond any integer type and a text were tried. None is rounded
    // or clamped to an index, so the 2 set earlier stays.
    EXPECT_EQ(c->compositee()->sizeMode(), 2);
    c->setValue(std::nan(""), "compOpacity");
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 1.0);

    // The unknown key is passed over and does not stop the known ones from being set.
    c->loadAttributesFromDictionary({{"compOpacity", 0.5}, {"compPosMode", 2}, {"unknownKey", 1}});
    EXPECT_DOUBLE_EQ(c->compositee()->opacity(), 0.5);
    EXPECT_EQ(c->posMode(), 2);
}

TEST_F(CompositeeControllerTest, DescriptorsFollowTheMode)
{
    // Asks for the descriptors anew on each call, because the list depends on the mode at that
    // moment.
    const auto keys = [&] {
        QStringList k;
        for (const auto& d : c->fileAttributes())
            k << d->attributeKey();
        return k;
    };
    EXPECT_FALSE(keys().contains("CompositeeCIUIBuilder"));
    chooseMode(ciDisplayName("CIAdditionCompositing"));
    EXPECT_TRUE(keys().contains("CompositeeCIUIBuilder"));
    // The Core Image entry goes in between: Opacity stays first and QuadGroup last.
    EXPECT_EQ(keys().first(), QStringLiteral("Opacity"));
    EXPECT_EQ(keys().last(), QStringLiteral("QuadGroup"));
}

TEST_F(CompositeeControllerTest, DescriptionsNameTheLayer)
{
    c->updateUIItemDescriptionsWithLayerName("Clip");
    // The slider's text takes in its own name, while those of the three pop-ups are fixed apart
    // from the layer name.
    EXPECT_EQ(c->alphaItem()->uiItemDescription(),
              QStringLiteral("Layer 'Clip' Comp. Controls -> '%1' Slider").arg(c->alphaItem()->sliderName()));
    EXPECT_EQ(c->compModeItem()->uiItemDescription(), QStringLiteral("Layer 'Clip' Comp. Controls, Comp Mode"));
    EXPECT_EQ(c->sizeModeItem()->uiItemDescription(), QStringLiteral("Layer 'Clip' Comp. Controls, Size Mode"));
    EXPECT_EQ(c->posModeItem()->uiItemDescription(), QStringLiteral("Layer 'Clip' Comp. Controls, Pos Mode"));
}

TEST_F(CompositeeControllerTest, NothingAfterTeardown)
{
    // TearDown calls this again on the same tab, so shutting down twice has to work.
    c->prepareToBeDeleted();
    EXPECT_TRUE(c->compositee()->deleted());
    EXPECT_EQ(c->compQuadQuad(), nullptr);
    EXPECT_TRUE(c->createLocalPresetSnapshot().isEmpty());
    // Late calls may still reach a tab that has been shut down. They must return without using the
    // released parts and without telling the delegate.
    c->calculateLayerRect();
    c->alphaSliderUsed();
    EXPECT_TRUE(delegate->opacities.isEmpty());
}

// One picture placed by the tab and blended by the compositor: a 16:9 red picture fitted onto a
// 4:3 frame leaves black bars above and below.
TEST_F(CompositeeControllerTest, FitPlacementReadBackThroughTheCompositor)
{
    setCanvas(QSizeF(160, 120));
    QImage red(160, 90, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const auto texture = CreateTextureFromCGImage(red);
    ASSERT_NE(texture, nullptr) << "needs a GL 4.5 core context";
    // The tab places the layer by this size and does not see the texture, which goes to the
    // compositee directly, so both have to be 160 x 90.
    c->setLayerSize(QSizeF(160, 90));
    c->compositee()->safelySetBuffer(texture);
    chooseMode(QStringLiteral("Addition.metal"));
    expectRectNear(rect(), QRectF(0, 15, 160, 90));

    auto array = std::make_shared<CompositeeProtocolArray>();
    array->lockAddObject(c->compositee());
    Compositor compositor;
    std::shared_ptr<PLFrame> frame;
    // Rendering runs on a thread of its own. The join comes before the frame is read, so the
    // captured locals outlive the thread and its result is complete.
    std::thread([&] { frame = compositor.allocAndRenderFrameForCompositeeProtocolArray(array, QSizeF(160, 120), nullptr, nullptr); })
        .join();
    ASSERT_NE(frame, nullptr);
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(frame->texture());
    ASSERT_EQ(back.size(), QSize(160, 120));
    struct Probe {
        int x, y;
        // The picture covers rows 15 to 104. Rows 2 and 117 lie in the bars, row 60 in the middle,
        // and the last two probes sit near the left and right edges to show that the full width is
        // covered.
        QRgb expected;
    } probes[] = {{80, 2, qRgb(0, 0, 0)}, {80, 117, qRgb(0, 0, 0)}, {80, 60, qRgb(255, 0, 0)},
                  {2, 20, qRgb(255, 0, 0)}, {157, 100, qRgb(255, 0, 0)}};
    for (const Probe& p : probes)
        EXPECT_EQ(back.pixel(p.x, p.y) & 0xffffff, p.expected & 0xffffff) << p.x << "," << p.y;
}

