/*
 * Turns a movie or audio path into a measured node with an icon, and later into a pre-rolled
 * player. The load stores the opened asset and passes it to makeIcon, which takes a cached
 * thumbnail or queues a job; the cache step needs that stored asset, so it fails until a load has
 * succeeded. A new holder is published at once but can be claimed only when it reports itself
 * loaded. Asset, holder, claimant and failure text share assetLock_, and where the node's write
 * guard is taken too, it comes first. Whoever removes a holder must check for a claimant, because
 * a claimed holder is no longer the file's to tear down.
 */
#include "media/library/PLAVFFile.h"

#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLAudioWaveformIcon.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLMovieCodecNames.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/SerialQueue.h"


#include <chrono>
#include <cmath>
#include <thread>
#include <optional>
#include <typeinfo>

namespace {

constexpr double kTimescale = 600000;   // the movie engine's time values

// Consulted only for video tracks that are not marked playable. The match is exact, including
// case.
const QStringList kHapSubtypes = {QStringLiteral("Hap1"), QStringLiteral("Hap5"), QStringLiteral("Hap7"),
                                  QStringLiteral("HapH"), QStringLiteral("HapM"), QStringLiteral("HapY")};

SerialQueue& thumbnailQueue()
{
    // Lives for the process: jobs may still be queued when the program ends.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("com.palund.PLAVFFile.thumbnail"));
    return *queue;
}

// Raised in makeIcon before a job is queued and lowered when the job ends, also when it did no
// work. Both the queue limit and the wait at quit rely on it.
std::atomic<int> pendingThumbnails{0};
// Nothing here sets it back to false: after the quit call, jobs still leave the queue but skip
// their work.
std::atomic<bool> thumbnailsStopping{false};

// A missing entry, one that is not a number, and NaN or infinity all give nullopt, so callers need
// one fallback and can calculate with the result unchecked.
std::optional<double> number(const QVariantMap& map, const char* key)
{
    const auto v = map.find(QString::fromLatin1(key));
    if (v == map.end())
        return std::nullopt;
    const auto n = PLSnapshotValue::number(*v);
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return n;
}

// Seconds of a stored time value ({"value", "timescale", "flags"}); none when it is not valid.
std::optional<double> secondsOfTimeDict(const QVariant& v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = v.toMap();
    const auto value = number(m, "value");
    const auto scale = number(m, "timescale");
    const auto flags = number(m, "flags");
    // Bit 0 of the flags marks a valid time; a map without flags is taken as valid. The scale must
    // be positive because it divides: value 1200000 at timescale 600000 is 2 seconds, while the
    // same value with flags 0 gives none.
    if (!value || !scale || *scale <= 0 || (flags && (qint64(*flags) & 1) == 0))
        return std::nullopt;
    return *value / *scale;
}

} // namespace

// The description is built on the first call and kept in a function static, so the returned
// reference stays good and concurrent first calls build it once.
const PLFileClass& PLAVFFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLAVFFile>(QStringLiteral("PLAVFFile"), PLFile::typeMovie, QStringLiteral("Movie"));
        k.supportedFileExtensions = {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("avi"),
                                     QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("caf"), QStringLiteral("flac"),
                                     QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("m4a")};
        k.supportedUTIs = {QStringLiteral("com.apple.quicktime-movie"),      QStringLiteral("com.microsoft.waveform-audio"),
                           QStringLiteral("public.mp3"),                     QStringLiteral("public.mpeg-4"),
                           QStringLiteral("com.apple.protected-mpeg-4-video"), QStringLiteral("public.aifc-audio"),
                           QStringLiteral("public.mpeg-4-audio")};
        // Reads the extension list filled in above, so it has to come after that assignment.
        k.canInitWithPath = PLMediaKindSupport::extensionIn(k.supportedFileExtensions);
        k.canInitWithMetadataItem = PLMediaKindSupport::contentTypeContains(
            {QStringLiteral("com.apple.quicktime-movie"), QStringLiteral("public.mp3"), QStringLiteral("com.microsoft.waveform-audio"),
             QStringLiteral("com.apple.protected-mpeg-4-video"), QStringLiteral("public.mpeg-4")},
            k.supportedFileExtensions, false);
        k.kindPredicate = PLFileClass::kindPredicateIn(
            QStringLiteral("kMDItemContentType"),
            {QStringLiteral("com.apple.quicktime-movie"), QStringLiteral("public.mpeg-4"), QStringLiteral("com.apple.m4v-video"),
             QStringLiteral("public.mp3"), QStringLiteral("com.microsoft.waveform-audio"),
             QStringLiteral("com.apple.protected-mpeg-4-video"), QStringLiteral("public.aifc-audio")});
        k.mdSearchKindString = PLFileClass::mdSearchString(
            QStringLiteral("kMDItemContentType"),
            {QStringLiteral("com.apple.quicktime-movie"), QStringLiteral("com.apple.protected-mpeg-4-video"),
             QStringLiteral("public.mpeg-4"), QStringLiteral("public.aifc-audio")});
        return k;
    }();
    return c;
}

int PLAVFFile::pendingThumbnailCount()
{
    return pendingThumbnails.load();
}

bool PLAVFFile::stopThumbnailsForQuit(std::chrono::milliseconds limit)
{
    // Set before waiting: the jobs still queued then fall through quickly and the limit is spent
    // on the one that is running.
    thumbnailsStopping.store(true);
    const auto until = std::chrono::steady_clock::now() + limit;
    // The steady clock keeps the limit right when the system time is changed. The count is read
    // once more after the loop, so a job that ends just at the limit still counts as finished.
    while (pendingThumbnails.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pendingThumbnails.load() == 0;
}

PLAVFFile::PLAVFFile()
{
    generalInit();
}

PLAVFFile::~PLAVFFile()
{
    if (!deleted())
        prepareToBeDeleted();
    std::shared_ptr<PLPreloadedMovieHolder> holder;
    std::shared_ptr<void> claimant;
    {
        // Holder and claimant are swapped into locals, so they are let go after this lock is
        // released and their destructors can't run under it.
        std::lock_guard g(assetLock_);
        holder.swap(playerHolder_);
        claimant.swap(preloadDelegate_);
        avAsset_.reset();
    }
    // The same ownership rule as when the cache is cleared: an unclaimed holder is torn down here,
    // a claimed one is left to its claimant.
    if (holder && !claimant)
        holder->prepareToBeDeleted();
}

void PLAVFFile::generalInit()
{
    setType(typeMovie);
    setSizingMode(-1);
    setAttribute(QVariantMap(), QStringLiteral("movRange"));
}

bool PLAVFFile::initWithPath(const QString& path)
{
    // Only a null path is turned away here; an empty but non-null one goes on to
    // PLFile::initWithPath.
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLAVFFile initWithPath:]");
        return false;
    }
    return true;
}

bool PLAVFFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

std::shared_ptr<const PLMovieAsset> PLAVFFile::avAsset() const
{
    std::lock_guard g(assetLock_);
    return avAsset_;
}

// The swap leaves the old asset in the parameter, which is destroyed after the unlock, so closing
// a movie does not hold up other users of assetLock_.
void PLAVFFile::setAvAsset(std::shared_ptr<const PLMovieAsset> asset)
{
    std::unique_lock g(assetLock_);
    avAsset_.swap(asset);
    g.unlock();
}

std::shared_ptr<PLPreloadedMovieHolder> PLAVFFile::playerHolder() const
{
    std::lock_guard g(assetLock_);
    return playerHolder_;
}

// Only exchanges the pointer: it neither tears down the old holder nor touches the claimant. This
// is why threadedCacheMethod releases the old holder before it calls this.
void PLAVFFile::setPlayerHolder(std::shared_ptr<PLPreloadedMovieHolder> holder)
{
    std::unique_lock g(assetLock_);
    playerHolder_.swap(holder);
    g.unlock();
}

QString PLAVFFile::errorDescription() const
{
    std::lock_guard g(assetLock_);
    return loadFailure_;
}

void PLAVFFile::setLoadFailure(const QString& reason)
{
    std::lock_guard g(assetLock_);
    loadFailure_ = reason;
}

QVariant PLAVFFile::attributeForKey(const QString& key)
{
    return key.isNull() ? QVariant() : PLFile::attributeForKey(key);
}

QVariant PLAVFFile::metaDataForKey(const QString& key) const
{
    // The || binds tighter than the ?:, so a null key or a deleted file each give an invalid
    // QVariant.
    return key.isNull() || deleted() ? QVariant() : PLFile::metaDataForKey(key);
}

// Settles on the first video track that is playable or Hap and takes size and rate from it. Tracks
// passed over on the way still add their codec names, later ones do not. With an unusable track
// followed by two playable ones, the names come from the first two and the size from the second.
// For audio, every playable track adds its codecs.
PLAVFFile::Description PLAVFFile::describe(const PLMovieAsset& asset)
{
    Description d;
    // The asset's own rate stands when no video track is chosen, as for an audio file.
    d.fps = asset.nominalFrameRate();
    QStringList codecs;
    for (const PLMovieTrack& t : asset.tracksWithMediaType(PLMovieTrack::Video)) {
        if (t.playable) {
            for (const QString& s : t.formatSubtypes)
                codecs.append(PLVideoCodecNameForSubtype(s));
            d.size = t.naturalSize;
            d.fps = t.nominalFrameRate;
            d.hasChosenTrack = true;
            break;
        }
        // Reached only for a track that is not playable. A playable track has already ended the
        // loop with isHap still false, so its icon goes the preview way.
        bool hap = false;
        for (const QString& s : t.formatSubtypes) {
            codecs.append(PLVideoCodecNameForSubtype(s));
            hap = hap || kHapSubtypes.contains(s);
        }
        if (hap || t.isHap) {
            d.size = t.naturalSize;
            d.fps = t.nominalFrameRate;
            d.isHap = true;
            d.hasChosenTrack = true;
            break;
        }
    }
    for (const PLMovieTrack& t : asset.tracksWithMediaType(PLMovieTrack::Audio)) {
        if (!t.playable)
            continue;
        for (const QString& s : t.formatSubtypes)
            codecs.append(PLAudioCodecNameForSubtype(s));
    }
    // A 1.5 second movie of 1920 x 1080 at 30 frames gives "Duration: 1.500000 seconds",
    // "Resolution: 1920 x 1080" and "FPS: 30.00". The brief text prints the rate with six decimals
    // instead. Without a chosen track the resolution reads 0 x 0.
    const double duration = asset.durationSeconds();
    QStringList lines;
    lines.append(QStringLiteral("Duration: %1 seconds").arg(duration, 0, 'f', 6));
    lines.append(QStringLiteral("Resolution: %1 x %2").arg(int(d.size.width())).arg(int(d.size.height())));
    lines.append(QStringLiteral("FPS: %1").arg(d.fps, 0, 'f', 2));
    if (!codecs.isEmpty()) {
        lines.append(QStringLiteral("Codecs:"));
        for (const QString& c : codecs)
            lines.append(QStringLiteral("  ") + c);
    }
    d.extended = lines.join(QLatin1Char('\n'));
    d.brief = QStringLiteral("Duration: %1, FPS: %2").arg(duration, 0, 'f', 6).arg(d.fps, 0, 'f', 6);
    return d;
}

void PLAVFFile::threadedLoadMethod()
{
    lowerPriorityIfBackgroundOperation();
    PLFile::threadedLoadMethod();
    // The file may have been deleted while the base load ran; nothing more is written to it then.
    if (deleted())
        return;
    const QString path = filePath();
    if (path.isEmpty()) {
        PLLog("err: filePathURL was nil on threaded loaded");
        return;
    }
    // The previous load's asset and failure text go before the file is opened, so a reload does
    // not show old results while the open is under way.
    setAvAsset(nullptr);
    setLoadFailure(QString());
    PLError error;
    const auto asset = PLMovieAsset::assetWithPath(path, &error);
    setAvAsset(asset);
    if (!asset) {
        QString reason = error.localizedDescription();
        if (reason.isEmpty())
            reason = QStringLiteral("unreadable movie");
        PLLog("\t\terr: couldn't open %s as a movie (%s), %s",
              PLLogBoundedPath(path).constData(), PLLogBoundedPath(reason).constData(),
              "-[PLAVFFile threadedLoadMethod]");
        setDurationInSeconds(0);
        // Nothing was measured: no picture size, and the node is missing rather than loaded.
        setSize(QSizeF(0, 0));
        setLoadFailure(reason);
        setStatus(statusMissing);
        // Without an asset no job is queued, but a thumbnail cached for this path is still used.
        makeIcon(nullptr, false);
        return;
    }
    setDurationInSeconds(asset->durationSeconds());
    const Description d = describe(*asset);
    // Without a chosen track the size is left as it was, unlike the failed open above, which sets
    // it to 0 x 0.
    if (d.hasChosenTrack)
        setSize(d.size);
    nativeFPS_.store(d.fps);
    setExtendedFileDescription(d.extended);

    const QList<PLMovieChapter> chapters = asset->chapters();
    if (!chapters.isEmpty()) {
        QVariantList list;
        // Only a null title becomes "New Chapter"; an empty one that is not null stays empty. A
        // file without chapters does not touch the attribute at all.
        for (const PLMovieChapter& c : chapters)
            list.append(QVariantMap{{QStringLiteral("title"), c.title.isNull() ? QStringLiteral("New Chapter") : c.title},
                                    {QStringLiteral("time"), c.time}});
        setAttribute(list, QStringLiteral("chapters"));
    }
    setFileDescription(d.brief);
    makeIcon(asset, d.isHap);
}

// Tries the cheap sources first: an icon already set, then the thumbnail cache, and only then a
// job. Every early return leaves the node usable, just without a new icon.
void PLAVFFile::makeIcon(const std::shared_ptr<const PLMovieAsset>& asset, bool isHap)
{
    if (hasIcon())
        return;
    const QString path = filePath();
    const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
    if (!cached.isNull()) {
        setIcon(cached);
        return;
    }
    if (!asset)
        return;
    if (pendingThumbnails.load() >= kMaxPendingThumbnails)
        return;   // the queue is full: the next load asks again
    // The job needs a weak pointer, which can only come from a shared owner. Keeping it weak means
    // that a queued icon does not hold a removed file in memory.
    auto self = std::dynamic_pointer_cast<PLAVFFile>(sharedFile());
    if (!self)
        return;
    // Counted before queuing, so a job that finishes at once can't take the count below zero and
    // the wait at quit can't overlook it.
    ++pendingThumbnails;
    const bool hasVideo = !asset->tracksWithMediaType(PLMovieTrack::Video).isEmpty();
    const float duration = float(asset->durationSeconds());
    std::weak_ptr<PLAVFFile> weak = self;
    // The asset is captured as a shared pointer, so the job can still read it after an unload has
    // dropped the file's own reference.
    thumbnailQueue().async([weak, asset, path, duration, isHap, hasVideo] {
        if (!thumbnailsStopping.load())
            runThumbnailJob(weak, asset, path, duration, isHap, hasVideo);
        --pendingThumbnails;
    });
}

// Runs on the thumbnail queue and takes one of three ways: Hap frame, preview or first frame, or
// waveform. The file may vanish at any moment, so its state is asked for again after the slow
// work, just before the icon is set.
void PLAVFFile::runThumbnailJob(const std::weak_ptr<PLAVFFile>& weak, std::shared_ptr<const PLMovieAsset> asset,
                                QString path, float duration, bool isHap, bool hasVideo)
{
    // Gives a strong pointer only while the file exists and is not marked deleted. Holding that
    // pointer keeps the file alive through the setIcon call that follows.
    auto alive = [&weak] {
        auto f = weak.lock();
        return f && !f->deleted() && !f->deletedByForce() ? f : nullptr;
    };
    if (!alive())
        return;
    QImage image;
    if (isHap) {
        QList<PLMovieTrack> hap;
        for (const PLMovieTrack& t : asset->tracksWithMediaType(PLMovieTrack::Video))
            if (t.isHap)
                hap.append(t);
        if (hap.isEmpty()) {
            PLLog("\t\terr: asset %s doesn't contain hap data", PLLogBoundedPath(path).constData());
            return;
        }
        // The frame is taken half a second in, or at 0 for files shorter than that: a 0.4 second
        // file uses time 0, since 0.5 would lie past its end.
        const QImage frame = asset->imageAtTime(hap.first().streamIndex, duration < 0.5f ? 0.0 : 0.5, kThumbSide);
        if (frame.isNull()) {
            PLLog("\t\terr: couldn't make bitmap rep, %s, asset was %s",
                  "-[PLAVFFile threadedLoadMethod]", PLLogBoundedPath(path).constData());
            return;
        }
        image = PLMediaKindSupport::flattenedOverBlack(frame, PLMediaKindSupport::fitLongerSide(QSizeF(frame.size()), kThumbSide));
        PLThumbnailCache::global().cacheThumb(image, path);
    } else if (hasVideo) {
        image = PLFileManager::imageWithPreviewOfFileAtPath(path, QSizeF(kThumbSide, kThumbSide));
        // Falls back to decoding the frame at time 0 when no preview comes back. Calling first()
        // on the list is allowed because hasVideo was taken from this same asset.
        if (image.isNull())
            image = asset->imageAtTime(asset->tracksWithMediaType(PLMovieTrack::Video).first().streamIndex, 0, kThumbSide);
        if (!image.isNull())
            PLThumbnailCache::global().cacheThumb(image, path);
    } else {
        if (asset->tracksWithMediaType(PLMovieTrack::Audio).isEmpty())
            return;
        // Audio-only files show their waveform as their icon.
        const QImage wave = PLAudioWaveformIcon::binIcon(path);
        // A file deleted while the waveform was drawn ends here, before anything is cached.
        if (wave.isNull() || !alive())
            return;
        const QImage icon = PLMediaKindSupport::flattenedOverBlack(wave, QSize(512, 288));
        PLThumbnailCache::global().cacheThumb(icon, path);
        if (auto f = alive())
            f->setIcon(icon);
        return;
    }
    // With neither preview nor frame the file stays without an icon, so the next load finds
    // hasIcon false and tries again.
    if (image.isNull())
        return;
    if (auto f = alive()) {
        f->setIcon(image);
        f->notifyDelegatesIconDidChange();
    }
}

// Answers false when the file is deleted, when no load has left an asset, or when the seam yields
// no holder. In those cases the old holder is still in place, because it is released only once a
// new one exists.
bool PLAVFFile::threadedCacheMethod()
{
    const auto asset = avAsset();
    if (deleted() || deletedByForce() || !asset)
        return false;
    const auto holder = MediaLibrarySeams::makeMoviePlayerHolder().value_or(nullptr);
    if (!holder)
        return false;
    // Set before loadAsset so that it already applies to that load.
    holder->setDefersAudioDecoding(true);
    _releasePlayerHolderRetiringIfUnclaimed();
    setPlayerHolder(holder);
    // The holder is published before it loads; until loaded() is true, trySetPreloadDelegate
    // refuses to hand it out.
    holder->loadAsset(asset);
    finishCacheMethod();
    return true;
}

// Works out range, rate and starting position from the attributes alone and touches no file or
// holder. All times are seconds.
PLAVFFile::Preroll PLAVFFile::prerollForClipAttributes(const QVariantMap& attributes, double durationSeconds)
{
    Preroll p;
    double length = durationSeconds;
    const QVariantMap range = attributes.value(QStringLiteral("movRange")).toMap();
    const auto rangeStart = secondsOfTimeDict(range.value(QStringLiteral("timeDict")));
    const auto rangeLength = secondsOfTimeDict(range.value(QStringLiteral("durationDict")));
    // Both parts must be valid, otherwise the whole duration is used. In a 10 second file, start 2
    // and length 4 give 2 to 6; with either missing the range is 0 to 10.
    if (rangeStart && rangeLength) {
        p.start = *rangeStart;
        length = *rangeLength;
    }
    p.end = p.start + length;

    double startCandidate = p.start;
    double time = startCandidate;
    const QVariant timeControl = attributes.value(QStringLiteral("timeControl"));
    if (timeControl.typeId() == QMetaType::QVariantMap) {
        const QVariantMap tc = timeControl.toMap();
        // The envelope values are fractions of the length. For a 10 second file without a range,
        // minEnv 0.2 puts the start candidate at 2 and maxEnv 0.8 puts the end at 8; p.start stays
        // 0.
        if (const auto minEnv = number(tc, "minEnv"))
            startCandidate = *minEnv * length;
        if (const auto maxEnv = number(tc, "maxEnv"))
            p.end = *maxEnv * length;
        if (const auto val = number(tc, "val")) {
            // The position is a fraction of the whole file, not of the range, cut down to a whole
            // tick. 10 seconds are 6000000 ticks, so val 0.25 gives 1500000 ticks or 2.5 seconds.
            const double durationValue = std::round(durationSeconds * kTimescale);
            time = std::trunc(durationValue * *val) / kTimescale;
        } else {
            time = startCandidate;
        }
    } else {
        // Without a timeControl map, "start" is read directly as seconds, and the start of the
        // range is the fallback.
        time = number(attributes, "start").value_or(startCandidate);
    }

    const QVariant rateControl = attributes.value(QStringLiteral("rateControl"));
    if (rateControl.typeId() == QMetaType::QVariantMap) {
        const auto val = number(rateControl.toMap(), "val");
        // Maps 0 to 1 onto -5 to 5: 0.6 is normal speed, 0.5 stands still and 0 is -5. Nothing is
        // clamped, and a missing value means 1.
        p.rate = val ? *val * 10 - 5 : 1;
    } else {
        p.rate = number(attributes, "rate").value_or(1);
    }

    // Playing backwards from the start, or forwards from the end, would have nothing left to play,
    // so the position jumps to the other end. With a range of 0 to 10, rate -1 at time 0 starts at
    // 10, and rate 1 at time 10 starts at 0. The comparison is exact, and rate 0 keeps the time.
    if (p.rate < 0 && time == startCandidate)
        p.startTime = p.end;
    else if (p.rate > 0 && time == p.end)
        p.startTime = startCandidate;
    else
        p.startTime = time;
    return p;
}

void PLAVFFile::finishCacheMethod()
{
    // The local pointer keeps the holder alive through the loop even if the cache is cleared
    // meanwhile.
    const auto holder = playerHolder();
    if (!holder)
        return;
    for (const PLFileDelegatePtr& delegate : liveDelegates()) {
        // Delegates that are not clips give null here and are skipped. Each clip that qualifies is
        // applied in turn, so the last one's values reach the holder last.
        auto* clip = dynamic_cast<PLFileClip*>(delegate.get());
        // Only plain clips, not their kinds, store a position for the file.
        if (!clip || typeid(*clip) != typeid(PLFileClip) || clip->statusForFile(this) != statusCached)
            continue;
        const Preroll p = prerollForClipAttributes(clip->attributesCopy(), holder->durationSeconds());
        holder->setStartTime(p.start, true);
        holder->setEndTime(p.end, true);
        holder->prerollWithRate(p.rate, p.startTime);
    }
}

bool PLAVFFile::trySetPreloadDelegate(const std::shared_ptr<void>& claimant,
                                      std::shared_ptr<PLPreloadedMovieHolder>* claimedHolder)
{
    // Cleared before any return, so a caller that gets false can't find a holder left from an
    // earlier call.
    if (claimedHolder)
        claimedHolder->reset();
    if (deleted() || deletedByForce())
        return false;
    std::shared_ptr<void> dropped;   // let go after the node's lock
    // The write guard is taken before assetLock_, as in _releasePlayerHolderRetiringIfUnclaimed;
    // reversing the order in one place could deadlock.
    auto g = tryWriteGuard();
    if (!g)
        return false;
    bool answer = false;
    {
        // If the holder is absent or not yet loaded, the present claimant is dropped and the
        // answer is false. Once it is loaded, a repeated claim by the same object succeeds again,
        // and a different one gets false and changes nothing.
        std::lock_guard g(assetLock_);
        if (!playerHolder_) {
            dropped.swap(preloadDelegate_);
        } else if (!playerHolder_->loaded()) {
            PLLog("\t\tERR: attempted to use cached file before it was ready");
            dropped.swap(preloadDelegate_);
        } else if (!preloadDelegate_) {
            preloadDelegate_ = claimant;
            if (claimedHolder)
                *claimedHolder = playerHolder_;
            answer = true;
        } else if (!claimant) {
            dropped.swap(preloadDelegate_);
        } else if (claimant.get() == preloadDelegate_.get()) {
            if (claimedHolder)
                *claimedHolder = playerHolder_;
            answer = true;
        }
    }
    // This g is the write guard again; the inner one of that name has gone out of scope. The
    // dropped claimant is destroyed only at the return, after both locks are free.
    g.reset();
    return answer;
}

void PLAVFFile::_releasePlayerHolderRetiringIfUnclaimed()
{
    // The result is not tested: without the guard the release goes on, and assetLock_ alone
    // protects the pointers.
    auto locked = tryWriteGuard();   // a load holding the lock is not waited for
    std::shared_ptr<PLPreloadedMovieHolder> holder;
    bool claimed = false;
    {
        std::lock_guard g(assetLock_);
        holder.swap(playerHolder_);
        claimed = preloadDelegate_ != nullptr;
    }
    // Both locks are free before the teardown below, so prepareToBeDeleted can't block others
    // waiting for this file.
    locked.reset();
    // A claimed holder lives on with its claimant, which owns it from now on.
    if (holder && !claimed)
        holder->prepareToBeDeleted();
}

void PLAVFFile::clearCache()
{
    PLFile::clearCache();
    _releasePlayerHolderRetiringIfUnclaimed();
}

void PLAVFFile::unload()
{
    // The base unload runs while asset and holder are still set; they are cleared afterwards,
    // along with the text of a failed load.
    PLFile::unload();
    setPlayerHolder(nullptr);
    setAvAsset(nullptr);
    setLoadFailure(QString());
    setStatus(statusIdle);
}
