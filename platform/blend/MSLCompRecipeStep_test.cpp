/*
 * Checks that a step stores good values, clamps opacity and keeps its state on a refusal, and that
 * the mode list and the GLSL library agree.
 */
#include "platform/blend/MSLCompRecipeStep.h"

#include "platform/blend/MSLCompModeController.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MSLCompRecipeStep, ARectangleGivesTheStripCornersInOrder)
{
    MSLCompRecipeStep s;
    ASSERT_TRUE(s.populateVertexPositionsWithRect(QRectF(10, 20, 30, 40)));
    // The rectangle is given as x, y, width and height, so the far edges are 10 + 30 = 40 and 20 +
    // 40 = 60.
    const float want[4][2] = {{10, 20}, {10, 60}, {40, 20}, {40, 60}};   // BL, TL, BR, TR
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.verts()[size_t(i)].position[0], want[i][0]) << i;
        EXPECT_EQ(s.verts()[size_t(i)].position[1], want[i][1]) << i;
    }
    EXPECT_EQ(s.vertexBounds(), QRectF(10, 20, 30, 40));
    EXPECT_FALSE(s.populateVertexPositionsWithRect(QRectF(0, 0, INFINITY, 1)));
    EXPECT_EQ(s.verts()[3].position[0], 40.0f) << "a refused rectangle leaves the corners";
}

TEST(MSLCompRecipeStep, OpacityAndModeNameAreChecked)
{
    MSLCompRecipeStep s;
    const struct {
        float in, out;
    } opacities[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::nanf(""), 0.0f}, {INFINITY, 1.0f}};
    for (const auto& o : opacities) {
        s.setOpacity(o.in);
        EXPECT_EQ(s.opacity(), o.out) << o.in;
    }
    EXPECT_TRUE(s.populateCompModeWithName("Addition"));
    // Names must match whole; a known name with a suffix is refused.
    EXPECT_FALSE(s.populateCompModeWithName("Addition.metal"));
    EXPECT_FALSE(s.populateCompModeWithName(""));
    EXPECT_EQ(s.compModeName(), "Addition");
}

TEST(MSLCompModeController, EveryModeHasItsFunctionAndTheLibraryNamesStartWithAddition)
{
    const auto& c = MSLCompModeController::global();
    // first() needs a list that is not empty, so this stops the test otherwise.
    ASSERT_FALSE(c.compModes().isEmpty());
    EXPECT_EQ(c.compModes().first().name, "Addition");
    EXPECT_TRUE(c.hasCompModeNamed("SourceAtop"));
    const QByteArray lib = MSLCompModeController::glslFunctionLibrary();
    // The match covers the parameter names too, so renaming s or d in the library fails here. It
    // holds while the global list has just its built-ins, as added functions are not in the
    // library.
    for (const QString& name : c.compModeNames())
        EXPECT_TRUE(lib.contains(("vec4 " + name + "(vec4 s, vec4 d)").toLatin1())) << qPrintable(name);
}
