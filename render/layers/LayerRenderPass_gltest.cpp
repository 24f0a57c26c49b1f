// The layer's pass: taps, duplicate frames, what it publishes over OSC, and what reaches the
// compositor ("Main Output" read back): hidden layers, groups at their own size, opacity
// driven over OSC.
#include "tests/LayerTestFixture.h"

#include "control/input/M5OSCManager.h"
#include "control/routing/PLNodeReceiver.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/UserDefaults.h"
#include "render/layers/CompositeeController.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QTemporaryDir>

#include <cmath>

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
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance
        && std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

} // namespace

using LayerPass = LayerFixture;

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
    const auto node = layer->volumeNode();
    layer->setVolumeNode(nullptr);
    layer->setVolumeNode(node);
    layerPass(layer);
    EXPECT_EQ(volume->taken(), (QList<float>{0.8f, 0.5f, 0.5f}));
}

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
    EXPECT_EQ(layer->getAudioLevels(levels, false), 0u) << "no sound, no channels";
}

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
    playerOf(layer)->setPlayerFPS(0.001);   // one new frame, then repeats
    layerPass(layer);
    const auto out1 = layer->sTap()->allocAndSafelyGetBuffer();
    const auto pre1 = layer->preFXTap()->allocAndSafelyGetBuffer();
    ASSERT_NE(out1, nullptr);
    ASSERT_NE(pre1, nullptr);

    layerPass(layer);
    EXPECT_TRUE(layer->preFXTap()->allocAndSafelyGetBuffer()->matchesTimestamp(pre1));
    EXPECT_EQ(layer->sTap()->allocAndSafelyGetBuffer(), out1);

    // Emptied by hand, the output tap shows whether a repeat reaches it.
    layer->sTap()->setBuffer(nullptr);
    layerPass(layer);
    EXPECT_EQ(layer->sTap()->allocAndSafelyGetBuffer(), nullptr) << "a repeat leaves the output tap as it was";
    Canvas::setApplyFXToDuplicateFramesFlag(true);
    layerPass(layer);
    Canvas::setApplyFXToDuplicateFramesFlag(false);
    EXPECT_NE(layer->sTap()->allocAndSafelyGetBuffer(), nullptr) << "effects on repeats refresh the output tap";
}

TEST_F(LayerPass, AHiddenLayerLeavesTheNextPass)
{
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {kCanvasWidth, kCanvasHeight});
    canvasPass();
    QImage out = mainOutput();
    ASSERT_EQ(out.size(), QSize(kCanvasWidth, kCanvasHeight));
    EXPECT_TRUE(near(rgbAt(out, 32, 18), {255, 0, 0}));

    auto hide = layer->compController()->hideItem();
    ASSERT_NE(hide, nullptr);
    hide->setBoolValue(false);
    EXPECT_FALSE(layer->visible());
    canvasPass();
    out = mainOutput();
    EXPECT_TRUE(near(rgbAt(out, 32, 18), {0, 0, 0}));

    hide->setBoolValue(true);
    canvasPass();
    EXPECT_TRUE(near(rgbAt(mainOutput(), 32, 18), {255, 0, 0}));
}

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
    EXPECT_EQ(groupFrame->srcRect().size(), QSizeF(kCanvasWidth / 2, kCanvasHeight / 2));
    const QImage inGroup = CreateCGImageRefFromPLMTLTextureImage(groupFrame);
    EXPECT_TRUE(near(rgbAt(inGroup, 2, 9), {0, 0, 0}));
    EXPECT_TRUE(near(rgbAt(inGroup, 16, 9), {0, 255, 0}));
    EXPECT_TRUE(near(rgbAt(inGroup, 29, 9), {0, 0, 0}));

    // The group's frame is fitted to the canvas: twice as large.
    const QImage out = mainOutput();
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
    ASSERT_TRUE(osc.bind(*slider, QStringLiteral("/layerA/opacity")));
    ASSERT_TRUE(osc.sendUntil(QStringLiteral("/layerA/opacity"), 0.5f, [&] { return std::abs(layer->opacity() - 0.5) < 1e-6; }));
    canvasPass();
    EXPECT_TRUE(near(rgbAt(mainOutput(), 32, 18), {128, 0, 0}));
    EXPECT_EQ(echo->taken().value(0), 0.5f) << "the layer echoes the new opacity";
}
