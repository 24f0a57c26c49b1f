#include "control/routing/DelayNumFX.h"

#include "tests/NumFXTestSupport.h"

#include <limits>

namespace {

class DelayNumFXTest : public NumFXClockTest {
protected:
    // Evaluates every `step` seconds from the clock's current time; the output of each.
    QList<double> run(NumFXObject& o, const QList<double>& inputs, double step)
    {
        QList<double> out;
        TestCarrier carrier;
        for (double x : inputs) {
            advance(step);
            out << carrier.through(o, x);
        }
        return out;
    }
};

} // namespace

TEST_F(DelayNumFXTest, AStepShowsOnceTheLastSampleBeforeItIsOlderThanTheDelay)
{
    struct Case {
        const char* name;
        QList<double> inputs;    // one every 0.2 s, the first 0.2 s after creation
        QList<double> outputs;
    };
    const QList<double> zeros(9, 0.0), ones(9, 1.0);
    const QList<Case> cases = {
        // The step's first sample is taken at 2.0 s; the sample before it (1.8 s) is older than
        // 1.25 s from 3.2 s on.
        {"a step from 0 to 1", zeros + ones + ones, QList<double>(15, 0.0) + QList<double>(12, 1.0)},
        // Right after creation the output is 0 until the delay has passed.
        {"held 1 from creation", ones + ones, QList<double>(6, 0.0) + QList<double>(12, 1.0)},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        now().store(1000.0);
        const auto o = makeFX("DelayNumFX");
        setRanged(*o, "delaySlider", 1.25);
        EXPECT_EQ(run(*o, t.inputs, 0.2), t.outputs);
    }
}

TEST_F(DelayNumFXTest, NoDelayGivesTheCurrentValue)
{
    const auto o = makeFX("DelayNumFX");
    setRanged(*o, "delaySlider", 0.0);
    EXPECT_EQ(run(*o, {0.1, 0.7, 0.3}, 0.01), QList<double>({0.1, 0.7, 0.3}));
}

TEST_F(DelayNumFXTest, ALongDelayReachesBackAtMost323Evaluations)
{
    const auto o = makeFX("DelayNumFX");
    setRanged(*o, "delaySlider", 5.0);
    QList<double> inputs;
    for (int n = 0; n < 700; ++n)
        inputs << n;
    const QList<double> out = run(*o, inputs, 0.001);
    for (int n = 0; n < 700; ++n)
        ASSERT_EQ(out[n], n >= 323 ? n - 323 : 0.0) << "evaluation " << n;
}

TEST_F(DelayNumFXTest, ValuesThatAreNotNumbersAreNotSampled)
{
    const auto o = makeFX("DelayNumFX");
    setRanged(*o, "delaySlider", 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<double> out = run(*o, {0.4, nan, std::numeric_limits<double>::infinity(), 0.6}, 0.01);
    EXPECT_EQ(out[0], 0.4);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isinf(out[2]));
    EXPECT_EQ(out[3], 0.6);
}
