/*
 * Turns a loaded movie into a slider image through steps that hop between threads, rechecking on
 * the way whether the work is still wanted. An update cancels the previous extraction, records
 * file and path under fileLock_, then works out the key on the pool, asks the cache and, on a
 * miss, returns to the pool to extract. Hit and miss meet in _pushWaveformImageToTimeSlider, which
 * renders and publishes through setImage. Between hops only weak references are held, so releasing
 * the object ends the chain. currentPath_ decides whether a late result still counts,
 * currentWaveform_ whether a finished drawing does.
 */
#include "media/players/movie/MovieTimeSliderWaveform.h"

#include "media/library/PLAVFFile.h"
#include "media/library/PLFile.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/audio/PLMovieWaveformCache.h"
#include "media/playback/audio/PLMovieWaveformExtractor.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QThreadPool>

namespace {

constexpr qint64 kMovieFileType = 1;

// The theme colour blended towards white.
QColor lighter(const QColor& rgb, double whiteFraction)
{
    // Each channel moves the given fraction of its distance to 1.0: with 0.35, a channel at 0.2
    // becomes 0.2 * 0.65 + 0.35 = 0.48, and one at 1.0 stays there. Alpha is passed on unchanged.
    auto mix = [whiteFraction](float c) { return float(double(c) * (1.0 - whiteFraction) + whiteFraction); };
    return QColor::fromRgbF(mix(rgb.redF()), mix(rgb.greenF()), mix(rgb.blueF()), rgb.alphaF());
}

} // namespace

std::shared_ptr<MovieTimeSliderWaveform> MovieTimeSliderWaveform::create(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider)
{
    return create(timeSlider, Settings{});
}

std::shared_ptr<MovieTimeSliderWaveform> MovieTimeSliderWaveform::create(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider,
                                                                         Settings settings)
{
    auto waveform = std::make_shared<MovieTimeSliderWaveform>(timeSlider, std::move(settings));
    std::weak_ptr<MovieTimeSliderWaveform> weak = waveform;
    // Registered here because the constructor has no owning shared_ptr yet to take a weak one
    // from. The callback must hold it weakly: a strong reference would keep the object alive from
    // the notification centre, and the destructor that unregisters it would not run.
    waveform->redrawObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(RedrawNotifications::kSliders), nullptr, [weak](const PLNotification&) {
            if (auto self = weak.lock())
                self->redrawSlidersNotification();
        });
    return waveform;
}

MovieTimeSliderWaveform::MovieTimeSliderWaveform(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider, Settings settings)
    : timeSlider_(timeSlider), settings_(std::move(settings))
{
    // Filled in once so that the extraction step can call it without a check; calling an empty
    // std::function throws.
    if (!settings_.audioTracks)
        settings_.audioTracks = audioTracksOfAsset;
}

MovieTimeSliderWaveform::~MovieTimeSliderWaveform()
{
    prepareToBeDeleted();
}

QList<PLAssetTrack> MovieTimeSliderWaveform::audioTracksOfAsset(const std::shared_ptr<PLFile>& file)
{
    // A null file and a file of another class both give a null pointer here and end as an empty
    // list.
    const auto* avf = dynamic_cast<const PLAVFFile*>(file.get());
    const auto asset = avf ? avf->avAsset() : nullptr;
    if (!asset)
        return {};
    QList<PLAssetTrack> audio;
    for (const PLAssetTrack& track : PLAssetTrack::tracksOfMovieAtPath(asset->path()))
        if (track.mediaType == PLAssetTrack::MediaTypeAudio)
            audio.append(track);
    return audio;
}

void MovieTimeSliderWaveform::prepareToBeDeleted()
{
    // The exchange lets the teardown run once, although the destructor calls it again after an
    // explicit call. The flag is raised before the cancel, so steps that start from then on return
    // at their first check.
    if (deleted_.exchange(true))
        return;
    _cancelWaveformExtraction();
    NotificationCenter::defaultCenter().removeObserver(redrawObserver_);
}

void MovieTimeSliderWaveform::resetWaveform()
{
    {
        // The path is cleared before the cancel. The other way round, an extraction step running
        // in between would still find its path current and install a new extractor that nothing
        // here cancels.
        std::lock_guard<std::mutex> lock(fileLock_);
        currentFile_.reset();
        currentPath_.clear();
    }
    _cancelWaveformExtraction();
    setImage(QImage(), QColor());
}

void MovieTimeSliderWaveform::_cancelWaveformExtraction()
{
    std::shared_ptr<PLAudioWaveformExtractor> extractor;
    {
        // The extractor is taken out under the lock and cancelled after it, because its completion
        // handler takes the same non-recursive lock. Dropping currentWaveform_ also makes a
        // drawing in progress fail its final check.
        std::lock_guard<std::mutex> lock(fileLock_);
        extractor = std::move(waveformExtractor_);
        waveformExtractor_.reset();
        currentWaveform_.reset();
    }
    if (extractor)
        extractor->cancel();
}

void MovieTimeSliderWaveform::_updateTimeSliderWaveform(const std::shared_ptr<PLFile>& file,
                                                        const std::shared_ptr<PLMoviePlayerHolder>& holder)
{
    if (deleted_.load())
        return;
    _cancelWaveformExtraction();
    const QString path = file ? file->filePath() : QString();
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        currentFile_ = file;
        currentPath_ = path;
    }
    // The order matters: a null file gives an empty path, so the first test keeps file->type()
    // from being reached with null.
    if (path.isEmpty() || file->type() != kMovieFileType || !holder || !holder->hasAudio()) {
        setImage(QImage(), QColor());
        return;
    }
    std::weak_ptr<MovieTimeSliderWaveform> weak = weak_from_this();
    QThreadPool::globalInstance()->start([weak, path] {
        const QString key = MovieWaveformCache::cacheKeyForFilePath(path, kBucketCount);
        auto self = weak.lock();
        if (key.isNull() || !self)
            return;   // a missing file: no waveform, no message
        self->cache().waveformDataForKey(key, [weak, path, key](std::optional<QByteArray> data) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cached data that can't be decoded is treated like a miss: it falls through to
            // extraction, whose result is stored under the same key.
            if (auto waveform = data ? PLAudioWaveform::waveformWithDataRepresentation(*data) : nullptr) {
                self->_pushWaveformImageToTimeSlider(waveform, path);
                return;
            }
            // Reading the tracks opens the file: not on the cache's queue, which every player shares.
            QThreadPool::globalInstance()->start([weak, path, key] {
                if (auto self = weak.lock())
                    self->_extractWaveformForFilePath(path, key);
            });
        });
    });
}

void MovieTimeSliderWaveform::_extractWaveformForFilePath(const QString& path, const QString& cacheKey)
{
    if (deleted_.load())
        return;
    std::shared_ptr<PLFile> file;
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (!isCurrentPath(path))
            return;
        file = currentFile_;
    }
    const QList<PLAssetTrack> tracks = settings_.audioTracks(file);
    if (tracks.isEmpty()) {
        setImage(QImage(), QColor());
        return;
    }
    auto extractor = PLAudioWaveformExtractor::create(tracks, kBucketCount, settings_.producerPath);
    if (!extractor)
        return;
    std::shared_ptr<PLAudioWaveformExtractor> superseded;
    {
        // Checked a second time because a load or eject may have changed the path while the tracks
        // were being read without the lock.
        std::lock_guard<std::mutex> lock(fileLock_);
        if (!isCurrentPath(path))
            return;
        // The path can't tell two updates of the same movie apart, so both may get here; the later
        // one takes the slot and the earlier extractor is cancelled.
        superseded = std::exchange(waveformExtractor_, extractor);
    }
    if (superseded)
        superseded->cancel();
    std::weak_ptr<MovieTimeSliderWaveform> weak = weak_from_this();
    std::weak_ptr<PLAudioWaveformExtractor> weakExtractor = extractor;
    extractor->generateWithCompletionHandler(
        [weak, weakExtractor, path, cacheKey](std::shared_ptr<const PLAudioWaveform> waveform, std::optional<PLError> error) {
            auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard<std::mutex> lock(self->fileLock_);
                // Only the extractor's own slot is cleared: one that was superseded must not
                // remove its successor. If it is already gone, lock() gives null, which matches
                // only an empty slot.
                if (self->waveformExtractor_ == weakExtractor.lock())
                    self->waveformExtractor_.reset();
            }
            if (waveform) {
                // Stored before the path is checked, so a result that arrives after another movie
                // was loaded still fills the cache, though it isn't shown.
                self->cache().setWaveformData(waveform->dataRepresentation(), cacheKey);
                self->_pushWaveformImageToTimeSlider(waveform, path);
            } else if (error) {
                PLLog("\t\terr: waveform extraction failed for %s: %s", PLLogBoundedPath(path).constData(),
                      PLLogBounded(error->localizedDescription()).constData());
            }
        });
}

void MovieTimeSliderWaveform::_pushWaveformImageToTimeSlider(const std::shared_ptr<const PLAudioWaveform>& waveform,
                                                             const QString& path)
{
    if (!waveform || deleted_.load())
        return;
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (!isCurrentPath(path))
            return;
        // Recorded before drawing, as the mark that the check after drawing compares with, and so
        // that a later redraw has a waveform to start from.
        currentWaveform_ = waveform;
    }
    const QVariant themeValue = timeSlider_ ? timeSlider_->relevantColorDict().value(QStringLiteral("SliderColorWaveform")) : QVariant();
    const QColor theme = themeValue.canConvert<QColor>() ? themeValue.value<QColor>() : QColor();
    QColor wave, rms;
    if (theme.isValid()) {
        wave = theme.toRgb();
        rms = lighter(wave, kRMSWhiteFraction);
    }
    const QImage image = waveform->newImageWithSize(QSizeF(kImageWidth, kImageHeight), wave, rms);
    if (image.isNull())
        return;
    {
        // A load or eject that came while we drew has cleared the slider: keep it clear.
        std::lock_guard<std::mutex> lock(fileLock_);
        if (currentWaveform_ != waveform)
            return;
    }
    setImage(image, theme);
}

void MovieTimeSliderWaveform::redrawSlidersNotification()
{
    if (deleted_.load())
        return;
    std::shared_ptr<const PLAudioWaveform> waveform;
    QString path;
    {
        // Both are copied under one lock so that they belong together. If the file changes
        // afterwards, the push finds another path and drops the redraw.
        std::lock_guard<std::mutex> lock(fileLock_);
        waveform = currentWaveform_;
        path = currentPath_;
    }
    if (waveform && !path.isEmpty())
        _pushWaveformImageToTimeSlider(waveform, path);
}

MovieTimeSliderWaveform::Token MovieTimeSliderWaveform::addImageObserver(ImageObserver observer)
{
    std::lock_guard<std::mutex> lock(imageLock_);
    const Token token = nextToken_++;
    // Held by shared_ptr so that setImage can copy the list cheaply and an observer stays alive
    // while it is being called, even if it is removed meanwhile.
    observers_.emplace_back(token, std::make_shared<ImageObserver>(std::move(observer)));
    return token;
}

void MovieTimeSliderWaveform::removeImageObserver(Token token)
{
    std::lock_guard<std::mutex> lock(imageLock_);
    // An unknown token removes nothing. A setImage that has already copied the list can still call
    // the observer after this returns.
    std::erase_if(observers_, [token](const auto& e) { return e.first == token; });
}

MovieTimeSliderWaveform::Image MovieTimeSliderWaveform::waveformImage() const
{
    std::lock_guard<std::mutex> lock(imageLock_);
    return image_;
}

std::shared_ptr<const PLAudioWaveform> MovieTimeSliderWaveform::currentWaveform() const
{
    std::lock_guard<std::mutex> lock(fileLock_);
    return currentWaveform_;
}

bool MovieTimeSliderWaveform::isExtracting() const
{
    std::lock_guard<std::mutex> lock(fileLock_);
    // True from the installing of an extractor until its handler or a cancel empties the slot; the
    // cache look-up and the reading of tracks don't count.
    return waveformExtractor_ != nullptr;
}

bool MovieTimeSliderWaveform::isCurrentPath(const QString& path) const
{
    // An empty current path matches nothing, not even another empty one, so after a reset every
    // late step is turned away.
    return !currentPath_.isEmpty() && currentPath_ == path;
}

void MovieTimeSliderWaveform::setImage(const QImage& image, const QColor& tint)
{
    std::vector<std::shared_ptr<ImageObserver>> observers;
    {
        // The image is stored before anyone is told, so an observer reads this one or a newer one.
        // The calls run on a copy of the list, outside the lock, because an observer that calls
        // waveformImage or removes itself takes imageLock_ again.
        std::lock_guard<std::mutex> lock(imageLock_);
        image_ = Image{image, tint};
        for (const auto& e : observers_)
            observers.push_back(e.second);
    }
    for (const auto& observer : observers)
        (*observer)();
}

MovieWaveformCache& MovieTimeSliderWaveform::cache() const
{
    return settings_.cache ? *settings_.cache : MovieWaveformCache::defaultCache();
}
