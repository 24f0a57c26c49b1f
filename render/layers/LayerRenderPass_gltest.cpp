// The layer's pass: taps, duplicate frames, what it publishes over OSC, and what reaches the
// compositor ("Main Output" read back): hidden layers, groups at their own size, opacity
// driven over OSC, and a still show blended once and then only when something it shows changed.
#include "tests/LayerTestFixture.h"

#include "control/chains/ObjectChainObject.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/tests/TapTestSupport.h"
#include "media/library/PLFileManager.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/UserDefaults.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Red, green and blue of a pixel, for tolerant comparisons (8-bit blending rounds).
struct RGB {
    int r, g, b;
};
RGB rgbAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}
::testing::AssertionResult near(const RGB& got, const RGB& want, int tolerance = 3)
{
    // Each channel may differ on its own. Red at half opacity is 127.5, so a read-back of 127 or
    // 128 both match a wanted 128.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance
        && std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// An effect of a kind that cannot tell whether it would draw another picture.
class OpaqueEffect : public ObjectChainObject {
public:
    // Nothing but the name is overridden, so the effect says nothing about whether its picture
    // would change. The last row of the still-show test relies on it being drawn again every pass.
    QString className() const override { return QStringLiteral("OpaqueEffect"); }
};

} // namespace

using LayerPass = LayerFixture;

// The calls all come before the first pass: 0.6 replaces the waiting 0.2, and the NaN returns
// early without disturbing it. The second pass finds a message number it has already sent and
// stays silent.
TEST_F(LayerPass, OnlyTheLatestOpacityIsEchoedOncePerPass)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    auto opacity = listen(QStringLiteral("/Layers/A/Opacity"));
    layer->opacityChanged(0.2);
    layer->opacityChanged(0.6);
    layer->opacityChanged(std::nan(""));   // dropped
    layerPass(layer);
    layerPass(layer);
    EXPECT_EQ(opacity->taken(), (QList<float>{0.6f}));
}

// The first pass sends 0.8 because no volume was sent before; the next two find it unchanged. The
// listener's list keeps growing across calls to taken, so the last check names all three values.
TEST_F(LayerPass, TheVolumeIsSentOnlyWhenItChangesOrItsNodeIsReplaced)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    auto audio = playerOf(layer)->audioController();
    auto volume = listen(QStringLiteral("/Layers/A/Volume"));
    audio->setVolume(0.8);
    for (int i = 0; i < 3; ++i)
        layerPass(layer);
    EXPECT_EQ(volume->taken(), (QList<float>{0.8f}));
    audio->setVolume(0.5);
    layerPass(layer);
    // Kept in hand so that the same node can be put back after the clearing.
    const auto node = layer->volumeNode();
    // Clearing and setting again are two counted changes, so the next pass repeats 0.5 although
    // the volume is the same. Clearing leaves the node's address in the tree, which keeps the
    // listener's node the one that is set again.
    layer->setVolumeNode(nullptr);
    layer->setVolumeNode(node);
    layerPass(layer);
    EXPECT_EQ(volume->taken(), (QList<float>{0.8f, 0.5f, 0.5f}));
}

// A still has no duration, and publishTimes asks for one above 0 before it sends to the three time
// nodes.
TEST_F(LayerPass, AStillPublishesNoTimes)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    auto time = listen(QStringLiteral("/Layers/A/Time"));
    auto remaining = listen(QStringLiteral("/Layers/A/Time Remaining"));
    auto normalized = listen(QStringLiteral("/Layers/A/Normalized Time"));
    layerPass(layer);
    EXPECT_TRUE(time->taken().isEmpty());
    EXPECT_TRUE(remaining->taken().isEmpty());
    EXPECT_TRUE(normalized->taken().isEmpty());
    float levels[3] = {9, 9, 9};
    // The returned channel count is what matters here; the contents of the array are not compared.
    EXPECT_EQ(layer->getAudioLevels(levels, false), 0u) << "no sound, no channels";
}

// With no source there is no frame, so render takes its empty branch and hands null to the taps.
// The timings are still filled in, since that branch runs on to the end of the pass.
TEST_F(LayerPass, NothingLoadedLeavesBothTapsEmpty)
{
    auto layer = makeLayer(QStringLiteral("A"));
    canvas->insertLayers({layer}, 0, nullptr);
    layerPass(layer);
    EXPECT_EQ(layer->sTap()->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(layer->preFXTap()->allocAndSafelyGetBuffer(), nullptr);
    const LayerTimingDescriptor timing = layer->timingDescriptor();
    EXPECT_GE(timing.totalTime(), 0.0);
    EXPECT_GE(timing.sourceTime(), 0.0);
}

TEST_F(LayerPass, DuplicateFramesLeaveTheOutputTapAlone)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    // At 0.001 frames a second a new frame is due every 1000 seconds, far longer than the test
    // runs.
    playerOf(layer)->setPlayerFPS(0.001);   // one new frame, then repeats
    layerPass(layer);
    const auto out1 = layer->sTap()->allocAndSafelyGetBuffer();
    const auto pre1 = layer->preFXTap()->allocAndSafelyGetBuffer();
    ASSERT_NE(out1, nullptr);
    ASSERT_NE(pre1, nullptr);

    layerPass(layer);
    EXPECT_TRUE(layer->preFXTap()->allocAndSafelyGetBuffer()->matchesTimestamp(pre1));
    // Compared by pointer, not by stamp: without a reader of every frame, a repeat must not set
    // the output tap at all.
    EXPECT_EQ(layer->sTap()->allocAndSafelyGetBuffer(), out1);

    // Emptied by hand, the output tap shows whether a repeat reaches it.
    layer->sTap()->setBuffer(nullptr);
    // The emptied tap gives the pass nothing to show again, and a repeat is not fresh, so neither
    // branch that sets the output tap is taken.
    layerPass(layer);
    EXPECT_EQ(layer->sTap()->allocAndSafelyGetBuffer(), nullptr) << "a repeat leaves the output tap as it was";
    Canvas::setApplyFXToDuplicateFramesFlag(true);
    layerPass(layer);
    // The flag is static and shared by every canvas, so it goes back before the check; left on, it
    // would make repeats count as fresh in later tests.
    Canvas::setApplyFXToDuplicateFramesFlag(false);
    EXPECT_NE(layer->sTap()->allocAndSafelyGetBuffer(), nullptr) << "effects on repeats refresh the output tap";
}

// A repeating picture still reaches the readers of every frame of either tap (a recorder or a
// tracker on a layer) once a pass, under a new stamp; without them the taps hold what they had.
TEST_F(LayerPass, ReadersOfEveryFrameOfARepeatingLayerGetOneAPass)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    playerOf(layer)->setPlayerFPS(0.001);   // one new frame, then repeats
    layerPass(layer);
    // Output tap first, then the one before the effects; render decides on repeats for each
    // separately, by that tap's own readers.
    for (const auto& tap : {layer->sTap(), layer->preFXTap()}) {
        SCOPED_TRACE(tap->name().toStdString());
        const auto counting = std::make_shared<CountingReceiveDelegate>();
        const auto reader = PLTapReceive::create(tap->name());
        reader->setDelegate(counting);
        // This is what makes hasEveryFrameReaders true for the tap, so that a repeat goes through
        // repeatedFor, which copies the picture and stamps the copy.
        reader->setWantsEveryFrame(true);
        auto previous = tap->allocAndSafelyGetBuffer();
        ASSERT_NE(previous, nullptr);
        for (int i = 0; i < 3; ++i) {
            layerPass(layer);
            const auto now = tap->allocAndSafelyGetBuffer();
            ASSERT_NE(now, nullptr);
            EXPECT_FALSE(now->matchesTimestamp(previous)) << "pass " << i;
            // The copy has its own stamp but shares the texture, so telling repeats apart costs no
            // new drawing.
            EXPECT_EQ(now->texture(), previous->texture()) << "pass " << i << ": the same picture";
            previous = now;
        }
        // Exactly one frame for each of the three passes; more would mean that joining the tap or
        // a single pass delivered extra ones.
        EXPECT_EQ(counting->frames.load(), 3);
        reader->setWantsEveryFrame(false);
        layerPass(layer);
        // `previous` is the copy from the third pass. With the wish withdrawn, the tap must still
        // hold that stamp after another pass.
        EXPECT_TRUE(tap->allocAndSafelyGetBuffer()->matchesTimestamp(previous)) << "no such reader: nothing new";
        reader->prepareToBeDeleted();
    }
}

TEST_F(LayerPass, AHiddenLayerLeavesTheNextPass)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {kCanvasWidth, kCanvasHeight});
    canvasPass();
    QImage out = mainOutput();
    ASSERT_EQ(out.size(), QSize(kCanvasWidth, kCanvasHeight));
    EXPECT_TRUE(near(rgbAt(out, 32, 18), {255, 0, 0}));

    // The item works the other way round from its name: false hides the layer and true shows it.
    auto hide = layer->compController()->hideItem();
    ASSERT_NE(hide, nullptr);
    hide->setBoolValue(false);
    EXPECT_FALSE(layer->visible());
    canvasPass();
    out = mainOutput();
    // The layer was the only one on the canvas, so black is what remains without it.
    EXPECT_TRUE(near(rgbAt(out, 32, 18), {0, 0, 0}));

    hide->setBoolValue(true);
    canvasPass();
    EXPECT_TRUE(near(rgbAt(mainOutput(), 32, 18), {255, 0, 0}));
}

// On a canvas 64 wide the group is 32 wide and the member 16, centred at x 8 to 24. Fitted to the
// canvas everything doubles, and the member covers x 16 to 48.
TEST_F(LayerPass, AGroupAtHalfSizeCompositesItsMembersAtItsOwnSize)
{
    auto group = makeLayer(QStringLiteral("G"), true);
    canvas->insertLayers({group}, 0, nullptr);
    group->setLayerSize({kCanvasWidth / 2, kCanvasHeight / 2});
    // A member half as wide as the group, fitted into its middle.
    auto member = addSolidLayer(QStringLiteral("M"), Qt::green, {kCanvasWidth / 4, kCanvasHeight / 2}, group);
    ASSERT_EQ(member->parentLayer(), group);
    canvasPass();

    const auto groupFrame = group->sTap()->allocAndSafelyGetBuffer();
    ASSERT_NE(groupFrame, nullptr);
    // The frame must have the group's own size; a group composited at canvas size could still look
    // right in the main output.
    EXPECT_EQ(groupFrame->srcRect().size(), QSizeF(kCanvasWidth / 2, kCanvasHeight / 2));
    const QImage inGroup = CreateCGImageRefFromPLMTLTextureImage(groupFrame);
    // Left of the member, inside it and right of it, along the group's middle row.
    EXPECT_TRUE(near(rgbAt(inGroup, 2, 9), {0, 0, 0}));
    EXPECT_TRUE(near(rgbAt(inGroup, 16, 9), {0, 255, 0}));
    EXPECT_TRUE(near(rgbAt(inGroup, 29, 9), {0, 0, 0}));

    // The group's frame is fitted to the canvas: twice as large.
    const QImage out = mainOutput();
    // Points lie clear of the member's edges at 16 and 48, so filtering at the borders cannot
    // upset them: 12 is still outside and 20 already inside.
    const struct {
        int x;
        RGB want;
    } cases[] = {{4, {0, 0, 0}}, {12, {0, 0, 0}}, {20, {0, 255, 0}}, {32, {0, 255, 0}}, {44, {0, 255, 0}},
                 {52, {0, 0, 0}}, {60, {0, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_TRUE(near(rgbAt(out, c.x, 18), c.want)) << "x " << c.x;
}

TEST_F(LayerPass, OpacityDrivenOverOSCReachesTheCompositor)
{
    OSCLoopback osc;
    ASSERT_TRUE(osc.ok());
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {kCanvasWidth, kCanvasHeight});
    auto echo = listen(QStringLiteral("/Layers/A/Opacity"));
    auto slider = layer->compController()->alphaItem();
    ASSERT_NE(slider, nullptr);
    // The slider listens on an address of its own, apart from "/Layers/A/Opacity", so the control
    // coming in and the echo going out cannot be mistaken for each other.
    ASSERT_TRUE(osc.bind(*slider, QStringLiteral("/layerA/opacity")));
    // The message arrives in its own time, so the pass must wait until the layer has the value.
    // 0.5 is exact as a float, which allows the narrow margin.
    ASSERT_TRUE(osc.sendUntil(QStringLiteral("/layerA/opacity"), 0.5f, [&] { return std::abs(layer->opacity() - 0.5) < 1e-6; }));
    canvasPass();
    EXPECT_TRUE(near(rgbAt(mainOutput(), 32, 18), {128, 0, 0}));
    // value(0) gives 0 for an empty list, so a missing echo fails the check instead of reading out
    // of range.
    EXPECT_EQ(echo->taken().value(0), 0.5f) << "the layer echoes the new opacity";
}

// Two stills, added: the passes after the first blend nothing, and one change of what the
// canvas shows is blended once (seen as a new "Main Output" picture), then nothing again. An
// effect that cannot tell whether it moves keeps every pass blending.
TEST_F(LayerPass, AStillShowIsBlendedOnceAndAgainOnlyWhenWhatItShowsChanges)
{
    using Layers = std::pair<std::shared_ptr<Layer>, std::shared_ptr<Layer>>;   // top, bottom
    // Still image files, as a performer drops them (generated pictures play as generators).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is named after its colour, "#ff0000.png" for red, so the pictures of one row do not
    // overwrite each other; later rows write the same paths again.
    const auto still = [&dir](const QColor& colour) {
        QImage picture(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = dir.filePath(colour.name() + QStringLiteral(".png"));
        EXPECT_TRUE(picture.save(path));
        return PLFileManager::defaultManager()->fileAtPath(path);
    };
    const QSizeF size(kCanvasWidth, kCanvasHeight);
    // Colours add up: red over blue gives {255, 0, 255}, red at half opacity {128, 0, 255}, and
    // blue alone is left once the top layer is hidden. The row without a change is the control.
    const struct Row {
        const char* what;
        std::function<void(Canvas&, const Layers&)> change;
        int blends;   // in the passes after the change
        RGB centre;   // then
    } rows[] = {
        {"nothing", nullptr, 0, {255, 0, 255}},
        {"another picture", [&](Canvas&, const Layers& l) { loadPicture(l.first, still(Qt::green), size); }, 1, {0, 255, 255}},
        {"opacity", [](Canvas&, const Layers& l) { l.first->compController()->alphaItem()->setDoubleValue(0.5, true); },
         1, {128, 0, 255}},
        {"hidden", [](Canvas&, const Layers& l) { l.first->compController()->hideItem()->setBoolValue(false); }, 1,
         {0, 0, 255}},
        {"the canvas size", [](Canvas& c, const Layers&) { c.setCanvasSize(QSizeF(48, 26)); }, 1, {255, 0, 255}},
        {"an effect that cannot tell",
         [](Canvas&, const Layers& l) { l.first->fxController()->chain()->addObject(std::make_shared<OpaqueEffect>()); },
         4, {255, 0, 255}},
    };
    // The last row expects a blend in every pass, so its 4 has to follow this number.
    constexpr int kPasses = 4;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // One row shrinks the canvas, so each starts by setting the full size again.
        canvas->setCanvasSize(QSizeF(kCanvasWidth, kCanvasHeight));
        Layers layers;
        layers.second = makeLayer(QStringLiteral("Bottom"));
        canvas->insertLayers({layers.second}, 0, nullptr);
        loadPicture(layers.second, still(Qt::blue), size);
        layers.first = makeLayer(QStringLiteral("Top"));
        // Inserted at index 0 after the bottom layer, which puts it above.
        canvas->insertLayers({layers.first}, 0, nullptr);
        loadPicture(layers.first, still(Qt::red), size);
        const auto shown = [&] { return canvas->sTap()->allocAndSafelyGetBuffer(); };
        const auto blendsOver = [&](int passes) {
            int blends = 0;
            for (int i = 0; i < passes; ++i) {
                // Holding the old picture keeps its memory in use, so a new one cannot turn up at
                // the same address and pass for no change.
                const auto before = shown();
                canvasPass();
                blends += shown() != before;
            }
            return blends;
        };
        EXPECT_EQ(blendsOver(1), 1) << "the first pass";
        // Shows that the show has come to rest; otherwise blends counted after the change could be
        // left over from loading.
        EXPECT_EQ(blendsOver(kPasses), 0) << "settled";
        if (r.change)
            r.change(*canvas, layers);
        EXPECT_EQ(blendsOver(kPasses), r.blends) << "after the change";
        const QImage out = mainOutput();
        // The centre is taken from the image read back, since the canvas may by now be 48 by 26.
        EXPECT_TRUE(near(rgbAt(out, out.width() / 2, out.height() / 2), r.centre, 4));
        // Without this the next row would blend its two stills over those of this one.
        canvas->deleteAllLayers();
    }
}
