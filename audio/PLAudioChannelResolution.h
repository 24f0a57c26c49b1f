#pragma once
// What resolving a channel selection against a concrete device gave: the selection asked for,
// the one in force (a fallback when the device cannot honour the request, status 1), how the mix
// sits on the device's output channels (null: the device's default mapping) and, for inputs, the
// device channels to take (empty: all in order) and the stream's layout tag.
// Made and filled by the resolver, then shared read-only: any thread.
#include "audio/PLAudioChannelSelection.h"

#include <QList>

#include <cstdint>
#include <memory>

class PLAudioOutputRouting;

class PLAudioChannelResolution {
public:
    static constexpr int64_t statusHonoured = 0;
    static constexpr int64_t statusFallback = 1;

    PLAudioChannelResolution(int64_t status, PLAudioChannelSelection::Ptr requested,
                             PLAudioChannelSelection::Ptr effective,
                             std::shared_ptr<const PLAudioOutputRouting> outputRouting);

    // What a selection (never null) gives against a device of `count` channels: the selection's
    // resolutionForOutputChannelCount and resolutionForInputChannelCount.
    using Selection = PLAudioChannelSelection::Ptr;
    static std::shared_ptr<PLAudioChannelResolution> forOutputChannelCount(const Selection& selection, uint64_t count,
                                                                           uint32_t sourceLayoutTag);
    static std::shared_ptr<PLAudioChannelResolution> forInputChannelCount(const Selection& selection, uint64_t count,
                                                                          uint32_t automaticLayoutTag);

    uint32_t inputLayoutTag() const { return inputLayoutTag_; }
    void setInputLayoutTag(uint32_t tag) { inputLayoutTag_ = tag; }
    int64_t status() const { return status_; }
    const PLAudioChannelSelection::Ptr& requested() const { return requested_; }
    const PLAudioChannelSelection::Ptr& effective() const { return effective_; }
    const std::shared_ptr<const PLAudioOutputRouting>& outputRouting() const { return outputRouting_; }
    // Null: every input channel in order.
    const std::shared_ptr<const QList<uint32_t>>& inputChannelMap() const { return inputChannelMap_; }
    void setInputChannelMap(std::shared_ptr<const QList<uint32_t>> map) { inputChannelMap_ = std::move(map); }

private:
    uint32_t inputLayoutTag_ = 0;
    int64_t status_;
    PLAudioChannelSelection::Ptr requested_;
    PLAudioChannelSelection::Ptr effective_;
    std::shared_ptr<const PLAudioOutputRouting> outputRouting_;
    std::shared_ptr<const QList<uint32_t>> inputChannelMap_;
};
