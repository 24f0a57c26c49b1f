#pragma once
// The per-pair weights that turn up to eight channels into the left, right and mono power of
// their stereo fold: power = Σ weight × (dot product of the pair's two channels). A plain value:
// callers keep a copy and pass it by address; made off the audio thread, read on it.
#include <cstdint>

struct LayerAudioMeterWeights {
    static constexpr uint32_t kMaxPairs = 36;   // the pairs i <= j of 8 channels
    uint32_t layoutTag = 0;
    uint32_t channelCount = 0;
    uint32_t pairCount = 0;
    // The most that one full-scale sample per channel can add up to on one side.
    float peakGain = 0;
    uint8_t firstChannel[kMaxPairs] = {};
    uint8_t secondChannel[kMaxPairs] = {};
    float leftWeight[kMaxPairs] = {};
    float rightWeight[kMaxPairs] = {};
    float monoWeight[kMaxPairs] = {};
};

// Fills and returns `weights` for a mix of `channelCount` channels (0 counts as 1, at most 8)
// with that layout tag. Allocates (the fold): not on an audio thread.
LayerAudioMeterWeights* LayerAudioMeterWeightsMake(LayerAudioMeterWeights* weights, uint32_t layoutTag,
                                                   uint32_t channelCount);
