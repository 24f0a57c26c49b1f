/*
 * Checks channel folding (one gain per source and mix channel) and the layout values it starts
 * from, against small tables worked out by hand. Folds made from layouts or from selected channels
 * are compared with folds made from plain gains, so foldWithGains acts as the reference. One test
 * runs samples through foldChannels; the rest of the fold tests look at gains alone. The layout
 * tests cover the byte form, the channel count and the tag query without any fold.
 */
#include "PLAudioChannelFold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace PLChannelLabel;

// Each row is checked three ways: gain by gain, by its pass-through flag, and as a whole against a
// fold made from the same table. The flag is expected only where the gains are the identity.
TEST(PLAudioChannelFold, GainsForCommonLayouts)
{
    const auto mono = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono);
    const auto stereo = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
    const auto surround = PLAudioChannelLayout::withTag(PLChannelLayoutTag::MPEG_5_1_A);
    // One over the square root of two, about -3 dB: the gain at which centre and surrounds join
    // the front pair. In the 5.1 row the left mix is L + h*C + h*Ls, and the LFE column is 0 on
    // both sides. The sum isn't scaled down, so three full-scale in-phase channels would reach
    // about 2.41.
    const float h = 0.70710678f;
    struct Case {
        const char* name;
        // Without a layout the channels have no names, so only sourceCount is left to place them
        // by.
        std::optional<PLAudioChannelLayout> source;
        int sourceCount;
        PLAudioChannelLayout mix;
        QList<QList<float>> gains;   // per mix channel, per source channel
        bool passThrough;
    };
    // Unnamed channels wrap round the mix by index. With three into stereo, sources 0 and 2 meet
    // on the left at 0.5 each, while source 1 has the right to itself and keeps gain 1. A mix
    // wider than the source leaves its extra channels silent, as the four zero rows for 5.1 show.
    const Case cases[] = {
        {"stereo to stereo", stereo, 2, stereo, {{1, 0}, {0, 1}}, true},
        {"unnamed pair to stereo", std::nullopt, 2, stereo, {{1, 0}, {0, 1}}, true},
        {"mono to stereo", mono, 1, stereo, {{1}, {1}}, false},
        {"stereo to mono", stereo, 2, mono, {{0.5f, 0.5f}}, false},
        {"5.1 to stereo", surround, 6, stereo, {{1, 0, h, 0, h, 0}, {0, 1, h, 0, 0, h}}, false},
        // Wrapped channels share their mix channel, so in-phase channels keep the level of one.
        {"four unnamed to stereo wrap", std::nullopt, 4, stereo, {{0.5f, 0, 0.5f, 0}, {0, 0.5f, 0, 0.5f}}, false},
        {"three unnamed to stereo wrap", std::nullopt, 3, stereo, {{0.5f, 0, 0.5f}, {0, 1, 0}}, false},
        {"stereo into 5.1", stereo, 2, surround, {{1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fold = PLAudioChannelFold::foldFromChannelLayout(c.source, c.sourceCount, c.mix, 0);
        // An ASSERT, because the lines below dereference the fold.
        ASSERT_TRUE(fold);
        ASSERT_EQ(fold->mixChannelCount(), c.gains.size());
        ASSERT_EQ(fold->sourceChannelCount(), c.sourceCount);
        // The table is indexed mix channel first, while gainFromSourceChannel takes the source
        // channel first.
        for (int m = 0; m < c.gains.size(); ++m)
            for (int s = 0; s < c.sourceCount; ++s)
                EXPECT_FLOAT_EQ(fold->gainFromSourceChannel(s, m), c.gains[m][s]) << m << "," << s;
        EXPECT_EQ(fold->isPassThrough(), c.passThrough);
        const auto same = PLAudioChannelFold::foldWithGains(c.gains, c.sourceCount, int(c.gains.size()));
        ASSERT_TRUE(same);
        EXPECT_TRUE(fold->isEqualToFold(*same));
    }
}

// Bad channel counts and malformed gain tables give no fold, while a bad index into a good fold
// gives silence.
TEST(PLAudioChannelFold, RefusesEmptyOrOversizedSides)
{
    const auto stereo = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
    EXPECT_FALSE(PLAudioChannelFold::foldFromChannelLayout(std::nullopt, 0, stereo, 0));
    // One more channel than a layout's kMaxDescriptions of 1024.
    EXPECT_FALSE(PLAudioChannelFold::foldFromChannelLayout(std::nullopt, 1025, stereo, 0));
    // The low 16 bits of the tag carry the count, so this mix has nine channels.
    EXPECT_FALSE(PLAudioChannelFold::foldFromChannelLayout(
        std::nullopt, 2, PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | 9), 0));
    // A default layout is described by its descriptions and has none, which makes a mix of zero
    // channels.
    EXPECT_FALSE(PLAudioChannelFold::foldFromChannelLayout(std::nullopt, 2, PLAudioChannelLayout{}, 0));
    EXPECT_FALSE(PLAudioChannelFold::foldWithGains({{1, 0}, {0}}, 2, 2));   // ragged rows
    EXPECT_FALSE(PLAudioChannelFold::foldWithGains({{1}}, 1, 2));          // too few rows
    const auto fold = PLAudioChannelFold::foldFromChannelLayout(stereo, 2, stereo, 0);
    // Both sides have channels 0 and 1, so -1 and 2 lie just outside; the answer is gain 0 and not
    // a read beyond the table.
    EXPECT_EQ(fold->gainFromSourceChannel(-1, 0), 0.f);
    EXPECT_EQ(fold->gainFromSourceChannel(0, 2), 0.f);
}

// One or two selected channels of a wider source go to the mix as mono or stereo; the rest of the
// source is silent, and selections that name no usable channel give no fold.
TEST(PLAudioChannelFold, SelectedChannelsOfAWiderSource)
{
    const auto mono = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono);
    const auto stereo = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
    struct Case {
        const char* name;
        // Entry m names the source channel for mix channel m when the mix is stereo. A single
        // entry feeds both sides, and a pair into mono is averaged.
        QList<uint32_t> map;
        int sourceCount;
        PLAudioChannelLayout mix;
        QList<QList<float>> gains;   // per mix channel, per source channel; empty: no fold
    };
    // In the row {1, 7} the source has channels 0 and 1 only: the left mix takes channel 1, and
    // the right stays silent instead of the whole fold being refused. A map of no entries or of
    // three is refused, as is a source without channels.
    const Case cases[] = {
        {"a pair of six to stereo", {4, 5}, 6, stereo, {{0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},
        {"a swapped pair", {1, 0}, 2, stereo, {{0, 1}, {1, 0}}},
        {"one channel on both sides", {2}, 4, stereo, {{0, 0, 1, 0}, {0, 0, 1, 0}}},
        {"a pair to a mono mix", {0, 3}, 4, mono, {{0.5f, 0, 0, 0.5f}}},
        {"a channel past the source is silent", {1, 7}, 2, stereo, {{0, 1}, {0, 0}}},
        {"no channel", {}, 2, stereo, {}},
        {"three channels", {0, 1, 2}, 4, stereo, {}},
        {"no source channels", {0}, 0, stereo, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fold = PLAudioChannelFold::foldSelectingChannels(c.map, c.sourceCount, c.mix);
        // An empty table marks a selection that must be refused, so there are no gains left to
        // compare.
        if (c.gains.isEmpty()) {
            EXPECT_FALSE(fold);
            continue;
        }
        ASSERT_TRUE(fold);
        const auto expected = PLAudioChannelFold::foldWithGains(c.gains, c.sourceCount, int(c.gains.size()));
        ASSERT_TRUE(expected);
        EXPECT_TRUE(fold->isEqualToFold(*expected));
    }
}

// The gains are powers of two and the samples small integers, so the results are exact and can be
// compared with ==. Frame 0 is 0.5*1 + 0.25*4 = 1.5, frame 1 is 1 + 2 = 3, and frame 2 is 1.5 + 3
// = 4.5.
TEST(PLAudioChannelFold, FoldsPlanes)
{
    const auto fold = PLAudioChannelFold::foldWithGains({{0.5f, 0.25f}}, 2, 1);
    const std::vector<float> left{1, 2, 3}, right{4, 8, 12};
    // Starting from -1 shows that the fold overwrites its target: adding to it would give 0.5 in
    // frame 0.
    std::vector<float> out(3, -1.f);
    const float* src[] = {left.data(), right.data()};
    float* dst[] = {out.data()};
    fold->foldChannels(src, 3, dst);
    EXPECT_EQ(out, (std::vector<float>{1.5f, 3, 4.5f}));
}

TEST(PLAudioChannelLayout, BytesRoundTripAndBadBytes)
{
    auto layout = PLAudioChannelLayout::withLabels({Left, Right, LFEScreen});
    // A non-zero coordinate in the last description makes the round trip cover the far end of the
    // bytes too.
    layout.descriptions[2].coordinates[1] = 0.5f;
    const QByteArray bytes = layout.toBytes();
    ASSERT_EQ(bytes.size(), 12 + 3 * 20);
    const auto back = PLAudioChannelLayout::fromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == layout);
    EXPECT_EQ(PLAudioChannelLayoutNumberOfChannels(*back), 3);

    EXPECT_FALSE(PLAudioChannelLayout::fromBytes(bytes.left(11)));                 // short header
    // 71 bytes, one short of the 72 that the header's count of three calls for.
    EXPECT_FALSE(PLAudioChannelLayout::fromBytes(bytes.left(12 + 2 * 20 + 19)));   // short description
    // Overwrites the count at offset 8, after tag and bitmap, with a number far above the limit
    // while no description follows.
    QByteArray huge = PLAudioChannelLayout{}.toBytes();
    const uint32_t many = 0x7FFFFFFF;
    std::memcpy(huge.data() + 8, &many, 4);
    EXPECT_FALSE(PLAudioChannelLayout::fromBytes(huge));
    // A tag-only layout takes 12 bytes; the other 20 are zero fill.
    EXPECT_EQ(PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo).toBytes(32).size(), 32);
}

// The same channels can be given by tag, bitmap or labels, and the queries must agree on them. The
// tag query depends on order: Left, Right is Stereo, but Right, Left has no named tag.
TEST(PLAudioChannelLayout, ChannelCountsAndTags)
{
    struct Case {
        const char* name;
        PLAudioChannelLayout layout;
        int channels;
        std::optional<uint32_t> tag;
    };
    PLAudioChannelLayout bitmap;
    bitmap.tag = PLChannelLayoutTag::UseChannelBitmap;
    bitmap.bitmap = 0x3;   // left and right
    const Case cases[] = {
        {"stereo tag", PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo), 2, PLChannelLayoutTag::Stereo},
        {"discrete tag", PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | 5), 5,
         PLChannelLayoutTag::DiscreteInOrder | 5},
        {"bitmap", bitmap, 2, PLChannelLayoutTag::Stereo},
        {"mono label", PLAudioChannelLayout::withLabels({Mono}), 1, PLChannelLayoutTag::Mono},
        {"labels in 5.1 order", PLAudioChannelLayout::withLabels({Left, Right, Center, LFEScreen, LeftSurround, RightSurround}),
         6, PLChannelLayoutTag::MPEG_5_1_A},
        {"labels in no named order", PLAudioChannelLayout::withLabels({Right, Left}), 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLAudioChannelLayoutNumberOfChannels(c.layout), c.channels);
        EXPECT_EQ(PLAudioChannelLayoutTagForLayout(c.layout), c.tag);
    }
}

} // namespace
