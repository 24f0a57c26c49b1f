#pragma once
// What a layer audio stage pulls its sound from: a movie player holder or a live-input provider.
// The stage tells it the output's format and routing when the output is (re)applied, asks whether
// it has audio and what its own channel layout is, and pulls one buffer per output cycle.
// Threads: renderAudioToBuffer runs on the stage's output IO thread and must neither allocate,
// lock for long, log nor wait; everything else may be called from any thread.
#include "platform/audio/PLAudioFormatDescription.h"

#include <cstdint>
#include <memory>
#include <optional>

class PLAudioOutputRouting;
class PLAudioPCMBuffer;
class PLAudioTime;

class PLAudioProvider {
public:
    virtual ~PLAudioProvider() = default;

    // The format last set.
    virtual std::optional<PLAudioFormat> audioOutputFormat() const = 0;
    // The output object's format, before the output is (re)started.
    virtual void setAudioOutputFormat(const PLAudioFormat& format) = 0;
    // The routing last set; null is the default stereo mapping.
    virtual std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const = 0;
    virtual void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing) = 0;
    // Fills `buffer` (at the output's format) for the output time (null: none); false when it wrote
    // nothing, and the stage plays silence.
    virtual bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) = 0;
    virtual bool hasAudio() const = 0;
    // The source's own channel layout tag (low 16 bits: its channel count).
    virtual uint32_t nativeAudioLayoutTag() const = 0;
};
