/*
 * Pins down the routing factories, the channel and layout queries, equality with hash and
 * description, and the map made for audio threads. Expected tags and modes are mostly written as
 * raw numbers, so a changed constant shows up as a failure instead of moving both sides together.
 * Tables drive the first and last test, with the case name printed on failure.
 */
#include "platform/audio/PLAudioOutputRouting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Dest = QList<uint32_t>;
}

TEST(PLAudioOutputRouting, Constructors)
{
    struct Case {
        const char* what;
        std::shared_ptr<const PLAudioOutputRouting> routing;
        int64_t mode;
        uint32_t tag;
        Dest dest;
    };
    const Case cases[] = {
        {"default", PLAudioOutputRouting::deviceDefaultRouting(), 0, 0x650002, {0, 1}},
        {"mono", PLAudioOutputRouting::monoRoutingToChannel(3), 1, 0x640001, {3}},
        {"stereo", PLAudioOutputRouting::stereoRoutingToLeftChannel(4, 5), 2, 0x650002, {4, 5}},
        {"5.1 from 2", PLAudioOutputRouting::layoutRoutingWithTag(PLChannelLayoutTag::MPEG_5_1_A, 2), 3,
         PLChannelLayoutTag::MPEG_5_1_A, {2, 3, 4, 5, 6, 7}},
        {"8 discrete", PLAudioOutputRouting::layoutRoutingWithTag(0x930008, 0), 3, 0x930008, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        // Fatal on null, because the checks below dereference the routing.
        ASSERT_NE(c.routing, nullptr) << c.what;
        EXPECT_EQ(c.routing->mode(), c.mode) << c.what;
        EXPECT_EQ(c.routing->layoutTag(), c.tag) << c.what;
        EXPECT_EQ(c.routing->destinationChannels(), c.dest) << c.what;
        EXPECT_EQ(c.routing->mixChannelCount(), uint32_t(c.dest.size())) << c.what;
    }
    // Both sides of the accepted range: a count of 0 in the low 16 bits, then 9, one more than a
    // routing map can hold.
    EXPECT_EQ(PLAudioOutputRouting::layoutRoutingWithTag(0x930000, 0), nullptr);   // no channels
    EXPECT_EQ(PLAudioOutputRouting::layoutRoutingWithTag(0x930009, 0), nullptr);   // above 8
}

TEST(PLAudioOutputRouting, ChannelsAndLayouts)
{
    const auto r = PLAudioOutputRouting::stereoRoutingToLeftChannel(4, 5);
    EXPECT_EQ(r->maxDestinationChannel(), 5u);
    EXPECT_TRUE(r->isSatisfiedByChannelCount(6));
    // The highest channel is 5, so a device with channels 0 to 3 lacks both destinations.
    EXPECT_FALSE(r->isSatisfiedByChannelCount(4));
    // Built through the constructor, which accepts an empty list; the factories that return a
    // routing give it at least one destination.
    EXPECT_EQ(PLAudioOutputRouting(1, 0x640001, {}).maxDestinationChannel(), 0u);
    EXPECT_EQ(r->mixChannelLayout().tag, 0x650002u);

    const auto mono = PLAudioOutputRouting::monoRoutingToChannel(0);
    EXPECT_TRUE(r->hasSameMixLayoutAsRouting(nullptr));   // no routing means stereo
    EXPECT_FALSE(mono->hasSameMixLayoutAsRouting(nullptr));
    EXPECT_FALSE(mono->hasSameMixLayoutAsRouting(r.get()));
    // Channels 4 and 5 against 0 and 1: only the tag matters here, not where the mix lands.
    EXPECT_TRUE(r->hasSameMixLayoutAsRouting(PLAudioOutputRouting::deviceDefaultRouting().get()));
}

TEST(PLAudioOutputRouting, Equality)
{
    const PLAudioOutputRouting a(2, 0x650002, {0, 1});
    const PLAudioOutputRouting same(2, 0x650002, {0, 1});
    const PLAudioOutputRouting otherMode(0, 0x650002, {0, 1});
    // Same channels in swapped order, which sends left to the right output, so it must not compare
    // equal.
    const PLAudioOutputRouting otherDest(2, 0x650002, {1, 0});
    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_TRUE(a.isEqual(&same));
    EXPECT_EQ(a.hash(), same.hash());
    EXPECT_FALSE(a.isEqual(&otherMode));
    EXPECT_FALSE(a.isEqual(&otherDest));
    EXPECT_FALSE(a.isEqual(nullptr));
    // The tag prints in decimal: 0x650002 is 101 × 65536 + 2 = 6619138.
    EXPECT_EQ(a.description(), QStringLiteral("<PLAudioOutputRouting mode 2 tag 6619138 dest 0,1>"));
}

TEST(PLAudioOutputRouting, RoutingMap)
{
    struct Case {
        const char* what;
        std::shared_ptr<const PLAudioOutputRouting> routing;
        uint32_t count;
        std::vector<int32_t> dest;
    };
    // The first two cases must keep the map's stereo default. The mono case shows that the default
    // 1 in the second slot is cleared, and the ten-channel case that destinations past the eighth
    // are dropped while the order stays.
    const Case cases[] = {
        {"none", nullptr, 2, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"no destinations", std::make_shared<PLAudioOutputRouting>(3, 0x930000, Dest{}), 2, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"mono", PLAudioOutputRouting::monoRoutingToChannel(7), 1, {7, 0, 0, 0, 0, 0, 0, 0}},
        {"ten", std::make_shared<PLAudioOutputRouting>(3, 0x93000A, Dest{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), 8,
         {9, 8, 7, 6, 5, 4, 3, 2}},
    };
    for (const Case& c : cases) {
        const PLAudioRoutingMap map = PLAudioRoutingMapFromRouting(c.routing.get());
        EXPECT_EQ(map.mixChannelCount, c.count) << c.what;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(map.destChannels[i], c.dest[size_t(i)]) << c.what << " " << i;
    }
}
