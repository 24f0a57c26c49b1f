/*
 * Builds gain matrices from channel labels, from a table of gains or from a selection of channels,
 * and applies them to planar samples. The label path turns both layouts into label lists of exact
 * length, then takes one of four cases: mono mix, mono source, straight copy, or channel by
 * channel. The selection path makes a small fold for the chosen channels and widens it through
 * foldWithGains. Counts out of range give nullptr instead of a fold, so callers must check the
 * result.
 */
#include "PLAudioChannelFold.h"

#include <algorithm>

namespace {

// One over the square root of two. A channel sent to both sides at this gain keeps its power:
// 0.7071 squared, twice, is 1.
constexpr float kMinus3dB = 0.70710678f;

// Labels with any of the upper 16 bits set count as unnamed: 0x10000 shifted by 16 is 1, so it is
// not matched by label.
bool isNamed(uint32_t label)
{
    return label != PLChannelLabel::Unknown && label != PLChannelLabel::Unused && (label >> 16) == 0;
}

// Lets a mono channel and a center channel match each other.
uint32_t normalised(uint32_t label) { return label == PLChannelLabel::Mono ? PLChannelLabel::Center : label; }

// The result has exactly count entries. A layout that is absent or describes another number of
// channels is ignored as a whole, and every channel becomes Unknown.
QList<uint32_t> labelsFor(const std::optional<PLAudioChannelLayout>& layout, int count)
{
    QList<uint32_t> labels;
    if (layout && PLAudioChannelLayoutNumberOfChannels(*layout) == count)
        labels = PLAudioChannelLayoutLabels(*layout);
    if (labels.size() != count)
        labels = QList<uint32_t>(count, PLChannelLabel::Unknown);
    for (uint32_t& l : labels)
        l = normalised(l);
    return labels;
}

bool isLeftSide(uint32_t l)
{
    using namespace PLChannelLabel;
    return l == LeftSurround || l == LeftCenter || l == LeftSurroundDirect || l == RearSurroundLeft;
}

bool isRightSide(uint32_t l)
{
    using namespace PLChannelLabel;
    return l == RightSurround || l == RightCenter || l == RightSurroundDirect || l == RearSurroundRight;
}

} // namespace

// Gains start at zero, so the builders write only the connections they want. Both callers check
// the limits first, which keeps the product at 1024 * 8 or less.
PLAudioChannelFold::PLAudioChannelFold(int source, int mix) : source_(source), mix_(mix), gains_(size_t(source * mix), 0.f)
{
}

std::shared_ptr<const PLAudioChannelFold> PLAudioChannelFold::foldFromChannelLayout(
    const std::optional<PLAudioChannelLayout>& sourceLayout, int channelCount, const PLAudioChannelLayout& toChannelLayout,
    int level)
{
    (void)level;
    const int n = channelCount;
    const int m = PLAudioChannelLayoutNumberOfChannels(toChannelLayout);
    if (n < 1 || n > kMaxSourceChannels || m < 1 || m > kMaxMixChannels)
        return nullptr;
    const QList<uint32_t> src = labelsFor(sourceLayout, n);
    const QList<uint32_t> mix = labelsFor(toChannelLayout, m);
    std::shared_ptr<PLAudioChannelFold> fold(new PLAudioChannelFold(n, m));
    // Overwrites and does not add, which the last pass below relies on to replace a gain of 1 by a
    // share.
    auto set = [&](int s, int mc, float g) { fold->gains_[size_t(mc * n + s)] = g; };

    const int mixLeft = int(mix.indexOf(PLChannelLabel::Left));
    const int mixRight = int(mix.indexOf(PLChannelLabel::Right));
    const int mixCenter = int(mix.indexOf(PLChannelLabel::Center));
    const bool frontPair = mixLeft >= 0 && mixRight >= 0;
    const bool anyNamed = std::any_of(src.begin(), src.end(), isNamed);

    if (m == 1) {
        // An average, whatever the labels: two channels get 0.5 each, so full-scale input can't
        // exceed full scale.
        for (int s = 0; s < n; ++s)
            set(s, 0, 1.f / float(n));
    } else if (n == 1) {
        // A single source goes to the center if there is one, else at full gain to both front
        // channels, else to the first channel.
        if (mixCenter >= 0)
            set(0, mixCenter, 1.f);
        else if (frontPair) {
            set(0, mixLeft, 1.f);
            set(0, mixRight, 1.f);
        } else
            set(0, 0, 1.f);
    } else if (n == m && (!anyNamed || src == mix)) {
        // Equal counts map by position when the source names nothing or both sides have the same
        // labels in the same order. The same labels in another order are matched by name below.
        for (int s = 0; s < n; ++s)
            set(s, s, 1.f);
    } else {
        // For example, onto a left and right mix: Left and Right pass at 1, LeftSurround goes to
        // the left at 0.7071, and Center goes to both at 0.7071.
        for (int s = 0; s < n; ++s) {
            const uint32_t l = src[s];
            const int same = isNamed(l) ? int(mix.indexOf(l)) : -1;
            if (same >= 0) {
                set(s, same, 1.f);
            } else if (isNamed(l) && frontPair) {
                if (l == PLChannelLabel::LFEScreen)
                    continue;   // no low-frequency channel to fold into
                if (isLeftSide(l))
                    set(s, mixLeft, kMinus3dB);
                else if (isRightSide(l))
                    set(s, mixRight, kMinus3dB);
                else {
                    set(s, mixLeft, kMinus3dB);
                    set(s, mixRight, kMinus3dB);
                }
            } else {
                set(s, s % m, 1.f);
            }
        }
        // Unnamed channels that wrap share their mix channel: each gets 1/k of it, so that many
        // in-phase channels (a 32-channel track) don't add up far past full scale.
        std::vector<int> wrapped(size_t(m), 0);
        // The condition picks out exactly the channels that took the wrapping branch above, so the
        // two must change together. With 3 unnamed channels onto 2, channels 0 and 2 share mix
        // channel 0 at 0.5 each, and channel 1 keeps its gain of 1.
        for (int s = 0; s < n; ++s)
            if (!(isNamed(src[s]) && (mix.indexOf(src[s]) >= 0 || frontPair)))
                ++wrapped[size_t(s % m)];
        for (int s = 0; s < n; ++s)
            if (!(isNamed(src[s]) && (mix.indexOf(src[s]) >= 0 || frontPair)) && wrapped[size_t(s % m)] > 1)
                set(s, s % m, 1.f / float(wrapped[size_t(s % m)]));
    }
    return fold;
}

std::shared_ptr<const PLAudioChannelFold> PLAudioChannelFold::foldWithGains(const QList<QList<float>>& gains,
                                                                            int sourceChannelCount, int mixChannelCount)
{
    if (sourceChannelCount < 1 || sourceChannelCount > kMaxSourceChannels || mixChannelCount < 1 ||
        mixChannelCount > kMaxMixChannels || gains.size() != mixChannelCount)
        return nullptr;
    std::shared_ptr<PLAudioChannelFold> fold(new PLAudioChannelFold(sourceChannelCount, mixChannelCount));
    for (int m = 0; m < mixChannelCount; ++m) {
        if (gains[m].size() != sourceChannelCount)
            return nullptr;
        for (int s = 0; s < sourceChannelCount; ++s)
            fold->gains_[size_t(m * sourceChannelCount + s)] = gains[m][s];
    }
    return fold;
}

bool PLAudioChannelFold::isPassThrough() const
{
    if (source_ != mix_)
        return false;
    // Exact comparison is right here: the straight case stores exactly 1 and 0, and a gain that is
    // merely close must still be applied.
    for (int m = 0; m < mix_; ++m)
        for (int s = 0; s < source_; ++s)
            if (gains_[size_t(m * source_ + s)] != (m == s ? 1.f : 0.f))
                return false;
    return true;
}

bool PLAudioChannelFold::isEqualToFold(const PLAudioChannelFold& other) const
{
    return source_ == other.source_ && mix_ == other.mix_ && gains_ == other.gains_;
}

float PLAudioChannelFold::gainFromSourceChannel(int source, int toMixChannel) const
{
    if (source < 0 || source >= source_ || toMixChannel < 0 || toMixChannel >= mix_)
        return 0.f;
    return gains_[size_t(toMixChannel * source_ + source)];
}

void PLAudioChannelFold::foldChannels(const float* const* source, int frames, float* const* into) const
{
    for (int m = 0; m < mix_; ++m) {
        float* out = into[m];
        // Cleared first because the sources are added up below. An output plane must therefore not
        // be one of the source planes. A negative frame count writes nothing.
        std::fill(out, out + std::max(frames, 0), 0.f);
        for (int s = 0; s < source_; ++s) {
            const float g = gains_[size_t(m * source_ + s)];
            // Skips the work, and leaves a source plane unread where it contributes nothing.
            if (g == 0.f)
                continue;
            const float* in = source[s];
            for (int f = 0; f < frames; ++f)
                out[f] += g * in[f];
        }
    }
}

std::shared_ptr<const PLAudioChannelFold> PLAudioChannelFold::foldOfSelectedChannels(const PLAudioChannelFold& part, const QList<uint32_t>& map, int c)
{
    const int mix = part.mixChannelCount();
    QList<QList<float>> gains(mix, QList<float>(c, 0.f));
    for (int i = 0; i < map.size() && i < part.sourceChannelCount(); ++i) {
        // Entries past the last channel are dropped; the other entries keep their gains and are
        // not scaled up.
        if (map[i] >= uint32_t(c))
            continue;
        // Added up, because the map may name a channel twice: {3, 3} onto mono gives 0.5 + 0.5, so
        // channel 3 gets 1.
        for (int j = 0; j < mix; ++j)
            gains[j][int(map[i])] += part.gainFromSourceChannel(i, j);
    }
    return foldWithGains(gains, c, mix);
}

std::shared_ptr<const PLAudioChannelFold> PLAudioChannelFold::foldSelectingChannels(const QList<uint32_t>& map, int c, const PLAudioChannelLayout& mixLayout)
{
    if (map.isEmpty() || map.size() > 2 || c <= 0)
        return nullptr;
    // The chosen channels are treated as plain mono or stereo, whatever their labels in the
    // source. One channel onto a left and right mix is thus heard on both sides at full gain.
    const auto layout = PLAudioChannelLayout::withTag(map.size() == 1 ? PLChannelLayoutTag::Mono : PLChannelLayoutTag::Stereo);
    auto part = PLAudioChannelFold::foldFromChannelLayout(layout, int(map.size()), mixLayout, 0);
    return part ? foldOfSelectedChannels(*part, map, c) : nullptr;
}
