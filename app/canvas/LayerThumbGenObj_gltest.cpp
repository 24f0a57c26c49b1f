/*
 * Follows one request through creation, copying and storage in a result, checking which fields
 * survive each step. The cases without a texture come first because they need no GL context.
 */
#include "app/canvas/LayerThumbGenObj.h"

#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/LayerThumbGenResults.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <gtest/gtest.h>

TEST(LayerThumbGenObjTest, RequestsTakeThePicturesRegionAndResultsLetThePicturesGo)
{
    EXPECT_EQ(LayerThumbGenObj::createWithName(QString(), nullptr), nullptr);
    const auto none = LayerThumbGenObj::createWithName("Layer 1", nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->srcRect(), QRectF());

    CanvasRenderContext::setUp(QSizeF(1280, 720));
    const auto pool = PLMTLPool::global();
    ASSERT_NE(pool, nullptr) << "needs a GL 4.5 core context";
    const auto tex = pool->bgra8TexSized(QSizeF(400, 100));
    ASSERT_NE(tex, nullptr);
    // Set before the request is made, since the request reads the region at construction and would
    // not follow a later change.
    tex->setSrcRect(QRectF(10, 0, 300, 100));
    const auto request = LayerThumbGenObj::createWithName("Layer 1", tex);
    EXPECT_EQ(request->srcRect(), QRectF(10, 0, 300, 100));
    request->setAtlasRect(QRectF(0, 0, 160, 53));
    const auto alpha = request->copy();
    alpha->setAlphaFlag(true);
    EXPECT_EQ(alpha->tex(), tex);
    EXPECT_EQ(alpha->atlasRect(), QRectF(0, 0, 160, 53));

    // Three inputs give two entries, because the null one is skipped. The same texture serves as
    // the atlas and stays alive here, so the null textures below come from the stripping.
    const auto results = LayerThumbGenResults::createWithObjects({request, alpha, nullptr}, tex);
    const auto entries = results->resultObjects();
    ASSERT_EQ(entries.size(), 2);
    for (const auto& e : entries) {
        EXPECT_EQ(e->tex(), nullptr) << "a result keeps no layer's frame alive";
        EXPECT_EQ(e->atlasRect(), QRectF(0, 0, 160, 53));
    }
    // Stripping keeps the input order, so the alpha copy is second.
    EXPECT_TRUE(entries[1]->alphaFlag());
    EXPECT_EQ(request->tex(), tex) << "the request itself is untouched";
    results->prepareToBeDeleted();
    EXPECT_EQ(results->atlasTexture(), nullptr);
    EXPECT_TRUE(results->resultObjects().isEmpty());
}
