// The blend scene read back as pixels: every mode against a reference formula, both variants,
// placement by canvas bounds, flips and free quads, and what a recipe refuses.
#include "platform/blend/MSLCompScene.h"

#include "platform/blend/MSLCompModeController.h"
#include "platform/blend/MSLCompRecipe.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPixelFormat.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/gpu/tests/KeptBytes.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Variant = MSLCompScene::Variant;

// Channels run from 0 to 1 as doubles, so a chain of reference calls gathers no 8-bit rounding.
// The same struct carries straight and premultiplied colours, and only the context tells which, so
// never pass the premultiplied ps or pd of reference() to separable().
struct Rgba {
    double r, g, b, a;
};

// Reference of the separable modes composited source-over (straight alpha in and out).
Rgba separable(Rgba s, Rgba d, const std::function<double(double, double)>& B)
{
    // Coverage of source over backdrop: two alphas of 0.5 give 0.5 + 0.5 * 0.5 = 0.75, and an
    // opaque backdrop gives 1 whatever the source.
    const double ao = s.a + d.a * (1 - s.a);
    auto ch = [&](double cs, double cb) {
        // Three areas add up: source alone, both together (the only place where the mode's
        // function counts), and backdrop alone. With cs 1, cb 0, both alphas 0.5 and B returning
        // cs, the sum is 0.25 + 0.25 + 0 = 0.5. The clamp keeps a function that leaves 0 to 1 from
        // spilling into the other areas.
        const double co = s.a * (1 - d.a) * cs + s.a * d.a * std::clamp(B(cs, cb), 0.0, 1.0) + (1 - s.a) * d.a * cb;
        // The sum is premultiplied, so dividing by the result alpha makes it straight again: 0.5 /
        // 0.75 is about 0.667. Two fully clear inputs would divide by zero and give 0 instead.
        return ao > 0 ? co / ao : 0.0;
    };
    return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), ao};
}

// The source chooses the branch: up to 0.5 it multiplies by twice cs, above that it screens with 2
// * cs - 1. The branches meet at cs 0.5, where both return cb. Overlay in the table below is this
// function with its arguments swapped, so there the backdrop chooses.
double hardLight(double cs, double cb)
{
    return cs <= 0.5 ? cb * 2 * cs : 1 - (1 - cb) * (1 - (2 * cs - 1));
}

// Expected result of one mode for a straight-alpha source s over a straight-alpha backdrop d, also
// straight. The step's opacity must already be multiplied into s.a, because no parameter carries
// it.
Rgba reference(const QString& mode, Rgba s, Rgba d)
{
    // Each entry takes the source channel first and the backdrop channel second, and the order
    // matters for Subtract, Overlay, dodge, burn and the light modes. In ColorDodge the test for
    // cb 0 comes first, so black stays black even under a full source, and the test for cs 1 then
    // avoids dividing by zero. ColorBurn mirrors this with cb 1 and cs 0.
    const std::map<QString, std::function<double(double, double)>> sep = {
        {"SourceOver", [](double cs, double) { return cs; }},
        {"Subtract", [](double cs, double cb) { return std::max(cb - cs, 0.0); }},
        {"Multiply", [](double cs, double cb) { return cs * cb; }},
        {"Screen", [](double cs, double cb) { return cs + cb - cs * cb; }},
        {"Overlay", [](double cs, double cb) { return hardLight(cb, cs); }},
        {"Darken", [](double cs, double cb) { return std::min(cs, cb); }},
        {"Lighten", [](double cs, double cb) { return std::max(cs, cb); }},
        {"Difference", [](double cs, double cb) { return std::fabs(cs - cb); }},
        {"Exclusion", [](double cs, double cb) { return cs + cb - 2 * cs * cb; }},
        {"ColorDodge", [](double cs, double cb) { return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs)); }},
        {"ColorBurn", [](double cs, double cb) { return cb == 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs); }},
        {"HardLight", hardLight},
        {"SoftLight",
         [](double cs, double cb) {
             // The polynomial takes over from the square root for dark backdrops, and the two join
             // without a jump: at cb 0.25 it gives ((4 - 12) * 0.25 + 4) * 0.25 = 0.5, which is
             // also sqrt(0.25).
             const double D = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
             return cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (D - cb);
         }},
    };
    // A mode in the table gets source-over compositing around its channel function. The modes
    // below work on whole premultiplied pixels, alpha included, and so cannot go through
    // separable().
    if (auto it = sep.find(mode); it != sep.end())
        return separable(s, d, it->second);
    auto premul = [](Rgba c) { return Rgba{c.r * c.a, c.g * c.a, c.b * c.a, c.a}; };
    // A result with no alpha has no colour to recover, so it becomes clear black rather than a
    // division by zero.
    auto unpremul = [](Rgba c) { return c.a > 0 ? Rgba{c.r / c.a, c.g / c.a, c.b / c.a, c.a} : Rgba{0, 0, 0, 0}; };
    const Rgba ps = premul(s), pd = premul(d);
    // Colour and alpha are each summed and capped at 1. Red at alpha 0.5 over opaque black gives
    // premultiplied red 0.5 and alpha min(1, 1.5) = 1, so the straight red is 0.5 too.
    if (mode == "Addition")
        return unpremul({std::min(1.0, ps.r + pd.r), std::min(1.0, ps.g + pd.g), std::min(1.0, ps.b + pd.b),
                         std::min(1.0, ps.a + pd.a)});
    // The backdrop's alpha is kept as it is, and the source shows only as far as the backdrop
    // covers. Over an opaque backdrop this equals plain source-over.
    if (mode == "SourceAtop")
        return unpremul({ps.r * d.a + pd.r * (1 - s.a), ps.g * d.a + pd.g * (1 - s.a), ps.b * d.a + pd.b * (1 - s.a), d.a});
    // The larger value is taken per premultiplied channel and for alpha on its own, so the result
    // can mix colour from one input with alpha from the other.
    if (mode == "Maximum")
        return unpremul({std::max(ps.r, pd.r), std::max(ps.g, pd.g), std::max(ps.b, pd.b), std::max(ps.a, pd.a)});
    // Taking the smaller alpha makes this the one mode here that can turn an opaque backdrop
    // translucent; a later test relies on that.
    if (mode == "Minimum")
        return unpremul({std::min(ps.r, pd.r), std::min(ps.g, pd.g), std::min(ps.b, pd.b), std::min(ps.a, pd.a)});
    // A built-in mode without a formula here fails the test that asks for it, instead of being
    // compared with a made-up value.
    ADD_FAILURE() << "no reference for " << qPrintable(mode);
    return {};
}

std::shared_ptr<PLMTLTextureImage> solidTexture(int w, int h, const QColor& c)
{
    return gputest::pool()->createFromNSBitmapImageRep(gputest::solid(w, h, c));
}

// Builds a step whose quad is an upright rectangle in canvas space, y up. A controller other than
// the default must be passed here and to render() alike, since the name is looked up when the step
// is built and the scene gets its own controller.
std::shared_ptr<MSLCompRecipeStep> step(const std::shared_ptr<PLMTLTextureImage>& img, const QString& mode,
                                        float opacity, const QRectF& rect, const MSLCompModeController* modes = nullptr)
{
    auto s = std::make_shared<MSLCompRecipeStep>();
    s->setImg(img);
    // ASSERT_TRUE cannot be used in a function that returns a value, so an unknown mode is
    // recorded as a failure and the step is returned all the same.
    EXPECT_TRUE(s->populateCompModeWithName(mode, modes)) << qPrintable(mode);
    s->setOpacity(opacity);
    s->populateVertexPositionsWithRect(rect);
    return s;
}

// Renders the recipe into a new texture of `size` and reads it back (row 0 at the top).
QImage render(Variant variant, const MSLCompRecipe& recipe, const QRectF& bounds, const QSize& size, bool* ok = nullptr,
             const MSLCompModeController* modes = nullptr, quint64* skipped = nullptr)
{
    // A new scene for every call keeps the skipped-step count to this one recipe.
    MSLCompScene scene(gputest::device(), variant, modes);
    auto target = gputest::pool()->bgra8TexSized(QSizeF(size));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    // The result is kept rather than asserted, so callers can test for success themselves. The
    // command buffer is committed even when it is false.
    const bool done = scene.renderRecipe(&recipe, bounds, target, cb.get());
    if (ok)
        *ok = done;
    cb->commit();
    // The commit only hands the work over. Reading the texture before the wait ends could return
    // pixels that are not drawn yet.
    cb->waitUntilCompleted();
    if (skipped)
        *skipped = scene.skippedSteps();
    // Format_ARGB32 holds straight alpha, which is the form reference() returns, so pixels can be
    // compared without another conversion.
    return CreateCGImageRefFromMTLTexture(target->texture()).convertToFormat(QImage::Format_ARGB32);
}

// The tolerance is in 8-bit levels, while the wanted colour runs from 0 to 1 and is scaled by 255
// here.
void expectNear(QRgb got, Rgba want, int tolerance, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(qAlpha(got), want.a * 255, tolerance);
    // 0.02 is about 5 levels of alpha. Down there a straight colour is a small number divided by a
    // small number: at alpha 5 of 255, one level of premultiplied colour moves the straight one by
    // 51. Alpha itself is still checked above.
    if (want.a > 0.02) {   // the colour of a nearly clear pixel is noise
        EXPECT_NEAR(qRed(got), want.r * 255, tolerance);
        EXPECT_NEAR(qGreen(got), want.g * 255, tolerance);
        EXPECT_NEAR(qBlue(got), want.b * 255, tolerance);
    }
}

// The parameter picks the scene variant, so every TEST_P body runs once for each value in the
// instantiation further down and must hold for both without telling them apart.
class MSLCompSceneVariants : public ::testing::TestWithParam<Variant> {};

} // namespace

TEST_P(MSLCompSceneVariants, EveryModeMatchesItsFormulaOverAnOpaqueAndAHalfClearBackground)
{
    REQUIRE_GPU();
    // Background: a base step of dst, forced in with SourceOver over the cleared black.
    const struct {
        // The second case stacks two kinds of transparency, the picture's own alpha and the step's
        // opacity. The third has the same blue of 128 in source and backdrop, where a difference
        // must come out as 0.
        QColor src;
        float opacity;
        QColor dst;
    } cases[] = {
        {QColor(200, 100, 30), 1.0f, QColor(60, 120, 240)},
        {QColor(255, 255, 255, 128), 0.75f, QColor(100, 30, 200)},
        {QColor(20, 230, 128), 0.5f, QColor(250, 10, 128)},
    };
    // The names come from the controller and not from a list in the test, so a newly built-in mode
    // is tested at once and fails until reference() knows it.
    for (const QString& mode : MSLCompModeController::global().compModeNames()) {
        if (!MSLCompModeController::global().pathOfCompModeNamed(mode).isEmpty())
            continue;   // a mode read from a folder has no reference here
        for (const auto& c : cases) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 over %2 at %3").arg(mode, c.dst.name()).arg(c.opacity)));
            MSLCompRecipe recipe;
            recipe.steps() << step(solidTexture(4, 4, c.dst), "SourceOver", 1.0f, QRectF(0, 0, 4, 4))
                           << step(solidTexture(4, 4, c.src), mode, c.opacity, QRectF(0, 0, 4, 4));
            bool ok = false;
            const QImage out = render(GetParam(), recipe, QRectF(0, 0, 4, 4), QSize(4, 4), &ok);
            ASSERT_TRUE(ok);
            // Opacity scales the picture's alpha and leaves its colour alone: 128 / 255 * 0.75 is
            // about 0.376 in the second case.
            const Rgba s{c.src.redF(), c.src.greenF(), c.src.blueF(), c.src.alphaF() * c.opacity};
            // The base step is opaque and laid with SourceOver at opacity 1, so the backdrop the
            // tested mode sees is exactly dst with alpha 1.
            const Rgba d{c.dst.redF(), c.dst.greenF(), c.dst.blueF(), 1.0};
            expectNear(out.pixel(2, 2), reference(mode, s, d), 3, "centre");
        }
    }
}

TEST_P(MSLCompSceneVariants, AFolderModeThatDoesNotCompileIsLoggedAsReadAndNeverListedAndAGoodOneRendersSilently)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [file, text] : {std::pair{"TakeBlueAsRed.glsl", "vec4 TakeBlueAsRed(vec4 s, vec4 d) { return vec4(s.b, 0.0, 0.0, 1.0); }"},
                                     std::pair{"Broken.glsl", "vec4 Broken(vec4 s, vec4 d) { return nonsense; }"}}) {
        // The file closes at the end of each pass through the loop, which puts its text on disk
        // before the controller reads the folder.
        QFile f(dir.filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A controller of the test's own, so later tests never see these modes.
    MSLCompModeController modes;
    {
        // This capture lives only in the inner block, so the compile error it expects is not
        // counted by the second capture, which expects no lines at all.
        PLLogCapture log;
        // Only modes that compiled are returned. The broken one is missing from the list but does
        // not stop its neighbour from being added.
        EXPECT_EQ(modes.addCompModeDirectoryURL(dir.path()), QStringList{"TakeBlueAsRed"});
        EXPECT_TRUE(log.has("Broken.glsl")) << "logged as the folder is read, not on a render";
    }
    EXPECT_FALSE(modes.hasCompModeNamed("Broken"));
    EXPECT_FALSE(modes.compModeNames().contains("Broken"));
    EXPECT_TRUE(modes.stepPipelineOfAddedMode("TakeBlueAsRed")) << "compiled as it was read";

    PLLogCapture log;
    MSLCompRecipe recipe;
    // The source is pure blue, so the folder's function returns opaque red, a result that no
    // mix-up with SourceOver could give. Green added at 0.5 then makes (1, 0.5, 0), which shows
    // that a built-in still works after an added mode.
    recipe.steps() << step(solidTexture(4, 4, QColor(0, 0, 255)), "TakeBlueAsRed", 1.0f, QRectF(0, 0, 4, 4), &modes)
                   << step(solidTexture(4, 4, Qt::green), "Addition", 0.5f, QRectF(0, 0, 4, 4), &modes);
    bool ok = false;
    // Starts at 1 so that the check for 0 passes only if render() really stored the count.
    quint64 skipped = 1;
    const QImage out = render(GetParam(), recipe, QRectF(0, 0, 4, 4), QSize(4, 4), &ok, &modes, &skipped);
    ASSERT_TRUE(ok);
    expectNear(out.pixel(2, 2), {1.0, 0.5, 0.0, 1.0}, 2, "the folder's mode, then a built-in");
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(log.total(), 0) << "a render never logs";
    // Adding a folder to one controller must not reach the shared one, or the test that walks all
    // global mode names would depend on the order of the tests.
    EXPECT_FALSE(MSLCompModeController::global().hasCompModeNamed("TakeBlueAsRed"));
}

TEST_P(MSLCompSceneVariants, TwoAdditionStepsAtKnownOpacitiesAddUpOnBlack)
{
    REQUIRE_GPU();
    MSLCompRecipe recipe;
    recipe.steps() << step(solidTexture(8, 8, Qt::red), "Addition", 0.5f, QRectF(0, 0, 8, 8))
                   << step(solidTexture(8, 8, Qt::green), "Addition", 0.25f, QRectF(0, 0, 8, 8));
    const QImage out = render(GetParam(), recipe, QRectF(0, 0, 8, 8), QSize(8, 8));
    // The target starts as opaque black, so the alphas reach the cap of 1 while the colours add up
    // premultiplied: 0.5 of red and 0.25 of green.
    expectNear(out.pixel(4, 4), {0.5, 0.25, 0.0, 1.0}, 2, "both");
}

TEST_P(MSLCompSceneVariants, StepsAfterOneThatClearsTheBackgroundStillBlendByTheirFormula)
{
    REQUIRE_GPU();
    // "Minimum" lowers the alpha below; the Addition and Screen after it must see that alpha.
    const QColor half(40, 200, 90, 100);
    MSLCompRecipe recipe;
    recipe.steps() << step(solidTexture(4, 4, half), "Minimum", 1.0f, QRectF(0, 0, 4, 4))
                   << step(solidTexture(4, 4, QColor(200, 30, 60)), "Addition", 0.5f, QRectF(0, 0, 4, 4))
                   << step(solidTexture(4, 4, QColor(10, 90, 250)), "Screen", 0.5f, QRectF(0, 0, 4, 4));
    const QImage out = render(GetParam(), recipe, QRectF(0, 0, 4, 4), QSize(4, 4));
    // Each result is the next call's backdrop, as in the recipe. Minimum over opaque black leaves
    // black at alpha 100 / 255, about 0.392. Addition at 0.5 raises alpha to about 0.892, and
    // Screen at 0.5 to 0.5 + 0.892 * 0.5, about 0.946. A step that took the target for opaque
    // would end at 1.
    Rgba want = reference("Minimum", {half.redF(), half.greenF(), half.blueF(), half.alphaF()}, {0, 0, 0, 1});
    want = reference("Addition", {200 / 255.0, 30 / 255.0, 60 / 255.0, 0.5}, want);
    want = reference("Screen", {10 / 255.0, 90 / 255.0, 250 / 255.0, 0.5}, want);
    expectNear(out.pixel(2, 2), want, 3, "after Minimum");
}

TEST_P(MSLCompSceneVariants, WholeAndPartialStepsThatReadBelowKeepTheRestOfTheTarget)
{
    REQUIRE_GPU();
    // White in Difference inverts what lies below, so each pixel simply counts the steps that
    // cover it: an odd number leaves white, an even number black.
    auto white = solidTexture(4, 4, Qt::white);
    const QRgb w = qRgb(255, 255, 255), k = qRgb(0, 0, 0);
    const struct Row {
        const char* name;
        std::vector<QRectF> differences;   // white in Difference, in order
        // Rectangles have y up but probes have row 0 at the top, so {0, 0, 8, 8} covers columns 0
        // to 7 of rows 8 to 15. In the last row {8, 8, 8, 8} is the top right corner: (13, 2) is
        // inverted three times and is white, (2, 2) twice and is black.
        std::vector<std::pair<QPoint, QRgb>> probes;
    } rows[] = {
        {"whole", {{0, 0, 16, 16}}, {{{2, 2}, w}, {{13, 13}, w}}},
        {"whole, then a corner", {{0, 0, 16, 16}, {0, 0, 8, 8}}, {{{2, 2}, w}, {{2, 13}, k}, {{13, 13}, w}}},
        {"a corner, then whole", {{0, 0, 8, 8}, {0, 0, 16, 16}}, {{{2, 2}, w}, {{2, 13}, k}, {{13, 2}, w}}},
        {"whole twice, then a corner", {{0, 0, 16, 16}, {0, 0, 16, 16}, {8, 8, 8, 8}},
         {{{2, 2}, k}, {{13, 2}, w}, {{13, 13}, k}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MSLCompRecipe recipe;
        for (const QRectF& rect : r.differences)
            recipe.steps() << step(white, "Difference", 1.0f, rect);
        const QImage out = render(GetParam(), recipe, QRectF(0, 0, 16, 16), QSize(16, 16));
        // Black and white survive inversion without rounding, so the match can be exact.
        for (const auto& [p, rgb] : r.probes)
            EXPECT_EQ(out.pixel(p), rgb) << "at " << p.x() << "," << p.y();
    }
}

TEST_P(MSLCompSceneVariants, StepsLandWhereTheCanvasBoundsPutThem)
{
    REQUIRE_GPU();
    // As the probes below show, the picture has red at top left, green at top right, blue at
    // bottom left and white at bottom right. Four distinct corners tell a horizontal flip, a
    // vertical one and a wrong position apart.
    auto quads = gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(8, 8));
    // The flips are set on copies because the plain picture is still needed upright by other rows.
    auto flipped = quads->copy();
    flipped->setFlipV(true);
    auto mirrored = quads->copy();
    mirrored->setFlipH(true);
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255),
               black = qRgb(0, 0, 0);
    struct Probe {
        int x, y;   // read-back pixel, row 0 at the top
        QRgb color;
    };
    const struct Row {
        const char* name;
        std::shared_ptr<PLMTLTextureImage> image;
        QRectF rect;     // canvas space, y up
        // A canvas point lands at its offset from these bounds, scaled to the target. With bounds
        // at (100, 100), a rectangle at (108, 108) starts 8 pixels in and 8 up, so it fills the
        // top right quarter and its red corner is hit at (9, 1). With a 32-wide canvas, two units
        // make one pixel.
        QRectF bounds;   // canvas rectangle shown by the 16 x 16 target
        std::vector<Probe> probes;
    } rows[] = {
        {"lower-left quarter, upright", quads, QRectF(0, 0, 8, 8), QRectF(0, 0, 16, 16),
         {{1, 9, red}, {6, 9, green}, {1, 14, blue}, {6, 14, white}, {12, 4, black}, {4, 4, black}}},
        {"offset canvas bounds", quads, QRectF(108, 108, 8, 8), QRectF(100, 100, 16, 16),
         {{9, 1, red}, {14, 6, white}, {4, 12, black}}},
        {"vertically flipped picture", flipped, QRectF(0, 8, 8, 8), QRectF(0, 0, 16, 16),
         {{1, 1, blue}, {6, 6, green}, {12, 12, black}}},
        {"horizontally flipped picture", mirrored, QRectF(0, 8, 8, 8), QRectF(0, 0, 16, 16),
         {{1, 1, green}, {6, 6, blue}}},
        {"canvas bounds scale: a 32-wide canvas on 16 pixels", quads, QRectF(0, 0, 32, 32), QRectF(0, 0, 32, 32),
         {{4, 4, red}, {12, 4, green}, {4, 12, blue}, {12, 12, white}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MSLCompRecipe recipe;
        recipe.steps() << step(r.image, "SourceOver", 1.0f, r.rect);
        const QImage out = render(GetParam(), recipe, r.bounds, QSize(16, 16));
        for (const Probe& p : r.probes)
            EXPECT_EQ(out.pixel(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
    }
}

TEST_P(MSLCompSceneVariants, AFreeQuadIsDrawnPerspectiveCorrect)
{
    REQUIRE_GPU();
    // A trapezoid: wide at the bottom, narrow (far away) at the top. Seen in perspective the
    // picture's far top half is squeezed: its middle line lands at canvas y 51.2, not at 32 as
    // an affine map of the two triangles would put it.
    QImage halves(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            halves.setPixel(x, y, y < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));   // top red, bottom blue
    auto image = gputest::pool()->createFromNSBitmapImageRep(halves);
    // The step is put together by hand because step() can only place a rectangle.
    auto s = std::make_shared<MSLCompRecipeStep>();
    s->setImg(image);
    s->populateCompModeWithName("SourceOver");
    // Strip order: bottom-left, top-left, bottom-right, top-right.
    const float pts[4][2] = {{0, 0}, {24, 64}, {64, 0}, {40, 64}};
    for (int i = 0; i < 4; ++i)
        s->verts()[size_t(i)].position[0] = pts[i][0], s->verts()[size_t(i)].position[1] = pts[i][1];
    MSLCompRecipe recipe;
    recipe.steps() << s;
    const QImage out = render(GetParam(), recipe, QRectF(0, 0, 64, 64), QSize(64, 64));
    // This probe decides the test: 43.5 lies between 32 and 51.2, so an affine mapping would show
    // red here and only the perspective one shows blue.
    EXPECT_EQ(out.pixel(32, 20), qRgb(0, 0, 255)) << "canvas y 43.5: still the bottom half";
    EXPECT_EQ(out.pixel(32, 8), qRgb(255, 0, 0)) << "canvas y 55.5: the top half";
    EXPECT_EQ(out.pixel(32, 60), qRgb(0, 0, 255));
    // Row 2 is canvas y 61.5, where the left edge of the quad has moved in to about x 23, so
    // column 2 is well outside it.
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 0, 0)) << "outside the quad stays black";
}

TEST_P(MSLCompSceneVariants, APictureShownAtItsSizeOnWholePixelsGivesEachPixelItsOwnTexel)
{
    REQUIRE_GPU();
    // Every texel its own colour, neighbours far apart, every other one half clear: a pixel
    // that took a neighbour's texel or a blend of two shows at once.
    QImage grid(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            grid.setPixel(x, y, qRgba(x * 32 + 16, y * 32 + 16, (x + y) * 16, (x + y) % 2 ? 128 : 255));
    auto image = gputest::pool()->createFromNSBitmapImageRep(grid);
    auto flippedH = image->copy();
    flippedH->setFlipH(true);
    auto flippedV = image->copy();
    flippedV->setFlipV(true);
    auto cropped = image->copy();
    // The source rectangle counts texels from the top left with y down, unlike canvas rectangles:
    // pixel (0, 0) of the crop shows texel (2, 3).
    cropped->setSrcRect(QRectF(2, 3, 4, 4));
    // Every row maps one texel to one pixel on whole pixel edges; flips, offsets and crops change
    // which texel is read, not the scale. On the offset canvas, 104 - 100 puts the picture on
    // columns and rows 4 to 11.
    const struct Row {
        const char* name;
        std::shared_ptr<PLMTLTextureImage> image;
        QRectF rect, bounds;   // canvas space, y up
        int size;              // of the square target
        std::function<QPoint(int, int)> texelAt;   // the texel each target pixel shows, or (-1, -1)
    } rows[] = {
        {"upright", image, {0, 0, 8, 8}, {0, 0, 8, 8}, 8, [](int x, int y) { return QPoint(x, y); }},
        {"flipped sideways", flippedH, {0, 0, 8, 8}, {0, 0, 8, 8}, 8, [](int x, int y) { return QPoint(7 - x, y); }},
        {"flipped upside down", flippedV, {0, 0, 8, 8}, {0, 0, 8, 8}, 8, [](int x, int y) { return QPoint(x, 7 - y); }},
        {"mirrored by a negative width", image, {8, 0, -8, 8}, {0, 0, 8, 8}, 8,
         [](int x, int y) { return QPoint(7 - x, y); }},
        {"on part of a larger, offset canvas", image, {104, 104, 8, 8}, {100, 100, 16, 16}, 16,
         [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 12 ? QPoint(x - 4, y - 4) : QPoint(-1, -1); }},
        {"a crop", cropped, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, [](int x, int y) { return QPoint(x + 2, y + 3); }},
    };
    for (const QString mode : {"SourceOver", "Addition", "Multiply", "Screen", "Difference"})
        for (const float opacity : {1.0f, 0.5f})
            for (const Row& r : rows) {
                SCOPED_TRACE(qPrintable(QStringLiteral("%1 at %2, %3").arg(mode).arg(opacity).arg(r.name)));
                MSLCompRecipe recipe;
                recipe.steps() << step(r.image, mode, opacity, r.rect);
                const QImage out = render(GetParam(), recipe, r.bounds, QSize(r.size, r.size));
                int wrong = 0;
                for (int y = 0; y < r.size; ++y)
                    for (int x = 0; x < r.size; ++x) {
                        const QPoint t = r.texelAt(x, y);
                        // Pixels the picture does not reach must keep the opaque black the target
                        // starts with.
                        Rgba want{0, 0, 0, 1};
                        if (t.x() >= 0) {
                            const QColor c = grid.pixelColor(t);
                            want = reference(mode, {c.redF(), c.greenF(), c.blueF(), c.alphaF() * opacity}, {0, 0, 0, 1});
                        }
                        const QRgb got = out.pixel(x, y);
                        // The largest error of the four channels, so a wrong alpha counts as much
                        // as a wrong colour. One level is allowed for rounding.
                        const int worst = std::max({std::abs(qRed(got) - int(std::lround(want.r * 255))),
                                                    std::abs(qGreen(got) - int(std::lround(want.g * 255))),
                                                    std::abs(qBlue(got) - int(std::lround(want.b * 255))),
                                                    std::abs(qAlpha(got) - int(std::lround(want.a * 255)))});
                        // The counter rises only for a pixel that is off, since the left side is
                        // tested first. Every such pixel is counted, but only the first four are
                        // reported, which keeps a broken render from flooding the output.
                        if (worst > 1 && wrong++ < 4)
                            ADD_FAILURE() << "pixel " << x << "," << y << " is off by " << worst;
                    }
                EXPECT_EQ(wrong, 0);
            }
}

TEST_P(MSLCompSceneVariants, AWidePictureShownTexelForPixelKeepsEveryColumn)
{
    REQUIRE_GPU();
    // Thousands of columns, each its own colour: the read lands on each column's centre however
    // far it is from the picture's origin, over the whole target and beside an uncovered column.
    constexpr int kWidth = 8191;
    QImage wide(kWidth, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            wide.setPixel(x, y, qRgb(x & 255, (x >> 8) * 8, 0));
    auto image = gputest::pool()->createFromNSBitmapImageRep(wide);
    auto flipped = image->copy();
    flipped->setFlipH(true);
    for (const bool flip : {false, true})
        for (const int targetWidth : {kWidth, kWidth + 1}) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 on %2").arg(flip ? "flipped" : "upright").arg(targetWidth)));
            MSLCompRecipe recipe;
            recipe.steps() << step(flip ? flipped : image, "SourceOver", 1.0f, QRectF(0, 0, kWidth, 2));
            // The bounds grow with the target, so the scale stays at one texel per pixel and only
            // the covered share of the target changes.
            const QImage out = render(GetParam(), recipe, QRectF(0, 0, targetWidth, 2), QSize(targetWidth, 2));
            int wrong = 0;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (out.pixel(x, y) != wide.pixel(flip ? kWidth - 1 - x : x, y) && wrong++ < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << out.pixel(x, y);
            EXPECT_EQ(wrong, 0);
            // Runs only for the target that is one column wider. The colours are rebuilt without
            // alpha, so this checks for black and says nothing about how opaque it is.
            for (int y = 0; y < 2 && targetWidth > kWidth; ++y)
                EXPECT_EQ(qRgb(qRed(out.pixel(kWidth, y)), qGreen(out.pixel(kWidth, y)), qBlue(out.pixel(kWidth, y))), qRgb(0, 0, 0))
                    << "the uncovered column stays clear";
        }
}

TEST_P(MSLCompSceneVariants, AFirstStepOverTheWholeTargetGivesTheSamePixelsAsBlendingOverTheClearBlack)
{
    REQUIRE_GPU();
    // Every 8-bit colour value against every alpha. On a target one column wider the step
    // leaves a column uncovered, so that target is cleared and the step blended over it.
    QImage all(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            all.setPixel(x, y, qRgba(x, 255 - x, (x * 7 + y) & 255, y));
    auto image = gputest::pool()->createFromNSBitmapImageRep(all);
    const QColor below(90, 160, 30);
    for (const QString mode : {"SourceOver", "SourceAtop", "Addition", "Screen", "Multiply"})
        for (const float opacity : {1.0f, 0.5f})
            for (const bool corner : {false, true}) {   // a step below first: the whole one blends over it
                SCOPED_TRACE(qPrintable(QStringLiteral("%1 at %2%3").arg(mode).arg(opacity).arg(corner ? ", over a corner" : "")));
                // Bounds and target widen together, so the step falls on the same pixels in both
                // renders and the two images can be compared by index.
                auto recipeOn = [&](int width) {
                    MSLCompRecipe recipe;
                    // With y up, 240 to 256 is the top of the target, so this small step covers
                    // columns and rows 0 to 15 of the read-back image.
                    if (corner)
                        recipe.steps() << step(solidTexture(16, 16, below), "SourceOver", 1.0f, QRectF(0, 240, 16, 16));
                    recipe.steps() << step(image, mode, opacity, QRectF(0, 0, 256, 256));
                    return render(GetParam(), recipe, QRectF(0, 0, width, 256), QSize(width, 256));
                };
                const QImage whole = recipeOn(256), wider = recipeOn(257);
                int differ = 0;
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x)
                        if (whole.pixel(x, y) != wider.pixel(x, y) && differ++ < 4)
                            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << whole.pixel(x, y)
                                          << " against " << wider.pixel(x, y);
                EXPECT_EQ(differ, 0);
                // The source alpha at this pixel is only 9, so an opaque result shows that the
                // black below was really blended in and the picture not just copied.
                EXPECT_EQ(qAlpha(whole.pixel(7, 9)), 255);
                if (corner && mode == "SourceOver") {
                    // Texel (3, 3) has an alpha of 3, so almost all of the corner step must shine
                    // through. Comparing the two renders with each other would not notice if both
                    // had lost that step; the formula does.
                    const QColor c = all.pixelColor(3, 3);
                    const Rgba want = reference(mode, {c.redF(), c.greenF(), c.blueF(), c.alphaF() * opacity},
                                                {below.redF(), below.greenF(), below.blueF(), 1.0});
                    expectNear(whole.pixel(3, 3), want, 2, "over the corner step");
                }
            }
}

// Two opaque pictures whose producers kept their bytes, the second added over the first on the
// whole target: the CPU's blend gives the draws' very pixels, and a recipe of any other shape is
// drawn. Rows of 250 texels and 70 of them: a tail of each row and a last band shorter than the rest.
TEST_P(MSLCompSceneVariants, TwoKeptPicturesAddedOverTheWholeTargetBlendOnTheCPUAsTheDrawsDo)
{
    REQUIRE_GPU();
    const int w = 250, h = 70;
    QImage lower(w, h, QImage::Format_ARGB32), upper(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            lower.setPixel(x, y, qRgba(x, 255 - x, (x * 7 + y) & 255, 255));
            upper.setPixel(x, y, qRgba((y * 3 + x) & 255, (x ^ (y * 5)) & 255, (255 - x - y) & 255, 255));
        }
    PLCPUPictureRecycler pictures(64);
    const auto keep = [&](const std::shared_ptr<PLMTLTextureImage>& image) {
        auto bytes = gputest::keptBytesOf(*image, pictures);
        EXPECT_TRUE(bytes);
        image->setCPUPicture(bytes);
    };
    // Each value spoils one condition of the recipe that can be blended on the CPU, so a case that
    // wrongly takes that way points to the condition that was not checked.
    enum Change { None, BaseBare, TopBare, TopTranslucent, TopFlipped, TopCropped, TopShifted, ThirdStep, OtherSize };
    const struct {
        const char* name;
        const char* topMode;
        float opacity;
        Change change;
        // Whether the recipe's shape qualifies. The CPU blend is expected only if the device is a
        // software renderer as well, so on other devices every case must be drawn.
        bool onCPU;
    } cases[] = {
        {"added at 1", "Addition", 1.0f, None, true},
        {"added at 0.5", "Addition", 0.5f, None, true},
        {"added at 0.3", "Addition", 0.3f, None, true},   // 76.5 levels of alpha: the blend stage's 76
        {"added at 0.7", "Addition", 0.7f, None, true},
        {"laid over", "SourceOver", 0.5f, None, false},
        {"screened", "Screen", 0.5f, None, false},
        {"the lower picture's bytes not kept", "Addition", 0.5f, BaseBare, false},
        {"the upper picture's bytes not kept", "Addition", 0.5f, TopBare, false},
        {"the upper picture not opaque", "Addition", 0.5f, TopTranslucent, false},
        {"the upper picture mirrored", "Addition", 0.5f, TopFlipped, false},
        {"the upper picture cropped", "Addition", 0.5f, TopCropped, false},
        {"the upper picture a pixel off", "Addition", 0.5f, TopShifted, false},
        {"a third step", "Addition", 0.5f, ThirdStep, false},
        {"bytes of another size", "Addition", 0.5f, OtherSize, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto base = gputest::pool()->createFromNSBitmapImageRep(lower);
        auto top = gputest::pool()->createFromNSBitmapImageRep(upper);
        base->setOpaque(true);
        top->setOpaque(c.change != TopTranslucent);
        if (c.change != BaseBare)
            keep(base);
        if (c.change != TopBare)
            keep(top);
        // Has to follow keep(top), which would otherwise replace these narrower bytes with ones of
        // the right size.
        if (c.change == OtherSize)
            top->setCPUPicture(pictures.take(w - 2, h));
        if (c.change == TopFlipped)
            top->setFlipH(true);
        if (c.change == TopCropped)
            top->setSrcRect(QRectF(1, 1, w - 2, h - 2));
        MSLCompRecipe recipe;
        recipe.steps() << step(base, "SourceOver", 1.0f, QRectF(0, 0, w, h))
                       << step(top, c.topMode, c.opacity, QRectF(c.change == TopShifted ? 1 : 0, 0, w, h));
        if (c.change == ThirdStep)
            recipe.steps() << step(solidTexture(8, 8, QColor(40, 80, 120)), "SourceOver", 1.0f, QRectF(4, 4, 8, 8));
        // Into a target of either storage: one kept in BGRA order takes the CPU's sum in that order.
        const bool onCPU = c.onCPU && gputest::device()->isSoftwareRenderer();
        // Each call makes its own scene, so the blend count starts anew. The kept argument changes
        // nothing itself: it tells whether the pictures still hold their bytes at the time of the
        // call, and the caller must keep the two in step.
        const auto drawn = [&](quint64* cpuBlends, bool bgraStored, bool kept) {
            MSLCompScene scene(gputest::device(), GetParam());
            // The answer given beforehand and the count taken after rendering are both checked, so
            // the prediction and the path really used cannot drift apart.
            EXPECT_EQ(scene.blendsOnCPU(&recipe, QRectF(0, 0, w, h), QSize(w, h), PLMTLPixelFormat::BGRA8Unorm),
                      kept && onCPU);
            auto target = bgraStored ? gputest::pool()->bgraStoredTexSized(QSizeF(w, h))
                                     : gputest::pool()->bgra8TexSized(QSizeF(w, h));
            EXPECT_EQ(target->texture()->shape().bgraStored, bgraStored);
            auto cb = RenderProperties::global().renderQueue()->commandBuffer();
            EXPECT_TRUE(scene.renderRecipe(&recipe, QRectF(0, 0, w, h), target, cb.get()));
            cb->commit();
            cb->waitUntilCompleted();
            *cpuBlends = scene.cpuBlends();
            return CreateCGImageRefFromMTLTexture(target->texture()).convertToFormat(QImage::Format_ARGB32);
        };
        quint64 blended = 0, blendedBGRA = 0, blendedWithout = 0;
        // Both renders run here, in this order, while the bytes are still attached.
        const QImage got[] = {drawn(&blended, false, true), drawn(&blendedBGRA, true, true)};
        EXPECT_EQ(blended, onCPU ? 1u : 0u);
        EXPECT_EQ(blendedBGRA, blended);
        // The same recipe is rendered again after its pictures lose their bytes. That forces the
        // draws and gives the reference image for exactly the same input.
        base->setCPUPicture(nullptr);
        top->setCPUPicture(nullptr);
        const QImage want = drawn(&blendedWithout, false, false);
        EXPECT_EQ(blendedWithout, 0u);
        // For cases that are never blended on the CPU this compares draws with draws, which still
        // checks that kept bytes and BGRA storage leave the pixels alone.
        for (const QImage& image : got) {
            int differ = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (image.pixel(x, y) != want.pixel(x, y) && differ++ < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.pixel(x, y)
                                      << " against the draws' " << want.pixel(x, y);
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST_P(MSLCompSceneVariants, APictureScaledOrOffHalfAPixelIsStillFiltered)
{
    REQUIRE_GPU();
    // Black and white columns, one texel each: a filtered read lands between the two.
    QImage stripes(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    auto image = gputest::pool()->createFromNSBitmapImageRep(stripes);
    // Cropped to four and a half columns and flipped: pixel 0 reads where columns 3 and 4 meet.
    auto halfCrop = image->copy();
    // Flipped, the centre of pixel 0 reads at 4.5 - 0.5 = 4.0, the edge between white column 3 and
    // black column 4. Size and scale are one to one here, so a test of the scale alone would
    // wrongly pick the unfiltered read.
    halfCrop->setSrcRect(QRectF(0, 0, 4.5, 8));
    halfCrop->setFlipH(true);
    const struct Row {
        const char* name;
        // At twice the size, the centre of pixel 2 reads at 2.5 / 2 = 1.25, three quarters of the
        // way from the centre of black column 0 to that of white column 1. The overhanging part is
        // cut off by the canvas, which does no harm as the stripes run vertically.
        QRectF rect;   // on an 8 x 8 canvas, y up
        QPoint probe;
        std::shared_ptr<PLMTLTextureImage> shown = nullptr;   // the stripes when null
    } rows[] = {
        {"twice its size", {0, 0, 16, 16}, {2, 2}},       // texel coordinate 1.25
        {"half a pixel to the right", {0.5, 0, 8, 8}, {2, 2}},   // texel coordinate 1.5
        {"a crop of half a texel, flipped", {0, 0, 4.5, 8}, {0, 2}, halfCrop},   // texel coordinate 4.0
    };
    // Over black, Difference returns the source unchanged, so the same grey is expected from a
    // mode that reads the backdrop.
    for (const QString mode : {"SourceOver", "Difference"})
        for (const Row& r : rows) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1, %2").arg(mode, r.name)));
            MSLCompRecipe recipe;
            recipe.steps() << step(r.shown ? r.shown : image, mode, 1.0f, r.rect);
            const QImage out = render(GetParam(), recipe, QRectF(0, 0, 8, 8), QSize(8, 8));
            const int grey = qRed(out.pixel(r.probe));
            // An unfiltered read gives exactly 0 or 255. The wide range between accepts any blend
            // of two columns without fixing its weights.
            EXPECT_GT(grey, 30);
            EXPECT_LT(grey, 225);
        }
}

// Without this line none of the TEST_P bodies above would run. The lambda ends each test name in
// the variant's name instead of an index.
INSTANTIATE_TEST_SUITE_P(BothVariants, MSLCompSceneVariants, ::testing::Values(Variant::Primary, Variant::Fallback),
                         [](const auto& info) { return info.param == Variant::Primary ? "Primary" : "Fallback"; });

TEST(MSLCompScene, StepsThatCannotBeDrawnAreSkippedAndTheRestIsBlack)
{
    REQUIRE_GPU();
    auto red = solidTexture(4, 4, Qt::red);
    MSLCompRecipe recipe;
    // The picture is red and would cover the whole target, so a step drawn by mistake shows at
    // once.
    auto transparent = step(red, "SourceOver", 1.0f, QRectF(0, 0, 4, 4));
    transparent->setOpacity(std::nanf(""));
    auto noImage = step(nullptr, "SourceOver", 1.0f, QRectF(0, 0, 4, 4));
    auto infinite = step(red, "SourceOver", 1.0f, QRectF(0, 0, 4, 4));
    // One bad coordinate in one corner is enough to rule out the whole quad.
    infinite->verts()[2].position[0] = INFINITY;
    recipe.steps() << transparent << noImage << infinite << nullptr;
    bool ok = false;
    const QImage out = render(Variant::Primary, recipe, QRectF(0, 0, 4, 4), QSize(4, 4), &ok);
    // Skipping steps is not a failure: the render succeeds even when nothing in the recipe can be
    // drawn, and the target is still cleared.
    EXPECT_TRUE(ok);
    EXPECT_EQ(transparent->opacity(), 0.0f) << "NaN opacity is 0";
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 0));
}

TEST(MSLCompScene, MissingPrerequisitesAreRefused)
{
    REQUIRE_GPU();
    PLLogCapture log;
    MSLCompScene scene(gputest::device(), Variant::Primary);
    // Left empty, so that each refusal below comes from the one argument that is wrong and not
    // from a step.
    MSLCompRecipe recipe;
    auto target = gputest::pool()->bgra8TexSized(QSizeF(4, 4));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(scene.renderRecipe(nullptr, QRectF(0, 0, 4, 4), target, cb.get()));
    EXPECT_FALSE(scene.renderRecipe(&recipe, QRectF(0, 0, 0, 4), target, cb.get())) << "empty canvas bounds";
    // NaN fails every ordered comparison, so a check written as "width <= 0" alone would let these
    // bounds through.
    EXPECT_FALSE(scene.renderRecipe(&recipe, QRectF(0, 0, NAN, 4), target, cb.get()));
    EXPECT_FALSE(scene.renderRecipe(&recipe, QRectF(0, 0, 4, 4), nullptr, cb.get()));
    EXPECT_FALSE(scene.renderBlackFrameToTexture(target, nullptr));
    EXPECT_TRUE(log.has("ERR: prereqs not met, MSLCompScene::renderRecipe"));
    // Uses the command buffer that was passed to the refused calls, so a refusal must leave it fit
    // for further work.
    EXPECT_TRUE(scene.renderBlackFrameToTexture(target, cb.get()));
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(CreateCGImageRefFromMTLTexture(target->texture()).pixel(2, 2), qRgb(0, 0, 0));
}
