/*
 * Plays movies, GIFs and PDFs through a PLMoviePlayerHolder and ties it to the controls, audio
 * stage, timecode and quantize clock. loadFile picks or makes a holder, installs it with
 * _setPlayerHolder and, unless it is already loaded, issues a load whose result comes back through
 * the delegate methods. Both ways lead to _finishLoadingFile, which applies attributes, start time
 * and controls. Rendering reads the published holder and skips frames while a RenderExclusion is
 * held. Where both are taken, the RenderExclusion comes before audioLock_; fileLock_ guards the
 * current file and its pending attributes.
 */
#include "media/players/movie/MediaPlayerAVF.h"

#include "app/canvas/PLFrame.h"
#include "media/library/PLAVFFile.h"
#include "media/library/PLFile.h"
#include "media/library/PLGIFFile.h"
#include "media/library/PLPDFFile.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/playback/static/PLStaticMediaItemSources.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAVFButtonImages.h"
#include "media/players/movie/MediaPlayerAVFAudioStage.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLPool.h"
#include "ui/controls/additions/DataAdditions.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/PLUIObject.h"

#include <chrono>
#include <cmath>

namespace {

// The owning FilePlayer, reached through the base's weak reference at each call.
class FilePlayerForwardingLink : public MediaPlayerAVFFileLink {
public:
    explicit FilePlayerForwardingLink(MediaPlayer* player) : player_(player) {}
    void setCleanApertureSettings(const QRectF& rect) override
    {
        if (auto fp = player_->filePlayer())
            fp->setCleanApertureSettings(rect);
    }
    void setRenderedNewFileFirstFrame(bool rendered) override
    {
        if (auto fp = player_->filePlayer())
            fp->setRenderedNewFileFirstFrame(rendered);
    }
    void setQuicktimeWantsBlackFrame() override
    {
        if (auto fp = player_->filePlayer())
            fp->setQuicktimeWantsBlackFrame();
    }
    QString layerName() const override
    {
        // An empty name, for want of a file player or a delegate, makes playerDidReachEnd post its
        // notification without the layerName key.
        const auto fp = player_->filePlayer();
        const auto delegate = fp ? fp->delegate() : nullptr;
        return delegate ? delegate->layerName() : QString();
    }

private:
    MediaPlayer* player_;   // non-owning: the link lives inside the player
};

double steadySeconds()
{
    // The steady clock does not jump when the system time is set, so differences between two
    // readings stay usable.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* utf8(const QString& s)
{
    thread_local QByteArray buf;
    buf = s.toUtf8();
    return buf.constData();
}

} // namespace

// Set-up is split in two because generalInit needs sharedAVF, and shared_from_this throws until a
// shared_ptr owns the object. A player built without create has no wired controls and no
// observers.
std::shared_ptr<MediaPlayerAVF> MediaPlayerAVF::create(Settings settings)
{
    auto player = std::make_shared<MediaPlayerAVF>(std::move(settings));
    player->generalInit();
    return player;
}

MediaPlayerAVF::MediaPlayerAVF(Settings settings) : settings_(std::move(settings))
{
    setSourceType(MediaSourceType::movie);
    if (!settings_.makeHolder)
        settings_.makeHolder = [] { return PLMoviePlayerHolder::create(); };
    if (!settings_.hostSeconds)
        settings_.hostSeconds = steadySeconds;
    if (!settings_.admissionHeld)
        settings_.admissionHeld = [] { return engineLoadAdmissionHeld(); };
    if (!settings_.fileLink)
        settings_.fileLink = std::make_shared<FilePlayerForwardingLink>(this);
    timecodeFollowMode_.store(MovieTimecodeFollowModeEnabled() ? 1 : 0);
}

void MediaPlayerAVF::generalInit()
{
    MediaPlayerAVFPools::add(sharedAVF());
    _wireControls();
}

MediaPlayerAVF::~MediaPlayerAVF()
{
    // Tokens are zero when prepareToBeDeleted has already removed the observers, so none is
    // removed twice.
    for (const auto token : {timecodePrefObserver_, clockPluginsObserver_, buttonImagesObserver_})
        if (token)
            NotificationCenter::defaultCenter().removeObserver(token);
    transport_.stopNudgeTimer();
    RenderExclusion render(exclusion_);
    movHolder_.reset();
    playerHolder_.publish(nullptr);
}

// Needs a shared owner: called from the constructor or the destructor it would throw
// std::bad_weak_ptr.
std::shared_ptr<MediaPlayerAVF> MediaPlayerAVF::sharedAVF()
{
    return std::static_pointer_cast<MediaPlayerAVF>(shared_from_this());
}

// With the default link this object points back at the player by raw pointer, so a caller must not
// keep it longer than the player.
std::shared_ptr<MediaPlayerAVFFileLink> MediaPlayerAVF::fileLink() const { return settings_.fileLink; }

bool MediaPlayerAVF::engineLoadAdmissionHeld() { return PLMoviePlayer::loadAdmissionHeld(); }

void MediaPlayerAVF::noteEngineLoadDistress() { PLMoviePlayer::noteLoadDistress(); }

void MediaPlayerAVF::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The observers go first, so that no notification starts new work on a half torn down player;
    // the base comes last, after this class's own members have let go.
    for (NotificationCenter::Token* token : {&timecodePrefObserver_, &clockPluginsObserver_, &buttonImagesObserver_}) {
        if (*token)
            NotificationCenter::defaultCenter().removeObserver(*token);
        *token = 0;
    }
    quantize_.prepareToBeDeleted();
    _flushHolderPool();
    transport_.stopNudgeTimer();
    transport_.abortScratchNudge();
    controls_.prepareToBeDeleted();
    MediaPlayerAVFAudioStage::playerTornDown(*this, playerHolder().get());
    MediaPlayer::prepareToBeDeleted();
}

std::shared_ptr<PLMoviePlayerHolder> MediaPlayerAVF::playerHolder() const
{
    // Reads the published holder without a RenderExclusion. Callers keep the returned shared_ptr
    // for as long as they use the holder, because a load or an eject may swap it meanwhile.
    return playerHolder_.load();
}

std::shared_ptr<PLMoviePlayerHolder> MediaPlayerAVF::movHolder() const
{
    RenderExclusion render(exclusion_);
    return movHolder_;
}

std::shared_ptr<PLFile> MediaPlayerAVF::currentFile() const
{
    std::lock_guard g(fileLock_);
    return currentFile_;
}

// ---- Loading

void MediaPlayerAVF::_installReadyHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder)
{
    // Render exclusion first, audioLock_ second, as in loadFile and _finishLoadingFile; the other
    // order could deadlock with them. _setPlayerHolder takes a RenderExclusion again, so it has to
    // nest on one thread.
    RenderExclusion render(exclusion_);
    std::lock_guard audio(audioLock_);
    _setPlayerHolder(holder);
    holder->setDelegate(std::weak_ptr<PLMoviePlayerHolderDelegate>(sharedAVF()));
    holder->beginAudioDecodingIfNeeded();
    holder->resetReverseFlag();
}

void MediaPlayerAVF::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    // For a movie the cases a to d are tried in turn. The first three have a loaded holder and
    // finish inside this call; the last waits for the holder's delegate call.
    if (!file || deleted())
        return;
    // Stays true until _finishLoadingFile, a failure or an eject clears it.
    isLoading_.store(true);
    transport_.abortScratchNudge();
    controls_.timeSliderWaveform()->resetWaveform();
    const QString path = file->filePath();
    renderedFirstFrame_.store(false);
    // Taken once at the start and handed to the holder as its load token, so that a late result
    // can be told from that of a newer load.
    const std::shared_ptr<MediaLoad> load = loadInProgress();
    const auto link = fileLink();
    const qint64 type = file->type();

    if (type == PLFile::typeMovie) {
        // a. The movie that is playing, still loaded: restart it from its start time.
        const auto holder = playerHolder();
        // The same PLFile object is required, not merely the same path; a new object for the same
        // path goes on to the pool.
        if (currentFile() == file && holder && holder->loaded()) {
            {
                std::lock_guard g(fileLock_);
                attribDictForFileBeingLoaded_ = attributes;
            }
            _finishLoadingFile();
            reportLoadOutcome(LoadOutcome::loaded);
            return;
        }
        // b. A holder this player parked for the path.
        if (auto pooled = pool_.take(path)) {
            pooled->player()->setAudioCacheBudgetBytes(kReusedAudioCacheBytes);
            _installReadyHolder(pooled);
            {
                std::lock_guard g(fileLock_);
                currentFile_ = file;
                attribDictForFileBeingLoaded_ = attributes;
            }
            _finishLoadingFile();
            link->setRenderedNewFileFirstFrame(false);
            reportLoadOutcome(LoadOutcome::loaded);
            return;
        }
        // c. The media library's pre-loaded holder, when nobody else claimed it.
        const auto avfFile = std::dynamic_pointer_cast<PLAVFFile>(file);
        const auto asset = avfFile ? avfFile->avAsset() : nullptr;
        std::shared_ptr<PLPreloadedMovieHolder> claimed;
        // The claim succeeds only when the file accepts this player as delegate and hands over a
        // holder; a holder of another class is given back below.
        if (avfFile && avfFile->trySetPreloadDelegate(sharedAVF(), &claimed) && claimed) {
            if (auto preloaded = std::dynamic_pointer_cast<PLMoviePlayerHolder>(claimed)) {
                _installReadyHolder(preloaded);
                {
                    std::lock_guard g(fileLock_);
                    currentFile_ = file;
                    attribDictForFileBeingLoaded_ = attributes;
                }
                _finishLoadingFile();
                reportLoadOutcome(LoadOutcome::loaded);
                link->setCleanApertureSettings(preloaded->cleanApertureSettings());
                link->setRenderedNewFileFirstFrame(false);
                return;
            }
            avfFile->trySetPreloadDelegate(nullptr);   // a holder this player cannot play through
        }
        // d. A new holder of this player's own.
        const auto stat = MediaPlayerAVFHolderPool::statForPath(path);
        std::shared_ptr<PLMoviePlayerHolder> fresh;
        {
            RenderExclusion render(exclusion_);
            std::lock_guard audio(audioLock_);
            // Delegate, published holder and current file are all set before the load is issued:
            // _holderFinishedLoad drops results from a holder that is not published or for a path
            // that is not current, so an early result would be lost.
            fresh = settings_.makeHolder();
            fresh->setDelegate(std::weak_ptr<PLMoviePlayerHolderDelegate>(sharedAVF()));
            pool_.recordStamp(fresh, stat.value_or(QVariantMap()));
            _setPlayerHolder(fresh);
        }
        {
            std::lock_guard g(fileLock_);
            currentFile_ = file;
            attribDictForFileBeingLoaded_ = attributes;
        }
        // Audio decoding waits for the beginAudioDecodingIfNeeded call near the end of
        // _finishLoadingFile, which comes after the seek to the start time.
        fresh->setDefersAudioDecoding(true);
        bool issued = false;
        if (asset)
            issued = fresh->loadAsset(asset, load);
        else if (!path.isEmpty())
            issued = fresh->loadFileAtPath(path, load);
        link->setCleanApertureSettings(fresh->cleanApertureSettings());
        link->setRenderedNewFileFirstFrame(false);
        if (!issued) {
            // No result will ever come for a load that was not issued.
            PLLog("\t\terr: %s- no load issued for %s", __func__, utf8(path));
            isLoading_.store(false);
            reportLoadOutcome(LoadOutcome::failed, load);
        }
        return;
    }

    if (type == PLFile::typeGIF || type == PLFile::typePDF) {
        {
            std::lock_guard g(fileLock_);
            currentFile_ = file;
            attribDictForFileBeingLoaded_ = attributes;
        }
        bool issued = false;
        {
            RenderExclusion render(exclusion_);
            std::lock_guard audio(audioLock_);
            std::shared_ptr<PLMoviePlayerStaticMediaSource> source;
            // The item is kept on the file object, so loading the same file again uses it instead
            // of making another from the path.
            if (type == PLFile::typeGIF) {
                const auto gif = std::dynamic_pointer_cast<PLGIFFile>(file);
                auto item = gif ? gif->gifPlayerItem() : nullptr;
                if (!item && !path.isEmpty()) {
                    item = PLGIFPlayerItem::playerItemWithURL(path);
                    if (gif && item)
                        gif->setGIFPlayerItem(item);
                }
                if (item)
                    source = std::make_shared<PLGIFPlayerItemMediaSource>(item);
            } else {
                const auto pdf = std::dynamic_pointer_cast<PLPDFFile>(file);
                auto item = pdf ? pdf->pdfPlayerItem() : nullptr;
                if (!item && !path.isEmpty()) {
                    item = PLPDFPlayerItem::playerItemWithURL(path);
                    if (pdf && item)
                        pdf->setPDFPlayerItem(item);
                }
                if (item)
                    source = std::make_shared<PLPDFPlayerItemMediaSource>(item);
            }
            // GIFs and PDFs share one holder that is made at the first such load and kept. Two
            // loads can therefore report through the same holder, and the load token tells their
            // results apart even for one path.
            if (!movHolder_) {
                movHolder_ = settings_.makeHolder();
                movHolder_->setDelegate(std::weak_ptr<PLMoviePlayerHolderDelegate>(sharedAVF()));
            }
            _setPlayerHolder(movHolder_);
            if (!path.isEmpty())
                issued = movHolder_->loadFileAtPath(path, source, load);
        }
        link->setCleanApertureSettings(QRectF(0, 0, 1, 1));
        link->setRenderedNewFileFirstFrame(false);
        if (!issued) {
            PLLog("\t\terr: %s- no load issued for %s", __func__, utf8(path));
            isLoading_.store(false);
            reportLoadOutcome(LoadOutcome::failed, load);
        }
        return;
    }

    // The file player routes only movies, GIFs and PDFs here; anything else cannot play.
    PLLog("\t\terr: %s- cannot play a file of type %lld (%s)", __func__, static_cast<long long>(type), utf8(path));
    isLoading_.store(false);
    reportLoadOutcome(LoadOutcome::failed, load);
}

void MediaPlayerAVF::moviePlayerHolderFinishedLoadingFileAtPath(PLMoviePlayerHolder* holder, const QString& path)
{
    _holderFinishedLoad(holder, path, nullptr, "movie");
}

void MediaPlayerAVF::moviePlayerHolderFinishedLoadingFileAtPathLoadToken(PLMoviePlayerHolder* holder,
                                                                         const QString& path,
                                                                         const PLMoviePlayerHolderLoadToken& loadToken)
{
    _holderFinishedLoad(holder, path, loadToken, "movie");
}

void MediaPlayerAVF::_holderFinishedLoad(PLMoviePlayerHolder* holder, const QString& path,
                                         const PLMoviePlayerHolderLoadToken& loadToken, const char* kind)
{
    // A holder that has been swapped out may still report; its result must not touch the file that
    // has replaced it.
    if (!holder || holder != playerHolder().get())
        return;
    // Every token this player hands a holder is one of its loads.
    const auto tokenLoad = std::static_pointer_cast<MediaLoad>(loadToken);
    const auto current = loadInProgress();
    // Say a GIF load is followed by a PDF load on the shared holder: the GIF's token no longer
    // equals the load in progress, so its outcome goes to that older load and the PDF stays
    // pending.
    if (tokenLoad && current && tokenLoad != current) {
        reportLoadOutcome(LoadOutcome::loaded, tokenLoad);   // overtaken: changes nothing
        return;
    }
    const auto file = currentFile();
    const QString currentPath = file ? file->filePath() : QString();
    if (path == currentPath) {
        _finishLoadingFile();
        reportLoadOutcome(LoadOutcome::loaded);
    } else {
        PLLog("\t\terr: finished loading a %s file (%s) that i'm not playing back (am playing back %s)", kind,
              utf8(path), utf8(currentPath));
    }
}

void MediaPlayerAVF::moviePlayerHolderFailedToLoadFileAtPathLoadToken(PLMoviePlayerHolder* holder, const QString& path,
                                                                      const PLMoviePlayerHolderLoadToken& loadToken,
                                                                      const PLError& error)
{
    if (!holder || holder != playerHolder().get())
        return;
    const auto tokenLoad = std::static_pointer_cast<MediaLoad>(loadToken);
    const auto current = loadInProgress();
    // An overtaken load that fails is reported as cancelled, since a newer load has taken its
    // place, and isLoading_ stays as it is for the newer one.
    if (tokenLoad && current && tokenLoad != current) {
        reportLoadOutcome(LoadOutcome::cancelled, tokenLoad);
        return;
    }
    PLLog("\t\terr: %s- load failed for %s (%s)", __func__, utf8(path), utf8(error.localizedDescription()));
    isLoading_.store(false);
    reportLoadOutcome(LoadOutcome::failed);
}

namespace {

// Seconds of a stored time dictionary; none when it is not a valid time.
std::optional<double> secondsOfTimeDict(const QVariant& v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // Times that are invalid, infinite or not numbers give no value, and _finishLoadingFile then
    // leaves the start time unclamped.
    const PLTime t = CMTimeValueFromDict(v.toMap()).toPLTime();
    if (!t.isValid() || !std::isfinite(t.seconds()))
        return std::nullopt;
    return t.seconds();
}

// A frame rate as the whole number the SMPTE display counts in; 30 when it rounds to nothing.
int smpteFPSFor(double fps)
{
    // 23.976 gives 24 and 29.97 gives 30, while 0.4 rounds to 0 and falls back to 30, as do NaN,
    // zero and negative rates. The upper bound keeps the rounded value within the range of int.
    const long r = (std::isfinite(fps) && fps > 0 && fps < 1e6) ? std::lround(fps) : 0;
    return r > 0 ? int(r) : 30;
}

} // namespace

void MediaPlayerAVF::_finishLoadingFile()
{
    if (deleted())
        return;
    std::optional<QVariantMap> attributes;
    std::shared_ptr<PLFile> file;
    {
        std::lock_guard g(fileLock_);
        // The attributes are taken out, not copied, so that a second finish for the same file does
        // not apply them again over what has been changed since.
        attributes = std::move(attribDictForFileBeingLoaded_);
        attribDictForFileBeingLoaded_.reset();
        file = currentFile_;
    }
    const auto holder = playerHolder();
    const auto items = panelItems();
    double duration = 0;
    {
        RenderExclusion render(exclusion_);
        std::lock_guard audio(audioLock_);
        // Duration and rate are stored first because later steps read them: a reverse start needs
        // the duration, the SMPTE display the frame rate. Without a holder they are 0 and 1.
        duration = holder ? holder->durationInSeconds() : 0.0;
        durationInSeconds_.store(duration);
        nativeFPS_.store(holder ? holder->fps() : 1.0);
        if (items && items->time)
            items->time->setMaxRange(duration);
        quantize_.forgetDurationInMeasures();
    }
    // A holder claimed from the media library is neither of these; loadFile passes on its settings
    // itself.
    if (holder && (holder == movHolder() || pool_.holderIsLayerOwned(holder)))
        fileLink()->setCleanApertureSettings(holder->cleanApertureSettings());

    // Attributes, then the legacy clock upgrade and the audio stage's output.
    if (attributes)
        loadAttributesFromDictionary(*attributes);
    _upgradeLegacyClockAttributeForFile(file);
    MediaPlayerAVFAudioStage::movieLoaded(*this);

    // Start time: a reverse rate starts at the end; "start" wins; "movRange" clamps.
    double start = (items && items->rate && items->rate->rangedValue() < 0) ? duration : 0.0;
    if (attributes) {
        bool ok = false;
        const double s = attributes->value(QStringLiteral("start")).toDouble(&ok);
        if (ok && std::isfinite(s))
            start = s;
        const QVariant range = attributes->value(QStringLiteral("movRange"));
        if (range.typeId() == QMetaType::QVariantMap) {
            const QVariantMap r = range.toMap();
            const auto rangeStart = secondsOfTimeDict(r.value(QStringLiteral("timeDict")));
            const auto rangeDuration = secondsOfTimeDict(r.value(QStringLiteral("durationDict")));
            // With a range from 10 lasting 5 seconds, a start of 2 becomes 10 and a start of 20
            // becomes 15; a reverse rate on a 60 second movie starts at 60 and so also ends up at
            // 15. Both dictionaries must be valid, or no clamping is done.
            if (rangeStart && rangeDuration) {
                if (start < *rangeStart)
                    start = *rangeStart;
                else if (start > *rangeStart + *rangeDuration)
                    start = *rangeStart + *rangeDuration;
            }
        }
    }
    if (holder) {
        RenderExclusion render(exclusion_);
        holder->seekToTime(start);
    }
    {
        RenderExclusion render(exclusion_);
        std::lock_guard audio(audioLock_);
        if (items && items->time && file)
            items->time->setSliderName(file->fileName());
        controls_.setTimeSliderSMPTEFPS(smpteFPSFor(nativeFPS_.load()));
    }
    // The two controls have not been moved, but the holder may be a new one, so their handlers run
    // again to give it the loop mode and the rate.
    loopModePopUpButtonUsed();
    rateSliderUsed();
    // A latch engaged before the load takes the new holder's playhead; so does timecode follow.
    _resyncScratchReceiverLatch();
    if (_wantsTimecodeFollow()) {
        _enterTimecodeFollow();
        _relockTimecodeFollow();
    }
    _updateHostOwnsPlayhead();
    if (holder)
        holder->beginAudioDecodingIfNeeded();
    controls_.timeSliderWaveform()->_updateTimeSliderWaveform(file, holder);
    // Cleared last, so whoever sees false finds the steps above done.
    isLoading_.store(false);
}

// ---- Ejecting

void MediaPlayerAVF::eject()
{
    transport_.abortScratchNudge();
    controls_.timeSliderWaveform()->resetWaveform();
    const auto holder = playerHolder();
    if (holder) {
        std::shared_ptr<PLFile> file;
        {
            std::lock_guard g(fileLock_);
            file = std::move(currentFile_);
            currentFile_.reset();
        }
        // What happens to the holder is decided under the exclusion and carried out after it: a
        // holder of this player's own is parked for its path, a claimed one is given back to its
        // file, and the GIF and PDF holder is only unloaded, since it is kept for the next load.
        bool park = false, releaseClaim = false, unloadMov = false;
        {
            RenderExclusion render(exclusion_);
            holder->endScratching();
            if (pool_.holderIsLayerOwned(holder)) {
                holder->preroll();
                holder->setDelegate({});
                park = true;
            } else if (holder != movHolder_) {
                holder->preroll();
                holder->setDelegate({});
                releaseClaim = file && file->type() == PLFile::typeMovie;
            } else {
                unloadMov = true;
            }
            // The exclusion has waited for a pass under way, and the next one finds no holder, so
            // the parking or unloading below does not happen in the middle of a frame.
            _setPlayerHolder(nullptr);
        }
        if (releaseClaim)
            if (const auto avfFile = std::dynamic_pointer_cast<PLAVFFile>(file))
                avfFile->trySetPreloadDelegate(nullptr);
        if (unloadMov)
            holder->unload();
        if (park)
            pool_.park(holder, file ? file->filePath() : QString());
    }
    durationInSeconds_.store(0.0);
    // A load cut short by the eject will never finish here.
    isLoading_.store(false);
}

void MediaPlayerAVF::playerDidReachEnd(TimeBasedMediaPlayerProtocol* player)
{
    (void)player;
    QVariantMap info;
    const QString layer = fileLink()->layerName();
    if (!layer.isEmpty())
        info.insert(QStringLiteral("layerName"), layer);
    NotificationCenter::defaultCenter().post(PLMovieEndedNotification, nullptr, info);
}

// ---- Rendering

std::shared_ptr<PLFrame> MediaPlayerAVF::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)commandBuffer;
    // Kept off while a RenderExclusion is held, without waiting for it: this frame is skipped.
    const MediaPlayerAVFRenderExclusion::Pass pass(exclusion_);
    if (!pass.entered())
        return nullptr;
    const auto holder = playerHolder();
    if (!holder)
        return nullptr;
    // Timecode outside the span in "Cut to Black": the file player's black frame.
    if (timecode_.follow().following && timecode_.follow().clampedBlack) {
        fileLink()->setQuicktimeWantsBlackFrame();
        return nullptr;
    }
    if (const auto pool = PLMTLPool::global()) {
        if (auto texture = holder->allocBufferWithTexCache(pool.get())) {
            // Opens the playerSize path in setValue, which needs a frame to have been rendered
            // since the last loadFile.
            renderedFirstFrame_.store(true);
            return PLFrame::createWithTexture(std::move(texture));
        }
    }
    // Asked only when there was no texture, so a black frame never replaces a rendered one.
    if (holder->wantsBlackFrame())
        fileLink()->setQuicktimeWantsBlackFrame();
    return nullptr;
}

void MediaPlayerAVF::renderUpkeep()
{
    if (deleted())
        return;
    const auto holder = playerHolder();
    if (!holder)
        return;
    {
        // Busy with a load or an eject: the loop count is caught up at the next pass.
        RenderExclusion render(exclusion_, std::try_to_lock);
        if (render.owns_lock()) {
            holder->renderUpkeep();
            timecode_.consume(*holder, _hostTicksNow(), transport_.yieldToGestureHeld());
        }
    }
    if (!deleted())
        _followPlayheadForDisplay();
}

void MediaPlayerAVF::_followPlayheadForDisplay()
{
    const auto items = panelItems();
    const auto holder = playerHolder();
    if (!items || !items->time || !holder)
        return;
    const double t = holder->currentTime();
    // A view holding the mouse down owns the value: its press writes it and the action then reads
    // it back to seek, so a playhead written in between would be sought instead of the press.
    const auto* item = dynamic_cast<const PLUIObject*>(items->time.get());
    if (!item || !item->skipReceivedValBecauseMouseDown())
        items->time->setValueWithRangedValue(t, false);
}

// ---- timecode follow (MediaPlayerAVFTimecode): the time source's reports

void MediaPlayerAVF::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double value)
{
    if (deleted() || !receiver || receiver->timeMode() != TimeCodeClockReceiver::TimeModeTimecode)
        return;
    timecode_.receiveTime(value, _hostTicksNow());
}

void MediaPlayerAVF::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps)
{
    if (deleted() || !receiver || receiver->timeMode() != TimeCodeClockReceiver::TimeModeTimecode)
        return;
    timecode_.receiveFPS(fps);
}

void MediaPlayerAVF::timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver)
{
    // Changes made while the picker is being updated are ignored, which keeps an update from
    // starting another; so are calls off the main thread and from a receiver that is not the
    // current time source.
    if (receiver != quantize_.timeSource().get() || quantize_.pickerUpdating() || !isMainThread())
        return;
    // A Timecode plugin came, went or was renamed: the picker falls back when it lost its choice.
    clockPluginsChanged();
}

void MediaPlayerAVF::setTcStartTime(double t)
{
    if (!std::isfinite(t))
        return;
    timecode_.setStartTime(t);
    timecode_.refreshControls();
}

// ---- Holder swap

void MediaPlayerAVF::_setPlayerHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder)
{
    // Locals are destroyed in reverse order, so holders collected in this vector, declared before
    // render, are released after this call's exclusion has ended. Declared below it, their
    // destructors could run while rendering is still kept off.
    std::vector<std::shared_ptr<PLMoviePlayerHolder>> unpublished;   // let go after the lock
    RenderExclusion render(exclusion_);
    const auto old = playerHolder();
    // The transport hears of the swap while the old holder is still published, the audio stage
    // once the new one is.
    transport_.holderSwapping(old.get(), holder.get());
    // A GIF loaded after a PDF without an eject installs the same holder again, and then the
    // follow state is kept.
    if (old != holder)
        timecode_.follow().resetForNewHolder();
    playerHolder_.publish(holder, &unpublished);
    MediaPlayerAVFAudioStage::holderInstalled(*this, old.get(), holder);
}

// ---- Controls: wiring, reset, snapshot and descriptions (the items are MediaPlayerAVFControls)

void MediaPlayerAVF::_wireControls()
{
    controls_.wire(sharedAVF());
    // The observers hold the player weakly; a shared pointer in the callbacks would keep it alive
    // for as long as they are registered. The token tests below keep a second call from
    // registering an observer twice.
    const std::weak_ptr<MediaPlayerAVF> weakSelf = sharedAVF();
    // The button images join with the themed buttons (the waveform view redraws the waveform).
    if (!buttonImagesObserver_) {
        buttonImagesObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            kMediaPlayerAVFButtonImagesReload, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->reloadAVFButtonImagesNotification();
            });
        reloadAVFButtonImagesNotification();
    }

    if (!timecodePrefObserver_) {
        timecodePrefObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            MirxMovieTimecodeFollowModePrefChangedNotification, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->timecodeFollowModePrefChanged();
            });
    }

    if (!clockPluginsObserver_) {
        clockPluginsObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            PLClockPluginsChangedNotification, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->clockPluginsChanged();
            });
    }
    quantize_.start(std::weak_ptr<TimeCodeClockReceiverDelegate>(sharedAVF()));
}

void MediaPlayerAVF::reloadAVFButtonImagesNotification()
{
    if (deleted())
        return;
    controls_.dressButtonImages();
}

void MediaPlayerAVF::timecodeFollowModePrefChanged()
{
    if (deleted())
        return;
    timecodeFollowMode_.store(MovieTimecodeFollowModeEnabled() ? 1 : 0);
    _relockTimecodeFollow();
}

void MediaPlayerAVF::resetToDefault()
{
    if (deleted())
        return;
    controls_.resetItems();
    setChapters({});
    controls_.resetPickerAndSliders();
    quantize_.forgetChosenSource();
    quantize_.clockPickerSelectionUsed();   // the first clock, when there is one
    timecode_.setStartTime(0);
    controls_.resetTransportItems(layerMode());
}

void MediaPlayerAVF::setLayerMode(bool on)
{
    if (deleted())
        return;
    // The base takes the new mode first, because resetToDefault reads layerMode for the transport
    // items. Setting the mode also resets the controls, the chapters and the timecode start.
    MediaPlayer::setLayerMode(on);
    resetToDefault();
}

QVariantMap MediaPlayerAVF::createSnapshot() const
{
    QVariantMap snap = MediaPlayer::createSnapshot();
    controls_.putSnapshots(snap);
    snap.insert(QStringLiteral("desiredClockName"), quantizeSourceName());
    snap.insert(QStringLiteral("tcFollowModeAtSave"), qint64(timecodeFollowMode_.load()));
    return snap;
}

void MediaPlayerAVF::loadSnapshot(const QVariantMap& snapshot)
{
    // One layout nests everything in a qtSourceController map; when that is there, both the
    // controls and the base read from the inner map and the outer keys are ignored.
    const QVariant older = snapshot.value(QStringLiteral("qtSourceController"));
    const QVariantMap snap = older.typeId() == QMetaType::QVariantMap ? older.toMap() : snapshot;
    controls_.restoreTransportSnapshots(snap);
    // The name goes in before the picker's handler is run, so that the handler can look for that
    // clock.
    quantize_.restoreDesiredClockName(snap.value(QStringLiteral("desiredClockName")));
    quantize_.clockPickerSelectionUsed();
    controls_.restoreQuantizeAndPointSnapshots(snap);
    MediaPlayer::loadSnapshot(snap);
}

void MediaPlayerAVF::setUIItemDescription(const QString& description)
{
    MediaPlayer::setUIItemDescription(description);
    if (const auto& source = quantize_.timeSource())
        source->setUIItemDescription(description);
    controls_.setUIItemDescription(description);
}

// ---- Readouts: the items' values, without the player's locks.

double MediaPlayerAVF::currentTime() const { return deleted() ? 0.0 : controls_.currentTime(); }

double MediaPlayerAVF::timeRemaining() const { return deleted() ? 0.0 : controls_.timeRemaining(); }

double MediaPlayerAVF::normalizedAdjustedCurrentTime() const { return deleted() ? 0.0 : controls_.normalizedAdjustedCurrentTime(); }

double MediaPlayerAVF::actualRate() const
{
    const auto items = panelItems();
    if (deleted())
        return 0.0;
    // A rate slider at 2 with the loop's reverse flag set gives -2, and a quantize factor of 0.5
    // makes that -1. A playPause value of 1 gives 0 whatever the slider says. Without a rate item
    // the rate counts as 1.
    double rate = items && items->rate ? items->rate->rangedValue() : 1.0;
    if (const auto holder = playerHolder(); holder && holder->loopReverseFlag())
        rate = -rate;
    if (items && items->playPause && items->playPause->intValue() == 1)
        rate = 0.0;
    return rate * quantize_.factor();
}

// ---- Slider delegate of the time and scratch sliders

void MediaPlayerAVF::sliderPropertyDidChange(SliderUIObjectProtocol* slider, int property)
{
    if (deleted() || slider != controls_.timeSlider().get())
        return;
    if (property == 1 || property == 2) {
        // The envelope ends are converted to the slider's range, whose maximum is set to the
        // duration on load, so the transport gets seconds.
        const double t = slider->convertValToRanged(property == 1 ? slider->minEnv() : slider->maxEnv());
        transport_.inOutPointMoved(property == 1, t);
    } else if (property == 3 && !chapters_.loading()) {
        // Not reached while chapters are being loaded, so marks that change because of the load
        // are not written back as chapters.
        updateMovieChaptersToSliderMarks();
        // The file inspector's rows are refreshed here once it shows this player's attributes.
    }
}

bool MediaPlayerAVF::isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider)
{
    (void)receiver, (void)path, (void)forSlider;
    return !deleted();
}

void MediaPlayerAVF::sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver* receiver)
{
    (void)receiver;
    if (deleted() || slider != controls_.scratchSlider().get())
        return;
    transport_.scratchReceiverEnableChanged();
}

// ---- Attributes (what is the movie player's own is MediaPlayerAVFAttributes)

QVariant MediaPlayerAVF::valueForAttributeKey(const QString& key) const
{
    if (deleted())
        return {};
    // The result is an optional, so an attribute known here with an empty value is returned as
    // such and does not fall through to the base.
    if (auto value = attributes_.valueForAttributeKey(key))
        return *value;
    return MediaPlayer::valueForAttributeKey(key);
}

void MediaPlayerAVF::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (deleted())
        return;
    if (attributes_.setValue(value, forAttributeKey))
        return;
    // This key is handled here and still passed on to the base at the end. Until a frame has been
    // rendered for the current load, the holder's size is not handed over.
    if (forAttributeKey == QLatin1String("playerSize") && renderedFirstFrame()) {
        // The file player takes the holder's size and rate again, once a file change under way
        // has let go of the file lock.
        { std::lock_guard fileGuard(fileLock_); }
        RenderExclusion render(exclusion_);
        if (const auto fp = filePlayer()) {
            if (const auto holder = playerHolder())
                fp->setPlayerSize(holder->presentationSize());
            fp->setPlayerFPS(nativeFPS_.load());
        }
    }
    MediaPlayer::setValue(value, forAttributeKey);
}

void MediaPlayerAVF::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (deleted())
        return;
    // With both qpSrc and qpClock in the dictionary the base sees qpSrc only; with qpClock alone
    // the dictionary goes through unchanged. The copy leaves the caller's dictionary as it was.
    if (dict.contains(QStringLiteral("qpSrc")) && dict.contains(QStringLiteral("qpClock"))) {
        QVariantMap copy = dict;
        copy.remove(QStringLiteral("qpClock"));   // the name wins over the legacy index
        MediaPlayer::loadAttributesFromDictionary(copy);
        return;
    }
    MediaPlayer::loadAttributesFromDictionary(dict);
}

void MediaPlayerAVF::moviePlayerHolderDurationDidChange(PLMoviePlayerHolder* holder)
{
    if (deleted() || !holder || holder != playerHolder().get())
        return;
    // The duration is stored before the selection is set again, so setSelection runs with the new
    // length in place. A selection that is not a map is left alone.
    durationInSeconds_.store(holder->durationInSeconds());
    const QVariant range = selection();
    if (range.typeId() == QMetaType::QVariantMap)
        setSelection(range.toMap());
}
