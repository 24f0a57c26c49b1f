#include "media/playback/audio/PLAVFAudioSampleProducer.h"

std::shared_ptr<PLAVFAudioSampleProducer> PLAVFAudioSampleProducer::create(const PLAssetTrack&,
                                                                           const std::optional<PLAudioChannelLayout>&,
                                                                           PLError* error)
{
    if (error)
        *error = PLError(PLAudioSourceErrorDomain, 1);
    return nullptr;
}

PLAVFAudioSampleProducer::~PLAVFAudioSampleProducer() = default;
bool PLAVFAudioSampleProducer::beginRunFromFrame(int64_t, int64_t) { return false; }
bool PLAVFAudioSampleProducer::produceNextSampleBatch(const float*[kMaxChannels], int64_t&, int64_t&) { return false; }
void PLAVFAudioSampleProducer::endRun() {}
void PLAVFAudioSampleProducer::abortCurrentRun() {}
void PLAVFAudioSampleProducer::resetForRetry() {}
