#pragma once
// What a layer's movie source asks of a time-based player: loads by path, URL or opened asset,
// preroll, per-frame upkeep, the frame for "now", scratching, and the transport in seconds
// (duration alone stays a PLTime). PLMoviePlayerHolder is the one conforming class; its class
// operations supportedFileExtensions and playerWithURL are static members there.
//
// Threads: loads and transport from the layer source's queues and the main thread;
// renderUpkeep, allocBufferWithTexCache and wantsBlackFrame from the render thread.
#include "platform/basics/PLTime.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

class PLMTLTextureImage;
class PLMovieAsset;
class PLMoviePlayerHolderDelegate;
class TimeBasedMediaPlayerProtocol;

// Called on the main thread, once per loop wrap and once at the end of a play-once pass.
class TimeBasedMediaPlayerDelegateProtocol {
public:
    virtual ~TimeBasedMediaPlayerDelegateProtocol() = default;
    virtual void playerDidReachEnd(TimeBasedMediaPlayerProtocol* player) = 0;
};

class TimeBasedMediaPlayerProtocol {
public:
    virtual ~TimeBasedMediaPlayerProtocol() = default;

    // Held weakly; a delegate that also is a TimeBasedMediaPlayerDelegateProtocol gets the
    // reach-end reports.
    virtual void setDelegate(std::weak_ptr<PLMoviePlayerHolderDelegate> delegate) = 0;

    // Each answers whether a load was issued; the result arrives through the delegate.
    virtual bool loadFileAtURL(const QString& url) = 0;
    virtual bool loadFileAtPath(const QString& path) = 0;
    virtual bool loadAsset(const std::shared_ptr<const PLMovieAsset>& asset) = 0;

    // Paused at the preroll start time; false when nothing is loaded.
    virtual bool preroll() = 0;
    virtual bool prerollWithRate(double rate, double startTimeInSeconds) = 0;
    // Once per rendered frame, render thread.
    virtual void renderUpkeep() = 0;
    // The frame for the display's latest output time, or null (keep the last one up). The cache
    // is the GPU pool's texture cache and is not used.
    virtual std::shared_ptr<PLMTLTextureImage> allocBufferWithTexCache(const void* texCache) = 0;

    virtual void seekToTime(double seconds) = 0;
    virtual void beginScratching() = 0;
    virtual void scratchToTimeInSeconds(double seconds) = 0;
    virtual void cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity) = 0;
    virtual void endScratching() = 0;
    virtual bool isScratching() const = 0;
    virtual bool wantsBlackFrame() const = 0;

    virtual double currentTime() const = 0;
    virtual double startTime() const = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual double endTime() const = 0;
    virtual void setEndTime(double seconds) = 0;
    virtual int64_t loopMode() const = 0;
    virtual void setLoopMode(int64_t mode) = 0;
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    virtual PLTime duration() const = 0;
    virtual double durationInSeconds() const = 0;
    virtual double fps() const = 0;
    virtual QSizeF presentationSize() const = 0;
    virtual bool loopReverseFlag() const = 0;
};
