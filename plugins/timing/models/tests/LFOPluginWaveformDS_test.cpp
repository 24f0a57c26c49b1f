// An LFO output on its own: publishing one float on its node, refusing to record itself, and the
// recording of a curve from values against a scripted stopwatch (steps, turning points, the
// spacing of nodes and the end node).
#include "plugins/timing/models/LFOPluginWaveformDS.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

namespace {

struct Changes : WaveformDelegateProtocol {
    void waveformDidChange(PLWaveform*) override { ++count; }
    int count = 0;
};

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/RecTest/Out", true);
        changes = std::make_shared<Changes>();
        out = LFOPluginWaveformDS::createWithNode(node, changes, [this] { return now; });
        ASSERT_TRUE(out);
        out->resetToDefaultForType(PLWaveformNode::kSine);
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/RecTest/Src", true);
        out->recordNode()->setSrcString("/RecTest/Src");
        out->recordNode()->setEnabled(true);
        ASSERT_TRUE(out->recordNode()->enabled());
    }
    void TearDown() override { out->prepareToBeDeleted(); }
    // A value `seconds` after the recording was armed.
    void at(double seconds, double value)
    {
        now = start + seconds;
        out->floatReceiverValueReceived(out->recordNode().get(), value);
    }
    void arm(double length)
    {
        now = start;
        out->prepareToRecordNewWaveformForDuration(length);
    }
    QList<QPointF> points() const
    {
        QList<QPointF> p;
        for (const auto& n : out->pointsArray().lockCreateArrayCopy())
            p.append(n->point());
        return p;
    }

    double start = 50.0;
    double now = 0;
    std::shared_ptr<OSCNode> node;
    std::shared_ptr<Changes> changes;
    LFOPluginWaveformDS::Ptr out;
};

TEST_F(RecordingTest, ArmingEmptiesTheCurveAndRepeatsAddNothing)
{
    EXPECT_DOUBLE_EQ(out->recordTime(), -1.0);
    out->floatReceiverValueReceived(out->recordNode().get(), 0.3);   // before arming: only kept
    arm(4);
    EXPECT_TRUE(out->recording());
    EXPECT_TRUE(points().isEmpty());
    at(0.5, 0.3);
    at(0.7, 0.3);
    EXPECT_TRUE(points().isEmpty());
    at(1.0, 0.6);   // the first change is the first node, at x 0
    EXPECT_EQ(points(), (QList<QPointF>{{0, 0.6}}));
    now = start + 2;
    EXPECT_DOUBLE_EQ(out->recordTime(), 0.5);
}

TEST_F(RecordingTest, ASteadyRiseAddsNothingUntilItTurns)
{
    arm(4);
    at(0.0, 0.1);   // first node
    double v = 0.1;
    for (int i = 1; i <= 8; ++i)
        at(0.1 * i, v += 0.05);
    EXPECT_EQ(points().size(), 1) << "still rising";
    at(0.9, 0.2);   // falls: the top becomes a node
    ASSERT_EQ(points().size(), 2);
    EXPECT_NEAR(points().last().x(), 0.8 / 4, 1e-6);
    EXPECT_NEAR(points().last().y(), 0.5, 1e-9);
}

TEST_F(RecordingTest, AHeldValueThenAJumpAddsThreeNodes)
{
    arm(4);
    at(0.0, 0.2);
    at(0.1, 0.25);
    at(1.0, 0.9);   // 0.25 held from 0.1 s until 1.0 s
    const QList<QPointF> p = points();
    ASSERT_EQ(p.size(), 4);
    EXPECT_NEAR(p[1].x(), 0.1 / 4, 1e-6);
    EXPECT_NEAR(p[1].y(), 0.25, 1e-9);
    EXPECT_NEAR(p[2].x(), 0.25, 1e-6);
    EXPECT_NEAR(p[2].y(), 0.25, 1e-9);
    EXPECT_NEAR(p[3].y(), 0.9, 1e-9);
    // Too soon after that node: nothing, while the value keeps turning.
    at(1.05, 0.1);
    EXPECT_EQ(points().size(), 4);
}

TEST_F(RecordingTest, EndNodeUnlessTheLastLiesWithinTheTolerance)
{
    arm(4);
    at(0.0, 0.2);
    at(1.0, 0.2001);
    out->finishRecord();
    EXPECT_FALSE(out->recording());
    ASSERT_EQ(points().size(), 2);
    EXPECT_NEAR(points().last().x(), 0.25, 1e-6);

    // A value past the length ends the recording with a node at 1.
    arm(0.5);
    at(0.0, 0.4);
    at(0.6, 0.7);
    EXPECT_FALSE(out->recording());
    EXPECT_EQ(points().last(), QPointF(1, 0.7));
    EXPECT_GT(changes->count, 0);
}

TEST_F(RecordingTest, TheTickEndsARecordingOnceItsLengthHasPassed)
{
    arm(2);
    at(0.0, 0.5);
    now = start + 1.9;
    out->finishRecordIfNeeded();
    EXPECT_TRUE(out->recording());
    now = start + 2.0;
    out->finishRecordIfNeeded();
    EXPECT_FALSE(out->recording());
}

TEST_F(RecordingTest, LockedOrDisabledNeverRecords)
{
    const qsizetype before = points().size();
    out->setLocked(true);
    arm(2);
    EXPECT_FALSE(out->recording());
    out->setLocked(false);
    out->recordNode()->setEnabled(false);
    arm(2);
    EXPECT_FALSE(out->recording());
    EXPECT_EQ(points().size(), before) << "the sine's nodes stay";
}

TEST(LFOOutput, PublishesOneFloatAndNeverRecordsItself)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/PubTest/Ramp", true);
    const auto changes = std::make_shared<Changes>();
    const auto out = LFOPluginWaveformDS::createWithNode(node, changes);
    out->resetToDefaultForType(PLWaveformNode::kRamp);
    const double v = out->evaluateAndPublishResultForTime(0.25);
    const auto msg = node->lastReceivedMessage();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->valueCount(), 1);
    EXPECT_FLOAT_EQ(msg->calculateFloatValue(), float(v));
    EXPECT_NEAR(v, out->evaluateAtTime(0.25), 1e-12);

    EXPECT_FALSE(out->floatReceiverIsPathSafe(out->recordNode().get(), "/PubTest/Ramp"));
    EXPECT_TRUE(out->floatReceiverIsPathSafe(out->recordNode().get(), "/Mouse/X"));
    EXPECT_FALSE(LFOPluginWaveformDS::createWithNode(nullptr, changes));

    // Torn down, the output takes its node out of the space.
    out->prepareToBeDeleted();
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/PubTest/Ramp"));
}

} // namespace
