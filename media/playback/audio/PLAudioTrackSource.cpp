/*
 * Plays one asset track by tying together a sample producer, decoder, cache and renderers, and
 * turns device or asset times into rendered frames. Configuration calls change members under
 * _propertyLock and publish an immutable RenderState, which the audio thread loads once per block.
 * Requests that touch a renderer's playhead or rate limit travel as atomics and are carried out at
 * the start of the next rendered region. A new mix layout needs a whole new chain, which is built
 * outside the lock, swapped in and published before the old one is stopped.
 */
#include "media/playback/audio/PLAudioTrackSource.h"

#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioBlockOutputs.h"
#include "media/playback/audio/PLAudioFrameIndex.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLAudioSegmentRenderer.h"
#include "media/playback/audio/PLAudioTrackChain.h"
#include "media/playback/audio/PLAudioTrackDecoder.h"
#include "media/playback/audio/PLAudioVarispeedRenderer.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kSecondsPerHostTick = 1e-9;   // the clock's host ticks are nanoseconds
constexpr double kDirectionDeadZone = 0.001;

// Rates inside the dead zone count as stopped: 0.0005 and exactly 0.001 give 0, 0.5 gives 1 and -1
// gives -1. NaN fails both comparisons and gives 0.
int32_t directionForRate(double rate)
{
    if (rate > kDirectionDeadZone)
        return 1;
    if (rate < -kDirectionDeadZone)
        return -1;
    return 0;
}

// The callers here use the frame only after a true answer, so a time that can't be converted
// leaves the decoder's hints as they were.
bool framesForSeconds(double seconds, double rate, int64_t* frame)
{
    return PLAudioFrameIndex::fromSeconds(seconds, rate, frame);
}

QByteArray describeFormat(const std::optional<PLAudioFormat>& format)
{
    if (!format)
        return QByteArrayLiteral("none");
    const PLAudioStreamBasicDescription& d = format->streamDescription;
    return QStringLiteral("%1 Hz, %2 ch, %3 bits, flags 0x%4")
        .arg(d.sampleRate)
        .arg(d.channelsPerFrame)
        .arg(d.bitsPerChannel)
        .arg(d.formatFlags, 0, 16)
        .toUtf8();
}

QByteArray describeRouting(const PLAudioOutputRouting* routing)
{
    return routing ? routing->description().toUtf8() : QByteArrayLiteral("(none)");
}

// The three conditions belong together: 32-bit integer PCM has the right width but not the flag,
// and 64-bit float has the flag but not the width.
bool isFloat32(const std::optional<PLAudioFormat>& format)
{
    if (!format)
        return false;
    const PLAudioStreamBasicDescription& d = format->streamDescription;
    return d.formatID == PLAudioStreamBasicDescription::kFormatLinearPCM
        && (d.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat) && d.bitsPerChannel == 32;
}

// The mix layout a routing asks the producer for; none (stereo) without one.
std::optional<PLAudioChannelLayout> mixLayoutOfRouting(const PLAudioOutputRouting* routing)
{
    if (!routing)
        return std::nullopt;
    const PLAudioChannelLayout layout = routing->mixChannelLayout();
    // A layout that resolves to no channels is treated like no routing, so the producer is not
    // asked for an empty mix.
    if (PLAudioChannelLayoutNumberOfChannels(layout) < 1)
        return std::nullopt;
    return layout;
}

} // namespace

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
    // Setup is a separate step because a constructor can't return a failure. A source that fails
    // is marked deleted and dropped, so callers get a working one or null.
    if (!source->initChain(deferDecoding, error)) {
        source->prepareToBeDeleted();
        return nullptr;
    }
    return source;
}

PLAudioTrackSource::PLAudioTrackSource(const PLAssetTrack& track, const Settings& settings)
    : _settings(settings), _track(track)
{
}

PLAudioTrackSource::~PLAudioTrackSource() { prepareToBeDeleted(); }

double PLAudioTrackSource::nowSeconds() const
{
    // The one time base for this class. The render compares it with the safety net deadline and
    // falls back to it when the device gives no host time.
    return _settings.hostSeconds ? _settings.hostSeconds() : PLHostTimeSecondsNow();
}

std::shared_ptr<PLAudioSampleProducer> PLAudioTrackSource::makeProducer(
    const std::optional<PLAudioChannelLayout>& mixLayout, PLError* error) const
{
    if (_settings.makeProducer)
        return _settings.makeProducer(_track, mixLayout, error);
    return PLAudioSampleProducerForTrack(_track, mixLayout, error);
}

PLAudioTrackDecoder::Settings PLAudioTrackSource::decoderSettings() const
{
    PLAudioTrackDecoder::Settings s = _settings.decoder;
    // With an injected clock the decoder gets the same time base, unless its settings bring their
    // own. A reading of 1.5 s becomes 1,500,000,000 ticks, and negative readings become 0 because
    // converting them to unsigned is undefined. The lambda holds a copy of the clock, not a
    // pointer to this source.
    if (!s.hostTicks && _settings.hostSeconds) {
        const PLSecondsClock seconds = _settings.hostSeconds;
        s.hostTicks = [seconds] {
            const double ticks = seconds() / kSecondsPerHostTick;
            return ticks > 0 ? uint64_t(ticks) : uint64_t(0);
        };
    }
    return s;
}

bool PLAudioTrackSource::initChain(bool deferDecoding, PLError* error)
{
    PLAudioTrackChain::Failure failure;
    const PLAudioTrackChain chain = PLAudioTrackChain::build(
        [this](const std::optional<PLAudioChannelLayout>& layout, PLError* e) { return makeProducer(layout, e); },
        std::nullopt, decoderSettings(), error, &failure);
    // Returns before any member is set, so a failed source has no decoder or cache for the
    // teardown to stop.
    if (failure != PLAudioTrackChain::Failure::none)
        return false;
    const auto& decoder = chain.decoder;
    {
        std::lock_guard lock(_propertyLock);
        _cache = chain.cache;
        _decoder = decoder;
        _renderer = chain.renderer;
        // Until a caller sets another format, the output format is the decoder's own.
        _outputFormat = decoder->decodeFormat();
        _cacheMode = 0;
        _fullDecodeThresholdBytes = kDefaultFullDecodeThresholdBytes;
    }
    decoder->setCacheBudgetBytes(kDefaultFullDecodeThresholdBytes);
    _applyCachePolicy();
    {
        std::lock_guard lock(_propertyLock);
        // From this moment on a render may start deferred decoding by itself. It has to be set
        // before the publish below, because the audio thread reads the deadline from the snapshot.
        _renderSafetyNetEarliestSeconds = nowSeconds() + kDeferredDecodingGraceSeconds;
    }
    _publishRenderState();
    // Comes last, once the budget, streaming mode and render state are in place. A deferred source
    // waits for beginAudioDecodingIfNeeded or for the deadline above.
    if (!deferDecoding)
        decoder->startDecoding();
    return true;
}

// Modes 1 to 3 sit at indexes 0 to 2. Renders at an explicit asset time use varispeed in every
// mode, and so does a stretch mode whose renderer is not built.
PLAudioSegmentRenderer* PLAudioTrackSource::RenderState::rendererFor(bool clockDriven) const
{
    if (clockDriven && pitchMode >= 1 && pitchMode <= 3 && stretch[pitchMode - 1])
        return stretch[pitchMode - 1].get();
    return varispeed.get();
}

void PLAudioTrackSource::_publishRenderState()
{
    // Declared first: what the publish lets go is released after the lock.
    std::vector<std::shared_ptr<const RenderState>> dropped;
    // Held across the publish too, so concurrent callers publish in the order in which they read
    // the members and an older snapshot can't replace a newer one.
    std::lock_guard lock(_propertyLock);
    // A fresh object each time: a block that loaded the previous state goes on with a matching
    // decoder, cache and renderers, and shared ownership keeps them alive.
    auto s = std::make_shared<RenderState>();
    s->clock = _transportClock;
    s->decoder = _decoder;
    s->cache = _cache;
    s->varispeed = _renderer;
    for (int k = 0; k < 3; ++k)
        s->stretch[k] = _stretchRenderers[k].renderer;
    s->pitchMode = _audioPitchMode;
    s->volume = _volume;
    s->deleted = _deleted;
    s->map = _routingMap;
    s->safetyNetEarliestSeconds = _renderSafetyNetEarliestSeconds;
    _renderState.publish(std::move(s), &dropped);
}

void PLAudioTrackSource::_applyCachePolicy()
{
    std::shared_ptr<PLAudioSampleCache> cache;
    std::shared_ptr<PLAudioTrackDecoder> decoder;
    int64_t mode = 0;
    int64_t threshold = 0;
    {
        // Copies what it needs and releases the lock before calling the decoder. Callers must have
        // released _propertyLock too, as it isn't recursive.
        std::lock_guard lock(_propertyLock);
        cache = _cache;
        decoder = _decoder;
        mode = _cacheMode;
        threshold = _fullDecodeThresholdBytes;
    }
    if (!cache || !decoder)
        return;
    decoder->setStreamingMode(PLAudioTrackChain::streams(mode, threshold, *cache, *decoder));
}

PLAudioStretchRendererHandle PLAudioTrackSource::_buildStretchRendererForMode(
    int64_t mode, const std::shared_ptr<PLAudioSampleCache>& cache,
    const std::shared_ptr<PLAudioTrackDecoder>& decoder) const
{
    // The range check protects the callers' slot index of mode - 1. The empty handle tests false,
    // which callers take as a failed build.
    if (mode < 1 || mode > 3 || !cache || !decoder)
        return {};
    double kernelRate = 0;
    {
        // Without an output format the kernel rate goes in as 0.
        std::lock_guard lock(_propertyLock);
        if (_outputFormat)
            kernelRate = _outputFormat->streamDescription.sampleRate;
    }
    return PLAudioTrackChain::buildStretchRenderer(mode, cache, decoder, kernelRate);
}

// ---- configuration --------------------------------------------------------------------------

void PLAudioTrackSource::transportDidSetRate(double rate, PLTime time, PLTime /*atHostTime*/)
{
    const auto dec = decoder();
    const double seconds = time.seconds();
    int64_t frame = 0;
    // Only moves the decoder's playhead hint. The render reads position and rate from the clock
    // itself, so a time that can't be converted is simply ignored.
    if (!dec || !framesForSeconds(seconds, dec->nativeSampleRate(), &frame))
        return;
    dec->setPlayheadHintFrame(frame, directionForRate(rate));
}

void PLAudioTrackSource::flushAudio()
{
    // Sets a bit for each renderer instead of calling them, since the audio thread may be inside
    // one. The next region that renders carries out the resets.
    _playheadResetMask.fetch_or(kResetAllRenderers);
    _continuation.requestReset();
}

void PLAudioTrackSource::preloadAroundTimeInSeconds(double seconds)
{
    std::shared_ptr<PLAudioTrackDecoder> dec;
    {
        std::lock_guard lock(_propertyLock);
        dec = _decoder;
    }
    int64_t frame = 0;
    // A preload hint is separate from the playhead hint, so a likely target can be announced
    // without moving the decoder's idea of the current position.
    if (dec && framesForSeconds(seconds, dec->nativeSampleRate(), &frame))
        dec->setPreloadHintFrame(frame);
}

void PLAudioTrackSource::beginAudioDecodingIfNeeded()
{
    if (const auto dec = decoder())
        dec->startDecoding();
}

std::optional<PLAudioFormat> PLAudioTrackSource::nativeAudioFormat() const
{
    const auto dec = decoder();
    if (!dec)
        return std::nullopt;
    return dec->decodeFormat();
}

std::optional<PLAudioFormat> PLAudioTrackSource::audioOutputFormat() const
{
    std::lock_guard lock(_propertyLock);
    return _outputFormat;
}

void PLAudioTrackSource::setAudioOutputFormat(const std::optional<PLAudioFormat>& format)
{
    // An unsupported format is logged but still stored.
    if (!isFloat32(format))
        PLLog("\t\terr: unsupported output format (%s) in %s- only float32 is supported",
              describeFormat(format).constData(), __func__);
    std::lock_guard lock(_propertyLock);
    // Read again when a stretch renderer is built, to give its kernel rate. Renderers that already
    // exist are not touched, and no render state is published.
    _outputFormat = format;
}

std::shared_ptr<const PLAudioOutputRouting> PLAudioTrackSource::audioOutputRouting() const
{
    std::lock_guard lock(_propertyLock);
    return _outputRouting;
}

PLAudioRoutingMap PLAudioTrackSource::routingMap() const
{
    std::lock_guard lock(_propertyLock);
    return _routingMap;
}

void PLAudioTrackSource::setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing)
{
    // Keeps a copy of its own, so later changes to the caller's object can't alter the routing
    // behind the published map.
    std::shared_ptr<const PLAudioOutputRouting> copy =
        routing ? std::make_shared<const PLAudioOutputRouting>(*routing) : nullptr;
    std::shared_ptr<PLAudioTrackDecoder> oldDecoder;
    std::shared_ptr<PLAudioSampleCache> oldCache;
    int64_t mode = 0;
    double cents = 0;
    bool sameLayout = false;
    {
        std::lock_guard lock(_propertyLock);
        if (_deleted)
            return;
        const PLAudioOutputRouting* old = _outputRouting.get();
        // Null is a routing in its own right and is compared in both directions. The first term
        // settles the case of two nulls, so old can be dereferenced in the second.
        sameLayout = (!copy && !old) || (!copy && old->hasSameMixLayoutAsRouting(nullptr))
            || (copy && copy->hasSameMixLayoutAsRouting(old));
        // With an equal mix layout only the destinations differ, for example the same stereo mix
        // sent to other device channels. The decoded samples stay valid and a new map is enough.
        if (sameLayout) {
            _outputRouting = copy;
            _routingMap = PLAudioRoutingMapFromRouting(copy.get());
        }
        oldDecoder = _decoder;
        oldCache = _cache;
        mode = _audioPitchMode;
        cents = _audioPitchShiftCents;
    }
    if (sameLayout) {
        _publishRenderState();
        return;
    }

    // A new chain for the new mix layout, built outside the lock.
    const QByteArray what = describeRouting(copy.get());
    PLError error;
    PLAudioTrackChain::Failure failure;
    // Building may take long, so other users of _propertyLock are not kept waiting. The price is
    // that the state has to be checked again afterwards.
    const PLAudioTrackChain chain = PLAudioTrackChain::build(
        [this](const std::optional<PLAudioChannelLayout>& layout, PLError* e) { return makeProducer(layout, e); },
        mixLayoutOfRouting(copy.get()), decoderSettings(), &error, &failure);
    // Each failure leaves the previous routing, map and chain in place, and playback goes on as
    // before.
    switch (failure) {
    case PLAudioTrackChain::Failure::none:
        break;
    case PLAudioTrackChain::Failure::producer:
        PLLog("\t\terr: couldn't rebuild producer for routing %s in %s: %s", what.constData(), __func__,
              error.localizedDescription().toUtf8().constData());
        return;
    case PLAudioTrackChain::Failure::decoder:
        PLLog("\t\terr: couldn't rebuild decoder for routing %s in %s: %s", what.constData(), __func__,
              error.localizedDescription().toUtf8().constData());
        return;
    case PLAudioTrackChain::Failure::renderer:
        PLLog("\t\terr: couldn't rebuild renderer for routing %s in %s", what.constData(), __func__);
        // By the time the renderer fails the chain already has a decoder, which has to be stopped
        // before it is dropped.
        chain.decoder->cancelAndWait();
        return;
    }
    const auto& cache = chain.cache;
    const auto& decoder = chain.decoder;
    const auto& renderer = chain.renderer;
    PLAudioStretchRendererHandle stretch;
    // A missing stretch renderer doesn't fail the routing change, because rendererFor falls back
    // to varispeed.
    if (mode >= 1) {
        stretch = _buildStretchRendererForMode(mode, cache, decoder);
        if (stretch) {
            if (stretch.setPitchShiftCents)
                stretch.setPitchShiftCents(cents);
        } else {
            PLLog("\t\terr: couldn't rebuild stretch renderer for routing %s in %s", what.constData(), __func__);
        }
    }

    {
        std::lock_guard lock(_propertyLock);
        // Teardown may have run while the lock was open. Emptying oldDecoder tells the code after
        // the lock to cancel the new chain instead of publishing it.
        if (_deleted) {
            // Torn down meanwhile: the new chain never plays.
            oldDecoder.reset();
        } else {
            // These renderers are not published yet, so this thread may set them directly. The
            // values are read under the lock, which picks up vinyl changes made during the build.
            const double maxRate = _maxRate.load();
            renderer->setMaxRate(maxRate);
            renderer->setVinylResponse(_scratchVinylResponse);
            if (stretch)
                stretch.renderer->setMaxRate(maxRate);
            // The budget lives in the decoder and not in a member, so it has to be carried over or
            // the new chain would lose what the caller set.
            if (_decoder)
                decoder->setCacheBudgetBytes(_decoder->cacheBudgetBytes());
            // Taken again under this lock, because another routing change may have replaced the
            // chain since the first read, and the one replaced here is the one to stop.
            oldDecoder = _decoder;
            oldCache = _cache;
            _cache = cache;
            _decoder = decoder;
            _renderer = renderer;
            // The old stretch renderers were built on the old cache. Those for other modes are
            // built again when setAudioPitchMode next selects them.
            for (auto& slot : _stretchRenderers)
                slot = {};
            if (mode >= 1 && mode <= 3)
                _stretchRenderers[mode - 1] = stretch;
            _outputRouting = copy;
            _routingMap = PLAudioRoutingMapFromRouting(copy.get());
        }
    }
    if (!oldDecoder) {
        decoder->cancelAndWait();
        return;
    }
    // Published before the old decoder is cancelled, so new blocks already play from the new chain
    // while this thread waits for the old one.
    _publishRenderState();
    _continuation.requestReset();
    _applyCachePolicy();
    // The new decoder takes over the started state, so a deferred source stays deferred across a
    // routing change.
    if (oldDecoder->decodingStarted())
        decoder->startDecoding();
    oldDecoder->cancelAndWait();
    // Emptied after cancelAndWait, when the old decoder no longer works on it.
    if (oldCache)
        oldCache->reset();
}

int64_t PLAudioTrackSource::audioPitchMode() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchMode;
}

void PLAudioTrackSource::setAudioPitchMode(int64_t mode)
{
    PLAudioStretchRendererHandle existing;
    std::shared_ptr<PLAudioSampleCache> cache;
    std::shared_ptr<PLAudioTrackDecoder> decoder;
    double cents = 0;
    bool deleted = false;
    {
        std::lock_guard lock(_propertyLock);
        // A renderer built earlier for this mode is reused, so switching back and forth builds
        // each mode once per chain.
        if (mode >= 1 && mode <= 3)
            existing = _stretchRenderers[mode - 1];
        cache = _cache;
        decoder = _decoder;
        cents = _audioPitchShiftCents;
        deleted = _deleted;
    }
    PLAudioStretchRendererHandle built;
    // Modes below 1 need no stretch renderer and go straight on. A mode above 3 gets an empty
    // handle from the build, so it is logged and the current mode stays.
    if (mode >= 1 && !existing && !deleted) {
        built = _buildStretchRendererForMode(mode, cache, decoder);
        if (!built) {
            PLLog("\t\terr: couldn't build stretch renderer in %s- staying varispeed", __func__);
            return;
        }
        built.renderer->setMaxRate(_maxRate.load());
        if (built.setPitchShiftCents)
            built.setPitchShiftCents(cents);
    }
    bool discarded = false;
    {
        std::lock_guard lock(_propertyLock);
        if (built) {
            // The cache pointer identifies the chain. If a routing change swapped it during the
            // build, the new renderer reads the old cache and must not be stored. If another call
            // filled the slot first, that renderer stays.
            if (_cache == cache && mode <= 3 && !_stretchRenderers[mode - 1])
                _stretchRenderers[mode - 1] = built;
            else if (_cache != cache)
                discarded = true;
        }
        // Bit 0 is varispeed and bits 1 to 3 are the stretch modes, matching resetTargets in the
        // render. Mode 2 sets the value 4, which resets stretch[1], so the renderer taking over
        // doesn't resume from an old playhead.
        if (mode != _audioPitchMode)
            _playheadResetMask.fetch_or(mode >= 1 && mode <= 3 ? (1u << mode) : 1u);
        // Stored even when the built renderer was discarded. Until one is built for this mode, the
        // published state has an empty slot and varispeed plays.
        _audioPitchMode = mode;
    }
    _publishRenderState();
    if (discarded)
        PLLog("\t\twarn: routing rebuilt during stretch build in %s- discarded, will lazy-rebuild", __func__);
}

double PLAudioTrackSource::audioPitchShiftCents() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchShiftCents;
}

void PLAudioTrackSource::setAudioPitchShiftCents(double cents)
{
    // NaN and infinity are refused here, before they can reach a stretch kernel, and the previous
    // shift stays.
    if (!std::isfinite(cents)) {
        PLLog("\t\terr: invalid pitch shift (%f) in %s- keeping %0.1f cents", cents, __func__, audioPitchShiftCents());
        return;
    }
    std::lock_guard lock(_propertyLock);
    _audioPitchShiftCents = cents;
    // Goes to every renderer already built, not just the current mode's, so a later mode change
    // keeps the shift.
    for (const auto& slot : _stretchRenderers)
        if (slot && slot.setPitchShiftCents)
            slot.setPitchShiftCents(cents);
}

bool PLAudioTrackSource::scratchVinylResponse() const
{
    std::lock_guard lock(_propertyLock);
    return _scratchVinylResponse;
}

void PLAudioTrackSource::setScratchVinylResponse(bool on)
{
    std::lock_guard lock(_propertyLock);
    // Stored as well as applied, because setAudioOutputRouting gives the value to the renderer of
    // a new chain.
    _scratchVinylResponse = on;
    if (_renderer)
        _renderer->setVinylResponse(on);
}

double PLAudioTrackSource::maxRate() const { return _maxRate.load(); }

void PLAudioTrackSource::setMaxRate(double maxRate)
{
    // The renderers take it at the next block (their render reads it unguarded).
    _maxRate.store(maxRate);
    // Raised after the rate is stored: a render that sees the new generation also reads the new
    // rate or a later one. In the other order it could mark the change as applied with the old
    // rate.
    _maxRateGeneration.fetch_add(1);
}

std::shared_ptr<PLPlaybackClock> PLAudioTrackSource::transportClock() const
{
    std::lock_guard lock(_propertyLock);
    return _transportClock;
}

void PLAudioTrackSource::setTransportClock(std::shared_ptr<PLPlaybackClock> clock)
{
    {
        std::lock_guard lock(_propertyLock);
        _transportClock = std::move(clock);
    }
    _publishRenderState();
}

double PLAudioTrackSource::volume() const
{
    std::lock_guard lock(_propertyLock);
    return _volume;
}

void PLAudioTrackSource::setVolume(double volume)
{
    // The renderers multiply every sample by it.
    if (!std::isfinite(volume)) {
        PLLog("\t\terr: invalid volume (%f) in %s", volume, __func__);
        // The previous volume stays in force.
        return;
    }
    {
        std::lock_guard lock(_propertyLock);
        _volume = volume;
    }
    _publishRenderState();
}

void PLAudioTrackSource::setColdSeekContinuationEnabled(bool enabled)
{
    _continuation.setEnabled(enabled);
}

int64_t PLAudioTrackSource::cacheMode() const
{
    std::lock_guard lock(_propertyLock);
    return _cacheMode;
}

void PLAudioTrackSource::setCacheMode(int64_t mode)
{
    {
        std::lock_guard lock(_propertyLock);
        _cacheMode = mode;
    }
    // The mode by itself changes nothing in the decoder; the policy turns it into a streaming mode
    // together with the threshold.
    _applyCachePolicy();
}

int64_t PLAudioTrackSource::cacheBudgetBytes() const
{
    const auto dec = decoder();
    return dec ? dec->cacheBudgetBytes() : 0;
}

void PLAudioTrackSource::setCacheBudgetBytes(int64_t bytes)
{
    if (const auto dec = decoder())
        dec->setCacheBudgetBytes(bytes);
}

int64_t PLAudioTrackSource::fullDecodeThresholdBytes() const
{
    std::lock_guard lock(_propertyLock);
    return _fullDecodeThresholdBytes;
}

void PLAudioTrackSource::setFullDecodeThresholdBytes(int64_t bytes)
{
    {
        std::lock_guard lock(_propertyLock);
        _fullDecodeThresholdBytes = bytes;
    }
    _applyCachePolicy();
}

void PLAudioTrackSource::setAudioCacheBudgetBytes(int64_t budgetBytes, int64_t fullDecodeThresholdBytes)
{
    // The budget goes to the decoder first, and the threshold call then runs the cache policy
    // once.
    setCacheBudgetBytes(budgetBytes);
    setFullDecodeThresholdBytes(fullDecodeThresholdBytes);
}

int64_t PLAudioTrackSource::residentBytes() const
{
    const auto c = cache();
    return c ? c->residentBytes() : 0;
}

bool PLAudioTrackSource::fullyDecoded() const
{
    const auto c = cache();
    return c && c->fullyDecoded();
}

double PLAudioTrackSource::durationInSeconds() const
{
    std::shared_ptr<PLAudioSampleCache> c;
    std::shared_ptr<PLAudioTrackDecoder> dec;
    {
        // Cache and decoder are read under one lock, so that frames and rate belong to the same
        // chain even during a routing change.
        std::lock_guard lock(_propertyLock);
        c = _cache;
        dec = _decoder;
    }
    if (!c || !dec)
        return 0;
    const double rate = dec->nativeSampleRate();
    // A total of 480000 frames at 48000 Hz gives 10 s. An unusable rate gives 0 instead of a
    // division by zero.
    return rate > 0 ? double(c->totalFrames()) / rate : 0;
}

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

bool PLAudioTrackSource::hasStretchRendererForMode(int64_t mode) const
{
    std::lock_guard lock(_propertyLock);
    return mode >= 1 && mode <= 3 && bool(_stretchRenderers[mode - 1]);
}

void PLAudioTrackSource::prepareToBeDeleted()
{
    std::shared_ptr<PLAudioTrackDecoder> dec;
    std::shared_ptr<PLAudioSampleCache> c;
    {
        std::lock_guard lock(_propertyLock);
        // Lets the first call do the work and makes later ones, such as the destructor's, return
        // at once.
        if (_deleted)
            return;
        _deleted = true;
        dec = _decoder;
        c = _cache;
    }
    // The order matters: the deleted state goes out first so that new blocks are refused, then the
    // decoder is stopped, and the cache is emptied once nothing decodes into it.
    _publishRenderState();
    if (dec)
        dec->cancelAndWait();
    if (c)
        c->reset();
}

// ---- rendering (device audio thread) ----------------------------------------------------------

bool PLAudioTrackSource::renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    return _renderToBuffer(buffer, atTime, true);
}

bool PLAudioTrackSource::renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate)
{
    return _renderToBuffer(buffer, assetTimeInSeconds, rate, true);
}

bool PLAudioTrackSource::renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    // Unrouted output keeps the mix channel order, as the mixer needs it in its scratch buffer
    // before it applies the map itself.
    return _renderToBuffer(buffer, atTime, false);
}

bool PLAudioTrackSource::renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate)
{
    return _renderToBuffer(buffer, assetTimeInSeconds, rate, false);
}

namespace {

uint32_t blockFrames(PLAudioPCMBuffer& buffer)
{
    // A frame length of 0 asks for the full capacity: length 0 and capacity 512 give 512. The
    // result is written back, so the caller sees how many frames the block has.
    const uint32_t frames = buffer.frameLength() ? buffer.frameLength() : buffer.frameCapacity();
    buffer.setFrameLength(frames);
    return frames;
}

void zeroBuffer(PLAudioPCMBuffer& buffer, uint32_t frames)
{
    float* const* planes = buffer.floatChannelData();
    for (uint32_t c = 0; c < buffer.channelCount(); ++c)
        if (planes[c])
            std::memset(planes[c], 0, sizeof(float) * frames);
}

} // namespace

bool PLAudioTrackSource::_renderToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime, bool routed)
{
    const uint32_t frames = blockFrames(buffer);
    // Loaded once, so the pieces of a block share the same clock, volume, map and renderers.
    const auto state = _renderState.load();
    PLPlaybackClock* const clock = state ? state->clock.get() : nullptr;
    // A source without a clock is not playing, which counts as silence and not as a failure.
    if (!clock) {
        zeroBuffer(buffer, frames);
        return true;
    }
    const double sampleRate = buffer.format().streamDescription.sampleRate;
    if (frames == 0 || !(sampleRate > 0))
        return false;

    const bool sampleTimeValid = atTime && atTime->isSampleTimeValid();
    const int64_t sampleTime = sampleTimeValid ? atTime->sampleTime() : 0;
    // The clock is read at times counted from the device's samples: a callback woken early or
    // late is no move of the transport, and only the transport's own jumps reach the renderers
    // as seeks. The device's rate as measured in host time keeps the sound on the clock.
    double baseSeconds = atTime && atTime->isHostTimeValid() ? atTime->hostTime() : nowSeconds();
    double outRate = sampleRate;
    if (sampleTimeValid && atTime->isHostTimeValid()) {
        // Needs both times: the sample count gives an even spacing, and the host time shows how
        // fast the device really runs. With one of them missing, the nominal rate is used.
        baseSeconds = _sampleClock.hostTimeOfBuffer(sampleTime, sampleRate, baseSeconds);
        outRate = _sampleClock.measuredRate();
    }
    // Converts to the clock's unit, so 2.5 s becomes 2,500,000,000 ticks. Zero or negative times
    // give 0, since ticks are unsigned.
    const double baseTicksD = baseSeconds / kSecondsPerHostTick;
    const uint64_t baseTicks = baseTicksD > 0 && baseTicksD < 1.8e19 ? uint64_t(std::llround(baseTicksD)) : 0;

    uint32_t offset = 0;
    int wraps = 0;
    bool crossed = false;
    bool ok = true;
    while (offset < frames) {
        // A piece cut at a loop end stops up to a frame short of the boundary, where the clock
        // could still answer with the time before the jump. Reading two frames later gets past it,
        // and the same two frames are taken off t again below.
        const double extra = crossed ? 2.0 : 0.0;
        const uint64_t pieceTicks =
            baseTicks + uint64_t(std::llround((double(offset) + extra) / outRate / kSecondsPerHostTick));
        double t = clock->timeInSecondsAtHostTime(pieceTicks);
        const double r = clock->effectiveRateAtHostTime(pieceTicks);
        if (crossed) {
            if (state->varispeed)
                state->varispeed->resetRateRamp();
            if (state->pitchMode >= 1 && state->pitchMode <= 3 && state->stretch[state->pitchMode - 1])
                state->stretch[state->pitchMode - 1]->resetRateRamp();
            t -= extra / outRate * r;
        }
        uint32_t count = frames - offset;
        crossed = false;
        // At rate 0 no boundary is ever reached. The wrap limit bounds the number of pieces for
        // very short loops; past it the rest of the block goes out in one piece.
        if (r != 0 && wraps < kMaxWrapsPerBlock) {
            const double boundary = r > 0 ? clock->endTime() : clock->startTime();
            // Device time left until the boundary. With an end at 10 s, t = 9.995 and rate 2 this
            // is 0.0025 s, or 120 frames at 48000 Hz. If that reaches kMinWrapPieceFrames, a block
            // of 512 is split into 120 and 392.
            const double s = r > 0 ? (boundary - t) / std::fabs(r) : (t - boundary) / std::fabs(r);
            int64_t frame = 0;
            // Shortly before a loop jump the decoder is told where playback will land: the start
            // when playing forward, the end in reverse.
            if (clock->loopMode() == PLPlaybackClock::LoopModeLoop && s > 0 && s < kLoopLookAheadSeconds && state->decoder
                && framesForSeconds(r > 0 ? clock->startTime() : clock->endTime(), state->decoder->nativeSampleRate(), &frame))
                state->decoder->setPreloadHintFrame(frame);
            const double n = std::floor(s * outRate);
            // A boundary too close for a piece of its own, already passed or beyond this block
            // causes no split.
            if (n >= kMinWrapPieceFrames && n < double(count)) {
                count = uint32_t(n);
                crossed = true;
                ++wraps;
            }
        }
        // A failed piece is remembered, but the loop goes on so that later pieces still get their
        // sound.
        if (!_renderRegionOfBuffer(buffer, offset, count, t, r, sampleTime + offset, sampleTimeValid, outRate, routed, true,
                                   *state))
            ok = false;
        offset += count;
    }
    return ok;
}

bool PLAudioTrackSource::_renderToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate,
                                         bool routed)
{
    const uint32_t frames = blockFrames(buffer);
    const auto state = _renderState.load();
    if (!state || frames == 0 || !(buffer.format().streamDescription.sampleRate > 0))
        return false;
    // No clock and no device sample time here: the block is one region at the buffer's nominal
    // rate, and clockDriven = false selects varispeed.
    return _renderRegionOfBuffer(buffer, 0, frames, assetTimeInSeconds, rate, 0, false,
                                 buffer.format().streamDescription.sampleRate, routed, false, *state);
}

bool PLAudioTrackSource::_renderRegionOfBuffer(PLAudioPCMBuffer& buffer, uint32_t frameOffset, uint32_t frameCount,
                                               double t, double r, int64_t deviceSampleTime, bool sampleTimeValid,
                                               double outRate, bool routed, bool clockDriven,
                                               const RenderState& state)
{
    const uint32_t N = frameCount;
    // The sum is taken in 64 bits, as two large 32-bit values could wrap around and pass the test.
    if (N == 0 || frameOffset + uint64_t(N) > buffer.frameCapacity())
        return false;

    PLAudioTrackDecoder* const decoder = state.decoder.get();
    PLAudioSampleCache* const cache = state.cache.get();
    const PLAudioRoutingMap& map = state.map;
    PLAudioSegmentRenderer* const renderer = state.rendererFor(clockDriven);
    // The order has to match the bits of _playheadResetMask, with varispeed at 0 and the stretch
    // modes at 1 to 3.
    PLAudioSegmentRenderer* const resetTargets[4] = {state.varispeed.get(), state.stretch[0].get(),
                                                     state.stretch[1].get(), state.stretch[2].get()};
    const double volume = state.volume;
    const double safetyNet = state.safetyNetEarliestSeconds;
    // Leaves before the pending requests are taken, so resets and rate limits wait for a region
    // that can carry them out.
    if (state.deleted || !decoder || !renderer)
        return false;

    // Playhead resets and rate limits asked for by other threads, done here so that renderers see
    // one thread only.
    if (const uint32_t mask = _playheadResetMask.exchange(0)) {
        for (int k = 0; k < 4; ++k)
            if ((mask & (1u << k)) && resetTargets[k])
                resetTargets[k]->resetPlayhead();
    }
    // Several changes between two blocks are applied once, with the latest rate.
    if (const uint64_t generation = _maxRateGeneration.load(); generation != _maxRateApplied) {
        _maxRateApplied = generation;
        const double maxRate = _maxRate.load();
        for (const auto& r : resetTargets)
            if (r)
                r->setMaxRate(maxRate);
    }

    const double now = nowSeconds();
    // Keeps a deferred source from staying silent if nobody calls beginAudioDecodingIfNeeded.
    // Renders before the deadline don't start decoding.
    if (!decoder->decodingStarted() && now >= safetyNet)
        decoder->startDecoding();

    const double native = decoder->nativeSampleRate();
    int64_t hintFrame = 0;
    // Repeated for each region, so the decoder follows clock movement and loop jumps without a
    // transport call.
    if (framesForSeconds(t, native, &hintFrame))
        decoder->setPlayheadHintFrame(hintFrame, directionForRate(r));

    const PLAudioColdSeekContinuation::Piece piece{t, r, N, outRate, now, deviceSampleTime, sampleTimeValid};
    // Decides what is played for this piece: the returned time may differ from t, may come with a
    // gain fade, or may say that there is nothing to render.
    const PLAudioColdSeekContinuation::Pick pick = _continuation.pick(piece, cache, *decoder);

    PLAudioBlockOutputs outputs;
    if (!outputs.bind(buffer, frameOffset, N, routed ? &map : nullptr))
        return false;
    // This is still a success, and the mixer adds a piece that returned true. Its scratch is
    // shared between tracks, so an unrouted render has to clear it or an earlier track would be
    // added twice.
    if (!pick.ok) {
        if (!routed)
            outputs.silence(N);
        return true;
    }

    // Uses the picked time and not t, while rate, volume and device sample time are those of the
    // piece.
    renderer->renderFrames(N, outputs.channels(), outputs.count(), 1, pick.time, r, outRate, volume, deviceSampleTime,
                           sampleTimeValid);
    // Applied after rendering, because the ramp scales the samples already in the outputs from
    // fromGain to toGain.
    if (pick.fading)
        outputs.applyGainRamp(N, pick.fromGain, pick.toGain);
    // Reported after an actual render, with the time really used, so that the next pick can build
    // on what was heard.
    _continuation.didRender(piece, pick.time);
    return true;
}
