#include "media/playback/audio/PLAudioTrackSource.h"

#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioVarispeedRenderer.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

std::shared_ptr<PLAudioTrackSource> PLAudioTrackSource::create(const PLAssetTrack& track, PLError* error)
{
    return create(track, false, Settings{}, error);
}

std::shared_ptr<PLAudioTrackSource> PLAudioTrackSource::create(const PLAssetTrack& track, bool deferDecoding,
                                                               PLError* error)
{
    return create(track, deferDecoding, Settings{}, error);
}

std::shared_ptr<PLAudioTrackSource> PLAudioTrackSource::create(const PLAssetTrack& track, bool deferDecoding,
                                                               const Settings& settings, PLError* error)
{
    auto source = std::make_shared<PLAudioTrackSource>(track, settings);
    if (!source->initChain(deferDecoding, error))
        return nullptr;
    return source;
}

PLAudioTrackSource::PLAudioTrackSource(const PLAssetTrack& track, const Settings& settings)
    : _settings(settings), _track(track)
{
}

PLAudioTrackSource::~PLAudioTrackSource() { prepareToBeDeleted(); }

bool PLAudioTrackSource::initChain(bool, PLError*) { return false; }
double PLAudioTrackSource::nowSeconds() const
{
    return _settings.hostSeconds ? _settings.hostSeconds() : PLHostTimeSecondsNow();
}
void PLAudioTrackSource::_applyCachePolicy() {}
PLAudioStretchRendererHandle PLAudioTrackSource::_buildStretchRendererForMode(
    int64_t, const std::shared_ptr<PLAudioSampleCache>&, const std::shared_ptr<PLAudioTrackDecoder>&) const
{
    return {};
}

bool PLAudioTrackSource::renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    return _renderToBuffer(buffer, atTime, true);
}
bool PLAudioTrackSource::renderAudioToBuffer(PLAudioPCMBuffer& buffer, double t, double rate)
{
    return _renderToBuffer(buffer, t, rate, true);
}
bool PLAudioTrackSource::renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    return _renderToBuffer(buffer, atTime, false);
}
bool PLAudioTrackSource::renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, double t, double rate)
{
    return _renderToBuffer(buffer, t, rate, false);
}
bool PLAudioTrackSource::_renderToBuffer(PLAudioPCMBuffer&, const PLAudioTime*, bool) { return false; }
bool PLAudioTrackSource::_renderToBuffer(PLAudioPCMBuffer&, double, double, bool) { return false; }
bool PLAudioTrackSource::_renderRegionOfBuffer(PLAudioPCMBuffer&, uint32_t, uint32_t, double, double, int64_t, bool,
                                               bool, bool)
{
    return false;
}
bool PLAudioTrackSource::_isRenderableFrame(int64_t, PLAudioSampleCache&, const PLAudioTrackDecoder&) { return true; }
bool PLAudioTrackSource::_isRenderableTimeInSeconds(double, PLAudioSampleCache&, const PLAudioTrackDecoder&)
{
    return true;
}
double PLAudioTrackSource::_renderableRunwaySecondsFromTime(double, double, PLAudioSampleCache&,
                                                            const PLAudioTrackDecoder&)
{
    return 0;
}

void PLAudioTrackSource::transportDidSetRate(double, PLTime, PLTime) {}
void PLAudioTrackSource::flushAudio() { _contResetCount.fetch_add(1); }
void PLAudioTrackSource::preloadAroundTimeInSeconds(double) {}
void PLAudioTrackSource::beginAudioDecodingIfNeeded() {}

std::optional<PLAudioFormat> PLAudioTrackSource::nativeAudioFormat() const { return std::nullopt; }
std::optional<PLAudioFormat> PLAudioTrackSource::audioOutputFormat() const
{
    std::lock_guard lock(_propertyLock);
    return _outputFormat;
}
void PLAudioTrackSource::setAudioOutputFormat(const std::optional<PLAudioFormat>& format)
{
    std::lock_guard lock(_propertyLock);
    _outputFormat = format;
}
std::shared_ptr<const PLAudioOutputRouting> PLAudioTrackSource::audioOutputRouting() const
{
    std::lock_guard lock(_propertyLock);
    return _outputRouting;
}
void PLAudioTrackSource::setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting>) {}
PLAudioRoutingMap PLAudioTrackSource::routingMap() const
{
    std::lock_guard lock(_propertyLock);
    return _routingMap;
}

int64_t PLAudioTrackSource::audioPitchMode() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchMode;
}
void PLAudioTrackSource::setAudioPitchMode(int64_t) {}
double PLAudioTrackSource::audioPitchShiftCents() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchShiftCents;
}
void PLAudioTrackSource::setAudioPitchShiftCents(double) {}
bool PLAudioTrackSource::scratchVinylResponse() const
{
    std::lock_guard lock(_propertyLock);
    return _scratchVinylResponse;
}
void PLAudioTrackSource::setScratchVinylResponse(bool) {}
double PLAudioTrackSource::maxRate() const { return 0; }
void PLAudioTrackSource::setMaxRate(double) {}

std::shared_ptr<PLPlaybackClock> PLAudioTrackSource::transportClock() const
{
    std::lock_guard lock(_propertyLock);
    return _transportClock;
}
void PLAudioTrackSource::setTransportClock(std::shared_ptr<PLPlaybackClock> clock)
{
    std::lock_guard lock(_propertyLock);
    _transportClock = std::move(clock);
}
double PLAudioTrackSource::volume() const
{
    std::lock_guard lock(_propertyLock);
    return _volume;
}
void PLAudioTrackSource::setVolume(double volume)
{
    std::lock_guard lock(_propertyLock);
    _volume = volume;
}
void PLAudioTrackSource::setColdSeekContinuationEnabled(bool enabled) { _coldSeekContinuationEnabled.store(enabled); }

int64_t PLAudioTrackSource::cacheMode() const
{
    std::lock_guard lock(_propertyLock);
    return _cacheMode;
}
void PLAudioTrackSource::setCacheMode(int64_t) {}
int64_t PLAudioTrackSource::cacheBudgetBytes() const { return 0; }
void PLAudioTrackSource::setCacheBudgetBytes(int64_t) {}
int64_t PLAudioTrackSource::fullDecodeThresholdBytes() const
{
    std::lock_guard lock(_propertyLock);
    return _fullDecodeThresholdBytes;
}
void PLAudioTrackSource::setFullDecodeThresholdBytes(int64_t) {}
void PLAudioTrackSource::setAudioCacheBudgetBytes(int64_t budgetBytes, int64_t fullDecodeThresholdBytes)
{
    setCacheBudgetBytes(budgetBytes);
    setFullDecodeThresholdBytes(fullDecodeThresholdBytes);
}
int64_t PLAudioTrackSource::residentBytes() const { return 0; }
bool PLAudioTrackSource::fullyDecoded() const { return false; }
double PLAudioTrackSource::durationInSeconds() const { return 0; }

std::shared_ptr<PLAudioSampleCache> PLAudioTrackSource::cache() const
{
    std::lock_guard lock(_propertyLock);
    return _cache;
}
std::shared_ptr<PLAudioTrackDecoder> PLAudioTrackSource::decoder() const
{
    std::lock_guard lock(_propertyLock);
    return _decoder;
}
bool PLAudioTrackSource::hasStretchRendererForMode(int64_t) const { return false; }

void PLAudioTrackSource::prepareToBeDeleted()
{
    std::lock_guard lock(_propertyLock);
    _deleted = true;
}
