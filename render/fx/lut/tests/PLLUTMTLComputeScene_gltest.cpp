/*
 * Runs the three lookup-table compute scenes on a GPU and compares the pixels they write with
 * colours worked out on the CPU. Each test makes its source from a QImage, sets tables on the
 * scene, records into a command buffer, commits it and waits, and then reads the destination back.
 * The read must follow the wait, because the pixels exist only once the GPU has finished. The
 * tests cover one table, a blend of two, a blend steered by a mask, and refused calls.
 */
#include "render/fx/lut/M5CubeLUT.h"
#include "render/fx/lut/PLLUTMTLComputeScene.h"
#include "render/fx/lut/PLLUTMTLMaskMixerComputeScene.h"
#include "render/fx/lut/PLLUTMTLMixerComputeScene.h"

#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/CubeText.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Goes through the text parser, so the scenes get tables made the same way as those read from a
// file.
std::shared_ptr<M5CubeLUT> tableOf(int n, const cubetext::Map& map)
{
    QString error;
    auto lut = PLCubeLUT::readCube(cubetext::table(n, map), &error);
    // An expectation and not an assertion: gtest's fatal assertions can only return from void
    // functions.
    EXPECT_TRUE(lut) << error.toStdString();
    return M5CubeLUT::createWithLUT(lut, QStringLiteral("test"));
}

// Every 8-bit step of each channel shows up somewhere in 256 x 64 pixels.
QImage ramps()
{
    QImage img(256, 64, QImage::Format_ARGB32);
    // Red is x itself. 7 shares no factor with 256, so green takes each of the 256 values once per
    // row; the mask wraps it, so x 40 in row 0 gives 280 and then 24. Alpha stays at 255.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x, (x * 7 + y * 4) & 255, (255 - x + y * 13) & 255, 255));
    return img;
}

QImage readBack(const std::shared_ptr<PLMTLTextureImage>& image)
{
    return CreateCGImageRefFromMTLTexture(image->texture()).convertToFormat(QImage::Format_ARGB32);
}

// The largest channel difference between `got` and want(pixel of `in`) over the whole picture.
int maxError(const QImage& in, const QImage& got, const std::function<QRgb(QRgb)>& want)
{
    // The result is in 8-bit steps, 0 for an exact match. The loops walk the size of in, so got
    // must be no smaller.
    int worst = 0;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgb w = want(in.pixel(x, y)), g = got.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(w) - qRed(g)), std::abs(qGreen(w) - qGreen(g)),
                              std::abs(qBlue(w) - qBlue(g)), std::abs(qAlpha(w) - qAlpha(g))});
        }
    return worst;
}

// The 8-bit counterpart of a table that maps v to 1 - v. Tables act on colour only, so alpha
// passes through.
QRgb inverted(QRgb c)
{
    return qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c));
}

void commitAndWait(const std::shared_ptr<PLMTLCommandBuffer>& cb)
{
    // Recorded work reaches the GPU only on commit, so the wait has to come second.
    cb->commit();
    cb->waitUntilCompleted();
}

// A command buffer can be committed once, so each pass through a test's loop asks for a new one.
std::shared_ptr<PLMTLCommandBuffer> newCommandBuffer()
{
    return RenderProperties::global().renderQueue()->commandBuffer();
}

} // namespace

TEST(PLLUTMTLComputeScene, IdentityKeepsAndInvertInvertsEveryPixel)
{
    REQUIRE_GPU();
    auto scene = PLLUTMTLComputeScene::create(gputest::device());
    ASSERT_TRUE(scene);
    const QImage picture = ramps();
    auto src = gputest::pool()->createFromNSBitmapImageRep(picture);
    const struct {
        const char* name;
        cubetext::Map map;
        std::function<QRgb(QRgb)> want;
    } cases[] = {
        {"identity", cubetext::identity, [](QRgb c) { return c; }},
        {"invert", cubetext::invert, inverted},
    };
    for (const auto& c : cases) {
        auto entry = tableOf(33, c.map);
        ASSERT_TRUE(entry && entry->texture()) << c.name;
        EXPECT_EQ(entry->texture()->size(), (std::array<int64_t, 3>{33, 33, 33}));
        // The same scene gets a new table on each pass, which also checks that a later table
        // replaces the earlier one.
        scene->setLut(entry->texture());
        auto cb = newCommandBuffer();
        // This overload takes no destination and returns an image it makes itself; the size check
        // below pins it to the source's size.
        auto out = scene->applyLUTToImg(src, cb.get());
        ASSERT_TRUE(out) << c.name;
        commitAndWait(cb);
        EXPECT_EQ(out->size(), QSizeF(256, 64));
        // One step of tolerance: 33 points leave 255 / 32, about 8 steps, between neighbours, so
        // most values are interpolated and then rounded to 8 bits.
        EXPECT_LE(maxError(picture, readBack(out), c.want), 1) << c.name;
        // The scene must not hold on to the source once the call is over.
        EXPECT_EQ(scene->inputImage(), nullptr);
    }
}

TEST(PLLUTMTLComputeScene, ReadsThePictureThroughItsRectangleAndFlips)
{
    REQUIRE_GPU();
    auto scene = PLLUTMTLComputeScene::create(gputest::device());
    ASSERT_TRUE(scene);
    auto invert = tableOf(17, cubetext::invert);
    scene->setLut(invert->texture());
    // The lower right 40 x 30 of a 64 x 48 picture, stored upside down.
    const QImage picture = gputest::quadrants(64, 48);
    // Mirrored from top to bottom, so texture row t holds picture row 47 - t; the flip flag below
    // tells the scene to turn it back.
    auto src = gputest::pool()->createFromNSBitmapImageRep(picture.mirrored(false, true));
    src->setFlipV(true);
    src->setSrcRect(QRectF(24, 0, 40, 30));   // texture rows 0…29 hold picture rows 47…18
    // Sized like the source rectangle, not like the whole picture, because the scene compares the
    // destination with that rectangle.
    auto dst = gputest::pool()->bgra8TexSized(QSizeF(40, 30));
    auto cb = newCommandBuffer();
    ASSERT_TRUE(scene->applyLUTToImg(src, dst, cb.get()));
    commitAndWait(cb);
    // Columns are not mirrored, so x stays 24. The topmost picture row inside the rectangle is 47
    // - 29 = 18.
    const QImage want = picture.copy(24, 18, 40, 30);
    EXPECT_EQ(maxError(want, readBack(dst), inverted), 0);
}

TEST(PLLUTMTLComputeScene, RefusalsLogAndLeaveTheDestinationUnwritten)
{
    REQUIRE_GPU();
    auto lut = PLLUTMTLComputeScene::create(gputest::device());
    auto mixer = PLLUTMTLMixerComputeScene::create(gputest::device());
    auto masked = PLLUTMTLMaskMixerComputeScene::create(gputest::device());
    ASSERT_TRUE(lut && mixer && masked);
    auto table = tableOf(2, cubetext::invert)->texture();
    auto src = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(20, 10, Qt::red));
    // Black, so a stray write would show: the table turns the red source into cyan. It is also one
    // pixel too wide in every case, which proves the order of the checks: a missing table, mask or
    // command buffer must be noticed before the size, or the log would hold the mismatch line
    // instead.
    auto blank = [] {
        auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(21, 10, Qt::black));
        return img;
    };
    // The order of the cases matters, as they share the three scenes. "no command buffer" uses the
    // table set by "one pixel wider", and "mixer size mismatch" adds table B to the table A left
    // by "mixer without table B".
    const struct {
        const char* name;
        std::function<bool(const std::shared_ptr<PLMTLTextureImage>&, PLMTLCommandBuffer*)> apply;
        const char* line;   // nullptr: nothing logged
    } cases[] = {
        {"no table", [&](auto dst, auto cb) { lut->setLut(nullptr); return lut->applyLUTToImg(src, dst, cb); },
         "ERR: lut nil, PLLUTMTLComputeScene::applyLUTToImg"},
        {"one pixel wider",
         [&](auto dst, auto cb) { lut->setLut(table); return lut->applyLUTToImg(src, dst, cb); },
         "ERR: size mismatch, dst img size doesn't match src img src rect ({20, 10} vs {21, 10}), "
         "PLLUTMTLComputeScene::applyLUTToImg"},
        {"no command buffer", [&](auto dst, auto) { return lut->applyLUTToImg(src, dst, nullptr); },
         "ERR: prereqs not met, PLLUTMTLComputeScene::applyLUTToImg"},
        {"mixer without table B",
         [&](auto dst, auto cb) { mixer->setLutA(table); return mixer->applyLUTToImg(src, dst, cb); }, nullptr},
        {"mask mixer without mask",
         [&](auto dst, auto cb) {
             // Both tables are set, so the mask is the only thing lacking.
             masked->setLutA(table);
             masked->setLutB(table);
             return masked->applyLUTToImg(src, dst, cb);
         },
         nullptr},
        {"mixer size mismatch",
         [&](auto dst, auto cb) { mixer->setLutB(table); return mixer->applyLUTToImg(src, dst, cb); },
         "ERR: size mismatch, dst img size doesn't match src img src rect ({20, 10} vs {21, 10}), "
         "PLLUTMTLMixerComputeScene::applyLUTToImg"},
    };
    for (const auto& c : cases) {
        auto dst = blank();
        auto cb = newCommandBuffer();
        PLLogCapture log;
        EXPECT_FALSE(c.apply(dst, cb.get())) << c.name;
        // Committed even though the call was refused: anything recorded in spite of the false
        // result would run now and show in the read-back.
        commitAndWait(cb);
        if (c.line) {
            EXPECT_TRUE(log.hasLine(c.line)) << c.name;
        }
        // Counted as well as matched, so a silent refusal must stay silent and a logged one must
        // not log twice.
        EXPECT_EQ(log.total(), c.line ? 1 : 0) << c.name;
        EXPECT_EQ(readBack(dst).pixel(3, 3), qRgb(0, 0, 0)) << c.name;
    }
    // The overload that makes its own destination reports a missing command buffer by returning
    // null.
    EXPECT_EQ(lut->applyLUTToImg(src, nullptr), nullptr);
}

TEST(PLLUTMTLMixerComputeScene, BlendsTheTwoTablesByTheFactor)
{
    REQUIRE_GPU();
    auto scene = PLLUTMTLMixerComputeScene::create(gputest::device());
    ASSERT_TRUE(scene);
    // Before any factor is set, the blend is table A alone.
    EXPECT_EQ(scene->lutMix(), 0.0);
    scene->setLutA(tableOf(9, cubetext::identity)->texture());
    scene->setLutB(tableOf(9, cubetext::invert)->texture());
    const QImage picture = ramps();
    auto src = gputest::pool()->createFromNSBitmapImageRep(picture);
    // At 0.5 any channel value c becomes c / 2 + (255 - c) / 2 = 127.5, so the whole picture turns
    // mid grey; 128 with one step of tolerance accepts rounding either way.
    const struct {
        double mix;
        std::function<QRgb(QRgb)> want;
    } cases[] = {
        {0.0, [](QRgb c) { return c; }},
        {1.0, inverted},
        {0.5, [](QRgb c) { return qRgba(128, 128, 128, qAlpha(c)); }},
        {-3.0, [](QRgb c) { return c; }},   // clamped to table A
        {7.0, inverted},
    };
    for (const auto& c : cases) {
        // Values outside 0…1 are passed in raw, since the clamp is part of what is tested: -3 must
        // act as 0 and 7 as 1.
        scene->setLutMix(c.mix);
        auto dst = gputest::pool()->bgra8TexSized(QSizeF(256, 64));
        auto cb = newCommandBuffer();
        ASSERT_TRUE(scene->applyLUTToImg(src, dst, cb.get())) << c.mix;
        commitAndWait(cb);
        EXPECT_LE(maxError(picture, readBack(dst), c.want), 1) << c.mix;
    }
}

TEST(PLLUTMTLMaskMixerComputeScene, MaskPlacementShapingAndShowAlpha)
{
    REQUIRE_GPU();
    auto scene = PLLUTMTLMaskMixerComputeScene::create(gputest::device());
    ASSERT_TRUE(scene);
    scene->setLutA(tableOf(5, cubetext::identity)->texture());
    scene->setLutB(tableOf(5, cubetext::invert)->texture());
    const QColor grey(100, 150, 200);
    auto src = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 32, grey));
    // A 16 x 16 mask, white on its left half and black on its right.
    QImage half(16, 16, QImage::Format_ARGB32);
    // A square mask on a picture twice as wide as high separates the sizing modes. The scale is 4
    // across and 2 down: fit takes 2 and gives 32 x 32, fill takes 4 and gives 64 x 64 with 16
    // rows cut at top and bottom, and stretch uses both.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            half.setPixel(x, y, x < 8 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    auto mask = gputest::pool()->createFromNSBitmapImageRep(half);
    scene->setMaskImage(mask);

    // A is (100, 150, 200) and B is (155, 105, 55). They differ by at least 45 in each channel, so
    // a probe within one step cannot mistake one for the other. White in the mask selects B, black
    // selects A.
    const QRgb A = grey.rgb(), B = inverted(grey.rgb());
    struct Probe {
        int x, y;
        QRgb want;
    };
    const struct {
        const char* name;
        int mode;
        // Contrast 1 with brightness 0 leaves the mask as it is. Brightness 1 lifts black to full
        // weight, so B appears on both halves.
        double contrast, bright;
        // When set, the mask itself is written in place of the mixed picture, hence the white and
        // black probes.
        bool showAlpha;
        std::vector<Probe> probes;
    } cases[] = {
        // Stretch covers 64 x 32: left half B, right half A.
        {"stretch", 3, 1, 0, false, {{2, 2, B}, {20, 30, B}, {44, 2, A}, {62, 30, A}}},
        // Fit places it 32 x 32 in the middle: x 16…31 B, outside the mask A.
        {"fit", 0, 1, 0, false, {{8, 16, A}, {20, 16, B}, {40, 16, A}, {56, 16, A}}},
        // Fit width: 64 x 64 centred, rows clipped; left half B.
        {"fit width", 1, 1, 0, false, {{10, 1, B}, {54, 30, A}}},
        // Fill: the same as fit width for this shape.
        {"fill", 2, 1, 0, false, {{10, 1, B}, {54, 30, A}}},
        // Copy: 16 x 16 in the middle (x 24…39, y 8…23).
        {"copy", 4, 1, 0, false, {{25, 9, B}, {37, 22, A}, {4, 4, A}, {25, 2, A}}},
        {"unknown mode fits", 99, 1, 0, false, {{20, 16, B}, {8, 16, A}}},
        {"negative contrast swaps", 3, -1, 0, false, {{2, 2, A}, {62, 30, B}}},
        {"full brightness", 3, 1, 1, false, {{2, 2, B}, {62, 30, B}}},
        {"show alpha", 3, 1, 0, true, {{2, 2, qRgb(255, 255, 255)}, {62, 30, qRgb(0, 0, 0)}}},
    };
    for (const auto& c : cases) {
        // All four settings are written on each pass because the scene keeps them; otherwise "show
        // alpha" would inherit the brightness of 1 from the case before it.
        scene->setMaskSizingMode(c.mode);
        scene->setContrast(c.contrast);
        scene->setBright(c.bright);
        scene->setShowAlpha(c.showAlpha);
        auto dst = gputest::pool()->bgra8TexSized(QSizeF(64, 32));
        auto cb = newCommandBuffer();
        ASSERT_TRUE(scene->applyLUTToImg(src, dst, cb.get())) << c.name;
        commitAndWait(cb);
        const QImage got = readBack(dst);
        // Probes keep at least one pixel away from the mask's edges and its middle seam, where
        // filtering may blend the two tables. Alpha is not compared.
        for (const auto& p : c.probes) {
            const QRgb g = got.pixel(p.x, p.y);
            const int err = std::max({std::abs(qRed(g) - qRed(p.want)), std::abs(qGreen(g) - qGreen(p.want)),
                                      std::abs(qBlue(g) - qBlue(p.want))});
            EXPECT_LE(err, 1) << c.name << " at " << p.x << "," << p.y << " got " << std::hex << g;
        }
    }
}
