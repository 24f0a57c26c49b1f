#pragma once
// The waveform behind a movie player's time slider: looked up in the movie waveform cache by the
// file's key, extracted from the movie's audio tracks on a miss (and then stored), and rendered
// (2048 buckets, a 2048 x 44 image) in the slider's theme colour "SliderColorWaveform", with the
// RMS band that colour blended 35 % towards white. GIF and PDF files, movies without audio and
// missing files get none. A result for a file that is no longer the current one is dropped.
//
// The player calls resetWaveform at the start of every load and eject, _updateTimeSliderWaveform
// when a load has finished, and prepareToBeDeleted at its teardown. The image goes to the views
// that observe it (the panel's slider, MovieTimeSliderWaveformView); a view that comes later
// asks for the current one.
//
// Threads: any. Look-ups and the reading of a movie's tracks run on the global thread pool,
// results come on the cache's queue or the extractor's; observers are called on those threads
// (outside every lock of this class).
// fileLock_ is a leaf guarding the current path, the extractor and the shown waveform; the
// extractor is cancelled and images are rendered outside it.
#include "media/playback/audio/PLMovieWaveform.h"
#include "media/playback/audio/PLMovieWaveformExtractor.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MovieWaveformCache;
class PLFile;
class PLMoviePlayerHolder;
class SliderUIObjectProtocol;

class MovieTimeSliderWaveform : public std::enable_shared_from_this<MovieTimeSliderWaveform> {
public:
    static constexpr uint64_t kBucketCount = 2048;
    static constexpr int kImageWidth = 2048;
    static constexpr int kImageHeight = 44;
    static constexpr double kRMSWhiteFraction = 0.35;

    // Told that the image changed; it reads the newest with waveformImage (so late calls never
    // bring back an older image).
    using ImageObserver = std::function<void()>;
    using Token = uint64_t;   // 0 is never a valid token

    // The audio tracks of a file's movie asset; empty without an asset or audio.
    using AudioTracksOfFile = std::function<QList<PLAssetTrack>(const std::shared_ptr<PLFile>& file)>;
    struct Settings {
        MovieWaveformCache* cache = nullptr;   // null: MovieWaveformCache::defaultCache()
        AudioTracksOfFile audioTracks;         // empty: the tracks of a PLAVFFile's asset
        PLAudioWaveformExtractor::ProducerPath producerPath;   // empty: the sample-cursor producer
    };

    // `timeSlider`: the item whose theme colours tint the waveform (may be null).
    static std::shared_ptr<MovieTimeSliderWaveform> create(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider);
    static std::shared_ptr<MovieTimeSliderWaveform> create(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider,
                                                           Settings settings);
    static QList<PLAssetTrack> audioTracksOfAsset(const std::shared_ptr<PLFile>& file);
    ~MovieTimeSliderWaveform();

    // ---- The player's calls
    // Cancels any extraction, forgets the shown waveform and clears the slider's image.
    void resetWaveform();
    // Starts the waveform of `file` (shown by `holder`): cache first, else extraction.
    void _updateTimeSliderWaveform(const std::shared_ptr<PLFile>& file, const std::shared_ptr<PLMoviePlayerHolder>& holder);
    void prepareToBeDeleted();

    // ---- Views
    // Renders the shown waveform again in the current theme colour ("PLRedrawSlidersNotification"
    // and the slider's tint-changed handler).
    void redrawSlidersNotification();
    Token addImageObserver(ImageObserver observer);
    void removeImageObserver(Token token);
    struct Image {
        QImage image;   // null: none
        QColor tint;    // the theme colour it was drawn in; invalid: the renderer's defaults
    };
    Image waveformImage() const;

    // ---- Steps (any thread)
    void _cancelWaveformExtraction();
    void _extractWaveformForFilePath(const QString& path, const QString& cacheKey);
    void _pushWaveformImageToTimeSlider(const std::shared_ptr<const PLAudioWaveform>& waveform, const QString& path);

    std::shared_ptr<const PLAudioWaveform> currentWaveform() const;
    bool isExtracting() const;

    MovieTimeSliderWaveform(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider, Settings settings);   // use create()

private:
    void setImage(const QImage& image, const QColor& tint);
    MovieWaveformCache& cache() const;
    bool isCurrentPath(const QString& path) const;   // with fileLock_ held

    std::shared_ptr<SliderUIObjectProtocol> timeSlider_;
    Settings settings_;
    std::atomic<bool> deleted_{false};
    uint64_t redrawObserver_ = 0;

    mutable std::mutex fileLock_;   // leaf
    std::shared_ptr<PLFile> currentFile_;   // the loaded movie while its waveform is wanted
    QString currentPath_;                   // its path as the update read it
    std::shared_ptr<PLAudioWaveformExtractor> waveformExtractor_;
    std::shared_ptr<const PLAudioWaveform> currentWaveform_;

    mutable std::mutex imageLock_;   // leaf: the image, its tint and the observers
    Image image_;
    Token nextToken_ = 1;
    std::vector<std::pair<Token, std::shared_ptr<ImageObserver>>> observers_;
};
