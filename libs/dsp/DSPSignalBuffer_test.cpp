#include "libs/dsp/DSPSignalBuffer.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>

TEST(DSPSignalBuffer, CreationAndDeepCopy)
{
    auto empty = std::make_shared<DSPSignalBuffer>();
    EXPECT_EQ(empty->channelCount(), 0);
    auto three = DSPSignalBuffer::createBufferWithCapacity(16, 3);
    ASSERT_EQ(three->channelCount(), 3);
    EXPECT_NE(three->channelAtIndex(0), three->channelAtIndex(1));
    EXPECT_EQ(three->channelAtIndex(2)->frameCapacity(), 16u);
    EXPECT_EQ(three->channelAtIndex(3), nullptr);

    auto b = dsptest::buffer({{1, 2}, {3, 4}}, 100);
    b->setTitle("bands");
    b->setDisplayMin(-1);
    b->setDisplayMax(1);
    auto c = b->copy();
    EXPECT_EQ(c->title(), QStringLiteral("bands"));
    EXPECT_EQ(c->displayMin(), -1.0f);
    EXPECT_EQ(c->displayMax(), 1.0f);
    ASSERT_EQ(c->channelCount(), 2);
    EXPECT_NE(c->channelAtIndex(1), b->channelAtIndex(1));
    c->channelAtIndex(1)->data()[0] = 9;
    EXPECT_EQ(dsptest::samples(b, 1), (std::vector<float>{3, 4}));

    b->clearData();
    EXPECT_EQ(b->channelAtIndex(0)->frameLength(), 0u);
    EXPECT_EQ(b->channelAtIndex(0)->data()[0], 0.0f);
}

TEST(DSPSignalBuffer, ExclusiveOnlyWhenNothingElseSeesIt)
{
    auto b = dsptest::buffer({{1}, {2}});
    EXPECT_TRUE(DSPSignalBuffer::isExclusive(b));
    {
        auto other = b;
        EXPECT_FALSE(DSPSignalBuffer::isExclusive(b));
    }
    {
        auto channel = b->channelAtIndex(1);
        EXPECT_FALSE(DSPSignalBuffer::isExclusive(b));
    }
    {
        const auto list = b->channels();   // shares the list without holding a channel
        EXPECT_FALSE(DSPSignalBuffer::isExclusive(b));
    }
    EXPECT_TRUE(DSPSignalBuffer::isExclusive(b));
}
