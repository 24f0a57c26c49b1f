// The thumbnail atlas: where each entry lands, and what the colour and alpha cells show.
#include "render/layers/LayerThumbGenerator.h"

#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/LayerThumbGenResults.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

// Both scales are tried and the smaller one wins, then the picture is centred along the side that
// has room left. A region without a size has no scale, so it takes the whole cell.
TEST(LayerThumbGenerator, EachPictureIsFittedIntoItsCellKeepingItsShape)
{
    struct Case {
        QRectF src;
        int column, row;
        QRectF expected;
    };
    // For 300 x 300 the scales are 160/300 and 90/300; 0.3 wins, giving 90 x 90 with (160 - 90) /
    // 2 = 35 free on the left. For 400 x 100 the width decides: 0.4 gives 160 x 40, with 25 below.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 0, 0, {0, 0, 160, 90}},
        {{0, 0, 300, 300}, 0, 0, {35, 0, 90, 90}},
        {{0, 0, 400, 100}, 0, 0, {0, 25, 160, 40}},
        {{0, 0, 100, 300}, 0, 0, {65, 0, 30, 90}},
        {{0, 0, 0, 0}, 1, 2, {160, 180, 160, 90}},   // no picture: the whole cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerThumbGenerator::atlasRectFor(c.src, c.column, c.row), c.expected) << c.src.width() << "x" << c.src.height();
    EXPECT_EQ(LayerThumbGenerator::gridSide(4), 2);
    // The root of 6 is about 2.45 and rounds up to 3, which leaves three of the nine cells unused.
    EXPECT_EQ(LayerThumbGenerator::gridSide(6), 3);
    EXPECT_EQ(LayerThumbGenerator::gridSide(0), 0);
}

TEST(LayerThumbGenerator, ALayerAndTheCanvasGiveAColourAndAnAlphaCellEach)
{
    ASSERT_TRUE(gputest::device()) << "needs a GL 4.5 core context";
    const auto pool = gputest::pool();
    ASSERT_TRUE(pool);
    // 32 x 18 has the cell's own shape, so the picture fills its cell at five times its size and
    // no border disturbs the pixels read below.
    QImage picture(32, 18, QImage::Format_ARGB32);
    picture.fill(QColor(0, 0, 255, 255));
    for (int y = 0; y < 18; ++y)
        for (int x = 16; x < 32; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 0, 0));   // right half transparent
    const auto tex = pool->createFromNSBitmapImageRep(picture);
    ASSERT_TRUE(tex);

    LayerThumbGenerator generator;
    // Without requests there is no atlas to size, so the answer is null rather than an empty
    // result.
    EXPECT_EQ(generator.processObjects({}, RenderProperties::global().renderQueue()->commandBuffer()), nullptr);
    const auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    const auto results = generator.processObjects(
        {LayerThumbGenObj::createWithName(QStringLiteral("Layer 1"), tex),
         LayerThumbGenObj::createWithName(QStringLiteral("Canvas/Main Output"), nullptr)},
        cb);
    ASSERT_TRUE(results);
    // processObjects only records the drawing; the atlas can be read once the buffer has been
    // committed and has completed.
    cb->commit();
    cb->waitUntilCompleted();
    const auto entries = results->resultObjects();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->name(), QStringLiteral("Layer 1"));
    EXPECT_FALSE(entries[0]->alphaFlag());
    EXPECT_TRUE(entries[1]->alphaFlag());
    EXPECT_EQ(entries[2]->name(), QStringLiteral("Canvas/Main Output"));
    // Four entries make a 2 x 2 grid filled row by row, so the last one sits at column 1, row 1.
    EXPECT_EQ(entries[3]->atlasRect(), QRectF(160, 90, 160, 90));
    for (const auto& e : entries)
        EXPECT_EQ(e->tex(), nullptr);   // the result holds no frame
    const QImage atlas = CreateCGImageRefFromPLMTLTextureImage(results->atlasTexture()).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(atlas.size(), QSize(320, 180));
    // Rows from the top: row 0 of the grid is the bottom half of the image.
    const auto at = [&](double x, double y) { return atlas.pixelColor(int(x), atlas.height() - 1 - int(y)); };
    // The opaque half covers the left 80 of a cell's 160 pixels. The alpha cell starts at x = 160,
    // so x = 200 falls 40 pixels in, on the opaque half, and x = 280 falls 120 in, on the clear
    // one.
    EXPECT_EQ(at(40, 45), QColor(0, 0, 255));     // colour cell, opaque half
    EXPECT_EQ(at(200, 45), QColor(255, 255, 255)); // alpha cell, opaque half: white
    EXPECT_EQ(at(280, 45), QColor(0, 0, 0));       // alpha cell, clear half: black
    EXPECT_EQ(at(80, 135), QColor(0, 0, 0));       // no picture: black
}
