#include "control/routing/SliderFloatNodeReceiver.h"

#include "tests/ReceiverTestSupport.h"

namespace {

class SliderFloatNodeReceiverTest : public ReceiverTest {
protected:
    SliderFloatNodeReceiver::Ptr make()
    {
        auto r = SliderFloatNodeReceiver::createWithSrc("/OSC/slider", false, space);
        r->setDelegate(asDelegate(owner));
        return r;
    }
};

} // namespace

TEST_F(SliderFloatNodeReceiverTest, TargetAndScalingExcludeEachOther)
{
    const auto r = make();
    EXPECT_EQ(r->nodeType(), 1);
    EXPECT_TRUE(r->scaleFlag());
    r->setInspected(true);
    r->setDelegateTarget(2);
    EXPECT_FALSE(r->scaleFlag());
    EXPECT_EQ(owner->targetChanges, 1);

    r->setScaleFlag(true);
    EXPECT_EQ(r->delegateTarget(), 0);
    EXPECT_EQ(owner->targetChanges, 2);

    // The same target twice tells the slider once; uninspected, nobody is told.
    r->setDelegateTarget(1);
    r->setDelegateTarget(1);
    EXPECT_EQ(owner->targetChanges, 3);
    r->setInspected(false);
    r->setDelegateTarget(2);
    EXPECT_EQ(owner->targetChanges, 3);
    // Turning scaling on tells the slider also when not inspected.
    r->setScaleFlag(true);
    EXPECT_EQ(owner->targetChanges, 4);
    EXPECT_EQ(r->delegateTarget(), 0);
}

TEST_F(SliderFloatNodeReceiverTest, TargetIsSavedOnlyWhenSet)
{
    const auto r = make();
    EXPECT_FALSE(r->createSnapshot().contains("delTarget"));
    r->setDelegateTarget(3);   // stored and saved, though the slider ignores it
    EXPECT_EQ(r->createSnapshot().value("delTarget"), QVariant(qint64(3)));

    // A snapshot restores target and scaling as stored, with or without output.
    const auto copy = make();
    copy->loadSnapshot({{"src", "/OSC/slider"}, {"delTarget", 2}}, false);
    EXPECT_EQ(copy->delegateTarget(), 2);
    EXPECT_TRUE(copy->scaleFlag());
    copy->loadSnapshot({{"src", "/OSC/slider"}});
    EXPECT_EQ(copy->delegateTarget(), 0);
    copy->loadSnapshot({{"delTarget", "one"}});
    EXPECT_EQ(copy->delegateTarget(), 0);
}
