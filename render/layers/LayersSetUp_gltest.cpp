// The demo canvas, read back from "Main Output": colour bars with a blue gradient added over them.
#include "tests/LayerTestFixture.h"

using LayersDemo = LayerFixture;

TEST_F(LayersDemo, TwoGeneratedLayersAreBlendedOnTheCanvas)
{
    EXPECT_TRUE(LayersSetUp::initialized());
    LayersSetUp::addDemoLayers();
    const auto top = canvas->layerArray()->lockCreateArrayCopy();
    ASSERT_EQ(top.size(), 2);
    QList<std::shared_ptr<Layer>> layers;
    for (const auto& node : top) {
        auto layer = std::dynamic_pointer_cast<Layer>(node);
        ASSERT_NE(layer, nullptr);
        layers.append(layer);
        auto player = playerOf(layer);
        ASSERT_TRUE(PLWaitFor([&] { return player->settledFile() != nullptr; }));
        ASSERT_TRUE(settleOn(player, player->settledFile()));
        made.append(layer);
    }
    EXPECT_EQ(layers[0]->layerName(), QStringLiteral("Layer 2"));
    EXPECT_EQ(layers[0]->srcController()->filePlayer()->settledFile()->fileName(), QStringLiteral("Gradient"));
    EXPECT_NEAR(layers[0]->opacity(), 0.7, 1e-9);
    EXPECT_EQ(layers[1]->srcController()->filePlayer()->settledFile()->fileName(), QStringLiteral("Bars"));

    canvasPass();
    const QImage out = mainOutput();
    ASSERT_EQ(out.size(), QSize(kCanvasWidth, kCanvasHeight));
    // The first bar is light grey; the gradient runs from black at the top left to blue at the
    // bottom right, so it adds almost nothing at the top and most at the bottom.
    const QRgb topLeft = out.pixel(1, 1);
    const QRgb bottomLeft = out.pixel(1, kCanvasHeight - 2);
    EXPECT_NEAR(qRed(topLeft), 200, 6);
    EXPECT_LT(qBlue(topLeft) - qRed(topLeft), 8);
    EXPECT_GT(qBlue(bottomLeft) - qRed(bottomLeft), 25);
    // The last bar is the colour's blue alone, with the most gradient added.
    const QRgb bottomRight = out.pixel(kCanvasWidth - 2, kCanvasHeight - 2);
    EXPECT_GT(qBlue(bottomRight), 240);
    EXPECT_LT(qGreen(bottomRight), 90);
}
