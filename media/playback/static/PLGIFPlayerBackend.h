#pragma once
// Plays an animated GIF like a movie: a table of frame start times, frames decoded and uploaded
// on a serial decode queue of the backend's own and kept as textures. The table and the pictures
// come from a prepared GIF item when the load is handed one that lists frames, else from the
// file's own bytes (delays from its graphic control blocks, pictures through QImageReader).
//
// A frame request only looks the frame up: a miss asks the queue for it and answers null (the
// player keeps the picture it has). Each request also asks for the kReadAheadFrames frames after
// it in the direction of play (wrapping, as GIFs mostly loop), so playing on never waits. Requests
// are coalesced: one per frame, the newest first, at most kMaxWantedFrames waiting. Frame 0 is
// decoded by the load itself, so a fresh load shows at once.
//
// At most kMaxCachedFrames stay cached; when one more is stored the cache is emptied, all but the
// frame asked for last and the ones read ahead of it.
//
// Threads: as PLStaticMediaBackend; _textureForFrameIndex never decodes. The frame state lives
// in a shared part that queued decodes hold (with the decoder), so a decode finishing after an
// unload or after the backend is gone changes nothing. Destroying the backend waits for the
// decode running, if any.
#include "media/playback/static/PLStaticMediaBackend.h"

#include <QList>

class SerialQueue;

class PLGIFPlayerBackend : public PLStaticMediaBackend {
public:
    static constexpr qint64 kMaxCachedFrames = 128;
    static constexpr qint64 kReadAheadFrames = 3;
    static constexpr qint64 kMaxWantedFrames = 8;

    struct GIFSettings {
        Settings base;
        Dispatch decodeQueue;   // where decodes run, one at a time; a serial queue of the backend's own when empty
    };
    static std::shared_ptr<PLGIFPlayerBackend> create(Settings settings = {});
    static std::shared_ptr<PLGIFPlayerBackend> create(GIFSettings settings);
    explicit PLGIFPlayerBackend(Settings settings = {});
    explicit PLGIFPlayerBackend(GIFSettings settings);
    ~PLGIFPlayerBackend() override;

    static bool canPlayURL(const QString& url);
    // A delay in seconds as units of 1/600 s: rounded to whole milliseconds first; a missing,
    // zero or unusable delay is 0.1 s.
    static qint64 delayUnitsForSeconds(double seconds);

    // Remembers the direction of play for the read-ahead (rate 0 keeps the last one).
    void setRate(double rate, PLTime time, PLTime atHostTime) override;
    // Decodes on the load queue when the frame is not ready; the handler runs there.
    using PLStaticMediaBackend::videoFrameForItemTime;
    void videoFrameForItemTime(PLTime time, FrameHandler completionHandler) override;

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
    QList<qint64> cachedFrames() const;   // ascending
    QList<qint64> wantedFrames() const;   // waiting for the queue, the next one first

    class Decoder;
    struct Frames;

private:
    void dispatchDecodes(qint64 count);

    std::shared_ptr<Frames> frames_;
    Dispatch decodeDispatch_;
    const Dispatch loadDispatch_;   // the base's load queue, for frames asked for with a handler
    std::unique_ptr<SerialQueue> decodeQueue_;   // "com.palund.PLGIFPlayerBackend.decode"
};
