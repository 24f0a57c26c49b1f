#pragma once
// What a layer audio stage pulls its sound from: the movie player holder of a movie, the live-input
// provider of a receiver source. The stage tells it the format and the channel routing of the
// output it plays on, then asks it for every output buffer.
// Threads: renderAudioToBuffer runs on the stage's output IO thread and must neither allocate,
// lock for long, log nor wait; the other operations are called under the stage's output lock from
// any thread.
#include "platform/audio/PLAudioFormatDescription.h"

#include <cstdint>
#include <memory>
#include <optional>

class PLAudioOutputRouting;
class PLAudioPCMBuffer;
class PLAudioTime;

class MediaPlayerAudioProviderProtocol {
public:
    virtual ~MediaPlayerAudioProviderProtocol() = default;

    // The format last set; none before the first.
    virtual std::optional<PLAudioFormat> audioOutputFormat() const = 0;
    // The output's format, told before the output is (re)started whenever the provider has audio.
    virtual void setAudioOutputFormat(const PLAudioFormat& format) = 0;
    // The routing last set; null for the default stereo mapping.
    virtual std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const = 0;
    virtual void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing) = 0;
    // Fills `buffer` (at the output's format) for the output time (null: no time); false when it
    // wrote nothing. IO thread.
    virtual bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) = 0;
    // There is audio to play now.
    virtual bool hasAudio() const = 0;
    // The source's channel layout tag; its low 16 bits are the channel count.
    virtual uint32_t nativeAudioLayoutTag() const = 0;
};
