/*
 * Checks the channel functions on descriptions built in memory, without media files. The helpers
 * make a description whose stream and list item agree on format and channel count, so each case
 * varies just the layout, the tag or the count. Most tests run a table of cases, with the case
 * name traced so that a failure tells which row broke.
 */
#include "PLAudioFormatFunctions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kAAC = 0x61616320;   // 'aac '

PLAudioStreamBasicDescription asbd(uint32_t channels, uint32_t format = kAAC, double rate = 48000)
{
    PLAudioStreamBasicDescription d;
    d.sampleRate = rate;
    d.formatID = format;
    d.channelsPerFrame = channels;
    return d;
}

// A description with its own layout (may be empty) and, for compressed formats, one list item.
PLAudioFormatDescription description(uint32_t channels, const QByteArray& layout, uint32_t listTag = 0,
                                     uint32_t format = kAAC)
{
    PLAudioFormatDescription d;
    d.mediaSubType = format;
    d.streamDescription = asbd(channels, format);
    d.channelLayout = layout;
    // Linear PCM gets no list item, so its cases exercise the description's own stream and layout.
    if (format != PLAudioStreamBasicDescription::kFormatLinearPCM)
        d.formatList.append({asbd(channels, format), listTag});
    return d;
}

QByteArray tagged(uint32_t tag) { return PLAudioChannelLayout::withTag(tag).toBytes(); }

// Walks the order in which a tag is chosen: own layout for one or two channels, list tag, own
// layout again, then the channel count.
TEST(PLAudioFormatFunctions, LayoutTagForDescriptions)
{
    using namespace PLChannelLabel;
    struct Case {
        const char* name;
        PLAudioFormatDescription d;
        uint32_t tag;
    };
    // In the first row the list tag 0x660002 also ends in 2 and would qualify, so the row proves
    // that the own layout wins. A list tag of 0 has a count of 0 in its low bits and is refused
    // wherever it appears. The described row is linear PCM, so its six labels must be turned into
    // a tag. The truncated row keeps 8 bytes, fewer than the 12-byte header, and falls back to
    // discrete with 3 channels.
    const Case cases[] = {
        {"stereo keeps its own layout over the list's", description(2, tagged(PLChannelLayoutTag::Stereo), 0x660002),
         PLChannelLayoutTag::Stereo},
        {"mono keeps its own layout", description(1, tagged(PLChannelLayoutTag::Mono), 0x670001), PLChannelLayoutTag::Mono},
        {"six channels take the list's tag", description(6, {}, PLChannelLayoutTag::MPEG_5_1_A), PLChannelLayoutTag::MPEG_5_1_A},
        {"six channels without a usable layout", description(6, {}, 0), PLChannelLayoutTag::DiscreteInOrder | 6},
        {"list tag of another channel count is refused", description(6, {}, PLChannelLayoutTag::Stereo),
         PLChannelLayoutTag::DiscreteInOrder | 6},
        {"discrete list tag is refused", description(4, {}, PLChannelLayoutTag::DiscreteInOrder | 4),
         PLChannelLayoutTag::DiscreteInOrder | 4},
        {"one channel without layout", description(1, {}), PLChannelLayoutTag::Mono},
        {"two channels without layout", description(2, {}), PLChannelLayoutTag::Stereo},
        {"own layout of the wrong count is ignored", description(2, tagged(PLChannelLayoutTag::MPEG_5_1_A)),
         PLChannelLayoutTag::Stereo},
        {"described channels become their tag",
         description(6, PLAudioChannelLayout::withLabels({Left, Right, Center, LFEScreen, LeftSurround, RightSurround}).toBytes(),
                     0, PLAudioStreamBasicDescription::kFormatLinearPCM),
         PLChannelLayoutTag::MPEG_5_1_A},
        {"truncated layout bytes are ignored", description(3, tagged(PLChannelLayoutTag::MPEG_3_0_A).left(8)),
         PLChannelLayoutTag::DiscreteInOrder | 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLAudioLayoutTagForFormatDescription(&c.d), c.tag);
    }
    // No description means 0 channels, which falls in the mono branch.
    EXPECT_EQ(PLAudioLayoutTagForFormatDescription(nullptr), PLChannelLayoutTag::Mono);
}

TEST(PLAudioFormatFunctions, PlayableStreamDescriptionPrefersTheList)
{
    PLAudioFormatDescription d = description(2, {});
    d.formatList.prepend({asbd(0), 0});   // not playable: the next item is the first playable one
    // After the prepend the usable item is at index 1. Only that item has 44100, while the
    // description's own stream stays at 48000, so the rate shows which one was picked.
    d.formatList[1].streamDescription.sampleRate = 44100;
    EXPECT_EQ(PLAudioPlayableStreamDescription(&d)->sampleRate, 44100);

    PLAudioFormatDescription pcm = description(2, {}, 0, PLAudioStreamBasicDescription::kFormatLinearPCM);
    // With an empty list the answer comes from the description's own stream.
    EXPECT_EQ(PLAudioPlayableStreamDescription(&pcm)->channelsPerFrame, 2u);
    EXPECT_FALSE(PLAudioPlayableStreamDescription(nullptr));
    // A count of 0 gives no layout even though the description exists.
    EXPECT_FALSE(PLAudioSourceChannelLayout(&pcm, 0));
}

// Only a layout of channel descriptions with distinct labels and the right count keeps its own
// bytes; the other rows expect the 32-byte discrete form.
TEST(PLAudioFormatFunctions, ReaderLayoutData)
{
    using namespace PLChannelLabel;
    const auto described = PLAudioChannelLayout::withLabels({Left, Right, Center});
    const auto duplicated = PLAudioChannelLayout::withLabels({Left, Left, Center});
    struct Case {
        const char* name;
        std::optional<PLAudioChannelLayout> layout;
        int n;
        QByteArray expected;
    };
    const QByteArray discrete3 = PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | 3).toBytes(32);
    // The last row has no descriptions for 0 channels: the counts match and no label repeats, so
    // the layout passes through instead of being replaced by 32 bytes.
    const Case cases[] = {
        {"distinct descriptions pass as they are", described, 3, described.toBytes()},
        {"a shared label becomes discrete", duplicated, 3, discrete3},
        {"a count that differs becomes discrete", described, 2,
         PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | 2).toBytes(32)},
        {"a tagged layout becomes discrete", PLAudioChannelLayout::withTag(PLChannelLayoutTag::MPEG_3_0_A), 3, discrete3},
        {"no layout", std::nullopt, 3, discrete3},
        {"no channels is the bare header", PLAudioChannelLayout{}, 0, PLAudioChannelLayout{}.toBytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray got = PLAudioReaderLayoutData(c.layout, c.n);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(got.size(), c.expected.size());
    }
    // Three descriptions take 12 + 20 * 3 = 72 bytes; the discrete form's 32 bytes equal a header
    // and one description.
    EXPECT_EQ(described.toBytes().size(), 12 + 20 * 3);
    EXPECT_EQ(discrete3.size(), 32);
}

TEST(PLAudioFormatFunctions, ChannelFoldBounds)
{
    const auto stereo = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
    // One channel above the mix limit of 8.
    const auto nine = PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | 9);
    struct Case {
        const char* name;
        uint32_t sourceChannels;
        std::optional<PLAudioChannelLayout> mix;
        bool made;
    };
    // 1024 and 1025 source channels sit on either side of the limit.
    const Case cases[] = {
        {"stereo to stereo", 2, stereo, true},
        {"5.1 to stereo", 6, stereo, true},
        {"1024 channels", 1024, stereo, true},
        {"no channels", 0, stereo, false},
        {"more than 1024 channels", 1025, stereo, false},
        {"mix of more than 8 channels", 2, nine, false},
        {"no mix layout", 2, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No own layout and a list tag of 0 leave the source without a layout, so these folds are
        // made from the channel count alone.
        const auto d = description(c.sourceChannels, {});
        const auto fold = PLAudioChannelFoldForFormatDescription(&d, c.mix);
        EXPECT_EQ(fold != nullptr, c.made);
        if (fold) {
            EXPECT_EQ(fold->sourceChannelCount(), int(c.sourceChannels));
            // Each row that makes a fold mixes to stereo, hence the fixed 2.
            EXPECT_EQ(fold->mixChannelCount(), 2);
        }
    }
    EXPECT_FALSE(PLAudioChannelFoldForFormatDescription(nullptr, stereo));
}

} // namespace
