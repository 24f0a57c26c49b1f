#pragma once
// The media kind of movie and audio files (kind "Movie", type 1). Its threaded load opens the
// file as a PLMovieAsset (FFmpeg), measures it, names the codecs of its tracks, recognises Hap,
// reads its chapters into the "chapters" attribute and writes the short and long descriptions;
// a file FFmpeg cannot open ends the load missing (status 2), with FFmpeg's reason as the error
// description and no picture size; its icon comes from the thumbnail cache or is made on the one thumbnail queue
// "com.palund.PLAVFFile.thumbnail" (a Hap frame, a preview, the first frame, or the waveform of
// an audio-only file). Its pre-load makes a player holder through the playback engine's seam and
// pre-rolls it where the clips that want the file cached stored their position; one claimant
// (a layer's movie source) may then adopt that holder.
//
// Bounded: at most kMaxPendingThumbnails icon jobs wait; past that a load goes without an icon
// (the next load tries again).
//
// Threads as PLFile: the load runs without the node's write lock, so the asset and holder are
// kept under a lock of their own; the icon is read and written under the icon lock. Claiming
// takes the write lock with try-lock only, so a busy file answers no instead of blocking.
#include "media/library/PLFile.h"
#include "media/library/PLMovieAsset.h"
#include "media/library/PLPreloadedMovieHolder.h"

#include <QImage>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class PLAVFFile : public PLFile {
public:
    static constexpr int kThumbSide = 512;
    static constexpr int kMaxPendingThumbnails = 256;

    static const PLFileClass& fileClass();
    // Icon jobs queued or running.
    static int pendingThumbnailCount();
    // Quit: waiting icon jobs are dropped and the running one is waited for (up to `limit`), so
    // that no icon is made while Qt tears itself down. False when one still runs.
    static bool stopThumbnailsForQuit(std::chrono::milliseconds limit = std::chrono::seconds(15));

    PLAVFFile();
    ~PLAVFFile() override;

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;

    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void finishCacheMethod() override;
    void unload() override;
    void clearCache() override;
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    bool canLoadWithoutFileLock() const override { return true; }
    qint64 sizingMode() const override { return -1; }
    double fps() const override { return nativeFPS_.load(); }

    // Why the last load could not open the file (what FFmpeg said); null after a good load.
    QString errorDescription() const override;

    QVariant attributeForKey(const QString& key) override;
    QVariant metaDataForKey(const QString& key) const override;

    std::shared_ptr<const PLMovieAsset> avAsset() const;
    void setAvAsset(std::shared_ptr<const PLMovieAsset> asset);
    std::shared_ptr<PLPreloadedMovieHolder> playerHolder() const;
    void setPlayerHolder(std::shared_ptr<PLPreloadedMovieHolder> holder);

    // Claims (or, with a null claimant, releases) the cached holder; true when `claimant` holds
    // it now, and then *claimedHolder is it. Busy or deleted files answer false at once.
    bool trySetPreloadDelegate(const std::shared_ptr<void>& claimant,
                               std::shared_ptr<PLPreloadedMovieHolder>* claimedHolder = nullptr);
    // Drops the cached holder, tearing it down unless a claimant holds it.
    void _releasePlayerHolderRetiringIfUnclaimed();

    // The long description's lines for an asset (also what a load writes), and the working rate
    // and size the load settles on.
    struct Description {
        QString extended;
        QString brief;
        double fps = 0;
        QSizeF size{0, 0};     // of the chosen video track; 0 x 0 when none was chosen
        bool hasChosenTrack = false;
        bool isHap = false;
    };
    static Description describe(const PLMovieAsset& asset);
    // Where a clip's per-file attributes pre-roll a holder of `durationSeconds`: rate and start.
    struct Preroll {
        double start = 0;
        double end = 0;
        double rate = 1;
        double startTime = 0;
    };
    static Preroll prerollForClipAttributes(const QVariantMap& attributes, double durationSeconds);

private:
    void generalInit();
    void makeIcon(const std::shared_ptr<const PLMovieAsset>& asset, bool isHap);
    static void runThumbnailJob(const std::weak_ptr<PLAVFFile>& file, std::shared_ptr<const PLMovieAsset> asset,
                                QString path, float duration, bool isHap, bool hasVideo);

    void setLoadFailure(const QString& reason);

    mutable std::mutex assetLock_;   // avAsset_, playerHolder_, preloadDelegate_, loadFailure_
    std::shared_ptr<const PLMovieAsset> avAsset_;
    std::shared_ptr<PLPreloadedMovieHolder> playerHolder_;
    std::shared_ptr<void> preloadDelegate_;   // the claimant of playerHolder_
    QString loadFailure_;
    std::atomic<double> nativeFPS_{0};
};
