#include "media/playback/audio/PLAudioTrackDecoder.h"

#include "platform/foundation/SerialQueue.h"

class PLAudioTrackDecoder::WakeSignal {};

std::shared_ptr<PLAudioTrackDecoder> PLAudioTrackDecoder::create(std::shared_ptr<PLAudioSampleProducer>,
                                                                 std::shared_ptr<PLAudioSampleCache>, PLError* error,
                                                                 Settings)
{
    if (error)
        *error = PLError(QStringLiteral("com.palund.PLMoviePlayer.AudioSourceErrorDomain"), 0,
                         QStringLiteral("decoder needs a producer and a cache"));
    return nullptr;
}

PLAudioTrackDecoder::PLAudioTrackDecoder(std::shared_ptr<PLAudioSampleProducer> producer,
                                         std::shared_ptr<PLAudioSampleCache> cache, Settings settings)
    : producer_(std::move(producer)), cache_(std::move(cache)), settings_(std::move(settings))
{
}

PLAudioTrackDecoder::~PLAudioTrackDecoder() = default;

void PLAudioTrackDecoder::startDecoding() {}
void PLAudioTrackDecoder::setPlayheadHintFrame(int64_t frame, int32_t direction)
{
    playheadHintFrame_.store(frame);
    if (direction != 0)
        playheadDirection_.store(direction > 0 ? 1 : -1);
}
void PLAudioTrackDecoder::setPreloadHintFrame(int64_t frame) { preloadHintFrame_.store(frame < 0 ? -1 : frame); }
void PLAudioTrackDecoder::setStreamingMode(bool streaming) { streamingMode_.store(streaming); }
void PLAudioTrackDecoder::setCacheBudgetBytes(int64_t bytes)
{
    cacheBudgetBytes_.store(std::max<int64_t>(bytes, int64_t(channelCount_) * kMinCacheBudgetBytesPerChannel));
}
void PLAudioTrackDecoder::cancelAndWait() { cancelled_.store(true); }
void PLAudioTrackDecoder::_watchdogTick() {}
