#pragma once
// Where a layer audio stage plays: a device output (AUHALOutput) or the host-clocked output of
// internal-only mode (PLHostClockAudioOutput). Started with the block that fills each buffer.
// Threads: start, stop and the accessors from any thread but the output's own IO thread; the
// block runs on that IO thread. stop returns once the block is no longer running and will not be
// called again.
#include "platform/audio/PLAudioFormatDescription.h"

#include <functional>

class PLAudioPCMBuffer;
class PLAudioTime;

class MediaPlayerAudioOutput {
public:
    // The buffer is at outputFormat() with its frame length set; the time may be null.
    using Block = std::function<void(PLAudioPCMBuffer& buffer, const PLAudioTime* time)>;

    virtual ~MediaPlayerAudioOutput() = default;
    // The format the block's buffers come in (planar float).
    virtual PLAudioFormat outputFormat() const = 0;
    virtual bool running() const = 0;
    // Stops a running output first.
    virtual void startOutputWithBlock(Block block) = 0;
    virtual void stop() = 0;
};
