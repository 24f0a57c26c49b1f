#pragma once
// Plays an animated GIF like a movie: a table of frame start times, frames decoded when first
// shown and kept as textures (at most kMaxCachedFrames; the cache is emptied whole when one more
// is needed). The table and the pictures come from a prepared GIF item when the load is handed
// one that lists frames, else from the file's own bytes (delays from its graphic control blocks,
// pictures through QImageReader).
//
// Threads: as PLStaticMediaBackend. gifLock_ guards the fields below it; pictures are decoded
// outside it, from a decoder the frame request holds on to, so an unload meanwhile only drops
// the decoder's last reference.
#include "media/playback/static/PLStaticMediaBackend.h"

#include <QHash>
#include <QList>

class PLGIFPlayerBackend : public PLStaticMediaBackend {
public:
    static constexpr qint64 kMaxCachedFrames = 128;

    static std::shared_ptr<PLGIFPlayerBackend> create(Settings settings = {});
    explicit PLGIFPlayerBackend(Settings settings = {});
    ~PLGIFPlayerBackend() override;

    static bool canPlayURL(const QString& url);
    // A delay in seconds as units of 1/600 s: rounded to whole milliseconds first; a missing,
    // zero or unusable delay is 0.1 s.
    static qint64 delayUnitsForSeconds(double seconds);

    std::optional<PLError> _loadMediaAtURL(const QString& url) override;
    void _unloadMedia() override;
    qint64 _frameIndexForMediaTime(double mediaTime) override;
    std::shared_ptr<PLMTLTextureImage> _textureForFrameIndex(qint64 index) override;
    double durationSeconds() const override;
    double fps() const override;
    QSizeF naturalSize() const override;
    void loadVideoSyncSampleTimes(SyncTimesHandler completionHandler) override;

    qint64 frameCount() const;
    qint64 cachedFrameCount() const;

    class Decoder;

private:
    mutable std::mutex gifLock_;
    std::shared_ptr<Decoder> _imgSrc;   // when the backend reads the bytes itself
    qint64 _frameCount = 0;
    QList<double> _frameStartTimes;
    double _duration = 0;
    QSizeF _size;
    QHash<qint64, std::shared_ptr<PLMTLTextureImage>> _texCache;
    std::shared_ptr<PLMoviePlayerStaticMediaSource> _frameSource;   // the prepared item, when used
    quint64 mediaGeneration_ = 0;   // raised whenever the media changes, so a late decode is not cached
};
