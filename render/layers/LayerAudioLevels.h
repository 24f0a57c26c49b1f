#pragma once
// The audio levels a layer's last pass read from its player: three post-fader and three
// pre-fader floats and the metered channel count, written by the rendering thread and read by
// the level data sources and meters on any thread.
//
// Threads: any. lock_ is a leaf held only to copy six floats.
#include <QtGlobal>

#include <mutex>

class LayerAudioLevels {
public:
    // Copies both three-float arrays (zeros when channelCount is 0 or an array is null).
    void store(const float* postFader, const float* preFader, quint64 channelCount);
    // Writes three floats into `levels` (not null) and answers the channel count.
    quint64 read(float* levels, bool preFader) const;

private:
    mutable std::mutex lock_;
    float postFader_[3] = {0, 0, 0};
    float preFader_[3] = {0, 0, 0};
    quint64 channelCount_ = 0;
};
