#include "analysis/models/PLMTLPointScope.h"
#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/PLMTLVectorScope.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

TEST(PLMTLScopeScenes, OnlyAWholeFrameTheLayoutAllowsIsTaken)
{
    REQUIRE_GPU();
    auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(40, 30, Qt::red));
    struct Case {
        QRectF src;
        QSizeF render;
        const char* why;   // nullptr: taken
    } cases[] = {
        {{0, 0, 40, 30}, {64, 64}, nullptr},
        {{1, 0, 39, 30}, {64, 64}, "cropped frame"},
        {{0, 2, 40, 28}, {64, 64}, "cropped frame"},
        {{0, 0, 20, 30}, {64, 64}, "cropped frame"},
        {{0, 0, 40, 15}, {64, 64}, "cropped frame"},
    };
    for (const auto& c : cases) {
        img->setSrcRect(c.src);
        const char* why = PLMTLScopes::wholeFrameRefusal(*img, c.render);
        if (c.why)
            EXPECT_STREQ(why, c.why) << c.src.x() << "," << c.src.y() << " " << c.src.width() << "x" << c.src.height();
        else
            EXPECT_EQ(why, nullptr) << (why ? why : "");
    }
    img->setSrcRect(QRectF(0, 0, 40, 30));
    EXPECT_NE(PLMTLScopes::wholeFrameRefusal(*img, QSizeF(7, 64)), nullptr) << "the layout's own limits still hold";
}

TEST(PLMTLScopeScenes, PointAndVectorScopesRefuseACropAndTakeTheWholeFrameAgain)
{
    REQUIRE_GPU();
    auto point = PLMTLPointScope::create(gputest::device());
    auto vector = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(point && vector);
    auto pointState = point->state();
    pointState.analysisSize = QSizeF(32, 32);
    point->setState(pointState);
    const auto take = [](auto& scope, const QRectF& src) {
        auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(40, 30, Qt::red));
        img->setSrcRect(src);
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        const bool made = scope.createTextureForImage(img, QSizeF(64, 64), cb.get()) != nullptr;
        cb->commit();
        cb->waitUntilCompleted();
        return made;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(take(*point, QRectF(4, 0, 36, 30))) << round;
        EXPECT_FALSE(take(*vector, QRectF(4, 0, 36, 30))) << round;
        EXPECT_TRUE(take(*point, QRectF(0, 0, 40, 30))) << round;
        EXPECT_TRUE(take(*vector, QRectF(0, 0, 40, 30))) << round;
    }
}

TEST(PLMTLScopeScenes, AFrameIsReadBackOnceForAllScopesOfAPass)
{
    REQUIRE_GPU();
    auto red = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(4, 3, Qt::red));
    auto blue = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(4, 3, Qt::blue));
    const auto first = [](const std::vector<uint8_t>* bytes) {
        return bytes && bytes->size() == 4 * 3 * 4 ? qRgb((*bytes)[0], (*bytes)[1], (*bytes)[2]) : QRgb(0);
    };
    std::vector<uint8_t> shared, own[2];
    {
        const PLMTLScopes::SharedFrameRead pass(red, &shared);
        const auto* a = PLMTLScopes::readRGBA8(*red, &own[0]);
        EXPECT_EQ(a, &shared);
        EXPECT_EQ(first(a), qRgb(255, 0, 0));
        // The second scope takes the bytes the first read left: marked, they are not read again.
        shared[0] = 7;
        const auto* b = PLMTLScopes::readRGBA8(*red, &own[1]);
        EXPECT_EQ(b, &shared);
        EXPECT_EQ(first(b), qRgb(7, 0, 0)) << "the frame was read back again";
        shared[0] = 255;
        // Another frame is read for itself.
        const auto* c = PLMTLScopes::readRGBA8(*blue, &own[0]);
        EXPECT_EQ(c, &own[0]);
        EXPECT_EQ(first(c), qRgb(0, 0, 255));
    }
    // The pass over, each read is the caller's own again.
    EXPECT_EQ(PLMTLScopes::readRGBA8(*red, &own[1]), &own[1]);
    // A shared read of the next frame into the same buffer holds that frame, not the last.
    red->texture()->replaceRegion(QRect(0, 0, 4, 3), 0, std::vector<uint8_t>(4 * 3 * 4, 0x80).data(), 16);
    const PLMTLScopes::SharedFrameRead next(red, &shared);
    EXPECT_EQ(first(PLMTLScopes::readRGBA8(*red, &own[0])), qRgb(128, 128, 128));
}
