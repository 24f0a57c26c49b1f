/*
 * Derives channel facts about an audio track from its format description. The other functions
 * build on the playable stream description, whose channel count decides which layouts and tags are
 * acceptable. The layout lookup then feeds both the tag and the fold, so a change to its
 * acceptance rules reaches both. Nothing is kept between calls.
 */
#include "PLAudioFormatFunctions.h"

#include <QSet>

#include <algorithm>

namespace {

int sourceChannelCount(const PLAudioFormatDescription* description)
{
    const auto asbd = PLAudioPlayableStreamDescription(description);
    // The cap keeps the unsigned count positive as an int: 0xFFFFFFFF becomes 1073741824, not -1.
    // No stream description reads as 0 channels.
    return asbd ? int(std::min<uint32_t>(asbd->channelsPerFrame, 1u << 30)) : 0;
}

const PLAudioFormatListItem& firstPlayableItem(const QList<PLAudioFormatListItem>& list)
{
    // The list must not be empty, because item 0 is the fallback. The result refers into the
    // caller's list and lives only as long as it does.
    const auto index = PLAudioFirstPlayableFormatIndex(list);
    return list[index && *index < list.size() ? *index : 0];
}

bool isGenericTag(uint32_t tag)
{
    // These two tags say where the layout is described, not which layout it is, so they cannot
    // serve as an answer by themselves.
    return tag == PLChannelLayoutTag::UseChannelDescriptions || tag == PLChannelLayoutTag::UseChannelBitmap;
}

} // namespace

std::optional<PLAudioStreamBasicDescription> PLAudioPlayableStreamDescription(const PLAudioFormatDescription* description)
{
    if (!description)
        return std::nullopt;
    if (!description->formatList.isEmpty())
        return firstPlayableItem(description->formatList).streamDescription;
    return description->streamDescription;
}

std::optional<PLAudioChannelLayout> PLAudioSourceChannelLayout(const PLAudioFormatDescription* description, int n)
{
    if (!description || n <= 0)
        return std::nullopt;
    std::optional<PLAudioChannelLayout> own;
    if (description->channelLayout.size() >= PLAudioChannelLayout::kHeaderBytes) {
        own = PLAudioChannelLayout::fromBytes(description->channelLayout);
        // A layout for another number of channels is dropped whole, so it can neither win over the
        // list nor be returned.
        if (own && PLAudioChannelLayoutNumberOfChannels(*own) != n)
            own.reset();
    }
    // A missing stream description counts as not linear PCM, which leaves the format list in use.
    const bool linearPCM = description->streamDescription &&
                           description->streamDescription->formatID == PLAudioStreamBasicDescription::kFormatLinearPCM;
    if (!linearPCM && !description->formatList.isEmpty()) {
        const PLAudioFormatListItem& item = firstPlayableItem(description->formatList);
        const uint32_t T = item.channelLayoutTag;
        // The low 16 bits of a tag hold its channel count, so for n = 6 a tag ending in 0x0006 can
        // pass and one ending in 0x0002 cannot. Discrete tags are refused because they name no
        // speaker positions.
        const bool accepted = item.streamDescription.channelsPerFrame == uint32_t(n) &&
                              T < PLChannelLayoutTag::Unknown && (T & 0xFFFF) == uint32_t(n) &&
                              (T < PLChannelLayoutTag::DiscreteInOrder || T - PLChannelLayoutTag::DiscreteInOrder > 0xFFFF) &&
                              !isGenericTag(T);
        // A valid mono or stereo layout of the description's own wins over the list's tag.
        if (accepted && !(n <= 2 && own))
            return PLAudioChannelLayout::withTag(T);
    }
    return own;
}

QByteArray PLAudioReaderLayoutData(const std::optional<PLAudioChannelLayout>& layout, int n)
{
    if (layout && layout->tag == PLChannelLayoutTag::UseChannelDescriptions && layout->descriptions.size() == n) {
        QSet<uint32_t> seen;
        bool unique = true;
        for (const auto& d : layout->descriptions) {
            if (seen.contains(d.label))
                unique = false;
            seen.insert(d.label);
        }
        // Duplicate labels would leave two channels indistinguishable, so they fall through to the
        // discrete layout.
        if (unique)
            return layout->toBytes();
    }
    return PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | uint32_t(std::max(n, 0) & 0xFFFF)).toBytes(32);
}

uint32_t PLAudioLayoutTagForFormatDescription(const PLAudioFormatDescription* description)
{
    const int n = sourceChannelCount(description);
    if (n > 0) {
        if (const auto layout = PLAudioSourceChannelLayout(description, n)) {
            if (!isGenericTag(layout->tag))
                return layout->tag;
            // A generic tag is resolved through the layout's byte form, and the tag found counts
            // only if its low 16 bits equal n.
            if (const auto copy = PLAudioChannelLayout::fromBytes(layout->toBytes(32))) {
                const auto tag = PLAudioChannelLayoutTagForLayout(*copy);
                if (tag && !isGenericTag(*tag) && (*tag & 0xFFFF) == uint32_t(n))
                    return *tag;
            }
        }
    }
    // Also reached with 0 channels, so a null description ends as mono.
    if (n < 2)
        return PLChannelLayoutTag::Mono;
    if (n == 2)
        return PLChannelLayoutTag::Stereo;
    return PLChannelLayoutTag::DiscreteInOrder | uint32_t(n & 0xFFFF);
}

std::shared_ptr<const PLAudioChannelFold> PLAudioChannelFoldForFormatDescription(
    const PLAudioFormatDescription* description, const std::optional<PLAudioChannelLayout>& mixLayout)
{
    const int n = sourceChannelCount(description);
    if (n < 1 || n > PLAudioChannelFold::kMaxSourceChannels || !mixLayout)
        return nullptr;
    const int m = PLAudioChannelLayoutNumberOfChannels(*mixLayout);
    if (m < 1 || m > PLAudioChannelFold::kMaxMixChannels)
        return nullptr;
    // The source layout may be none here; the channel count is passed separately.
    return PLAudioChannelFold::foldFromChannelLayout(PLAudioSourceChannelLayout(description, n), n, *mixLayout, 0);
}
