/*
 * Builds each store as one whole Levels value and reads one whole value back, so the floats and
 * the channel count a reader gets belong together.
 */
#include "render/layers/LayerAudioLevels.h"

void LayerAudioLevels::store(const float* postFader, const float* preFader, quint64 channelCount)
{
    Levels v;
    for (int i = 0; i < 3; ++i) {
        // A zero count zeroes even a non-null array.
        v.postFader[i] = channelCount && postFader ? postFader[i] : 0.0f;
        v.preFader[i] = channelCount && preFader ? preFader[i] : 0.0f;
    }
    v.channelCount = channelCount;
    levels_.store(v);
}

quint64 LayerAudioLevels::read(float* levels, bool preFader) const
{
    const Levels v = levels_.load();
    const float* from = preFader ? v.preFader : v.postFader;
    for (int i = 0; i < 3; ++i)
        levels[i] = from[i];
    return v.channelCount;
}
