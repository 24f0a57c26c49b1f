#include "media/playback/audio/PLAudioSampleProducer.h"

#include "media/playback/audio/PLAVFAudioSampleProducer.h"
#include "media/playback/audio/PLSampleCursorAudioProducer.h"
#include "platform/foundation/UserDefaults.h"

std::shared_ptr<PLAudioSampleProducer> PLAudioSampleProducerForTrack(const PLAssetTrack& track,
                                                                     const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                     PLError* error)
{
    if (!UserDefaults::standardUserDefaults().boolForKey(PLAudioCursorProducerDisabledKey) &&
        PLSampleCursorAudioProducer::isTrackEligible(track)) {
        if (auto p = PLSampleCursorAudioProducer::create(track, mixLayout, nullptr))
            return p;
    }
    return PLAVFAudioSampleProducer::create(track, mixLayout, error);
}
