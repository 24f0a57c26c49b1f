/*
 * Plays one movie at a time: a load picks a backend for the URL, and once that backend reports
 * success the clock, transport and scratch state start afresh and the stored audio settings go to
 * the new audio source. _propertyLock guards the player's state, and a generation number raised by
 * load, unload and teardown shows a late completion that it was overtaken. The display and audio
 * render paths skip that lock and read separately published pointers, _frameBackend and
 * _ioAudioSource. Delegate calls and notifications go through runOnMain, while completion handlers
 * run on the thread that finishes the load.
 */
#include "media/playback/player/PLMoviePlayer.h"

#include "media/playback/player/PLMoviePlayerBackendReaper.h"

#include "platform/basics/PLHandOffRing.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QSemaphore>

#include <cmath>

namespace {

// End reports closer than this to the last accepted one are dropped. Dropped reports do not move
// the mark: of reports at 10.0, 10.2 and 10.3 s the second is ignored and the third passes, being
// 0.3 s after the first.
constexpr double kPlayToEndDebounceSeconds = 0.25;

// Both tests are needed before doing arithmetic with a time: validity alone does not promise that
// the seconds are a finite number.
bool isNumeric(const PLTime& t) { return t.isValid() && std::isfinite(t.seconds()); }

// What a completion handler gets when its load was overtaken by another load, an unload or
// teardown, or when the player is gone. It says nothing about whether the file itself could be
// played.
PLError supersededError() { return PLError(PLMoviePlayerErrorDomain, 4); }

PLTime timeFromSeconds(double seconds)
{
    // The bound keeps the product below inside a qint64 for timescales up to about 9 million;
    // llround has no defined result for a value that does not fit, nor for NaN or infinity.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return PLTime::invalid();
    return PLTime::make(qint64(std::llround(seconds * PLMoviePlayer::kPreferredTimescale)), PLMoviePlayer::kPreferredTimescale);
}

// Whether a frame shown from `pts` for `duration` seconds (0: unknown) belongs to [start, end]
// while the clock shows `shown`. The slack absorbs the rounding of frame times: a frame that ends
// exactly at the in point does not belong, nor one that starts at the out point unless the clock
// stands there (a play-once clamp).
bool frameMeetsRange(double pts, double duration, double start, double end, double shown)
{
    // A tenth of a millisecond: well above rounding errors in frame times, well below the length
    // of a frame.
    constexpr double slack = 1e-4;
    // With a range of 2 to 5 s, a frame at 5.0 is refused while the clock shows 4.98 but accepted
    // once the clock shows 5.0. The last condition turns this refusal off for a range no longer
    // than the slack, where a frame at the in point also counts as one at the out point.
    if (pts > end + slack || (pts >= end - slack && shown < end - slack && end - start > slack))
        return false;
    // With an in point of 2 s, a frame at 1.96 lasting 0.04 ends at 2.0 and is refused, while one
    // at 1.97 ends at 2.01 and is still partly inside. With no known duration only the start can
    // be judged, so 1.97 is refused.
    return duration > 0 ? pts + duration > start + slack : pts >= start - slack;
}

} // namespace

// The constructor does not start the hold timer, so players are made here. Loads and announcements
// also rely on weak_from_this(), which needs a shared_ptr to own the player.
std::shared_ptr<PLMoviePlayer> PLMoviePlayer::create(Settings settings)
{
    auto player = std::make_shared<PLMoviePlayer>(std::move(settings));
    player->_scratch.startHoldTimer();
    return player;
}

// Blocks until the load has finished. On failure the new player is let go here and null returned,
// with the reason in error if the caller passed one.
std::shared_ptr<PLMoviePlayer> PLMoviePlayer::playerWithURL(const QString& url, PLError* error)
{
    auto player = create();
    if (!player->loadURLError(url, error))
        return nullptr;
    return player;
}

// The clock is built from _hostTicks, and the scratch and transport from the clock, so the header
// must declare these members in that order, which is the order they are initialized in. Scratch
// and transport share the player's _propertyLock, which is why their methods ending in Locked can
// be called from inside its locked blocks.
PLMoviePlayer::PLMoviePlayer(Settings settings)
    : _hostTicks(settings.hostTicks ? std::move(settings.hostTicks) : PLPlaybackClock::HostTickSource(&PLPlaybackClock::hostTimeNow)),
      _backendClasses(std::move(settings.backendClasses)),
      _workQueue(std::make_shared<SerialQueue>(QStringLiteral("com.palund.PLMoviePlayer.PLMoviePlayer"))),
      _clock(std::make_shared<PLPlaybackClock>(_hostTicks)),
      _scratch(*this, _propertyLock, _clock),
      _transport(*this, _propertyLock, _clock, _scratch)
{
    _startLoopObservationWorker();
}

PLMoviePlayer::~PLMoviePlayer()
{
    // Does nothing if the owner has already called it. By now weak_from_this() is expired, so
    // blocks still queued for main find no player and return.
    prepareToBeDeleted();
    // The last owner may be a job of our own queue, which must not join itself.
    if (_workQueue && _workQueue->isCurrent()) {
        auto queue = std::move(_workQueue);
        PLMoviePlayerBackendReaper::queue().async([queue]() mutable { queue.reset(); });
    }
}

QString PLMoviePlayer::description() const
{
    return QStringLiteral("<PLMoviePlayer %1>").arg(url());
}

// ---------------------------------------------------------------- loading

void PLMoviePlayer::loadURL(const QString& url, LoadHandler completionHandler)
{
    loadURL(url, nullptr, nullptr, std::move(completionHandler));
}

void PLMoviePlayer::loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                            LoadHandler completionHandler)
{
    loadURL(url, std::move(staticMediaSource), nullptr, std::move(completionHandler));
}

void PLMoviePlayer::loadURL(const QString& url, std::shared_ptr<PLMovieAsset> preloadedAsset, LoadHandler completionHandler)
{
    loadURL(url, nullptr, std::move(preloadedAsset), std::move(completionHandler));
}

// The other overloads end here. The swap of backends happens under the lock, the backend's own
// load is started after it. From the swap on the player counts as not loaded, so display pulls
// return null until the new load succeeds. If no backend fits, the handler runs before this
// returns.
void PLMoviePlayer::loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                            std::shared_ptr<PLMovieAsset> preloadedAsset, LoadHandler completionHandler)
{
    // Classes given in the settings replace the global registry entirely; the two lists are not
    // merged.
    const PLMoviePlayerBackendClasses classes =
        _backendClasses ? *_backendClasses : PLMoviePlayerBackendRegistry::global().classes();
    std::shared_ptr<PLMoviePlayerBackend> oldBackend;
    std::shared_ptr<PLMoviePlayerBackend> backend;
    std::vector<std::shared_ptr<PLMoviePlayerAudioSource>> droppedSources;   // let go after the lock
    std::vector<std::shared_ptr<PLMoviePlayerBackend>> unpublished;   // let go after the lock
    uint64_t generation = 0;
    {
        std::lock_guard lock(_propertyLock);
        _url = url;
        _loaded = false;
        _audioSource = nullptr;
        _ioAudioSource.publish(nullptr, &droppedSources);
        _scratch.clearAutoScratchLocked();
        // Identifies this load. If one load gets 7 and a second one gets 8 before the first
        // completes, the first finds 7 != 8 in _finishLoadingURL and changes nothing.
        generation = ++_loadGeneration;
        const PLMoviePlayerBackendClass* cls = classes.classForURL(url);
        oldBackend = std::move(_backend);
        // A URL without a matching class leaves a null backend, which is installed like any other:
        // the previous movie is gone even though this load fails.
        backend = cls ? cls->create() : nullptr;
        _backend = backend;
        // _frameBackend is the display thread's view of _backend. Load and unload change both
        // under the same lock, and code that replaces one must replace the other.
        _frameBackend.publish(backend, &unpublished);
        if (backend) {
            // Set before loadURL is called on the backend, so that it has its delegate, volume and
            // decoding policy from the start of the load.
            backend->setDelegate(weak_from_this());
            backend->setVolume(_volume);
            backend->setDefersAudioDecoding(_defersAudioDecoding);
        }
    }
    PLMoviePlayerBackendReaper::retire(std::move(oldBackend));

    if (!backend) {
        // Nothing to play it with: fail the load as the backends fail theirs.
        PLLog("\t\terr: no backend plays %s in %s", qPrintable(url), __func__);
        // The generation is checked there as well: if another load came in after the lock was
        // released, the handler gets the superseded error instead of this one.
        _finishLoadingURL(url, generation, PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("Cannot play this file")),
                          completionHandler);
        return;
    }

    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    // Holds the player weakly, so a load in progress does not keep it alive. The handler is still
    // called when the player is gone, otherwise a caller waiting in loadURLError would never wake.
    LoadHandler completion = [weakSelf, url, completionHandler, generation](const std::optional<PLError>& error) {
        auto self = weakSelf.lock();
        if (!self) {
            if (completionHandler)
                completionHandler(supersededError());
            return;
        }
        self->_finishLoadingURL(url, generation, error, completionHandler);
    };
    // A preloaded asset takes precedence: if both are given, the static media source is not passed
    // on.
    if (preloadedAsset)
        backend->loadURL(url, std::move(preloadedAsset), std::move(completion));
    else
        backend->loadURL(url, std::move(staticMediaSource), std::move(completion));
}

// Ends a load, good or bad. The lock is released in between to talk to the backend and the clock,
// so the generation is checked at entry and again just before the new source is published. On an
// error _loaded stays false and only the handler and the delegate are told.
void PLMoviePlayer::_finishLoadingURL(const QString& url, uint64_t generation, const std::optional<PLError>& error,
                                      const LoadHandler& completionHandler)
{
    std::vector<std::shared_ptr<PLMoviePlayerAudioSource>> droppedSources;   // let go after the lock
    std::shared_ptr<PLMoviePlayerBackend> backend;
    {
        std::lock_guard lock(_propertyLock);
        if (generation != _loadGeneration) {
            if (completionHandler)
                completionHandler(supersededError());
            return;
        }
        backend = _backend;
    }

    if (!error) {
        const PLTime d = backend ? backend->duration() : PLTime::make(0, kPreferredTimescale);
        const double s = d.seconds();
        // A zero, negative, invalid or endless duration cannot serve as an out point. Such a movie
        // gets a one second range instead: 12.5 s gives 0 to 12.5, an unknown length gives 0 to 1.
        const bool usable = isNumeric(d) && s > 0;
        _clock->setRate(0, 0, false);
        _clock->setStartTime(0);
        _clock->setEndTime(usable ? s : 1.0);
        {
            std::lock_guard lock(_propertyLock);
            // Must describe the same range as the clock got above: the timescale over itself is
            // exactly one second.
            _transport.resetForLoadLocked(usable ? d : PLTime::make(kPreferredTimescale, kPreferredTimescale));
            _scratch.resetForLoadLocked();
        }
        std::shared_ptr<PLMoviePlayerAudioSource> source = backend ? backend->audioSource() : nullptr;
        // The source gets its clock before it is published, so the render thread cannot pull from
        // a source that has none.
        if (source)
            source->setTransportClock(_clock);
        std::shared_ptr<const PLAudioOutputRouting> routing;
        double shift = 0;
        int64_t mode = 0, budget = 0;
        bool coldSeek = true;
        {
            std::lock_guard lock(_propertyLock);
            // A newer load or unload may have come in meanwhile; it owns the state now.
            if (generation != _loadGeneration) {
                if (completionHandler)
                    completionHandler(supersededError());
                return;
            }
            // The settings are copied in the same locked block that publishes the source and
            // applied after it, which keeps calls into the source out of the lock.
            routing = _outputRouting;
            mode = _audioPitchMode;
            shift = _audioPitchShiftCents;
            budget = _audioCacheBudgetBytes;
            coldSeek = _audioColdSeekContinuationEnabled;
            _audioSource = source;
            _ioAudioSource.publish(source, &droppedSources);
            // Set in the same locked block as the source and after it. The display thread reads
            // this flag without the lock and returns null frames until it turns true.
            _loaded = true;
        }
        if (source) {
            // A new source is left at its own defaults where the player has nothing special to
            // ask: no routing, a shift or mode of 0, or a budget of 0 or less sends nothing. Cold
            // seek continuation is sent whether on or off. The answers calls ask first whether
            // this source supports the setting.
            if (routing)
                source->setAudioOutputRouting(routing);
            if (shift != 0)
                source->setAudioPitchShiftCents(shift);
            if (mode != 0)
                source->setAudioPitchMode(mode);
            if (budget > 0 && source->answersSetAudioCacheBudgetBytes())
                source->setAudioCacheBudgetBytes(budget, budget);
            if (source->answersSetColdSeekContinuationEnabled())
                source->setColdSeekContinuationEnabled(coldSeek);
        }
        _scratch.pushVinylResponse();
        bool snap = false;
        {
            std::lock_guard lock(_propertyLock);
            // The keyframes of the previous movie must not be used for this one. The result tells
            // whether new ones are wanted, and the request is made once the lock is released.
            snap = _transport.forgetKeyframesLocked();
        }
        if (snap)
            _transport.requestKeyframeTimesIfNeeded();
    }

    // Called directly on this thread, before the announcement is given to runOnMain, so a caller
    // blocked in loadURLError does not depend on main running that block.
    if (completionHandler)
        completionHandler(error);

    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    // The url is captured, not read when the block runs, because another load may have changed it
    // by then.
    runOnMain([weakSelf, url, error] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto delegate = self->delegate().lock();
        // On success the delegate hears first, then the notification is posted. A failure posts no
        // notification.
        if (!error) {
            if (delegate)
                delegate->moviePlayerFinishedLoadingURL(self.get(), url);
            NotificationCenter::defaultCenter().post(PLMoviePlayerDidFinishLoadingNotification, self.get());
        } else if (delegate) {
            delegate->moviePlayerFailedToLoadURL(self.get(), url, *error);
        }
    });
}

// Waits without a timeout, so it must not be called on a thread that the backend needs to complete
// its load. Returns true on success and leaves error untouched then.
bool PLMoviePlayer::loadURLError(const QString& url, PLError* error)
{
    // Shared with the handler, not kept on the stack: the handler may still be inside release()
    // when acquire() returns and this function ends.
    auto done = std::make_shared<QSemaphore>(0);
    auto result = std::make_shared<std::optional<PLError>>();
    loadURL(url, [done, result](const std::optional<PLError>& e) {
        *result = e;
        done->release();
    });
    done->acquire();
    if (*result && error)
        *error = **result;
    return !*result;
}

// Lets the movie go but keeps the volume, pitch, routing and budget settings for the next load. A
// load in progress ends with the superseded error. Neither the delegate nor the notification
// center is told.
void PLMoviePlayer::unload()
{
    std::shared_ptr<PLMoviePlayerBackend> old;
    std::vector<std::shared_ptr<PLMoviePlayerAudioSource>> droppedSources;   // let go after the lock
    std::vector<std::shared_ptr<PLMoviePlayerBackend>> unpublished;   // let go after the lock
    {
        std::lock_guard lock(_propertyLock);
        _loaded = false;
        _url = QString();
        _audioSource = nullptr;
        _ioAudioSource.publish(nullptr, &droppedSources);
        _scratch.clearAutoScratchLocked();
        // The result is ignored, as there is no movie left to ask for keyframes.
        _transport.forgetKeyframesLocked();
        ++_loadGeneration;
        old = std::move(_backend);
        _frameBackend.publish(nullptr, &unpublished);
    }
    _clock->setRate(0, 0, false);
    PLMoviePlayerBackendReaper::retire(std::move(old));
}

// Teardown that can be called more than once: _deleted is read and set under one lock, so of two
// callers only the first goes on to the timer and the backend. Unlike unload it leaves _backend in
// place and does not hand it to the reaper.
void PLMoviePlayer::prepareToBeDeleted()
{
    std::vector<std::shared_ptr<PLMoviePlayerAudioSource>> droppedSources;   // let go after the lock
    std::shared_ptr<PLMoviePlayerBackend> backend;
    std::shared_ptr<std::atomic<bool>> timer;
    bool wasDeleted = false;
    {
        std::lock_guard lock(_propertyLock);
        wasDeleted = _deleted;
        _deleted = true;
        _loaded = false;
        _audioSource = nullptr;
        _ioAudioSource.publish(nullptr, &droppedSources);
        timer = _scratch.takeHoldTimerLocked();
        ++_loadGeneration;
        backend = _backend;
    }
    if (wasDeleted)
        return;
    if (timer)
        timer->store(false);
    if (backend)
        backend->prepareToBeDeleted();
}

// ---------------------------------------------------------------- read-only

std::shared_ptr<PLMoviePlayerBackend> PLMoviePlayer::backend() const
{
    std::lock_guard lock(_propertyLock);
    return _backend;
}

QString PLMoviePlayer::url() const
{
    std::lock_guard lock(_propertyLock);
    return _url;
}

bool PLMoviePlayer::loaded() const
{
    std::lock_guard lock(_propertyLock);
    return _loaded;
}

// Like the other getters here, this copies the backend pointer under the lock and asks the backend
// afterwards. The copy keeps the backend alive if an unload comes in during the call. The backend
// is asked even while it is still loading.
PLTime PLMoviePlayer::duration() const
{
    auto b = backend();
    return b ? b->duration() : PLTime::make(0, kPreferredTimescale);
}

// Returns 0 for an unusable duration as well as for no backend, so 0 does not tell the two apart.
double PLMoviePlayer::durationInSeconds() const
{
    const PLTime d = duration();
    return isNumeric(d) ? d.seconds() : 0;
}

double PLMoviePlayer::fps() const
{
    auto b = backend();
    return b ? b->fps() : 0;
}

QSizeF PLMoviePlayer::naturalSize() const
{
    auto b = backend();
    return b ? b->naturalSize() : QSizeF(0, 0);
}

QSizeF PLMoviePlayer::presentationSize() const
{
    auto b = backend();
    return b ? b->presentationSize() : QSizeF(0, 0);
}

bool PLMoviePlayer::hasVideo() const
{
    auto b = backend();
    return b && b->hasVideo();
}

bool PLMoviePlayer::hasAudio() const
{
    auto b = backend();
    return b && b->hasAudio();
}

QList<std::shared_ptr<PLMoviePlayerTrackInfo>> PLMoviePlayer::tracks() const
{
    auto b = backend();
    return b ? b->tracks() : QList<std::shared_ptr<PLMoviePlayerTrackInfo>>{};
}

std::weak_ptr<PLMoviePlayerDelegate> PLMoviePlayer::delegate() const
{
    std::lock_guard lock(_propertyLock);
    return _delegate;
}

// Held weakly: the player does not keep its delegate alive, and each announcement locks it anew.
void PLMoviePlayer::setDelegate(std::weak_ptr<PLMoviePlayerDelegate> delegate)
{
    std::lock_guard lock(_propertyLock);
    _delegate = std::move(delegate);
}

// ---------------------------------------------------------------- audio

std::shared_ptr<PLMoviePlayerAudioSource> PLMoviePlayer::currentAudioSource() const
{
    // Asks the backend instead of reading _audioSource, which is set only when a load has
    // finished. Settings made during a load can therefore already reach the new source.
    auto b = backend();
    return b ? b->audioSource() : nullptr;
}

double PLMoviePlayer::volume() const
{
    std::lock_guard lock(_propertyLock);
    return _volume;
}

// Stored even without a backend, and the next load passes it on. The value is not clamped here.
void PLMoviePlayer::setVolume(double volume)
{
    std::shared_ptr<PLMoviePlayerBackend> b;
    {
        std::lock_guard lock(_propertyLock);
        _volume = volume;
        b = _backend;
    }
    if (b)
        b->setVolume(volume);
}

bool PLMoviePlayer::defersAudioDecoding() const
{
    std::lock_guard lock(_propertyLock);
    return _defersAudioDecoding;
}

void PLMoviePlayer::setDefersAudioDecoding(bool defers)
{
    std::lock_guard lock(_propertyLock);
    // Only stored. A backend is told when a load creates it, so a change takes effect with the
    // next movie.
    _defersAudioDecoding = defers;
}

int64_t PLMoviePlayer::audioCacheBudgetBytes() const
{
    std::lock_guard lock(_propertyLock);
    return _audioCacheBudgetBytes;
}

void PLMoviePlayer::setAudioCacheBudgetBytes(int64_t bytes)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioCacheBudgetBytes = bytes;
    }
    // Zero or less is remembered but not sent: the current source keeps the budget it has, and the
    // next one starts with its own default.
    if (bytes <= 0)
        return;
    if (auto s = currentAudioSource(); s && s->answersSetAudioCacheBudgetBytes())
        s->setAudioCacheBudgetBytes(bytes, bytes);
}

bool PLMoviePlayer::audioColdSeekContinuationEnabled() const
{
    std::lock_guard lock(_propertyLock);
    return _audioColdSeekContinuationEnabled;
}

void PLMoviePlayer::setAudioColdSeekContinuationEnabled(bool enabled)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioColdSeekContinuationEnabled = enabled;
    }
    if (auto s = currentAudioSource(); s && s->answersSetColdSeekContinuationEnabled())
        s->setColdSeekContinuationEnabled(enabled);
}

// Meant for the render thread: the source is borrowed without taking _propertyLock, and the borrow
// holds off its release until this returns. Without a source the result is false and the buffer is
// left untouched.
bool PLMoviePlayer::renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    const auto s = _ioAudioSource.borrow();
    return s && s->renderAudioToBuffer(buffer, atTime);
}

bool PLMoviePlayer::renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate)
{
    const auto s = _ioAudioSource.borrow();
    return s && s->renderAudioToBuffer(buffer, assetTimeInSeconds, rate);
}

// Passes the change to the audio source only; the player's own clock is not moved by it.
void PLMoviePlayer::transportDidSetRate(double rate, PLTime time, PLTime atHostTime)
{
    if (auto s = currentAudioSource())
        s->transportDidSetRate(rate, time, atHostTime);
}

void PLMoviePlayer::flushAudio()
{
    if (auto s = currentAudioSource())
        s->flushAudio();
}

std::optional<PLAudioFormat> PLMoviePlayer::nativeAudioFormat() const
{
    auto s = currentAudioSource();
    return s ? s->nativeAudioFormat() : std::nullopt;
}

std::optional<PLAudioFormat> PLMoviePlayer::audioOutputFormat() const
{
    auto s = currentAudioSource();
    return s ? s->audioOutputFormat() : std::nullopt;
}

// Unlike routing and pitch, the format is not stored in the player: without a source the call has
// no effect, and a later load does not bring it back.
void PLMoviePlayer::setAudioOutputFormat(const std::optional<PLAudioFormat>& format)
{
    if (auto s = currentAudioSource())
        s->setAudioOutputFormat(format);
}

std::shared_ptr<const PLAudioOutputRouting> PLMoviePlayer::audioOutputRouting() const
{
    std::lock_guard lock(_propertyLock);
    return _outputRouting;
}

void PLMoviePlayer::setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing)
{
    {
        std::lock_guard lock(_propertyLock);
        _outputRouting = routing;   // routings are immutable once made, so holding one is a copy
    }
    if (auto s = currentAudioSource())
        s->setAudioOutputRouting(std::move(routing));
}

int64_t PLMoviePlayer::audioPitchMode() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchMode;
}

// During an auto scratch only the stored value changes, so audioPitchMode() may report a mode that
// the source is not using yet.
void PLMoviePlayer::setAudioPitchMode(int64_t mode)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioPitchMode = mode;
        if (_scratch.autoScratchActive())
            return;   // the episode's end applies it
    }
    if (auto s = currentAudioSource())
        s->setAudioPitchMode(mode);
}

double PLMoviePlayer::audioPitchShiftCents() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchShiftCents;
}

// Has no exception for an auto scratch: the shift reaches the source at once in either case.
void PLMoviePlayer::setAudioPitchShiftCents(double cents)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioPitchShiftCents = cents;
    }
    if (auto s = currentAudioSource())
        s->setAudioPitchShiftCents(cents);
}

void PLMoviePlayer::setTransportClock(std::shared_ptr<PLPlaybackClock>)
{
    PLLog("\t\terr: %s is a no-op (the player owns its transport clock)", __func__);
}

// An optional ability, as is beginAudioDecodingIfNeeded: with a source that does not answer to it,
// the call does nothing.
void PLMoviePlayer::preloadAroundTimeInSeconds(double seconds)
{
    if (auto s = currentAudioSource(); s && s->answersPreloadAroundTimeInSeconds())
        s->preloadAroundTimeInSeconds(seconds);
}

void PLMoviePlayer::beginAudioDecodingIfNeeded()
{
    if (auto s = currentAudioSource(); s && s->answersBeginAudioDecodingIfNeeded())
        s->beginAudioDecodingIfNeeded();
}

// ---------------------------------------------------------------- frames

std::shared_ptr<PLMTLTextureImage> PLMoviePlayer::videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp)
{
    // The display thread never waits: it reads what a load or a mode change stored last.
    const bool loaded = _loaded.load();
    if (!loaded)
        return nullptr;
    // A copy, not a borrow: the backend's own pull may take a while, and a borrow holds off
    // every release. An unload meanwhile keeps the old one published until a later sweep.
    const auto backend = _frameBackend.load();
    // An unchanged loop count changes nothing: most frames end here.
    if (_scratch.followsOwnClock() && _clock->loopCountAtHostTime(_hostTicks()) != _transport.lastObservedLoopCount())
        _handOffLoopObservation();
    // A null result can mean black or keep the last frame. The display tells them apart by asking
    // wantsBlackFrame().
    if (_wantsBlackFrameLoaded(loaded, backend))
        return nullptr;
    auto frame = backend ? backend->videoFrameForHostTime(timeStamp) : nullptr;
    // A frame without a usable time cannot be compared with the in and out points, so it is shown
    // as it comes.
    if (!frame || !frame->hasTimestamp() || !std::isfinite(frame->time()))
        return frame;
    // The backend runs on linearly past a wrap until the realign reaches it, and the stamp is a
    // refresh ahead of the loop observation: a frame from outside the in and out points is held
    // back (the last one stays up) while the clock itself stands inside them. A clock parked
    // outside them (a paused seek there) shows what it points at.
    const uint64_t host = (timeStamp.flags & PLDisplayLinkTimeStamp::HostTimeValid) ? timeStamp.hostTime : _hostTicks();
    // With a range of 2 to 5 s, just after a wrap the clock may show 2.01 while the backend still
    // delivers a frame at 5.02: that frame is held back. With the clock paused at 7 s the test is
    // skipped and the frame at 7 is shown.
    const double start = _clock->startTime(), end = _clock->endTime();
    const double shown = _clock->timeInSecondsAtHostTime(host);
    if (std::isfinite(shown) && shown >= start && shown <= end
        && !frameMeetsRange(frame->time(), frame->duration(), start, end, shown))
        return nullptr;
    return frame;
}

// Fetches the frame at a given movie time, regardless of the clock and the in and out points. It
// takes the lock, so it is not for the display thread.
std::shared_ptr<PLMTLTextureImage> PLMoviePlayer::videoFrameForTime(double seconds)
{
    std::shared_ptr<PLMoviePlayerBackend> backend;
    {
        std::lock_guard lock(_propertyLock);
        if (!_loaded)
            return nullptr;
        backend = _backend;
    }
    return backend ? backend->videoFrameForItemTime(timeFromSeconds(seconds)) : nullptr;
}

// If nothing is loaded, the handler is called with null before this returns.
void PLMoviePlayer::videoFrameForTime(double seconds, FrameHandler completionHandler)
{
    std::shared_ptr<PLMoviePlayerBackend> backend;
    {
        std::lock_guard lock(_propertyLock);
        if (_loaded)
            backend = _backend;
    }
    if (backend) {
        backend->videoFrameForItemTime(timeFromSeconds(seconds), std::move(completionHandler));
    } else if (completionHandler) {
        completionHandler(nullptr);
    }
}

bool PLMoviePlayer::wantsBlackFrame() const
{
    const bool loaded = _loaded.load();
    return _wantsBlackFrameLoaded(loaded, loaded ? _frameBackend.load() : nullptr);
}

// The caller passes in the flag and backend it has already read, so that its own decision and this
// one rest on the same pair. A movie without video counts as black.
bool PLMoviePlayer::_wantsBlackFrameLoaded(bool loaded, const std::shared_ptr<PLMoviePlayerBackend>& backend) const
{
    if (!loaded || !backend || !backend->hasVideo())
        return true;
    if (_clock->loopMode() != PLPlaybackClock::LoopModeStopBlack)
        return false;
    const uint64_t n = _hostTicks();
    // Black needs both: the clock has reached the end at least once and now stands still. A movie
    // paused halfway has rate 0 but count 0 and keeps its picture. Both values are read for the
    // same tick, so they describe one moment.
    return _clock->loopCountAtHostTime(n) != 0 && _clock->effectiveRateAtHostTime(n) == 0;
}

// ---------------------------------------------------------------- loop hand-off

namespace {
// The loop observations the display threads hand off: the observation locks and allocates (the
// realign's job, the announcement on main), which a pull may not. Made with the first player,
// before any pull, and kept for the process.
using LoopObservationWorker = PLHandOffWorker<std::weak_ptr<PLMoviePlayer>, 256>;
LoopObservationWorker& loopObservationWorker(void (*observe)(std::weak_ptr<PLMoviePlayer>&))
{
    // Only the first call's function is used; later calls just get the existing worker. It is
    // never deleted, so display threads still pulling while the process exits do not meet a
    // destroyed object.
    static auto* const worker = new LoopObservationWorker(observe);
    return *worker;
}
}

void PLMoviePlayer::_observeHandedOffLoop(std::weak_ptr<PLMoviePlayer>& player)
{
    auto self = player.lock();
    if (!self)
        return;
    self->_loopObservationHandedOff.store(false);   // a count that moves again from here is handed off anew
    // As the pull would have: not while the time follows something else or a scratch drives it.
    if (self->_scratch.followsOwnClock())
        self->_transport.observeLoopState();
    // A player let go meanwhile is torn down on main, as any other: the worker, shared by every
    // player, never waits for an unload.
    if (self.use_count() == 1)
        runOnMain([last = std::move(self)]() mutable { last.reset(); });
}

void PLMoviePlayer::_startLoopObservationWorker()
{
    (void)loopObservationWorker(&_observeHandedOffLoop);
}

// Queues at most one observation per player. After a wrap each pull sees the changed count, but
// only the first one pushes; the others find the flag set until the worker clears it.
void PLMoviePlayer::_handOffLoopObservation()
{
    // Tests and sets in one atomic step, so two display threads pulling at once cannot both push.
    if (_loopObservationHandedOff.exchange(true))
        return;
    // A full ring: the next pull tries again.
    if (!loopObservationWorker(&_observeHandedOffLoop).tryPush(weak_from_this()))
        _loopObservationHandedOff.store(false);
}

// The direction goes to the delegate only; observers of the notification get just the player.
void PLMoviePlayer::announceLoop(bool reverseFlag)
{
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf, reverseFlag] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate().lock())
            delegate->moviePlayerDidLoopWithReverseFlag(self.get(), reverseFlag);
        NotificationCenter::defaultCenter().post(PLMoviePlayerDidLoopNotification, self.get());
    });
}

std::shared_ptr<SerialQueue> PLMoviePlayer::workQueue() const
{
    std::lock_guard lock(_propertyLock);
    return _workQueue;
}

// ---------------------------------------------------------------- backend delegate

void PLMoviePlayer::moviePlayerBackendDurationDidChange(PLMoviePlayerBackend*, PLTime before)
{
    // On the main thread, as the performer's own changes of the points are.
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    // The old duration is captured but the new one is read when the block runs. If 10 to 12 and 12
    // to 15 s are both queued, the first block may already see 10 to 15. The delegate is told only
    // if the transport reports that it followed the change.
    runOnMain([weakSelf, before] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (!self->_transport.followDurationChange(before, self->duration()))
            return;
        if (auto delegate = self->delegate().lock())
            delegate->moviePlayerDurationDidChange(self.get());
    });
}

void PLMoviePlayer::moviePlayerBackendDidPlayToEnd(PLMoviePlayerBackend*)
{
    const double n = _hostSecondsNow();
    {
        std::lock_guard lock(_propertyLock);
        // Test and update share one lock, so two reports arriving together cannot both pass.
        if (n - _lastPlayedToEndHostSeconds < kPlayToEndDebounceSeconds)
            return;
        _lastPlayedToEndHostSeconds = n;
    }
    // The realign is requested on this thread, without waiting for main to deliver the
    // announcement.
    _transport.scheduleRealign();
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate().lock())
            delegate->moviePlayerDidPlayToEnd(self.get());
        NotificationCenter::defaultCenter().post(PLMoviePlayerDidPlayToEndNotification, self.get());
    });
}

// Errors reported outside a load are only logged: the movie stays loaded and the delegate is not
// called.
void PLMoviePlayer::moviePlayerBackend(PLMoviePlayerBackend*, const PLError& encounteredError)
{
    PLLog("\t\terr: backend reported error in %s: %s", __func__, qPrintable(encounteredError.localizedDescription()));
}

// ---------------------------------------------------------------- the transport's and the scratch's calls

double PLMoviePlayer::rate() const { return _transport.rate(); }
// From here on the player only forwards. The transport and the scratch keep this state themselves,
// working with the lock and the clock they were given at construction.
void PLMoviePlayer::setRate(double rate) { _transport.setRate(rate); }
double PLMoviePlayer::effectiveRate() const { return _transport.effectiveRate(); }
void PLMoviePlayer::play() { _transport.play(); }
void PLMoviePlayer::pause() { _transport.pause(); }

PLTime PLMoviePlayer::currentTime() const { return _transport.currentTime(); }
double PLMoviePlayer::currentTimeInSeconds() const { return _transport.currentTimeInSeconds(); }
double PLMoviePlayer::normalizedCurrentTime() const { return _transport.normalizedCurrentTime(); }
void PLMoviePlayer::seekToTime(PLTime time) { _transport.seekToTime(time); }
void PLMoviePlayer::seekToTimeInSeconds(double seconds) { _transport.seekToTimeInSeconds(seconds); }

PLTime PLMoviePlayer::startTime() const { return _transport.startTime(); }
void PLMoviePlayer::setStartTime(PLTime time) { _transport.setStartTime(time); }
PLTime PLMoviePlayer::endTime() const { return _transport.endTime(); }
void PLMoviePlayer::setEndTime(PLTime time) { _transport.setEndTime(time); }
double PLMoviePlayer::startTimeInSeconds() const { return _transport.startTimeInSeconds(); }
void PLMoviePlayer::setStartTimeInSeconds(double seconds) { _transport.setStartTimeInSeconds(seconds); }
double PLMoviePlayer::endTimeInSeconds() const { return _transport.endTimeInSeconds(); }
void PLMoviePlayer::setEndTimeInSeconds(double seconds) { _transport.setEndTimeInSeconds(seconds); }
PLTimeRange PLMoviePlayer::playbackRange() const { return _transport.playbackRange(); }
void PLMoviePlayer::setPlaybackRange(const PLTimeRange& range) { _transport.setPlaybackRange(range); }
bool PLMoviePlayer::snapsInOutPointsToVideoKeyframes() const { return _transport.snapsInOutPointsToVideoKeyframes(); }
void PLMoviePlayer::setSnapsInOutPointsToVideoKeyframes(bool snap) { _transport.setSnapsInOutPointsToVideoKeyframes(snap); }
QList<PLTime> PLMoviePlayer::videoKeyframeTimes() const { return _transport.videoKeyframeTimes(); }

int64_t PLMoviePlayer::loopMode() const { return _transport.loopMode(); }
void PLMoviePlayer::setLoopMode(int64_t mode) { _transport.setLoopMode(mode); }
bool PLMoviePlayer::loopReverseFlag() const { return _transport.loopReverseFlag(); }
void PLMoviePlayer::setLoopReverseFlag(bool flag) { _transport.setLoopReverseFlag(flag); }

int64_t PLMoviePlayer::timeMode() const { return _scratch.timeMode(); }
// The time mode belongs to the scratch, which also answers followsOwnClock() and so decides
// whether display pulls watch for loops.
void PLMoviePlayer::setTimeMode(int64_t mode) { _scratch.setTimeMode(mode); }
bool PLMoviePlayer::scratchActive() const { return _scratch.scratchActive(); }
// Without a host time the position counts as measured now. Callers that know when it was measured
// should use the other overload, so that delivery delay does not shift it.
void PLMoviePlayer::setExternalTime(double seconds) { _scratch.setExternalTime(seconds, _hostTicks()); }
void PLMoviePlayer::setExternalTime(double seconds, uint64_t atHostTime) { _scratch.setExternalTime(seconds, atHostTime); }
void PLMoviePlayer::cueExternalTime(double seconds, uint64_t atHostTime, double velocity)
{
    _scratch.cueExternalTime(seconds, atHostTime, velocity);
}
double PLMoviePlayer::externalHoldMaxSeconds() const { return _scratch.externalHoldMaxSeconds(); }
void PLMoviePlayer::setExternalHoldMaxSeconds(double seconds) { _scratch.setExternalHoldMaxSeconds(seconds); }
bool PLMoviePlayer::autoScratchOnRapidSeeks() const { return _scratch.autoScratchOnRapidSeeks(); }
void PLMoviePlayer::setAutoScratchOnRapidSeeks(bool on) { _scratch.setAutoScratchOnRapidSeeks(on); }
double PLMoviePlayer::autoScratchMaxRate() const { return _scratch.autoScratchMaxRate(); }
void PLMoviePlayer::setAutoScratchMaxRate(double rate) { _scratch.setAutoScratchMaxRate(rate); }
double PLMoviePlayer::autoScratchOverdriveRate() const { return _scratch.autoScratchOverdriveRate(); }
void PLMoviePlayer::setAutoScratchOverdriveRate(double rate) { _scratch.setAutoScratchOverdriveRate(rate); }
double PLMoviePlayer::autoScratchExitSeconds() const { return _scratch.autoScratchExitSeconds(); }
void PLMoviePlayer::setAutoScratchExitSeconds(double seconds) { _scratch.setAutoScratchExitSeconds(seconds); }
bool PLMoviePlayer::scratchVinylResponseEnabled() const { return _scratch.scratchVinylResponseEnabled(); }
void PLMoviePlayer::setScratchVinylResponseEnabled(bool enabled) { _scratch.setScratchVinylResponseEnabled(enabled); }

// ---------------------------------------------------------------- load admission

bool PLMoviePlayer::loadAdmissionHeld() { return PLMoviePlayerBackendReaper::loadAdmissionHeld(); }
// Admission state and the count of retiring backends live in the reaper and are shared by the
// players, not kept in this one. loadURL does not ask loadAdmissionHeld(), so a caller that wants
// to hold back loads must ask first.
void PLMoviePlayer::noteLoadDistress() { PLMoviePlayerBackendReaper::noteLoadDistress(); }
int32_t PLMoviePlayer::backendRetiresInFlight() { return PLMoviePlayerBackendReaper::retiresInFlight(); }
bool PLMoviePlayer::waitForBackendRetiresForExit(double seconds) { return PLMoviePlayerBackendReaper::waitForRetiresForExit(seconds); }
void PLMoviePlayer::_clearLoadDistressLatchForTesting() { PLMoviePlayerBackendReaper::clearLoadDistressLatchForTesting(); }
