#pragma once
// How mixed audio is placed on an output device: the mix layout (mono, stereo or a channel layout
// tag) and, for each mix channel in order, the device channel that carries it. Immutable: shared
// freely between threads; owners swap whole objects. Audio threads never touch the object, only
// the plain PLAudioRoutingMap copied from it.
#include "platform/audio/PLAudioChannelLayout.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// Copied by value onto the audio thread. Entries past the count are 0.
struct PLAudioRoutingMap {
    static constexpr uint32_t kMaxChannels = 8;
    uint32_t mixChannelCount = 2;
    int32_t destChannels[kMaxChannels] = {0, 1, 0, 0, 0, 0, 0, 0};
    bool operator==(const PLAudioRoutingMap&) const = default;
};

class PLAudioOutputRouting {
public:
    enum Mode : int64_t { DeviceDefault = 0, Mono = 1, Stereo = 2, ChannelLayout = 3 };

    // No validation of the values.
    PLAudioOutputRouting(int64_t mode, uint32_t layoutTag, const QList<uint32_t>& destinationChannels);

    // Stereo onto device channels 0 and 1.
    static std::shared_ptr<const PLAudioOutputRouting> deviceDefaultRouting();
    static std::shared_ptr<const PLAudioOutputRouting> monoRoutingToChannel(uint32_t channel);
    static std::shared_ptr<const PLAudioOutputRouting> stereoRoutingToLeftChannel(uint32_t left, uint32_t rightChannel);
    // The tag's channels onto consecutive device channels from `baseChannel`; null unless the tag
    // names 1 to 8 channels.
    static std::shared_ptr<const PLAudioOutputRouting> layoutRoutingWithTag(uint32_t tag, uint32_t baseChannel);

    int64_t mode() const { return mode_; }
    uint32_t layoutTag() const { return layoutTag_; }
    const QList<uint32_t>& destinationChannels() const { return destinationChannels_; }
    uint32_t mixChannelCount() const { return uint32_t(destinationChannels_.size()); }
    // 0 when there are no destinations.
    uint32_t maxDestinationChannel() const;
    // The device has the highest channel used.
    bool isSatisfiedByChannelCount(uint32_t channelCount) const;
    PLAudioChannelLayout mixChannelLayout() const;
    // Same tag; with no other routing, whether this one is stereo (no routing means stereo).
    bool hasSameMixLayoutAsRouting(const PLAudioOutputRouting* other) const;

    bool isEqual(const PLAudioOutputRouting* other) const;
    bool operator==(const PLAudioOutputRouting& other) const { return isEqual(&other); }
    size_t hash() const;
    QString description() const;

private:
    const int64_t mode_;
    const uint32_t layoutTag_;
    const QList<uint32_t> destinationChannels_;
};

// Any thread that holds the routing: stereo onto channels 0 and 1 without a routing or without
// destinations, else the first (at most 8) destinations.
PLAudioRoutingMap PLAudioRoutingMapFromRouting(const PLAudioOutputRouting* routing);
