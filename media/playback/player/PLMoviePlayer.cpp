#include "media/playback/player/PLMoviePlayer.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPollUntil.h"
#include "platform/foundation/SerialQueue.h"

#include <QSemaphore>

#include <cmath>

namespace {

constexpr int32_t kRetireCap = 8;               // queued teardowns before a caller pays itself
constexpr int32_t kAdmissionRetireLimit = 3;
constexpr double kDistressHoldSeconds = 5.0;
constexpr double kSlowTeardownSeconds = 1.5;

std::atomic<int32_t> gRetiresInFlight{0};
std::atomic<double> gDistressLatch{0};

SerialQueue& reaperQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("com.palund.PLMoviePlayer.backendReaper"));   // lives as long as the process
    return *queue;
}

double processHostSecondsNow() { return PLPlaybackClock::hostSecondsForHostTime(PLPlaybackClock::hostTimeNow()); }

bool isNumeric(const PLTime& t) { return t.isValid() && std::isfinite(t.seconds()); }

PLError supersededError() { return PLError(PLMoviePlayerErrorDomain, 4); }

} // namespace

std::shared_ptr<PLMoviePlayer> PLMoviePlayer::create(Settings settings)
{
    auto player = std::make_shared<PLMoviePlayer>(std::move(settings));
    player->_startScratchHoldTimer();
    return player;
}

std::shared_ptr<PLMoviePlayer> PLMoviePlayer::playerWithURL(const QString& url, PLError* error)
{
    auto player = create();
    if (!player->loadURLError(url, error))
        return nullptr;
    return player;
}

PLMoviePlayer::PLMoviePlayer(Settings settings)
    : _hostTicks(settings.hostTicks ? std::move(settings.hostTicks) : PLPlaybackClock::HostTickSource(&PLPlaybackClock::hostTimeNow)),
      _backendClasses(std::move(settings.backendClasses)),
      _workQueue(std::make_shared<SerialQueue>(QStringLiteral("com.palund.PLMoviePlayer.PLMoviePlayer"))),
      _clock(std::make_shared<PLPlaybackClock>(_hostTicks))
{
    _startLoopObservationWorker();
}

PLMoviePlayer::~PLMoviePlayer()
{
    prepareToBeDeleted();
    // The last owner may be a job of our own queue, which must not join itself.
    if (_workQueue && _workQueue->isCurrent()) {
        auto queue = std::move(_workQueue);
        reaperQueue().async([queue]() mutable { queue.reset(); });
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

void PLMoviePlayer::loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                            std::shared_ptr<PLMovieAsset> preloadedAsset, LoadHandler completionHandler)
{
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
        _clearAutoScratchLocked();
        generation = ++_loadGeneration;
        const PLMoviePlayerBackendClass* cls = classes.classForURL(url);
        oldBackend = std::move(_backend);
        backend = cls ? cls->create() : nullptr;
        _backend = backend;
        _frameBackend.publish(backend, &unpublished);
        if (backend) {
            backend->setDelegate(weak_from_this());
            backend->setVolume(_volume);
            backend->setDefersAudioDecoding(_defersAudioDecoding);
        }
    }
    _retireBackend(std::move(oldBackend));

    if (!backend) {
        // Nothing to play it with: fail the load as the backends fail theirs.
        PLLog("\t\terr: no backend plays %s in %s", qPrintable(url), __func__);
        _finishLoadingURL(url, generation, PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("Cannot play this file")),
                          completionHandler);
        return;
    }

    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    LoadHandler completion = [weakSelf, url, completionHandler, generation](const std::optional<PLError>& error) {
        auto self = weakSelf.lock();
        if (!self) {
            if (completionHandler)
                completionHandler(supersededError());
            return;
        }
        self->_finishLoadingURL(url, generation, error, completionHandler);
    };
    if (preloadedAsset)
        backend->loadURL(url, std::move(preloadedAsset), std::move(completion));
    else
        backend->loadURL(url, std::move(staticMediaSource), std::move(completion));
}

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
        const bool usable = isNumeric(d) && s > 0;
        _clock->setRate(0, 0, false);
        _clock->setStartTime(0);
        _clock->setEndTime(usable ? s : 1.0);
        {
            std::lock_guard lock(_propertyLock);
            _startCMTime = PLTime::make(0, kPreferredTimescale);
            _endCMTime = usable ? d : PLTime::make(kPreferredTimescale, kPreferredTimescale);
            _lastObservedLoopCount = 0;
            _clampRealigned = false;
            _timeMode = 0;
            _externalEventIntervalEMA = _chaseArrivalHostSeconds = _preExternalRate = 0;
            _externalVelocity = _lastExternalEventTime = _lastExternalEventHostSeconds = 0;
            _hasExternalEvent = false;
            ++_chaseGeneration;
            _clearAutoScratchLocked();
        }
        std::shared_ptr<PLMoviePlayerAudioSource> source = backend ? backend->audioSource() : nullptr;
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
            routing = _outputRouting;
            mode = _audioPitchMode;
            shift = _audioPitchShiftCents;
            budget = _audioCacheBudgetBytes;
            coldSeek = _audioColdSeekContinuationEnabled;
            _audioSource = source;
            _ioAudioSource.publish(source, &droppedSources);
            _loaded = true;
        }
        if (source) {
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
        _pushScratchVinylResponse();
        bool snap = false;
        {
            std::lock_guard lock(_propertyLock);
            _videoKeyframeTimes.clear();
            _keyframeLoadRequested = false;
            ++_keyframeGeneration;
            snap = _snapToKeyframes;
        }
        if (snap)
            _requestKeyframeTimesIfNeeded();
    }

    if (completionHandler)
        completionHandler(error);

    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf, url, error] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto delegate = self->delegate().lock();
        if (!error) {
            if (delegate)
                delegate->moviePlayerFinishedLoadingURL(self.get(), url);
            NotificationCenter::defaultCenter().post(PLMoviePlayerDidFinishLoadingNotification, self.get());
        } else if (delegate) {
            delegate->moviePlayerFailedToLoadURL(self.get(), url, *error);
        }
    });
}

bool PLMoviePlayer::loadURLError(const QString& url, PLError* error)
{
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
        _clearAutoScratchLocked();
        _videoKeyframeTimes.clear();
        _keyframeLoadRequested = false;
        ++_keyframeGeneration;
        ++_loadGeneration;
        old = std::move(_backend);
        _frameBackend.publish(nullptr, &unpublished);
    }
    _clock->setRate(0, 0, false);
    _retireBackend(std::move(old));
}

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
        _autoScratchActive = false;
        ++_loadGeneration;
        backend = _backend;
        timer = std::move(_scratchHoldTimer);
    }
    if (wasDeleted)
        return;
    if (timer)
        timer->store(false);
    if (backend)
        backend->prepareToBeDeleted();
}

// ---------------------------------------------------------------- retire and admission

void PLMoviePlayer::_retireBackend(std::shared_ptr<PLMoviePlayerBackend> backend)
{
    if (!backend)
        return;
    const int32_t previous = gRetiresInFlight.fetch_add(1);
    if (previous >= kRetireCap && !isMainThread()) {
        gRetiresInFlight.fetch_sub(1);
        PLLog("*** over-cap synchronous backend retire on the load path- noting fig distress");
        noteLoadDistress();
        backend->prepareToBeDeleted();
        return;
    }
    reaperQueue().async([backend = std::move(backend)]() mutable {
        const double t0 = processHostSecondsNow();
        backend->prepareToBeDeleted();
        const double t = processHostSecondsNow() - t0;
        if (t > kSlowTeardownSeconds) {
            PLLog("*** slow backend teardown (%0.2fs)- noting fig distress", t);
            noteLoadDistress();
        }
        backend.reset();   // the teardown is over only when the backend is gone too
        gRetiresInFlight.fetch_sub(1);
    });
}

void PLMoviePlayer::noteLoadDistress()
{
    const double n = processHostSecondsNow();
    if (!(n < gDistressLatch.load()))
        PLLog("*** fig distress: latched- load admission holds for the next %0.1fs", kDistressHoldSeconds);
    gDistressLatch.exchange(n + kDistressHoldSeconds);
}

bool PLMoviePlayer::loadAdmissionHeld()
{
    if (gRetiresInFlight.load() > kAdmissionRetireLimit)
        return true;
    return gDistressLatch.load() > processHostSecondsNow();
}

int32_t PLMoviePlayer::backendRetiresInFlight() { return gRetiresInFlight.load(); }

bool PLMoviePlayer::waitForBackendRetiresForExit(double seconds)
{
    return PLPollUntil([] { return gRetiresInFlight.load() == 0; }, seconds);
}

void PLMoviePlayer::_clearLoadDistressLatchForTesting() { gDistressLatch.store(0); }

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

PLTime PLMoviePlayer::duration() const
{
    auto b = backend();
    return b ? b->duration() : PLTime::make(0, kPreferredTimescale);
}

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

void PLMoviePlayer::setDelegate(std::weak_ptr<PLMoviePlayerDelegate> delegate)
{
    std::lock_guard lock(_propertyLock);
    _delegate = std::move(delegate);
}

// ---------------------------------------------------------------- audio

std::shared_ptr<PLMoviePlayerAudioSource> PLMoviePlayer::_currentSource() const
{
    auto b = backend();
    return b ? b->audioSource() : nullptr;
}

double PLMoviePlayer::volume() const
{
    std::lock_guard lock(_propertyLock);
    return _volume;
}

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
    if (bytes <= 0)
        return;
    if (auto s = _currentSource(); s && s->answersSetAudioCacheBudgetBytes())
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
    if (auto s = _currentSource(); s && s->answersSetColdSeekContinuationEnabled())
        s->setColdSeekContinuationEnabled(enabled);
}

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

void PLMoviePlayer::transportDidSetRate(double rate, PLTime time, PLTime atHostTime)
{
    if (auto s = _currentSource())
        s->transportDidSetRate(rate, time, atHostTime);
}

void PLMoviePlayer::flushAudio()
{
    if (auto s = _currentSource())
        s->flushAudio();
}

std::optional<PLAudioFormat> PLMoviePlayer::nativeAudioFormat() const
{
    auto s = _currentSource();
    return s ? s->nativeAudioFormat() : std::nullopt;
}

std::optional<PLAudioFormat> PLMoviePlayer::audioOutputFormat() const
{
    auto s = _currentSource();
    return s ? s->audioOutputFormat() : std::nullopt;
}

void PLMoviePlayer::setAudioOutputFormat(const std::optional<PLAudioFormat>& format)
{
    if (auto s = _currentSource())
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
    if (auto s = _currentSource())
        s->setAudioOutputRouting(std::move(routing));
}

int64_t PLMoviePlayer::audioPitchMode() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchMode;
}

void PLMoviePlayer::setAudioPitchMode(int64_t mode)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioPitchMode = mode;
        if (_autoScratchActive)
            return;   // the episode's end applies it
    }
    if (auto s = _currentSource())
        s->setAudioPitchMode(mode);
}

double PLMoviePlayer::audioPitchShiftCents() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchShiftCents;
}

void PLMoviePlayer::setAudioPitchShiftCents(double cents)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioPitchShiftCents = cents;
    }
    if (auto s = _currentSource())
        s->setAudioPitchShiftCents(cents);
}

void PLMoviePlayer::setTransportClock(std::shared_ptr<PLPlaybackClock>)
{
    PLLog("\t\terr: %s is a no-op (the player owns its transport clock)", __func__);
}

void PLMoviePlayer::preloadAroundTimeInSeconds(double seconds)
{
    if (auto s = _currentSource(); s && s->answersPreloadAroundTimeInSeconds())
        s->preloadAroundTimeInSeconds(seconds);
}

void PLMoviePlayer::beginAudioDecodingIfNeeded()
{
    if (auto s = _currentSource(); s && s->answersBeginAudioDecodingIfNeeded())
        s->beginAudioDecodingIfNeeded();
}

void PLMoviePlayer::moviePlayerBackend(PLMoviePlayerBackend*, const PLError& encounteredError)
{
    PLLog("\t\terr: backend reported error in %s: %s", __func__, qPrintable(encounteredError.localizedDescription()));
}
