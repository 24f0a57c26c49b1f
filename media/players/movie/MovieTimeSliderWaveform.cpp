#include "media/players/movie/MovieTimeSliderWaveform.h"

#include "media/playback/audio/PLMovieWaveformCache.h"
#include "media/playback/audio/PLMovieWaveformExtractor.h"

std::shared_ptr<MovieTimeSliderWaveform> MovieTimeSliderWaveform::create(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider,
                                                                         MovieWaveformCache* cache)
{
    return std::make_shared<MovieTimeSliderWaveform>(timeSlider, cache);
}

MovieTimeSliderWaveform::MovieTimeSliderWaveform(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider,
                                                 MovieWaveformCache* cache)
    : timeSlider_(timeSlider), cache_(cache)
{
}

MovieTimeSliderWaveform::~MovieTimeSliderWaveform() = default;

void MovieTimeSliderWaveform::resetWaveform() {}
void MovieTimeSliderWaveform::_updateTimeSliderWaveform(const std::shared_ptr<PLFile>&, const std::shared_ptr<PLMoviePlayerHolder>&) {}
void MovieTimeSliderWaveform::prepareToBeDeleted() { deleted_.store(true); }
void MovieTimeSliderWaveform::redrawSlidersNotification() {}

MovieTimeSliderWaveform::Token MovieTimeSliderWaveform::addImageObserver(ImageObserver observer)
{
    std::lock_guard<std::mutex> lock(imageLock_);
    const Token token = nextToken_++;
    observers_.emplace_back(token, std::make_shared<ImageObserver>(std::move(observer)));
    return token;
}

void MovieTimeSliderWaveform::removeImageObserver(Token token)
{
    std::lock_guard<std::mutex> lock(imageLock_);
    std::erase_if(observers_, [token](const auto& e) { return e.first == token; });
}

QImage MovieTimeSliderWaveform::waveformImage() const
{
    std::lock_guard<std::mutex> lock(imageLock_);
    return image_;
}

QColor MovieTimeSliderWaveform::waveformTint() const
{
    std::lock_guard<std::mutex> lock(imageLock_);
    return tint_;
}

void MovieTimeSliderWaveform::_cancelWaveformExtraction() {}
void MovieTimeSliderWaveform::_extractWaveformForFilePath(const QString&, const QString&) {}
void MovieTimeSliderWaveform::_pushWaveformImageToTimeSlider(const std::shared_ptr<const PLAudioWaveform>&, const QString&) {}

std::shared_ptr<const PLAudioWaveform> MovieTimeSliderWaveform::currentWaveform() const
{
    std::lock_guard<std::mutex> lock(fileLock_);
    return currentWaveform_;
}

bool MovieTimeSliderWaveform::isExtracting() const
{
    std::lock_guard<std::mutex> lock(fileLock_);
    return waveformExtractor_ != nullptr;
}

void MovieTimeSliderWaveform::setImage(const QImage&, const QColor&) {}

MovieWaveformCache& MovieTimeSliderWaveform::cache() const
{
    return cache_ ? *cache_ : MovieWaveformCache::defaultCache();
}
