// The mixer's fade arithmetic and its volume law.
#include "plugins/timing/models/TwoChannelMixerFade.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TwoChannelMixerFade, StepsLinearlyAndFinishesAtTheEndOrAnEnvelopeBound)
{
    struct Case {
        double from, to, duration, after, minEnv, maxEnv, want;
        bool finished;
    };
    for (const Case c : {Case{0.2, 1.0, 2.0, 1.0, 0.0, 1.0, 0.6, false},
                         Case{0.2, 1.0, 2.0, 2.5, 0.0, 1.0, 1.0, true},
                         Case{0.2, 1.0, 2.0, 1.5, 0.0, 0.8, 0.8, true},
                         Case{0.8, 0.0, 1.0, 0.5, 0.5, 1.0, 0.5, true},
                         Case{0.3, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, true},
                         Case{0.3, 0.7, -1.0, 0.0, 0.0, 1.0, 0.7, true}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " after " << c.after);
        TwoChannelMixerFade fade;
        fade.start(c.from, c.to, 10.0);
        const auto s = fade.step(10.0 + c.after, c.duration, c.minEnv, c.maxEnv);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->value, c.want, 1e-9);
        EXPECT_EQ(s->finished, c.finished);
        // A finished step ends the fade by itself, without stop().
        EXPECT_EQ(fade.running(), !c.finished);
    }
}

TEST(TwoChannelMixerFade, AMissingTargetKeepsThePreviousOneAndAStoppedFadeStepsNothing)
{
    TwoChannelMixerFade fade;
    EXPECT_FALSE(fade.step(0.0, 1.0, 0.0, 1.0));
    fade.start(0.0, 0.75, 0.0);
    fade.start(0.5, std::nullopt, 0.0);
    EXPECT_DOUBLE_EQ(fade.endValue(), 0.75);
    fade.start(0.5, std::nan(""), 0.0);
    EXPECT_DOUBLE_EQ(fade.endValue(), 0.75);
    // True only for the call that ended a running fade.
    EXPECT_TRUE(fade.stop());
    EXPECT_FALSE(fade.stop());
    EXPECT_FALSE(fade.step(1.0, 1.0, 0.0, 1.0));
}

TEST(TwoChannelMixerFade, VolumeSpreadsTheOpacityOverTheEnvelope)
{
    // 0.2 + 0.5 × (0.8 - 0.2) = 0.5. This equals the opacity by chance of the numbers, so the two
    // ends below are what tell the law from a plain copy.
    EXPECT_DOUBLE_EQ(TwoChannelMixerLaw::volumeFor(0.5, 0.2, 0.8), 0.5);
    EXPECT_DOUBLE_EQ(TwoChannelMixerLaw::volumeFor(0.0, 0.2, 0.8), 0.2);
    EXPECT_DOUBLE_EQ(TwoChannelMixerLaw::volumeFor(1.0, 0.2, 0.8), 0.8);
}
