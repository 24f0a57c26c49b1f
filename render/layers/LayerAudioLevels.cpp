#include "render/layers/LayerAudioLevels.h"

#include <algorithm>

void LayerAudioLevels::store(const float* postFader, const float* preFader, quint64 channelCount)
{
    std::lock_guard g(lock_);
    for (int i = 0; i < 3; ++i) {
        postFader_[i] = channelCount && postFader ? postFader[i] : 0.0f;
        preFader_[i] = channelCount && preFader ? preFader[i] : 0.0f;
    }
    channelCount_ = channelCount;
}

quint64 LayerAudioLevels::read(float* levels, bool preFader) const
{
    std::lock_guard g(lock_);
    const float* from = preFader ? preFader_ : postFader_;
    std::copy(from, from + 3, levels);
    return channelCount_;
}
