#pragma once
// The audio levels a layer's last pass read from its player: three post-fader and three
// pre-fader floats and the metered channel count, written by the rendering thread and read by
// the level data sources and meters on any thread.
//
// Threads: any, and neither side locks or waits for the other (the writer is a render pass, and
// a reader may be preempted mid-read): the values live in PLSeqSlots.
#include "platform/basics/PLSeqSlots.h"

#include <QtGlobal>

class LayerAudioLevels {
public:
    // Copies both three-float arrays (zeros when channelCount is 0 or an array is null).
    void store(const float* postFader, const float* preFader, quint64 channelCount);
    // Writes three floats into `levels` (not null) and answers the channel count.
    quint64 read(float* levels, bool preFader) const;

private:
    struct Levels {
        float postFader[3] = {0.0f, 0.0f, 0.0f};
        float preFader[3] = {0.0f, 0.0f, 0.0f};
        quint64 channelCount = 0;
    };
    PLSeqSlots<Levels> levels_;
};
