#pragma once
// A fixed matrix of gains from source channels to mix channels. Folds are made once (off the audio
// thread) and then only read: foldChannels is safe on the audio thread (no allocation, no lock).
#include "platform/audio/PLAudioChannelLayout.h"

#include <QList>

#include <memory>
#include <optional>
#include <vector>

class PLAudioChannelFold {
public:
    static constexpr int kMaxSourceChannels = 1024;
    static constexpr int kMaxMixChannels = 8;

    // Channels that both layouts name go straight across; named channels the mix lacks are
    // spread onto its front pair; unnamed ones wrap onto the mix channels in order. None when
    // either side has no channels or too many. `level` is kept for callers (they pass 0).
    static std::shared_ptr<const PLAudioChannelFold> foldFromChannelLayout(
        const std::optional<PLAudioChannelLayout>& sourceLayout, int channelCount,
        const PLAudioChannelLayout& toChannelLayout, int level);
    // One row per mix channel, one gain per source channel; none when the rows are ragged.
    static std::shared_ptr<const PLAudioChannelFold> foldWithGains(const QList<QList<float>>& gains,
                                                                   int sourceChannelCount, int mixChannelCount);
    // The fold `part` of the selected source channels `map` (part's source i is channel map[i]),
    // widened to all `channelCount` source channels; the others get no gain, and so do map
    // entries past the last channel.
    static std::shared_ptr<const PLAudioChannelFold> foldOfSelectedChannels(const PLAudioChannelFold& part, const QList<uint32_t>& map,
                                                                            int channelCount);
    // The selected channels (one or two) folded as mono or stereo onto the mix layout.
    static std::shared_ptr<const PLAudioChannelFold> foldSelectingChannels(const QList<uint32_t>& map, int channelCount,
                                                                           const PLAudioChannelLayout& mixLayout);

    int sourceChannelCount() const { return source_; }
    int mixChannelCount() const { return mix_; }
    // The source planes serve as the mix planes unchanged.
    bool isPassThrough() const;
    bool isEqualToFold(const PLAudioChannelFold& other) const;
    float gainFromSourceChannel(int source, int toMixChannel) const;
    // Writes every mix plane from the source planes (frames samples each).
    void foldChannels(const float* const* source, int frames, float* const* into) const;

private:
    PLAudioChannelFold(int source, int mix);
    int source_ = 0;
    int mix_ = 0;
    std::vector<float> gains_;   // mix-major: gains_[m * source_ + s]
};
