#pragma once
// The audio levels a layer's last pass read from its player: three post-fader and three
// pre-fader floats and the metered channel count, written by the rendering thread and read by
// the level data sources and meters on any thread.
//
// Threads: any, and neither side locks or waits for the other (the writer is a render pass, and
// a reader may be preempted mid-read). The values live in two slots: a store fills the one
// readers are not sent to, then sends them there; a read looks again only when its slot was
// rewritten meanwhile, which takes a whole other store to have finished. Stores take turns
// (there is one writer, the layer's rendering thread; a second would wait for seven stores).
#include <QtGlobal>

#include <atomic>

class LayerAudioLevels {
public:
    // Copies both three-float arrays (zeros when channelCount is 0 or an array is null).
    void store(const float* postFader, const float* preFader, quint64 channelCount);
    // Writes three floats into `levels` (not null) and answers the channel count.
    quint64 read(float* levels, bool preFader) const;

private:
    struct Slot {
        std::atomic<unsigned> seq{0};   // odd while a store changes it
        std::atomic<float> postFader[3] = {0.0f, 0.0f, 0.0f};
        std::atomic<float> preFader[3] = {0.0f, 0.0f, 0.0f};
        std::atomic<quint64> channelCount{0};
    };
    Slot slots_[2];
    std::atomic<unsigned> current_{0};   // the slot that holds the last whole store
    std::atomic<bool> storing_{false};   // a store's turn
};
