#include "analysis/models/PLMTLPointScope.h"

#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

TEST(PLMTLPointScope, EveryPixelCountsOnceInItsColoursBin)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    struct Case {
        int plotMode;
        QPoint bin;   // of 64 × 64, y up
        QPoint lit;   // image pixel of the 200 × 200 scope, row 0 at the top
    } cases[] = {
        {0, {25, 60}, {80, 12}},    // chroma: red at (−0.198, 0.882)
        {1, {63, 32}, {199, 99}},   // hue/saturation: red at (1, 0)
    };
    for (const auto& c : cases) {
        auto st = s->state();
        st.plotMode = c.plotMode;
        st.analysisSize = QSizeF(64, 64);
        st.pointSize = 6;
        s->setState(st);
        auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(30, 20, Qt::red));
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        auto tex = s->createTextureForImage(img, QSizeF(200, 200), cb.get());
        cb->commit();
        cb->waitUntilCompleted();
        ASSERT_TRUE(tex);
        const auto* bins = static_cast<const uint32_t*>(s->lastBins()->contents());
        uint64_t total = 0;
        for (int i = 0; i < 64 * 64; ++i)
            total += bins[i];
        EXPECT_EQ(total, 600u);
        EXPECT_EQ(bins[c.bin.y() * 64 + c.bin.x()], 600u) << c.plotMode;
        const QImage out = CreateCGImageRefFromMTLTexture(tex->texture()).convertToFormat(QImage::Format_ARGB32);
        const QRgb p = out.pixel(std::min(c.lit.x(), 198), c.lit.y());
        EXPECT_GT(qRed(p), 200) << c.plotMode;
        EXPECT_LT(qGreen(p), 60) << c.plotMode;
        EXPECT_EQ(qAlpha(out.pixel(100, 190)), 0);
    }
}

TEST(PLMTLPointScope, BadSizesGiveNoTexture)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(30, 20, Qt::red));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(s->createTextureForImage(img, QSizeF(7, 100), cb.get()));
    auto st = s->state();
    st.analysisSize = QSizeF(0, 64);
    s->setState(st);
    EXPECT_FALSE(s->createTextureForImage(img, QSizeF(200, 200), cb.get()));
    cb->commit();
    cb->waitUntilCompleted();
}
