#include "media/playback/audio/PLSampleCursorAudioProducer.h"

PLAudioCodecPriming PLAudioCodecPriming::forFormatID(uint32_t) { return {}; }

bool PLSampleCursorAudioProducer::isTrackEligible(const PLAssetTrack&) { return false; }

std::shared_ptr<PLSampleCursorAudioProducer> PLSampleCursorAudioProducer::create(const PLAssetTrack&,
                                                                                 const std::optional<PLAudioChannelLayout>&,
                                                                                 PLError* error)
{
    if (error)
        *error = PLError(PLAudioSourceErrorDomain, 3);
    return nullptr;
}

PLSampleCursorAudioProducer::~PLSampleCursorAudioProducer() = default;
bool PLSampleCursorAudioProducer::beginRunFromFrame(int64_t, int64_t) { return false; }
bool PLSampleCursorAudioProducer::produceNextSampleBatch(const float*[kMaxChannels], int64_t&, int64_t&) { return false; }
void PLSampleCursorAudioProducer::endRun() {}
void PLSampleCursorAudioProducer::resetForRetry() {}
