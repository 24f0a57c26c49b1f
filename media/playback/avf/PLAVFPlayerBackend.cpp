/*
 * Loads a movie, installs what was opened, steers it, hands out its frames and tears it down
 * again. A load passes over the backend queue through opening, which builds everything in a local
 * bundle, and then through the install, which swaps that bundle into the members under the locks.
 * Transport calls copy the current item and mixer under _renderLock and talk to them after
 * releasing it, while frame requests use a published pair of item and output. A load generation
 * counter, raised with each accepted load, lets work in progress find out that it has been
 * overtaken. Reopening a changed file runs through the same opening and install but leaves the
 * audio in place.
 */
#include "media/playback/avf/PLAVFPlayerBackend.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "media/library/PLMovieAsset.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "media/playback/audio/PLAudioTrackMixer.h"
#include "media/playback/audio/PLAudioTrackSource.h"
#include "media/playback/avf/PLAVFHapVideoOutput.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPollUntil.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/gpu/PLMTLTextureImage.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QUrl>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace {

// Codes used here: 2 when the movie has nothing playable, 3 when its video can't be opened or
// decoded, 4 when a newer load, an unload or deletion overtook the load.
PLError errorWithCode(qint64 code, const QString& description = {})
{
    return PLError(PLMoviePlayerErrorDomain, code, description);
}

QString localPathForURL(const QString& url)
{
    const QUrl u(url);
    return u.isLocalFile() ? u.toLocalFile() : url;
}

// The backend's own short-lived threads (frame waits, key-frame scans), waited for at quit.
std::atomic<int> gWorkers{0};
// Made before its thread starts and captured by the thread's lambda, so the count is already up
// when the thread begins and falls only after its handler has returned.
struct WorkerCount {
    WorkerCount() { ++gWorkers; }
    ~WorkerCount() { --gWorkers; }
};

// Halves go away from zero on both sides: 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) = -3.
qint64 roundHalfAway(double v)
{
    return qint64(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

} // namespace

PLAVFPlayerBackend::PLAVFPlayerBackend() : PLAVFPlayerBackend(Settings()) {}

PLAVFPlayerBackend::PLAVFPlayerBackend(Settings settings) : settings_(std::move(settings)) {}

double PLAVFPlayerBackend::hostSecondsNow() const
{
    return settings_.hostSeconds ? settings_.hostSeconds() : PLHostTimeSecondsNow();
}

PLAVFPlayerBackend::~PLAVFPlayerBackend()
{
    prepareToBeDeleted();
}

PLTime PLAVFPlayerBackend::_clampTimeForSeek(PLTime time, PLTime duration)
{
    // With no usable duration, as before the first load (0/600), there is no end to clamp to and
    // the time passes through.
    if (!duration.isValid() || duration.value <= 0 || !time.isValid())
        return time;
    constexpr qint32 scale = 600000;
    // For a clip of 10 s, d is 6000000 and the margin 10000, so 10 s or later becomes
    // 5990000/600000, about 9.983 s, while 9.99 s (5994000) stays. A clip of 0.01 s has d = 6000,
    // less than the margin, and is left alone, since subtracting would give a negative time.
    const qint64 d = roundHalfAway(duration.seconds() * scale);
    const qint64 t = roundHalfAway(time.seconds() * scale);
    if (d >= scale / 60 && t >= d)
        return PLTime::make(d - scale / 60, scale);
    return time;
}

bool PLAVFPlayerBackend::isDeleted() const
{
    return _deleted.load();
}

void PLAVFPlayerBackend::loadURL(const QString& url, LoadHandler completionHandler)
{
    loadURL(url, std::shared_ptr<PLMovieAsset>(), std::move(completionHandler));
}

void PLAVFPlayerBackend::loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource>,
                                 LoadHandler completionHandler)
{
    loadURL(url, std::shared_ptr<PLMovieAsset>(), std::move(completionHandler));
}

void PLAVFPlayerBackend::loadURL(const QString& url, std::shared_ptr<PLMovieAsset> preloadedAsset,
                                 LoadHandler completionHandler)
{
    // A load without a handler is dropped before the generation is raised, so it neither loads
    // anything nor overtakes an earlier request.
    if (!completionHandler)
        return;
    // Raised at the request, so that a load queued behind a newer one is known to be superseded.
    const qint64 generation = ++_loadGeneration;
    _backendQueue.async([this, url, preloadedAsset, handler = std::move(completionHandler), generation] {
        _loadURLOnBackendQueue(url, preloadedAsset, handler, generation);
    });
}

void PLAVFPlayerBackend::_loadURLOnBackendQueue(const QString& url, const std::shared_ptr<PLMovieAsset>& asset,
                                                const LoadHandler& handler, qint64 generation)
{
    // With loads 1 and 2 requested in quick succession, the block of load 1 finds the generation
    // at 2 and answers code 4 without touching the file. It is asked again after the opening,
    // which can take long enough for a newer request to arrive.
    const auto superseded = [&] { return generation != _loadGeneration.load() || isDeleted(); };
    if (superseded()) {
        handler(errorWithCode(4));
        return;
    }
    // False, because raising the generation here would make this load look superseded at its own
    // next check. The old movie goes before the new one is opened, so a load that fails leaves the
    // backend empty.
    _unloadOnCurrentThread(false);
    // A preloaded asset decides the path; the URL is then not consulted.
    const QString path = asset ? asset->path() : localPathForURL(url);
    Opened opened;
    PLError error;
    QString why;
    if (!_openMovie(path, asset, true, &opened, &error, &why)) {
        PLLog("%s", qPrintable(why));
        handler(error);
        return;
    }
    if (superseded()) {
        // The item may already be decoding but was never installed, so no later unload would find
        // it; it and the mixer have to be ended here.
        if (opened.item)
            opened.item->stop();
        if (opened.mixer)
            opened.mixer->prepareToBeDeleted();
        handler(errorWithCode(4));
        return;
    }
    if (auto replaced = _install(path, opened, false))
        replaced->prepareToBeDeleted();
    // Answered after the install and on the backend queue, so a handler that reads duration() or
    // tracks() sees the new movie.
    handler(std::nullopt);
}

// Changes no member: results go to `out`, and only once everything has succeeded, so a caller can
// still discard them. The mixer is made last, which is why the failure paths have only the item to
// stop.
bool PLAVFPlayerBackend::_openMovie(const QString& path, const std::shared_ptr<PLMovieAsset>& asset, bool withAudio,
                                    Opened* out, PLError* error, QString* why)
{
    PLError trackError;
    const QList<PLAssetTrack> assetTracks = PLAssetTrack::tracksOfMovieAtPath(path, &trackError);
    if (assetTracks.isEmpty()) {
        // An empty track list has two causes: an error with a domain means the file couldn't be
        // read and is passed on as it is; without one the file was read but holds no tracks, which
        // becomes code 2.
        const bool unread = !trackError.domain.isEmpty();
        *why = QStringLiteral("\t\terr: couldn't load tracks of %1 in %2: %3")
                   .arg(path, QLatin1String("_loadURLOnBackendQueue"),
                        unread ? trackError.localizedDescription() : QStringLiteral("no tracks"));
        *error = unread ? trackError : errorWithCode(2, QStringLiteral("asset has no playable video or audio tracks"));
        return false;
    }
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> infos;
    std::shared_ptr<PLMoviePlayerTrackInfo> firstVideoInfo;
    const PLAssetTrack* firstVideoTrack = nullptr;
    QList<PLAssetTrack> audioTracks;
    for (const PLAssetTrack& track : assetTracks) {
        // Each track gets an info, also those that can't be played, so that tracks() describes the
        // whole file. For playing, all audio tracks are taken but only the first video track that
        // can be decoded.
        auto info = PLMoviePlayerTrackInfo::createWithAssetTrack(track);
        infos.append(info);
        if (info->trackType() == PLMoviePlayerTrackInfo::TrackTypeAudio)
            audioTracks.append(track);
        else if (info->trackType() == PLMoviePlayerTrackInfo::TrackTypeVideo
                 && (info->isNativelyDecodable() || info->requiresCustomPipeline()) && !firstVideoInfo) {
            firstVideoInfo = info;
            // Points into assetTracks, which is const and lives to the end of this function; the
            // pointer must not be kept beyond it.
            firstVideoTrack = &track;
        }
    }
    // Undecodable video alone fails the load; with an audio track beside it the movie loads as
    // audio only, with no item and stream index -1.
    if (!firstVideoInfo && audioTracks.isEmpty()) {
        *why = QStringLiteral("\t\terr: no playable video or audio track in %1 in %2").arg(path, QLatin1String("_loadURLOnBackendQueue"));
        *error = errorWithCode(2, QStringLiteral("asset has no playable video or audio tracks"));
        return false;
    }

    // The asset's duration; read from the item's own opening of the file when there is one, so
    // that a load opens the file once more than the track list, not twice.
    PLTime duration = PLTime::make(0, 600);
    if (asset) {
        duration = PLTime::fromSeconds(asset->durationSeconds());
    } else if (!firstVideoTrack) {
        // Without video no item will open the file, so its header is read for the duration; if
        // that fails, the duration stays 0/600.
        if (auto header = PLMovieAsset::assetWithPath(path))
            duration = PLTime::fromSeconds(header->durationSeconds());
    }
    double fps = 0;
    QSizeF naturalSize;
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFVideoOutput> output;
    if (firstVideoTrack) {
        naturalSize = firstVideoTrack->naturalSize;
        fps = firstVideoTrack->nominalFrameRate;
        QString message;
        PLAVFPlayerItem::Settings itemSettings;
        // The item gets the same clock as the backend, since the host times in the anchors setRate
        // passes it are read from that clock.
        itemSettings.hostSeconds = settings_.hostSeconds;
        item = PLAVFPlayerItem::create(path, firstVideoTrack->streamIndex, &message, itemSettings);
        if (!item) {
            *why = QStringLiteral("\t\terr: couldn't open %1 in %2: %3").arg(path, QLatin1String("_loadURLOnBackendQueue"), message);
            *error = errorWithCode(3, message);
            return false;
        }
        if (!asset)
            duration = PLTime::fromSeconds(item->assetDurationSeconds());
        // The last resort when neither the asset nor the file gave a positive duration.
        if (!duration.isValid() || duration.value <= 0)
            duration = PLTime::fromSeconds(item->durationSeconds());
        // Hap tracks get their own output here; what FFmpeg decodes gets the native one.
        if (PLAVFHapVideoOutput::canHandleTrackInfo(firstVideoInfo))
            output = PLAVFHapVideoOutput::create(firstVideoInfo);
        else if (PLAVFNativeVideoOutput::canHandleTrackInfo(firstVideoInfo))
            output = std::make_shared<PLAVFNativeVideoOutput>(firstVideoInfo);
        else
            PLLog("\t\terr: no video output can handle track %s in %s", qPrintable(firstVideoInfo->description()),
                  __func__);
        // Without an output the load still succeeds: the item is installed but not started, and as
        // no frame path is published, frame requests answer null.
        if (output) {
            output->setNominalFPS(fps);
            if (!item->start(output, &message)) {
                item->stop();
                *why = QStringLiteral("\t\terr: couldn't decode %1 in %2: %3").arg(path, QLatin1String("_loadURLOnBackendQueue"), message);
                *error = errorWithCode(3, message);
                return false;
            }
        }
    }
    out->infos = infos;
    out->item = item;
    out->output = output;
    out->duration = duration;
    out->fps = fps;
    out->naturalSize = naturalSize;
    out->streamIndex = firstVideoTrack ? firstVideoTrack->streamIndex : -1;
    if (withAudio && !audioTracks.isEmpty())
        out->mixer = _makeMixer(audioTracks, defersAudioDecoding());
    return true;
}

// A track whose source can't be made is logged and skipped, so one bad track does not silence the
// others. Null when none is left, and a load then reports no audio.
std::shared_ptr<PLAudioTrackMixer> PLAVFPlayerBackend::_makeMixer(const QList<PLAssetTrack>& audioTracks, bool deferDecoding)
{
    QList<std::shared_ptr<PLAudioMixerSource>> sources;
    QList<int32_t> trackIDs;
    for (const PLAssetTrack& track : audioTracks) {
        PLError error;
        auto source = PLAudioTrackSource::create(track, deferDecoding, &error);
        if (!source) {
            PLLog("\t\terr: couldn't make audio source for track %d in %s: %s", int(track.trackID), "_loadURLOnBackendQueue",
                  PLLogBounded(error.localizedDescription(), 300).constData());
            continue;
        }
        // The source and its track ID are appended together, after the failure check, so that both
        // lists keep the same order and length.
        sources.append(std::make_shared<PLAudioMixerSourceFor<PLAudioTrackSource>>(std::move(source)));
        trackIDs.append(track.trackID);
    }
    return sources.isEmpty() ? nullptr : PLAudioTrackMixer::create(sources, trackIDs);
}

std::shared_ptr<PLAudioTrackMixer> PLAVFPlayerBackend::_install(const QString& path, const Opened& opened, bool keepAudio)
{
    const auto& item = opened.item;
    // Held for the whole swap, so that transport calls see either the old movie or the new one.
    // _reopenChangedFile already holds it when it calls, which works only because the mutex is
    // recursive.
    std::lock_guard render(_renderLock);
    std::shared_ptr<PLAudioTrackMixer> replaced;
    double volume = 1.0;
    {
        std::lock_guard props(_propertyLock);
        _duration = opened.duration;
        _fps = opened.fps;
        _naturalSize = opened.naturalSize;
        _presentationSize = opened.naturalSize;
        _trackInfos = opened.infos;
        // Follows the item, not the output: a video track that no output can show still counts as
        // video.
        _hasVideo = item != nullptr;
        if (!keepAudio)
            _hasAudio = opened.mixer != nullptr;
        volume = _volume;
    }
    if (!keepAudio) {
        _anchor.reset();   // a new load starts from its own item's anchor
        replaced = std::exchange(_localAudioSource, opened.mixer);
        if (_localAudioSource)
            _localAudioSource->setVolume(volume);
    }
    _path = path;
    _videoStreamIndex = opened.streamIndex;
    _hasSyncTimes = false;
    _videoSyncTimes.clear();
    _playerItem = item;
    _videoOutput = opened.output;
    if (!item) {
        _publishFramePathLocked(nullptr);
        return replaced;
    }
    // _loop is not cleared by an unload, so a range set before a load, or during an earlier one,
    // reaches the new item too.
    item->setLoop(_loop.start, _loop.end, _loop.mode);
    // Attached before the pair is published below, so the display thread doesn't get an output
    // that has yet to meet its item.
    if (opened.output)
        opened.output->attachToPlayerItem(item);
    _publishFramePathLocked(nullptr);
    // The handlers are stored in the item itself; a strong pointer in them would keep the item
    // alive through its own handlers.
    std::weak_ptr<PLAVFPlayerItem> weakItem = item;
    item->setDidPlayToEndHandler([this, weakItem] {
        // Reported from the queue: the decode thread never waits for the backend.
        _backendQueue.async([this, weakItem] {
            if (auto it = weakItem.lock())
                _itemDidPlayToEnd(it);
        });
    });
    item->setFileChangedHandler([this, weakItem] {
        // The first try has no earlier look at the file to compare with, so it passes a default
        // stamp.
        _backendQueue.async([this, weakItem] { _reopenChangedFile(weakItem, 0, PLAVFPlayerItem::FileStamp()); });
    });
    return replaced;
}

// Each try compares the file's stamp with the one from the try before. Only when they match does
// it open the file; a changed or missing file, or a failed opening, leads to another try after a
// growing wait.
void PLAVFPlayerBackend::_reopenChangedFile(const std::weak_ptr<PLAVFPlayerItem>& weakItem, int attempt,
                                            const PLAVFPlayerItem::FileStamp& lastLook)
{
    const auto old = weakItem.lock();
    QString path;
    {
        std::lock_guard render(_renderLock);
        if (!old || old != _playerItem)
            return;   // unloaded or loaded anew meanwhile
        path = _path;
    }
    if (isDeleted())
        return;
    // Opened only once the file holds still between two looks: a copy under way would open half a
    // movie, or fail.
    const PLAVFPlayerItem::FileStamp look = PLAVFPlayerItem::stampOf(PLNativeFileName::encode(path));
    QString why;
    if (look.valid && look == lastLook) {
        Opened opened;
        PLError error;
        // Read before the slow opening, which runs without locks. loadURL raises the generation on
        // the caller's thread, so a newer load shows up here even while its block still waits
        // behind this one.
        const qint64 generation = _loadGeneration.load();
        // The mixer stays: the player holds it and has configured it.
        if (_openMovie(path, nullptr, false, &opened, &error, &why)) {
            std::shared_ptr<PLAVFPlayerItem> replaced;
            // Taken before _install overwrites it; the delegate is given the old duration and
            // hears only of a real change.
            const PLTime before = duration();
            {
                // The check, the anchor's handover and the install share one hold of the lock. A
                // setRate from another thread comes either before it, and has left its anchor in
                // _anchor, or after it, and finds the new item; neither gets lost.
                std::lock_guard render(_renderLock);
                if (old == _playerItem && generation == _loadGeneration.load() && !isDeleted()) {
                    replaced = old;
                    if (_videoOutput)
                        _videoOutput->detachFromPlayerItem(old);
                    // The new item plays on where the old one was, or as setRate said last, in
                    // case the old item is still to be told.
                    const PLAVFPlayerItem::Anchor a = _anchor.value_or(old->anchor());
                    if (opened.item)
                        opened.item->setRate(a.rate, a.time, a.host);
                    // Nothing to tear down from the answer: when the audio is kept, _install
                    // replaces no mixer and answers null.
                    _install(path, opened, true);
                }
            }
            if (replaced) {
                replaced->stop();
                PLLog("\t\treopened %s after it changed", PLLogBoundedPath(path).constData());
                const PLTime now = duration();
                if (now.isValid() && (!before.isValid() || now.seconds() != before.seconds()))
                    if (auto d = delegate().lock())
                        d->moviePlayerBackendDurationDidChange(this, before);
            } else if (opened.item) {
                // Overtaken while opening: the fresh item was never installed and has to be
                // stopped here. There is no further try, as the old item is no longer the
                // backend's concern.
                opened.item->stop();
            }
            return;
        }
    } else {
        why = !look.valid ? QStringLiteral("the file is gone") : QStringLiteral("the file is still changing");
    }
    // At least one try, whatever the setting. With 8, attempts run from 0 to 7 and the log line
    // comes after attempt 7.
    const int tries = std::max(1, settings_.reopenTries);
    if (attempt + 1 >= tries) {
        PLLog("\t\terr: couldn't reopen %s after it changed (%d tries): %s - BAIL", PLLogBoundedPath(path).constData(),
              tries, PLLogBounded(why, 300).constData());
        return;
    }
    const double first = std::isfinite(settings_.reopenFirstWaitSeconds) ? std::max(0.0, settings_.reopenFirstWaitSeconds) : 0.0;
    // With a first wait of 0.2 s the waits are 0.2, 0.4, 0.8 and 1.6 s, then 2.0 s each, as 3.2 is
    // over the limit. Capping the exponent at 8 keeps the shift within an int for large numbers of
    // tries.
    const double wait = std::min(kReopenLongestWaitSeconds, first * double(1 << std::min(attempt, 8)));
    _backendQueue.asyncAfter(wait, [this, weakItem, attempt, look] { _reopenChangedFile(weakItem, attempt + 1, look); });
}

void PLAVFPlayerBackend::_itemDidPlayToEnd(const std::shared_ptr<PLAVFPlayerItem>& item)
{
    {
        std::lock_guard render(_renderLock);
        // The report was queued by the item, and by now a load, unload or reopen may have replaced
        // it; an old movie's end must not reach the delegate as the new one's.
        if (item != _playerItem)
            return;
    }
    if (isDeleted())
        return;
    // Called with neither lock held, so the delegate can call back into the transport, for
    // instance to start a loop over.
    if (auto d = delegate().lock())
        d->moviePlayerBackendDidPlayToEnd(this);
}

void PLAVFPlayerBackend::unload()
{
    // Load handlers run on the backend queue and may call unload(); a sync from there would wait
    // for itself for ever.
    if (_backendQueue.isCurrent())
        _unloadOnCurrentThread(true);
    else
        _backendQueue.sync([this] { _unloadOnCurrentThread(true); });
}

void PLAVFPlayerBackend::_unloadOnCurrentThread(bool supersedeLoads)
{
    if (supersedeLoads)
        ++_loadGeneration;
    std::shared_ptr<PLAVFPlayerItem> oldItem;
    std::shared_ptr<PLAudioTrackMixer> oldMixer;
    std::vector<std::shared_ptr<const FramePath>> dropped;
    {
        // The item and mixer are moved out under the lock and ended after it. Their teardown waits
        // for threads, and those must not be waited for while holding a lock they or the display
        // thread's callers may need.
        std::lock_guard render(_renderLock);
        oldItem = std::move(_playerItem);
        _anchor.reset();
        if (_videoOutput && oldItem)
            _videoOutput->detachFromPlayerItem(oldItem);
        _videoOutput.reset();
        _path.clear();
        _videoStreamIndex = -1;
        _hasSyncTimes = false;
        _videoSyncTimes.clear();
        oldMixer = std::move(_localAudioSource);
        _publishFramePathLocked(&dropped);
        std::lock_guard props(_propertyLock);
        // Back to the values of a backend that has loaded nothing. Volume, loop range, delegate
        // and the deferral setting stay and apply to the next load.
        _duration = PLTime::make(0, 600);
        _fps = 0;
        _naturalSize = {};
        _presentationSize = {};
        _trackInfos.clear();
        _hasVideo = false;
        _hasAudio = false;
    }
    if (oldItem)
        oldItem->stop();   // joins the decode thread, outside the locks
    dropped.clear();
    if (oldMixer)
        oldMixer->prepareToBeDeleted();   // waits for its decoders, outside the locks too
}

void PLAVFPlayerBackend::prepareToBeDeleted()
{
    {
        std::lock_guard lk(_propertyLock);
        // The flag goes up before the unload, so that a load still opening its file sees itself
        // superseded and discards the result instead of installing it. A second call, such as the
        // destructor's after an explicit one, returns here.
        if (_deleted)
            return;
        _deleted = true;
    }
    unload();
}

// Callable from any thread. An invalid or non-finite time or rate is ignored as a whole, leaving
// the last anchor in force.
void PLAVFPlayerBackend::setRate(double rate, PLTime time, PLTime atHostTime)
{
    if (isDeleted() || !time.isValid() || !std::isfinite(time.seconds()) || !std::isfinite(rate))
        return;
    const PLTime clamped = _clampTimeForSeek(time, duration());
    // One reading of the clock serves both item and mixer, so that picture and sound are anchored
    // to the same instant.
    const double host = atHostTime.isValid() ? atHostTime.seconds() : hostSecondsNow();
    // A rate of exactly 0 keeps the item creeping, as the anchor of a paused player does.
    const PLAVFPlayerItem::Anchor anchor{rate == 0 ? 0.000001 : rate, clamped.seconds(), host};
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAudioTrackMixer> mixer;
    {
        std::lock_guard render(_renderLock);
        item = _playerItem;
        mixer = _localAudioSource;
        // Kept only while there is an item, under the same lock hold that fetched it, so that a
        // reopen finds the anchor even if the call to the old item below is still to come.
        if (item)
            _anchor = anchor;
    }
    if (settings_.transportTaken)
        settings_.transportTaken();
    if (item)
        item->setRate(anchor.rate, anchor.time, anchor.host);
    // The audio gets the rate and time as asked: 0 stays 0, a time past the end stays there.
    if (mixer)
        mixer->transportDidSetRate(rate, time, atHostTime.isValid() ? atHostTime : PLTime::fromSeconds(host));
}

void PLAVFPlayerBackend::setLoopRange(double startSeconds, double endSeconds, int64_t loopMode)
{
    // A mode other than loop or palindrome counts as no looping.
    const auto mode = loopMode == PLPlaybackClock::LoopModeLoop         ? PLAVFPlayerItem::LoopMode::Loop
                      : loopMode == PLPlaybackClock::LoopModePalindrome ? PLAVFPlayerItem::LoopMode::Palindrome
                                                                        : PLAVFPlayerItem::LoopMode::None;
    std::shared_ptr<PLAVFPlayerItem> item;
    {
        std::lock_guard render(_renderLock);
        _loop = {startSeconds, endSeconds, mode};
        item = _playerItem;
    }
    if (settings_.transportTaken)
        settings_.transportTaken();
    if (item)
        item->setLoop(startSeconds, endSeconds, mode);
}

void PLAVFPlayerBackend::cueToTime(PLTime time, CueHandler completionHandler)
{
    // Cueing is a pause at the given time. The handler is called as soon as the anchor is passed
    // on, not when the frame there has been decoded; the form of videoFrameForItemTime with a
    // handler waits for that.
    setRate(0, time, PLTime::fromSeconds(hostSecondsNow()));
    if (completionHandler)
        completionHandler(true);
}

std::shared_ptr<PLMTLTextureImage> PLAVFPlayerBackend::videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp)
{
    if (isDeleted())
        return nullptr;
    // Item and output come from one published pair, so a reopen between two reads can't match the
    // new item with the old output.
    const auto path = _framePath.borrow();
    if (!path)
        return nullptr;
    return path->output->videoFrameForItemTime(*path->item, PLAVFVideoOutput::itemTimeForCVTimeStamp(*path->item, timeStamp));
}

std::shared_ptr<PLMTLTextureImage> PLAVFPlayerBackend::videoFrameForItemTime(PLTime time)
{
    const auto path = _framePath.borrow();
    if (!path)
        return nullptr;
    return path->output->videoFrameForItemTime(*path->item, time);
}

void PLAVFPlayerBackend::_publishFramePathLocked(std::vector<std::shared_ptr<const FramePath>>* dropped)
{
    // Reads both members, so the caller must hold _renderLock, and must call this after changing
    // either of them.
    auto next = _playerItem && _videoOutput ? std::make_shared<const FramePath>(FramePath{_playerItem, _videoOutput}) : nullptr;
    _framePath.publish(std::move(next), dropped);
}

void PLAVFPlayerBackend::videoFrameForItemTime(PLTime time, FrameHandler completionHandler)
{
    cueToTime(time, nullptr);
    if (!completionHandler)
        return;
    auto counted = std::make_shared<WorkerCount>();
    // Polls up to 100 times, 10 ms apart, so for about a second of waiting, then hands over the
    // frame or null on this thread. The weak pointer is locked anew in each round, so that a
    // backend dropped meanwhile ends the wait. A backend not held by a shared_ptr yields an empty
    // weak pointer and always null.
    std::thread([weak = weak_from_this(), time, handler = std::move(completionHandler), counted] {
        std::shared_ptr<PLMTLTextureImage> frame;
        for (int i = 0; i < 100 && !frame && !PLAVFPlayerItem::closedForExit(); ++i) {
            auto self = weak.lock();
            if (!self)
                break;
            frame = self->videoFrameForItemTime(time);
            if (!frame)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        handler(frame);
    }).detach();
}

void PLAVFPlayerBackend::loadVideoSyncSampleTimes(SyncTimesHandler completionHandler)
{
    if (!completionHandler)
        return;
    QString path;
    int streamIndex = -1;
    std::shared_ptr<PLAVFPlayerItem> item;
    {
        std::lock_guard render(_renderLock);
        // A flag of its own, because an empty list is a valid result and would otherwise be
        // scanned for again with each call.
        if (_hasSyncTimes) {
            const QList<PLTime> cached = _videoSyncTimes;
            completionHandler(cached);
            return;
        }
        path = _path;
        streamIndex = _videoStreamIndex;
        item = _playerItem;
    }
    if (!item || streamIndex < 0) {
        completionHandler({});
        return;
    }
    // The key frames from the packet flags, without decoding, on a thread of its own.
    auto counted = std::make_shared<WorkerCount>();
    // Holding the item keeps its address from being reused, so the comparison with _playerItem
    // after the scan can't mistake a later item for this one.
    std::thread([weak = weak_from_this(), path, streamIndex, item, handler = std::move(completionHandler), counted] {
        QList<PLTime> times;
        PLGuardedMovieOpen::Guard guard;
        QString message;
        auto fmt = PLGuardedMovieOpen::open(path, guard, PLAssetTrack::kReadTimeLimitSeconds, &message);
        AVPacket* pkt = fmt ? av_packet_alloc() : nullptr;
        if (pkt && streamIndex < int(fmt->nb_streams)) {
            const AVRational tb = fmt->streams[streamIndex]->time_base;
            // The demuxer may drop the packets of other streams, which saves handing them over
            // only to be skipped below.
            for (unsigned i = 0; i < fmt->nb_streams; ++i)
                fmt->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
            // The packet limit bounds the scan of a very long or endless file; the keys found up
            // to there are still delivered.
            for (qint64 n = 0; n < 4000000 && !PLAVFPlayerItem::closedForExit() && av_read_frame(fmt.get(), pkt) >= 0;
                 ++n) {
                if (pkt->stream_index == streamIndex && (pkt->flags & AV_PKT_FLAG_KEY) && pkt->pts != AV_NOPTS_VALUE
                    && tb.den > 0 && tb.num > 0) {
                    // A pts of 3003 with a time base of 1/30000 gives 0.1001 s.
                    const PLTime t = PLTime::fromSeconds(double(pkt->pts) * av_q2d(tb));
                    if (t.isValid())
                        times.append(t);
                }
                av_packet_unref(pkt);
            }
        }
        av_packet_free(&pkt);
        // Packets arrive in decode order, which need not be the order of their presentation times.
        std::sort(times.begin(), times.end(), [](const PLTime& a, const PLTime& b) { return a.seconds() < b.seconds(); });
        if (auto self = weak.lock()) {
            std::lock_guard render(self->_renderLock);
            // Cached only if the scanned item is still installed; after a load or reopen the times
            // would belong to another file. The handler gets them either way.
            if (self->_playerItem == item) {
                self->_videoSyncTimes = times;
                self->_hasSyncTimes = true;
            }
        }
        handler(times);
    }).detach();
}

bool PLAVFPlayerBackend::waitForWorkersForExit(double seconds)
{
    return PLPollUntil([] { return gWorkers.load() == 0; }, seconds);
}

std::shared_ptr<PLAVFPlayerItem> PLAVFPlayerBackend::playerItem() const
{
    std::lock_guard render(_renderLock);
    return _playerItem;
}

std::weak_ptr<PLMoviePlayerBackendDelegate> PLAVFPlayerBackend::delegate() const
{
    std::lock_guard lk(_propertyLock);
    return _delegate;
}

void PLAVFPlayerBackend::setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> delegate)
{
    std::lock_guard lk(_propertyLock);
    _delegate = std::move(delegate);
}

PLTime PLAVFPlayerBackend::duration() const
{
    std::lock_guard lk(_propertyLock);
    return _duration;
}

double PLAVFPlayerBackend::fps() const
{
    std::lock_guard lk(_propertyLock);
    return _fps;
}

QSizeF PLAVFPlayerBackend::naturalSize() const
{
    std::lock_guard lk(_propertyLock);
    return _naturalSize;
}

QSizeF PLAVFPlayerBackend::presentationSize() const
{
    std::lock_guard lk(_propertyLock);
    return _presentationSize;
}

// Includes the tracks that can't be played, so a non-empty list does not mean that there is a
// picture or sound.
QList<std::shared_ptr<PLMoviePlayerTrackInfo>> PLAVFPlayerBackend::tracks() const
{
    std::lock_guard lk(_propertyLock);
    return _trackInfos;
}

bool PLAVFPlayerBackend::hasVideo() const
{
    return _hasVideo.load();
}

bool PLAVFPlayerBackend::hasAudio() const
{
    std::lock_guard lk(_propertyLock);
    return _hasAudio;
}

std::shared_ptr<PLMoviePlayerAudioSource> PLAVFPlayerBackend::audioSource() const
{
    std::lock_guard render(_renderLock);
    return _localAudioSource;
}

double PLAVFPlayerBackend::volume() const
{
    std::lock_guard lk(_propertyLock);
    return _volume;
}

void PLAVFPlayerBackend::setVolume(double volume)
{
    {
        std::lock_guard lk(_propertyLock);
        // Stored before the mixer is fetched. An install running at the same time either reads the
        // new value for its mixer or, having read the old one, finishes first and leaves that
        // mixer for the call below.
        _volume = volume;
    }
    std::shared_ptr<PLAudioTrackMixer> mixer;
    {
        std::lock_guard render(_renderLock);
        mixer = _localAudioSource;
    }
    if (mixer)
        mixer->setVolume(volume);
}

bool PLAVFPlayerBackend::defersAudioDecoding() const
{
    std::lock_guard lk(_propertyLock);
    return _defersAudioDecoding;
}

void PLAVFPlayerBackend::setDefersAudioDecoding(bool defers)
{
    std::lock_guard lk(_propertyLock);
    // Read when a load makes its audio sources, so a change leaves the current mixer as it is; a
    // reopen keeps that mixer and doesn't pick it up either.
    _defersAudioDecoding = defers;
}
