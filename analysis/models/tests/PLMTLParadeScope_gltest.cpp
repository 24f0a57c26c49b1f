/*
 * Draws waveform and parade scopes from small known frames and checks the level counts and the
 * pixels that come back. The scope() helper takes a frame through upload, encoding, commit and
 * readback, using the render size held in the scope's state, so a test must call setState() first.
 * One test gives frames and arguments that must be refused, and the last compares counting on the
 * CPU with counting on the GPU. The tests need a working GPU device.
 */
#include "analysis/models/PLMTLParadeScope.h"

#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "analysis/models/tests/ScopeFixtures.h"

#include <gtest/gtest.h>

namespace {

// With a width of 256 the grey in column x is exactly x, which lets a test work out the expected
// row from the column. The width must be at least 2, because the step divides by w − 1.
QImage greyRamp(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (w - 1), x * 255 / (w - 1), x * 255 / (w - 1)));
    return img;
}

// A refused frame leaves tex null and image empty, so tests check tex before looking at pixels.
struct Run {
    std::shared_ptr<PLMTLTextureImage> tex;
    QImage image;
};

Run scope(PLMTLParadeScope& s, const QImage& frame)
{
    auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    Run r;
    r.tex = s.createTextureForImage(img, s.state().renderSize, cb.get());
    // Encoding only records the work; the pixels exist once the buffer has been committed and has
    // completed, so the readback has to come after the wait. The buffer is committed even when no
    // texture was made.
    cb->commit();
    cb->waitUntilCompleted();
    if (r.tex)
        r.image = CreateCGImageRefFromMTLTexture(r.tex->texture()).convertToFormat(QImage::Format_ARGB32);
    return r;
}

// The row of the brightest pixel of channel `ch` in column x.
int litRow(const QImage& img, int x, int ch)
{
    // Only a value above 0 can win, so a column without this channel gives −1. On a tie the
    // topmost row is kept.
    int best = -1, bestV = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb p = img.pixel(x, y);
        const int v = ch == 0 ? qRed(p) : ch == 1 ? qGreen(p) : qBlue(p);
        if (v > bestV) {
            bestV = v;
            best = y;
        }
    }
    return best;
}

}

TEST(PLMTLParadeScope, RedFrameCountsEveryPixelInTheTopAndBottomBins)
{
    REQUIRE_GPU();
    auto s = PLMTLParadeScope::create(gputest::device());
    ASSERT_TRUE(s);
    // Set before drawing because the test reads the level buffer of that draw afterwards.
    s->setKeepsLevels(true);
    auto st = s->state();
    st.analysisHeight = 16;
    st.renderSize = QSizeF(40, 32);
    s->setState(st);
    const auto r = scope(*s, gputest::solid(40, 10, Qt::red));
    ASSERT_TRUE(r.tex);
    EXPECT_EQ(r.tex->width(), 40);
    EXPECT_EQ(r.tex->height(), 32);
    auto levels = s->lastLevelBuffer();
    // 40 columns of 16 bins, each bin three 4-byte counters, 12 bytes.
    ASSERT_EQ(levels->length(), 40u * 16u * 12u);
    const auto* counts = static_cast<const uint32_t*>(levels->contents());
    for (int col : {0, 17, 39}) {
        // Counters run channel by channel within a bin and bin by bin within a column, so column
        // 17 starts at counter 17 × 16 × 3 = 816. The frame is 10 pixels high, so a column's 10
        // samples must all land in one bin per channel.
        const uint32_t* c = counts + col * 16 * 3;
        EXPECT_EQ(c[15 * 3 + 0], 10u) << col;   // red, top bin
        EXPECT_EQ(c[0 * 3 + 1], 10u) << col;    // green, bottom bin
        EXPECT_EQ(c[0 * 3 + 2], 10u) << col;
        EXPECT_EQ(c[0 * 3 + 0], 0u) << col;
    }
    EXPECT_EQ(r.image.pixel(5, 0), qRgba(255, 0, 0, 255));      // top row: red only
    EXPECT_EQ(r.image.pixel(5, 31), qRgba(0, 255, 255, 255));   // bottom row: green and blue at 0
    // Halfway up no level was counted, so the picture stays transparent there.
    EXPECT_EQ(qAlpha(r.image.pixel(5, 16)), 0);
}

TEST(PLMTLParadeScope, RampClimbsAcrossTheWaveformAndSplitsInTheParade)
{
    REQUIRE_GPU();
    auto s = PLMTLParadeScope::create(gputest::device());
    ASSERT_TRUE(s);
    auto st = s->state();
    st.renderSize = QSizeF(256, 256);
    s->setState(st);
    auto r = scope(*s, greyRamp(256, 8));
    ASSERT_TRUE(r.tex);
    // Image rows count downwards while levels rise, so grey x is expected at row 255 − x, give or
    // take one row.
    for (int x : {0, 64, 128, 200, 255})
        EXPECT_NEAR(litRow(r.image, x, 1), 255 - x, 1) << x;

    st.drawLayout = 1;   // parade: red, green, blue thirds, each the whole ramp
    st.renderSize = QSizeF(768, 256);
    s->setState(st);
    r = scope(*s, greyRamp(256, 8));
    ASSERT_TRUE(r.tex);
    // Each third is 256 pixels wide. Column 128 is the middle of the red third, with grey 128 at
    // row 127, and green must be absent there. The same place in the green third is 256 + 128, and
    // 512 + 255 is the blue third's last column, full level at row 0.
    EXPECT_NEAR(litRow(r.image, 128, 0), 127, 2);
    EXPECT_EQ(litRow(r.image, 128, 1), -1);
    EXPECT_NEAR(litRow(r.image, 256 + 128, 1), 127, 2);
    EXPECT_NEAR(litRow(r.image, 512 + 255, 2), 0, 2);
}

TEST(PLMTLParadeScope, FramesItCannotTakeGiveNoTexture)
{
    REQUIRE_GPU();
    auto s = PLMTLParadeScope::create(gputest::device());
    ASSERT_TRUE(s);
    auto st = s->state();
    // A side of 7 is one short of the smallest accepted render size.
    st.renderSize = QSizeF(7, 100);
    s->setState(st);
    EXPECT_FALSE(scope(*s, gputest::solid(7, 100, Qt::red)).tex);
    // A valid render size again, so the next refusal can come only from the frame, whose width of
    // 8200 exceeds 8192.
    st.renderSize = QSizeF(64, 64);
    s->setState(st);
    EXPECT_FALSE(scope(*s, gputest::solid(8200, 2, Qt::red)).tex);
    auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 64, Qt::red));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(s->createTextureForImage(nullptr, {64, 64}, cb.get()));
    EXPECT_FALSE(s->createTextureForImage(img, {64, 64}, nullptr));
    // A source rectangle covering only part of the 64×64 image is refused as well.
    img->setSrcRect(QRectF(8, 0, 32, 64));
    EXPECT_FALSE(s->createTextureForImage(img, {64, 64}, cb.get()));
    cb->commit();
    cb->waitUntilCompleted();
}

TEST(PLMTLParadeScope, CountingOnTheCPUGivesTheKernelsLevelsAndPicture)
{
    REQUIRE_GPU();
    auto s = PLMTLParadeScope::create(gputest::device());
    ASSERT_TRUE(s);
    s->setKeepsLevels(true);
    struct Case {
        int layout;
        bool colorize, flipH;
        uint32_t bins;
        // 291 is three times the frame width of 97, so that parade maps one column to one pixel;
        // 150 and 96 don't divide evenly and make the drawing resample.
        QSizeF render;
    } cases[] = {
        {0, true, false, 256, {96, 80}},
        {1, true, true, 255, {291, 64}},   // 255 bins: every byte lands on a bin edge
        {1, false, false, 16, {150, 33}},
        {0, false, true, 7, {96, 40}},
    };
    const QImage frame = scopetest::busyFrame(97, 61);
    for (const auto& c : cases) {
        auto st = s->state();
        st.drawLayout = c.layout;
        st.colorize = c.colorize;
        st.analysisHeight = c.bins;
        st.renderSize = c.render;
        st.gain = 0.7;
        s->setState(st);
        std::vector<uint32_t> levels[2];
        std::vector<float> pictures[2];
        for (int road = 0; road < 2; ++road) {
            s->setRoad(road ? PLMTLScopes::Road::CPU : PLMTLScopes::Road::GPU);
            auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
            img->setFlipH(c.flipH);
            auto tex = scopetest::drawOnce(*s, img, c.render);
            ASSERT_TRUE(tex) << road;
            const auto* counts = static_cast<const uint32_t*>(s->lastLevelBuffer()->contents());
            // Copied out at once, because the second pass draws with the same scope and replaces
            // its last level buffer.
            levels[road].assign(counts, counts + size_t(97) * c.bins * 3);
            pictures[road] = scopetest::floatsOf(*tex);
        }
        const char* const what = c.layout ? "parade" : "waveform";
        // Counts are whole numbers and must match exactly; the pictures are floating point and may
        // differ by up to 1e-6 per component.
        EXPECT_EQ(levels[0], levels[1]) << what << " " << c.bins;
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        size_t differ = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i)
            differ += std::abs(pictures[0][i] - pictures[1][i]) > 1e-6f;
        EXPECT_EQ(differ, 0u) << what << " " << c.bins;
    }
}
