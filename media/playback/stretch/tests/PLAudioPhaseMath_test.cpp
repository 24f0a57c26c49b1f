#include "media/playback/stretch/PLAudioPhaseMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kTolerance = 3e-7f;

}   // namespace

TEST(PLAudioPhaseMath, PhasesMatchTheArcTangentInEveryQuadrantAndOnTheAxes)
{
    // The axes, the diagonals, both zeros (the sign of a zero picks the side of the cut at pi),
    // the edges of the octants, tiny and huge magnitudes, then a sweep over the whole plane.
    std::vector<float> re = {1, 0, -1, 0, 1, -1, -1, 1, 0, 0, -1, -1, 1, 1e-30f, -1e30f, 3, 3, -3, -3, 1e-38f};
    std::vector<float> im = {0, 1, 0, -1, 1, 1, -1, -1, 0, -0.0f, 0, -0.0f, 1e-30f, 1, 1e30f, 2.9999f, 3.0001f,
                             -2.9999f, -3.0001f, 1e-38f};
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int i = 0; i < 20000; ++i) {
        re.push_back(d(gen));
        im.push_back(d(gen));
    }
    std::vector<float> phase(re.size());
    PLAudioPhasesOf(re.data(), im.data(), phase.data(), int32_t(re.size()));
    for (size_t i = 0; i < re.size(); ++i)
        EXPECT_NEAR(phase[i], std::atan2(double(im[i]), double(re[i])), kTolerance) << re[i] << ", " << im[i];
}

TEST(PLAudioPhaseMath, PolarToCartesianMatchesCosineAndSineOverTheRangeOfPhases)
{
    // Each quadrant's edges, the rounding points between quadrants, and phases of thousands of
    // radians, as phases that advance by a frequency times a hop reach.
    std::vector<float> phase = {0, 0.7853981f, 0.7853982f, 1.5707963f, 3.1415927f, -3.1415927f, -1.5707964f,
                                2.3561945f, 4.712389f, 6.2831855f, 1000.5f, -2047.25f, 9999.9f, -13000.0f};
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> wide(-20000.0f, 20000.0f), near(-7.0f, 7.0f);
    for (int i = 0; i < 10000; ++i) {
        phase.push_back(wide(gen));
        phase.push_back(near(gen));
    }
    std::vector<float> mag(phase.size()), re(phase.size()), im(phase.size());
    for (size_t i = 0; i < mag.size(); ++i)
        mag[i] = i % 3 == 0 ? 0.0f : float(i % 7) * 0.5f;
    PLAudioPolarToCartesian(mag.data(), phase.data(), re.data(), im.data(), int32_t(phase.size()));
    for (size_t i = 0; i < phase.size(); ++i) {
        const double m = mag[i], x = phase[i];
        EXPECT_NEAR(re[i], m * std::cos(x), kTolerance * std::max(1.0, m)) << x;
        EXPECT_NEAR(im[i], m * std::sin(x), kTolerance * std::max(1.0, m)) << x;
    }
}
