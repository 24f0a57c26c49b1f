#pragma once
// What the movie kind needs of the movie player holder that the playback engine makes for a
// pre-load (MediaLibrarySeams::makeMoviePlayerHolder): a holder opened on the file's asset and
// pre-rolled at the point a clip stored, which a layer's movie source can then adopt.
// Threads: made and used on the loading queues; the claimant takes it over on its own thread.
#include <memory>

class PLMovieAsset;

class PLPreloadedMovieHolder {
public:
    virtual ~PLPreloadedMovieHolder() = default;
    // Audio decoding waits until the claimant starts it.
    virtual void setDefersAudioDecoding(bool defers) = 0;
    // Starts loading the asset; false for a holder torn down already.
    virtual bool loadAsset(const std::shared_ptr<const PLMovieAsset>& asset) = 0;
    virtual bool loaded() const = 0;
    virtual double durationSeconds() const = 0;   // 0 until loaded
    virtual void setStartTime(double seconds, bool skipSeekAction) = 0;
    virtual void setEndTime(double seconds, bool skipSeekAction) = 0;
    // Remembers rate and start; once loaded also seeks there and pre-rolls. False while loading.
    virtual bool prerollWithRate(double rate, double startTimeInSeconds) = 0;
    virtual void prepareToBeDeleted() = 0;
};
