#pragma once
// PLAudioWaveformExtractor: builds a PLAudioWaveform of a movie's audio tracks on a queue of its
// own ("com.palund.PLMoviePlayer.PLAudioWaveformExtractor", one per extractor). A single track the
// sample-cursor producer accepts is decoded through that producer (the mean of its two channels);
// otherwise all tracks are decoded and mixed to mono at a low rate (12 kHz, or the first track's
// rate when an edit scales time) by FFmpeg, the stand-in of the platform's asset reader, which
// applies the file's edit lists itself.
//
// Errors are in the audio-source error domain: 0 "couldn't allocate waveform buckets", 2 for a
// refused or failed run or mix output, 3 "tracks have no duration" and the scaled-ratio cap; the
// producer's and the reader's own errors pass through.
//
// Threads: make it anywhere; generate runs one extraction at a time on the work queue and calls the
// handler there; cancel may come from any thread (the running extraction stops at its next sample
// batch and answers null without an error). The queue holds the extractor while it works.
#include "media/playback/PLAssetTrack.h"
#include "media/playback/audio/PLMovieWaveform.h"
#include "platform/foundation/PLError.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PLAudioSampleProducer;
class SerialQueue;

class PLAudioWaveformExtractor : public std::enable_shared_from_this<PLAudioWaveformExtractor> {
public:
    using CompletionHandler =
        std::function<void(std::shared_ptr<const PLAudioWaveform> waveform, std::optional<PLError> error)>;

    static constexpr double kMixRenderingRate = 12000.0;
    static constexpr double kMaxScaledRatio = 8.0;

    // The producer path: which single track it takes and how its producer (stereo, no mix layout)
    // is made. Empty members: the sample-cursor producer's.
    struct ProducerPath {
        std::function<bool(const PLAssetTrack& track)> isTrackEligible;
        std::function<std::shared_ptr<PLAudioSampleProducer>(const PLAssetTrack& track, PLError* error)> create;
    };

    // Null when the bucket count is 0, there is no track or the first has no asset path.
    static std::shared_ptr<PLAudioWaveformExtractor> create(const QList<PLAssetTrack>& tracks, uint64_t bucketCount,
                                                            ProducerPath producerPath = {});
    ~PLAudioWaveformExtractor();

    void generateWithCompletionHandler(CompletionHandler handler);
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    const QString& assetPath() const { return asset_; }
    const QList<PLAssetTrack>& tracks() const { return tracks_; }
    uint64_t bucketCount() const { return bucketCount_; }

    PLAudioWaveformExtractor(const QList<PLAssetTrack>& tracks, uint64_t bucketCount, ProducerPath producerPath);   // use create()

private:
    class Buckets;
    std::shared_ptr<const PLAudioWaveform> _extract(std::optional<PLError>& error);
    std::shared_ptr<const PLAudioWaveform> _extractViaProducerWithDuration(double duration, std::optional<PLError>& error);
    std::shared_ptr<const PLAudioWaveform> _extractViaMixWithDuration(double duration, double rate,
                                                                      std::optional<PLError>& error);

    QList<PLAssetTrack> tracks_;
    QString asset_;
    uint64_t bucketCount_;
    ProducerPath producerPath_;
    std::unique_ptr<SerialQueue> workQueue_;
    std::atomic<bool> cancelled_{false};
};
