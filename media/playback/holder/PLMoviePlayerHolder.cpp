/*
 * Drives one movie player for a host app: transport, audio and frame calls are passed on to it,
 * and its load results and loop counts come back as delegate calls. The transport setters also
 * re-read the clock's loop count, so that renderUpkeep reports only ends reached by playing.
 * _propertyLock guards the delegate, load token, pitch mode and loop state, and is released before
 * the player or the delegate is called. Instances must come from create, which finishes the wiring
 * that needs a shared pointer, and prepareToBeDeleted undoes that wiring once.
 */
#include "media/playback/holder/PLMoviePlayerHolder.h"

#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "media/library/PLMovieAsset.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QUrl>

namespace {

QString fileURLForPath(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

QString pathForURL(const QString& url)
{
    const QUrl u(url);
    return u.isLocalFile() ? u.toLocalFile() : url;
}

} // namespace

// Nothing stored gives 3, a stored integer 0 or 3 is kept, and the rest gives 1. An integer 2
// therefore reads as 1, and so does the text "3", because only the four integer types below are
// converted.
int64_t MovieAudioPitchModeFromDefaults(const UserDefaults& defaults)
{
    const QVariant v = defaults.objectForKey(MirxMovieAudioPitchModeDefaultsKey);
    if (!v.isValid())
        return 3;
    // Only whole numbers name a mode; anything else stored there reads as the plain mode 1.
    bool whole = false;
    qint64 stored = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        stored = v.toLongLong(&whole);
        break;
    default:
        break;
    }
    if (!whole)
        return 1;
    if (stored == 0 || stored == 3)
        return stored;
    return 1;
}

int64_t MovieAudioPitchModeFromDefaults() { return MovieAudioPitchModeFromDefaults(UserDefaults::standardUserDefaults()); }

// Construction takes two steps because shared_from_this and weak_from_this do not work inside the
// constructor; generalInit needs both.
std::shared_ptr<PLMoviePlayerHolder> PLMoviePlayerHolder::create(Settings settings)
{
    auto holder = std::make_shared<PLMoviePlayerHolder>(std::move(settings));
    holder->generalInit();
    return holder;
}

// The holder is returned whether or not the load could start, and a null URL just gives an empty
// holder. Results go to the delegate set at the time they arrive, so one set afterwards can miss
// an early result.
std::shared_ptr<PLMoviePlayerHolder> PLMoviePlayerHolder::createWithURL(const QString& url, Settings settings)
{
    auto holder = create(std::move(settings));
    if (!url.isNull())
        holder->loadFileAtURL(url);
    return holder;
}

QStringList PLMoviePlayerHolder::supportedFileExtensions()
{
    return {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("avi")};
}

// _hostTicks and _defaults read from settings before its player part is moved into _player.
// Members are initialised in the order the class declares them, so _hostTicks has to stay declared
// ahead of _player.
PLMoviePlayerHolder::PLMoviePlayerHolder(Settings settings)
    : _hostTicks(settings.player.hostTicks ? settings.player.hostTicks
                                           : PLPlaybackClock::HostTickSource(&PLPlaybackClock::hostTimeNow)),
      _defaults(settings.defaults),
      _player(PLMoviePlayer::create(std::move(settings.player)))
{
    _audioPitchMode = _defaults ? MovieAudioPitchModeFromDefaults(*_defaults) : MovieAudioPitchModeFromDefaults();
    _player->setAudioPitchMode(_audioPitchMode);
}

void PLMoviePlayerHolder::generalInit()
{
    _player->setDelegate(std::weak_ptr<PLMoviePlayerDelegate>(shared_from_this()));
    // The observer holds only a weak pointer; a strong one would let the notification center keep
    // the holder alive and its destructor would not run.
    std::weak_ptr<PLMoviePlayerHolder> weakSelf = weak_from_this();
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        MirxMovieAudioPitchModePrefChangedNotification, nullptr, [weakSelf](const PLNotification& n) {
            if (auto self = weakSelf.lock())
                self->moviePitchModePrefChanged(n);
        });
    // If prepareToBeDeleted ran between addObserver and this point, it found no token to remove.
    // The flag is checked under the same lock that stores the token, so the observer is removed
    // either there or here, not left behind.
    bool deleted = false;
    {
        std::lock_guard lock(_propertyLock);
        deleted = _deleted;
        if (!deleted)
            _pitchModeObserver = token;
    }
    if (deleted)
        NotificationCenter::defaultCenter().removeObserver(token);
}

PLMoviePlayerHolder::~PLMoviePlayerHolder() { prepareToBeDeleted(); }

// Runs once: the first caller sets _deleted under the lock and later calls, including the one from
// the destructor, return at once. After that the URL and asset loads are refused.
void PLMoviePlayerHolder::prepareToBeDeleted()
{
    NotificationCenter::Token observer = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (_deleted)
            return;
        _deleted = true;
        // The token is taken out under the lock but removed after it is released, so the
        // notification center is not entered with _propertyLock held.
        observer = _pitchModeObserver;
        _pitchModeObserver = 0;
    }
    if (observer)
        NotificationCenter::defaultCenter().removeObserver(observer);
    // The delegate goes first, so anything the player reports while it shuts down finds nobody to
    // call.
    setDelegate({});
    _player->prepareToBeDeleted();
}

// The holder does not own the delegate. Whether it takes end-of-movie calls is worked out once
// here and remembered, so renderUpkeep need not cast on each call; an empty or expired pointer
// counts as not taking them.
void PLMoviePlayerHolder::setDelegate(std::weak_ptr<PLMoviePlayerHolderDelegate> delegate)
{
    bool conforms = false;
    if (auto d = delegate.lock())
        conforms = dynamic_cast<TimeBasedMediaPlayerDelegateProtocol*>(d.get()) != nullptr;
    std::lock_guard lock(_propertyLock);
    _delegate = std::move(delegate);
    _delegateConformsToTimeBasedPlayer = conforms;
}

std::weak_ptr<PLMoviePlayerHolderDelegate> PLMoviePlayerHolder::delegate() const
{
    std::lock_guard lock(_propertyLock);
    return _delegate;
}

// Loads.

bool PLMoviePlayerHolder::loadFileAtPath(const QString& path)
{
    if (path.isNull())
        return false;
    return loadFileAtURL(fileURLForPath(path));
}

// True means only that the load was handed to the player. Success or failure arrives later through
// moviePlayerFinishedLoadingURL or moviePlayerFailedToLoadURL.
bool PLMoviePlayerHolder::loadFileAtURL(const QString& url)
{
    if (url.isNull())
        return false;
    {
        std::lock_guard lock(_propertyLock);
        if (_deleted)
            return false;
        // Set before loadURL, since the result callback clears it. In the other order a quick
        // result could come first and leave the flag stuck at true, which would keep
        // wantsBlackFrame at false.
        _loadInFlight = true;
    }
    _player->loadURL(url, PLMoviePlayer::LoadHandler());
    return true;
}

bool PLMoviePlayerHolder::loadAsset(const std::shared_ptr<const PLMovieAsset>& asset)
{
    if (!asset || asset->path().isEmpty())
        return false;
    {
        std::lock_guard lock(_propertyLock);
        if (_deleted)
            return false;
        _loadInFlight = true;
    }
    // An asset is immutable once made; the backend only reads it.
    _player->loadURL(fileURLForPath(asset->path()), std::const_pointer_cast<PLMovieAsset>(asset),
                     PLMoviePlayer::LoadHandler());
    return true;
}

bool PLMoviePlayerHolder::loadAsset(const std::shared_ptr<const PLMovieAsset>& asset, PLMoviePlayerHolderLoadToken loadToken)
{
    {
        // The token is stored before the load starts because the result callback moves it out.
        // There is one slot, and a newer token overwrites the older one.
        std::lock_guard lock(_propertyLock);
        _pendingLoadToken = std::move(loadToken);
    }
    return loadAsset(asset);
}

bool PLMoviePlayerHolder::loadFileAtPath(const QString& path, PLMoviePlayerHolderLoadToken loadToken)
{
    {
        std::lock_guard lock(_propertyLock);
        _pendingLoadToken = std::move(loadToken);
    }
    return loadFileAtPath(path);
}

bool PLMoviePlayerHolder::loadFileAtPath(const QString& path,
                                         std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                                         PLMoviePlayerHolderLoadToken loadToken)
{
    {
        // This overload calls the player directly instead of going through loadFileAtURL, so it
        // makes the null and deleted checks and raises the in-flight flag itself.
        std::lock_guard lock(_propertyLock);
        _pendingLoadToken = std::move(loadToken);
        if (path.isNull() || _deleted)
            return false;
        _loadInFlight = true;
    }
    _player->loadURL(fileURLForPath(path), std::move(staticMediaSource), PLMoviePlayer::LoadHandler());
    return true;
}

void PLMoviePlayerHolder::unload()
{
    {
        // The loop state goes back to zero so that the next movie's count is not compared with
        // this one's.
        std::lock_guard lock(_propertyLock);
        _loadInFlight = false;
        _lastLoopCount = 0;
        _clampNotified = false;
    }
    _player->unload();
}

bool PLMoviePlayerHolder::loaded() const { return _player->loaded(); }

// Load results.

void PLMoviePlayerHolder::moviePlayerFinishedLoadingURL(PLMoviePlayer*, const QString& url)
{
    PLMoviePlayerHolderLoadToken token;
    std::shared_ptr<PLMoviePlayerHolderDelegate> delegate;
    {
        std::lock_guard lock(_propertyLock);
        _loadInFlight = false;
        _lastLoopCount = 0;
        _clampNotified = false;
        // Moving the token out and resetting the slot means a token is handed to a delegate at
        // most once. It is consumed even when no delegate is left to receive it.
        token = std::move(_pendingLoadToken);
        _pendingLoadToken.reset();
        // Locking the weak pointer here keeps the delegate alive for the call below, which is made
        // after the lock is released so that the delegate may call back into the holder.
        delegate = _delegate.lock();
    }
    if (!delegate)
        return;
    const QString path = pathForURL(url);
    if (delegate->answersFinishedLoadingFileAtPathLoadToken())
        delegate->moviePlayerHolderFinishedLoadingFileAtPathLoadToken(this, path, token);
    else
        delegate->moviePlayerHolderFinishedLoadingFileAtPath(this, path);
}

void PLMoviePlayerHolder::moviePlayerDurationDidChange(PLMoviePlayer*)
{
    std::shared_ptr<PLMoviePlayerHolderDelegate> delegate;
    {
        std::lock_guard lock(_propertyLock);
        delegate = _delegate.lock();
    }
    if (delegate)
        delegate->moviePlayerHolderDurationDidChange(this);
}

void PLMoviePlayerHolder::moviePlayerFailedToLoadURL(PLMoviePlayer*, const QString& url, const PLError& error)
{
    const QString path = pathForURL(url);
    PLLog("\t\terr: %s- %s (%s)", __func__, qUtf8Printable(error.localizedDescription()), qUtf8Printable(path));
    PLMoviePlayerHolderLoadToken token;
    std::shared_ptr<PLMoviePlayerHolderDelegate> delegate;
    {
        std::lock_guard lock(_propertyLock);
        _loadInFlight = false;
        token = std::move(_pendingLoadToken);
        _pendingLoadToken.reset();
        delegate = _delegate.lock();
    }
    if (!delegate)
        return;
    // A delegate that does not answer the failure call gets a finished call instead, with the
    // token if it takes one. For such a delegate "finished" therefore means the load has ended,
    // not that it worked.
    if (delegate->answersFailedToLoadFileAtPathLoadToken())
        delegate->moviePlayerHolderFailedToLoadFileAtPathLoadToken(this, path, token, error);
    else if (delegate->answersFinishedLoadingFileAtPathLoadToken())
        delegate->moviePlayerHolderFinishedLoadingFileAtPathLoadToken(this, path, token);
    else
        delegate->moviePlayerHolderFinishedLoadingFileAtPath(this, path);
}

// Preroll.

bool PLMoviePlayerHolder::prerollWithRate(double, double startTimeInSeconds)
{
    {
        std::lock_guard lock(_propertyLock);
        // The rate argument is ignored. The start time is kept even when no movie is loaded, and
        // later calls to preroll use it again.
        _prerollStartTime = startTimeInSeconds;
    }
    return preroll();
}

bool PLMoviePlayerHolder::preroll()
{
    if (!_player->loaded())
        return false;
    double start = 0;
    {
        std::lock_guard lock(_propertyLock);
        start = _prerollStartTime;
    }
    // These calls go to the player rather than to the holder's own setters, so the loop
    // observation is brought up to date once at the end and not after each step. The movie is left
    // paused at the start time.
    _player->setRate(0);
    _player->seekToTimeInSeconds(start);
    _player->preloadAroundTimeInSeconds(start);
    _resyncLoopObservation();
    return true;
}

// Loop observation.

void PLMoviePlayerHolder::_resyncLoopObservation()
{
    // Takes the clock's present loop count as already seen, so a seek or a mode change is not
    // mistaken for reaching the end. With a count of 4 after a seek, the next upkeep stays quiet
    // at 4 and reports at 5. Without a clock the count restarts at 0.
    const std::shared_ptr<PLPlaybackClock> clock = _player->transportClock();
    uint64_t count = 0;
    double rate = 0;
    if (clock) {
        // One time stamp serves both reads, so count and rate describe the same instant.
        const uint64_t now = _hostTicksNow();
        count = clock->loopCountAtHostTime(now);
        rate = clock->effectiveRateAtHostTime(now);
    }
    std::lock_guard lock(_propertyLock);
    _lastLoopCount = count;
    // Standing at the end already counts as reported, so that the next upkeep stays quiet.
    _clampNotified = (rate == 0 || !clock) && count != 0;
}

void PLMoviePlayerHolder::renderUpkeep()
{
    const std::shared_ptr<PLPlaybackClock> clock = _player->transportClock();
    if (!clock || !_player->loaded())
        return;
    // Compares the clock's loop count with the last one seen and sends at most one report per
    // call: a count that went from 2 to 5 between two calls gives a single playerDidReachEnd.
    const uint64_t now = _hostTicksNow();
    const uint64_t count = clock->loopCountAtHostTime(now);
    const double rate = clock->effectiveRateAtHostTime(now);
    const bool scratching = _player->scratchActive();
    bool report = false;
    std::weak_ptr<PLMoviePlayerHolderDelegate> delegate;
    {
        std::lock_guard lock(_propertyLock);
        // Scratching moves the time by hand, and a lower count means the clock was restarted or
        // moved. Neither is an end reached by playing, so the new count is only noted.
        if (scratching || count < _lastLoopCount) {
            _lastLoopCount = count;
            _clampNotified = false;
        } else if (count > _lastLoopCount) {
            _lastLoopCount = count;
            // A moving clock has wrapped or turned round, and each such upkeep reports. A rate of
            // 0 means it stands at the end: going from count 0 to 1 reports once and sets
            // _clampNotified, and a further rise at rate 0 stays quiet until the flag is cleared.
            if (rate != 0) {
                _clampNotified = false;
                report = true;
            } else if (!_clampNotified) {
                _clampNotified = true;
                report = true;
            }
        }
        // The count was already brought up to date above, so a delegate set later is not told
        // about ends that passed before it.
        report = report && _delegateConformsToTimeBasedPlayer;
        if (report)
            delegate = _delegate;
    }
    if (!report)
        return;
    // The delegate is called on the main thread, possibly after this method has returned. Both
    // pointers are weak, so the report is dropped if the holder or the delegate has gone by then.
    std::weak_ptr<PLMoviePlayerHolder> weakSelf = weak_from_this();
    runOnMain([weakSelf, delegate] {
        auto self = weakSelf.lock();
        auto d = delegate.lock();
        if (!self || !d)
            return;
        if (auto timeBased = dynamic_cast<TimeBasedMediaPlayerDelegateProtocol*>(d.get()))
            timeBased->playerDidReachEnd(self.get());
    });
}

// Frames.

bool PLMoviePlayerHolder::wantsBlackFrame() const
{
    // While a load is under way the answer is no, whatever the player would say. The flag is read
    // here without taking _propertyLock.
    if (_loadInFlight.load())
        return false;
    return _player->wantsBlackFrame();
}

std::shared_ptr<PLMTLTextureImage> PLMoviePlayerHolder::allocBufferWithTexCache(const void*)
{
    // The texture cache argument is unused. The frame is chosen for the display link's last output
    // time, not for the moment of the call.
    return _player->videoFrameForHostTime(lastDisplayLinkOutputTime());
}

// Scratching.

void PLMoviePlayerHolder::beginScratching()
{
    // Only the player's pitch mode changes here; _audioPitchMode keeps its value so that
    // endScratching can put it back. Time mode 1 hands the time to scratchToTimeInSeconds and
    // cueScratchToTimeInSeconds.
    _player->setAudioPitchMode(0);
    _player->setTimeMode(1);
}

void PLMoviePlayerHolder::scratchToTimeInSeconds(double seconds)
{
    // Outside scratching the same call becomes an ordinary seek, so callers need not check the
    // mode first.
    if (_player->timeMode() == 1)
        _player->setExternalTime(seconds, _hostTicksNow());
    else
        seekToTime(seconds);
}

// Sets a position to be reached at a given host time with a given velocity. Unlike
// scratchToTimeInSeconds it does not fall back to a seek, which could carry neither the host time
// nor the velocity.
void PLMoviePlayerHolder::cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity)
{
    if (_player->timeMode() != 1) {
        PLLog("\t\terr: %s called outside External mode, dropped", __func__);
        return;
    }
    _player->cueExternalTime(seconds, atHostTime, velocity);
}

bool PLMoviePlayerHolder::isScratching() const { return _player->timeMode() == 1; }

void PLMoviePlayerHolder::endScratching()
{
    _player->setAudioPitchMode(audioPitchMode());
    _player->setTimeMode(0);
    // Must follow the switch back to mode 0, so that the count is read from the transport as it
    // will run from here on.
    _resyncLoopObservation();
}

// Transport.

double PLMoviePlayerHolder::currentTime() const { return _player->currentTimeInSeconds(); }

// Like the other transport setters below, this changes the player first and resyncs after;
// resyncing first would note the old count and the change itself could be reported as an end.
void PLMoviePlayerHolder::seekToTime(double seconds)
{
    _player->seekToTimeInSeconds(seconds);
    _resyncLoopObservation();
}

double PLMoviePlayerHolder::startTime() const { return _player->startTimeInSeconds(); }

void PLMoviePlayerHolder::setStartTime(double seconds)
{
    _player->setStartTimeInSeconds(seconds);
    _resyncLoopObservation();
}

double PLMoviePlayerHolder::endTime() const { return _player->endTimeInSeconds(); }

void PLMoviePlayerHolder::setEndTime(double seconds)
{
    _player->setEndTimeInSeconds(seconds);
    _resyncLoopObservation();
}

// The bool is ignored in both overloads; they act just like the setters with one argument.
void PLMoviePlayerHolder::setStartTime(double seconds, bool) { setStartTime(seconds); }
void PLMoviePlayerHolder::setEndTime(double seconds, bool) { setEndTime(seconds); }

int64_t PLMoviePlayerHolder::loopMode() const { return _player->loopMode(); }

void PLMoviePlayerHolder::setLoopMode(int64_t mode)
{
    _player->setLoopMode(mode);
    _resyncLoopObservation();
}

double PLMoviePlayerHolder::rate() const { return _player->rate(); }

void PLMoviePlayerHolder::setRate(double rate)
{
    _player->setRate(rate);
    _resyncLoopObservation();
}

double PLMoviePlayerHolder::volume() const { return _player->volume(); }
void PLMoviePlayerHolder::setVolume(double volume) { _player->setVolume(volume); }
PLTime PLMoviePlayerHolder::duration() const { return _player->duration(); }
double PLMoviePlayerHolder::durationInSeconds() const { return _player->durationInSeconds(); }
double PLMoviePlayerHolder::fps() const { return _player->fps(); }
QSizeF PLMoviePlayerHolder::naturalSize() const { return _player->naturalSize(); }
QSizeF PLMoviePlayerHolder::presentationSize() const { return _player->naturalSize(); }

// Worked out from the clock on each call rather than stored here; without a clock it is false.
bool PLMoviePlayerHolder::loopReverseFlag() const
{
    const std::shared_ptr<PLPlaybackClock> clock = _player->transportClock();
    return clock && clock->calculateLoopReverseFlag();
}

void PLMoviePlayerHolder::resetReverseFlag()
{
    _player->resetLoopReverseFlag();
    _resyncLoopObservation();
}

void PLMoviePlayerHolder::setLoopReverseFlag(bool flag)
{
    _player->setLoopReverseFlag(flag);
    _resyncLoopObservation();
}

// While scratching, the time is driven from outside, so the rate that was set is returned in place
// of the effective one.
double PLMoviePlayerHolder::effectiveTransportRate() const
{
    return _player->scratchActive() ? _player->rate() : _player->effectiveRate();
}

// Gives the natural size as a fraction of the player's presentation size: 1440 by 1080 against
// 1920 by 1080 yields a width of 0.75 and a height of 1. An empty presentation size yields the
// full unit rectangle, which also avoids dividing by zero.
QRectF PLMoviePlayerHolder::cleanApertureSettings() const
{
    const QSizeF natural = _player->naturalSize();
    const QSizeF presentation = _player->presentationSize();
    if (presentation.width() <= 0 || presentation.height() <= 0)
        return QRectF(0, 0, 1, 1);
    return QRectF(0, 0, natural.width() / presentation.width(), natural.height() / presentation.height());
}

// Audio.

int64_t PLMoviePlayerHolder::audioPitchMode() const
{
    std::lock_guard lock(_propertyLock);
    return _audioPitchMode;
}

// The value is remembered as the mode that endScratching restores. It is not written to the user
// defaults.
void PLMoviePlayerHolder::setAudioPitchMode(int64_t mode)
{
    {
        std::lock_guard lock(_propertyLock);
        _audioPitchMode = mode;
    }
    _player->setAudioPitchMode(mode);
}

void PLMoviePlayerHolder::moviePitchModePrefChanged(const PLNotification&)
{
    // The defaults are read again instead of using the notification's content, so a changed
    // preference replaces a mode set earlier through setAudioPitchMode.
    setAudioPitchMode(_defaults ? MovieAudioPitchModeFromDefaults(*_defaults) : MovieAudioPitchModeFromDefaults());
}

bool PLMoviePlayerHolder::hasAudio() const { return _player->hasAudio(); }
bool PLMoviePlayerHolder::defersAudioDecoding() const { return _player->defersAudioDecoding(); }
void PLMoviePlayerHolder::setDefersAudioDecoding(bool defers) { _player->setDefersAudioDecoding(defers); }
void PLMoviePlayerHolder::beginAudioDecodingIfNeeded() { _player->beginAudioDecodingIfNeeded(); }

// The first audio track decides and later ones are not looked at. Its own tag wins if it is not 0;
// otherwise one channel gives mono and any other number gives stereo, so six channels without a
// tag read as stereo. A movie with no audio track also reads as stereo.
uint32_t PLMoviePlayerHolder::nativeAudioLayoutTag() const
{
    for (const std::shared_ptr<PLMoviePlayerTrackInfo>& track : _player->tracks()) {
        if (!track || track->trackType() != PLMoviePlayerTrackInfo::TrackTypeAudio)
            continue;
        if (track->routingLayoutTag() != 0)
            return track->routingLayoutTag();
        return track->channelCount() == 1 ? kMonoLayoutTag : kStereoLayoutTag;
    }
    return kStereoLayoutTag;
}

std::optional<PLAudioFormat> PLMoviePlayerHolder::audioOutputFormat() const { return _player->audioOutputFormat(); }

void PLMoviePlayerHolder::setAudioOutputFormat(const PLAudioFormat& format)
{
    // The explicit optional selects the other overload; passing format as it is would call this
    // one again without end.
    setAudioOutputFormat(std::optional<PLAudioFormat>(format));
}

void PLMoviePlayerHolder::setAudioOutputFormat(const std::optional<PLAudioFormat>& format)
{
    _player->setAudioOutputFormat(format);
}

std::shared_ptr<const PLAudioOutputRouting> PLMoviePlayerHolder::audioOutputRouting() const
{
    return _player->audioOutputRouting();
}

void PLMoviePlayerHolder::setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing)
{
    _player->setAudioOutputRouting(routing);
}

bool PLMoviePlayerHolder::renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    return _player->renderAudioToBuffer(buffer, atTime);
}

QString PLMoviePlayerHolder::description() const
{
    return QStringLiteral("<PLMoviePlayerHolder %1>").arg(_player->description());
}
