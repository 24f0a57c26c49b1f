#include "media/playback/audio/PLMovieWaveformExtractor.h"

#include "platform/foundation/SerialQueue.h"

const QString& PLAudioWaveformExtractor::errorDomain()
{
    static const QString domain = QStringLiteral("com.palund.PLMoviePlayer.AudioSourceErrorDomain");
    return domain;
}

std::shared_ptr<PLAudioWaveformExtractor> PLAudioWaveformExtractor::create(const QString& assetPath,
                                                                           const QList<PLAssetTrack>& tracks,
                                                                           uint64_t bucketCount)
{
    if (bucketCount == 0 || tracks.isEmpty() || assetPath.isEmpty())
        return nullptr;
    return std::make_shared<PLAudioWaveformExtractor>(assetPath, tracks, bucketCount);
}

PLAudioWaveformExtractor::PLAudioWaveformExtractor(const QString& assetPath, const QList<PLAssetTrack>& tracks,
                                                   uint64_t bucketCount)
    : tracks_(tracks),
      asset_(assetPath),
      bucketCount_(bucketCount),
      workQueue_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLMoviePlayer.PLAudioWaveformExtractor")))
{
}

PLAudioWaveformExtractor::~PLAudioWaveformExtractor() = default;

void PLAudioWaveformExtractor::generateWithCompletionHandler(CompletionHandler handler)
{
    auto self = shared_from_this();
    workQueue_->async([self, handler = std::move(handler)] {
        std::optional<PLError> error;
        auto waveform = self->_extract(error);
        if (handler)
            handler(std::move(waveform), std::move(error));
    });
}

std::shared_ptr<const PLAudioWaveform> PLAudioWaveformExtractor::_extract(std::optional<PLError>& error)
{
    error = PLError(errorDomain(), 3, QStringLiteral("tracks have no duration"));
    return nullptr;
}
