/*
 * Presents a fixed list of track sources as one audio source, fanning settings out to them and
 * summing their output. Setters store a value under _propertyLock, release it and then call the
 * sources, so no source runs while the lock is held. Format and routing changes end in
 * _prepareScratch, which makes the buffer that _mixLaterSources needs for a second enabled track.
 * A render checks the deleted flag, copies the routing map, lets the first enabled source fill the
 * caller's buffer and then adds the others.
 */
#include "media/playback/audio/PLAudioTrackMixer.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<PLAudioTrackMixer> PLAudioTrackMixer::create(const QList<std::shared_ptr<PLAudioMixerSource>>& trackSources,
                                                             const QList<int32_t>& trackIDs)
{
    // The non-empty list is an invariant for the whole class: the format and clock getters call
    // _entries.front() without a check.
    if (trackSources.isEmpty() || trackSources.size() != trackIDs.size())
        return nullptr;
    std::vector<std::shared_ptr<PLAudioMixerEntry>> entries;
    entries.reserve(size_t(trackSources.size()));
    // One null source refuses the whole list, since the rest of the class dereferences entry
    // sources unchecked.
    for (qsizetype i = 0; i < trackSources.size(); ++i) {
        if (!trackSources[i])
            return nullptr;
        entries.push_back(std::make_shared<PLAudioMixerEntry>(trackSources[i], trackIDs[i]));
    }
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<PLAudioTrackMixer> mixer(new PLAudioTrackMixer(std::move(entries)));
    // Gives the sources a known starting volume of 1.0 * 1.0, whatever they had before.
    mixer->_pushVolumes();
    return mixer;
}

PLAudioTrackMixer::PLAudioTrackMixer(std::vector<std::shared_ptr<PLAudioMixerEntry>> entries) : _entries(std::move(entries)) {}

PLAudioTrackMixer::~PLAudioTrackMixer()
{
    prepareToBeDeleted();
}

QString PLAudioTrackMixer::description() const
{
    return QStringLiteral("<PLAudioTrackMixer %1 tracks>").arg(_entries.size());
}

// ---- Per track

std::shared_ptr<PLAudioMixerEntry> PLAudioTrackMixer::_entryForTrackID(int32_t trackID) const
{
    // With duplicate IDs the first entry wins, so a later one can't be switched off or turned down
    // by ID and keeps its defaults, though master volume changes still reach it.
    for (const auto& e : _entries)
        if (e->trackID == trackID)
            return e;
    return nullptr;
}

QList<int32_t> PLAudioTrackMixer::audioTrackIDs() const
{
    QList<int32_t> ids;
    for (const auto& e : _entries)
        ids.append(e->trackID);
    return ids;
}

bool PLAudioTrackMixer::enabledForTrackID(int32_t trackID) const
{
    const auto e = _entryForTrackID(trackID);
    return e && e->enabled.load();
}

void PLAudioTrackMixer::setEnabled(bool enabled, int32_t forTrackID)
{
    // The source is not told. The render reads the flag, so a disabled source keeps receiving
    // configuration calls and is ready when it is enabled again.
    if (const auto e = _entryForTrackID(forTrackID))
        e->enabled.store(enabled);
}

double PLAudioTrackMixer::volumeForTrackID(int32_t trackID) const
{
    const auto e = _entryForTrackID(trackID);
    return e ? e->trackVolume.load() : 0.0;
}

void PLAudioTrackMixer::setVolume(double volume, int32_t forTrackID)
{
    if (const auto e = _entryForTrackID(forTrackID))
        e->trackVolume.store(volume);
    _pushVolumes();
}

double PLAudioTrackMixer::volume() const
{
    std::lock_guard g(_propertyLock);
    return _masterVolume;
}

void PLAudioTrackMixer::setVolume(double volume)
{
    {
        // The scope must close before _pushVolumes, which calls volume() and takes the same
        // non-recursive mutex again.
        std::lock_guard g(_propertyLock);
        _masterVolume = volume;
    }
    _pushVolumes();
}

void PLAudioTrackMixer::_pushVolumes()
{
    // The product is computed afresh from both stored values, so repeated changes don't
    // accumulate: a track volume of 0.5 under a master of 0.8 gives the source 0.4.
    const double master = volume();
    for (const auto& e : _entries)
        e->source->setVolume(e->trackVolume.load() * master);
}

double PLAudioTrackMixer::durationInSeconds() const
{
    // Disabled tracks count too, so toggling a track doesn't change the duration. Tracks of 10 s
    // and 12.5 s give 12.5.
    double longest = 0;
    for (const auto& e : _entries)
        longest = std::max(longest, e->source->durationInSeconds());
    return longest;
}

// ---- Configuration, forwarded to every source

std::optional<PLAudioFormat> PLAudioTrackMixer::nativeAudioFormat() const
{
    // The first source answers for the whole mixer, even when its track is disabled.
    return _entries.front()->source->nativeAudioFormat();
}

std::optional<PLAudioFormat> PLAudioTrackMixer::audioOutputFormat() const
{
    return _entries.front()->source->audioOutputFormat();
}

void PLAudioTrackMixer::setAudioOutputFormat(const std::optional<PLAudioFormat>& format)
{
    {
        // Stored before _prepareScratch runs, because that reads the sample rate from
        // _outputFormat.
        std::lock_guard g(_propertyLock);
        _outputFormat = format;
    }
    _forEachSource([&](PLAudioMixerSource& s) { s.setAudioOutputFormat(format); });
    _prepareScratch();
}

std::shared_ptr<PLPlaybackClock> PLAudioTrackMixer::transportClock() const
{
    return _entries.front()->source->transportClock();
}

void PLAudioTrackMixer::setTransportClock(std::shared_ptr<PLPlaybackClock> clock)
{
    // The sources share one clock object, which keeps the tracks on a common timeline.
    _forEachSource([&](PLAudioMixerSource& s) { s.setTransportClock(clock); });
}

void PLAudioTrackMixer::transportDidSetRate(double rate, PLTime time, PLTime atHostTime)
{
    _forEachSource([&](PLAudioMixerSource& s) { s.transportDidSetRate(rate, time, atHostTime); });
}

void PLAudioTrackMixer::flushAudio()
{
    _forEachSource([&](PLAudioMixerSource& s) { s.flushAudio(); });
}

void PLAudioTrackMixer::preloadAroundTimeInSeconds(double seconds)
{
    _forEachSource([&](PLAudioMixerSource& s) { s.preloadAroundTimeInSeconds(seconds); });
}

void PLAudioTrackMixer::beginAudioDecodingIfNeeded()
{
    _forEachSource([&](PLAudioMixerSource& s) { s.beginAudioDecodingIfNeeded(); });
}

void PLAudioTrackMixer::setAudioCacheBudgetBytes(int64_t budgetBytes, int64_t fullDecodeThresholdBytes)
{
    // The budget is passed on whole, not divided: three tracks given 100 MB may together use 300
    // MB.
    _forEachSource([&](PLAudioMixerSource& s) { s.setAudioCacheBudgetBytes(budgetBytes, fullDecodeThresholdBytes); });
}

void PLAudioTrackMixer::setColdSeekContinuationEnabled(bool enabled)
{
    _forEachSource([&](PLAudioMixerSource& s) { s.setColdSeekContinuationEnabled(enabled); });
}

int64_t PLAudioTrackMixer::audioPitchMode() const
{
    std::lock_guard g(_propertyLock);
    return _audioPitchMode;
}

void PLAudioTrackMixer::setAudioPitchMode(int64_t mode)
{
    {
        std::lock_guard g(_propertyLock);
        _audioPitchMode = mode;
    }
    _forEachSource([&](PLAudioMixerSource& s) { s.setAudioPitchMode(mode); });
}

bool PLAudioTrackMixer::scratchVinylResponse() const
{
    std::lock_guard g(_propertyLock);
    return _scratchVinylResponse;
}

void PLAudioTrackMixer::setScratchVinylResponse(bool on)
{
    {
        std::lock_guard g(_propertyLock);
        _scratchVinylResponse = on;
    }
    _forEachSource([&](PLAudioMixerSource& s) { s.setScratchVinylResponse(on); });
}

double PLAudioTrackMixer::audioPitchShiftCents() const
{
    std::lock_guard g(_propertyLock);
    return _audioPitchShiftCents;
}

void PLAudioTrackMixer::setAudioPitchShiftCents(double cents)
{
    {
        std::lock_guard g(_propertyLock);
        _audioPitchShiftCents = cents;
    }
    _forEachSource([&](PLAudioMixerSource& s) { s.setAudioPitchShiftCents(cents); });
}

std::shared_ptr<const PLAudioOutputRouting> PLAudioTrackMixer::audioOutputRouting() const
{
    std::lock_guard g(_propertyLock);
    return _outputRouting;
}

void PLAudioTrackMixer::setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing)
{
    {
        // The map is derived and published under one lock, so two concurrent calls can't leave the
        // audio thread with a different map than the one stored here.
        std::lock_guard g(_propertyLock);
        _outputRouting = routing;
        _routingMap = PLAudioRoutingMapFromRouting(routing.get());
        _ioRoutingMap.publish(std::make_shared<const PLAudioRoutingMap>(_routingMap));
    }
    _forEachSource([&](PLAudioMixerSource& s) { s.setAudioOutputRouting(routing); });
    _prepareScratch();
}

void PLAudioTrackMixer::prepareToBeDeleted()
{
    {
        std::lock_guard g(_propertyLock);
        // Makes a second call a no-op, so an explicit teardown followed by the destructor reaches
        // the sources once. The atomic flag is set before the sources are torn down, so blocks
        // starting from then on are refused.
        if (_deleted)
            return;
        _deleted = true;
        _deletedFlag.store(true);
    }
    _forEachSource([&](PLAudioMixerSource& s) { s.prepareToBeDeleted(); });
}

// ---- Rendering

void PLAudioTrackMixer::_prepareScratch()
{
    // With a single entry at most one track can be enabled, and _renderToBuffer returns before any
    // mixing.
    if (_entries.size() < 2)
        return;
    double rate = 0;
    uint32_t channels = 0;
    {
        std::lock_guard g(_propertyLock);
        if (_outputFormat)
            rate = _outputFormat->streamDescription.sampleRate;
        channels = _routingMap.mixChannelCount;
    }
    // Written as a negation so that a NaN rate is refused as well. Without a format or mix
    // channels the present scratch stays in place.
    if (!(rate > 0) || channels == 0 || channels > PLAudioPCMBuffer::kMaxChannels)
        return;
    // Repeated calls with the same format allocate nothing. Going from 2 to 6 mix channels at
    // 48000 Hz replaces the buffer, as does a change of rate.
    if (const auto now = _scratch.borrow();
        now && now->format().streamDescription.sampleRate == rate && now->channelCount() == channels)
        return;
    // The old buffer is let go off the audio thread, once no block uses it.
    _scratch.publish(PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), kScratchFrames));
}

bool PLAudioTrackMixer::renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    Block block;
    block.atTime = atTime;
    return _renderToBuffer(buffer, block);
}

bool PLAudioTrackMixer::renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate)
{
    Block block;
    block.explicitTime = true;
    block.assetTimeInSeconds = assetTimeInSeconds;
    block.rate = rate;
    return _renderToBuffer(buffer, block);
}

namespace {

void zeroFrames(PLAudioPCMBuffer& buffer, uint32_t frames)
{
    for (uint32_t c = 0; c < buffer.channelCount(); ++c)
        std::memset(buffer.floatChannelData()[c], 0, sizeof(float) * frames);
}

// Picks one of the four source entry points: explicit asset time or device time, each routed or
// unrouted. The time arguments of the other kind are ignored.
bool renderSource(PLAudioMixerSource& source, PLAudioPCMBuffer& buffer, bool routed, const PLAudioTime* atTime,
                  bool explicitTime, double assetTimeInSeconds, double rate)
{
    if (explicitTime)
        return routed ? source.renderAudioToBuffer(buffer, assetTimeInSeconds, rate)
                      : source.renderUnroutedToBuffer(buffer, assetTimeInSeconds, rate);
    return routed ? source.renderAudioToBuffer(buffer, atTime) : source.renderUnroutedToBuffer(buffer, atTime);
}

}   // namespace

bool PLAudioTrackMixer::_renderToBuffer(PLAudioPCMBuffer& buffer, const Block& block)
{
    if (_deletedFlag.load(std::memory_order_acquire))
        return false;
    // Copied by value, so the block keeps one map throughout even if a new one is published while
    // sources render.
    const PLAudioRoutingMap map = *_ioRoutingMap.borrow();

    // The entry count stands for "none found yet". With flags off, on, on the loop ends with first
    // = 1 and enabledCount = 2, and mixing continues from index 2.
    size_t first = _entries.size();
    size_t enabledCount = 0;
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i]->enabled.load(std::memory_order_relaxed)) {
            if (first == _entries.size())
                first = i;
            ++enabledCount;
        }
    // Having no enabled track is a valid state, so it yields silence and true. A frame length of 0
    // clears the whole capacity.
    if (enabledCount == 0) {
        zeroFrames(buffer, buffer.frameLength() ? buffer.frameLength() : buffer.frameCapacity());
        return true;
    }

    // Has to come before the mixing, which adds to the samples already present and reads
    // frameLength; PLAudioTrackSource sets that from the capacity when it arrives as 0.
    bool result = renderSource(*_entries[first]->source, buffer, true, block.atTime, block.explicitTime,
                               block.assetTimeInSeconds, block.rate);
    if (enabledCount == 1)
        return result;
    // The later tracks are added with +=, so whatever a failed first render left behind would be
    // heard under them.
    if (!result)
        zeroFrames(buffer, buffer.frameLength());
    // The mixing call stands on the left because || would skip it, and with it the other tracks,
    // whenever the first source had succeeded.
    return _mixLaterSources(buffer, block, first + 1, map) || result;
}

bool PLAudioTrackMixer::_mixLaterSources(PLAudioPCMBuffer& buffer, const Block& block, size_t firstIndex,
                                         const PLAudioRoutingMap& map)
{
    const uint32_t frames = buffer.frameLength();
    const double outputRate = buffer.format().streamDescription.sampleRate;
    const uint32_t channelCount = buffer.channelCount();
    const uint32_t mixChannels = std::min(map.mixChannelCount, PLAudioRoutingMap::kMaxChannels);
    float* dest[PLAudioRoutingMap::kMaxChannels] = {};
    for (uint32_t i = 0; i < mixChannels; ++i) {
        // Mix channels without a device channel keep a null destination and are dropped. With
        // destChannels 2 and 3, a four-channel buffer receives them there, while a stereo buffer
        // receives neither.
        const int32_t index = map.destChannels[i];
        if (index >= 0 && uint32_t(index) < channelCount)
            dest[i] = buffer.floatChannelData()[index];
    }
    if (frames == 0)
        return false;

    // The borrowed buffer stays usable for this block even if a configuration call publishes
    // another. If none was ever made, the later tracks stay silent and the first still plays.
    const auto held = _scratch.borrow();
    if (!held)
        return false;
    PLAudioPCMBuffer& scratch = *held;
    // A scratch of another format waits for the configuration call that replaces it.
    if (scratch.format().streamDescription.sampleRate != outputRate || (mixChannels > 0 && scratch.channelCount() != mixChannels))
        return false;

    bool any = false;
    for (size_t i = firstIndex; i < _entries.size(); ++i) {
        const auto& entry = _entries[i];
        // Read a second time, so a track switched off since the count is already left out here.
        if (!entry->enabled.load(std::memory_order_relaxed))
            continue;
        // Blocks longer than the scratch go in pieces, each at its own time.
        for (uint32_t offset = 0; offset < frames;) {
            // With a capacity of 8192, a block of 20000 frames goes in pieces of 8192, 8192 and
            // 3616.
            const uint32_t piece = std::min(frames - offset, scratch.frameCapacity());
            scratch.setFrameLength(piece);
            PLAudioTime pieceTime;
            const PLAudioTime* atTime = block.atTime;
            double assetTime = block.assetTimeInSeconds;
            // The first piece uses the block's time unchanged. At offset 8192 and 48000 Hz the
            // next starts about 0.171 s later, which at rate 2 is about 0.341 s further in the
            // asset.
            if (offset > 0 && outputRate > 0) {
                const double seconds = double(offset) / outputRate;
                if (block.explicitTime) {
                    assetTime += seconds * block.rate;
                } else if (atTime && atTime->isValid()) {
                    // The shifted time carries the same valid fields as the original, because a
                    // source treats host and sample time differently according to which are valid.
                    const bool host = atTime->isHostTimeValid(), sample = atTime->isSampleTimeValid();
                    if (host && sample)
                        pieceTime = PLAudioTime::timeWithHostTime(atTime->hostTime() + seconds, atTime->sampleTime() + offset,
                                                                  atTime->sampleRate());
                    else if (host)
                        pieceTime = PLAudioTime::timeWithHostTime(atTime->hostTime() + seconds);
                    else
                        pieceTime = PLAudioTime::timeWithSampleTime(atTime->sampleTime() + offset, atTime->sampleRate());
                    atTime = &pieceTime;
                }
            }
            // A piece that fails is not added, since the scratch may still hold samples of an
            // earlier piece or track. The loop goes on with the next piece.
            if (renderSource(*entry->source, scratch, false, atTime, block.explicitTime, assetTime, block.rate)) {
                any = true;
                // Plain float addition without a limiter: 0.7 and 0.6 leave 1.3 in the buffer. Two
                // mix channels with the same destination are summed there.
                for (uint32_t c = 0; c < mixChannels; ++c) {
                    float* d = dest[c];
                    if (!d)
                        continue;
                    const float* s = scratch.floatChannelData()[c];
                    d += offset;
                    for (uint32_t j = 0; j < piece; ++j)
                        d[j] += s[j];
                }
            }
            offset += piece;
        }
    }
    return any;
}
