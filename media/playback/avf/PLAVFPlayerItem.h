#pragma once
// One opened movie track being played: the demuxer (opened through PLGuardedMovieOpen), the
// transport anchor (at host second H show item time T, advancing at rate R), a decode thread
// that keeps the frames around the playhead uploaded, and the cache the display thread reads.
//
// The decode thread decodes ahead in the direction of play. Forward it decodes in sequence and
// seeks only when the playhead jumps, to the key frame before it, and decodes on from there up
// to the playhead however long the group of pictures (it seeks no more while it climbs); in
// reverse it seeks to the key frame before the frames it lacks, decodes the group of pictures
// up to the playhead and keeps those frames, so that they are handed out backwards from the
// cache. Forward play whose decoder falls behind the playhead and decodes slower than the movie
// plays (as timed, or as it loses ground, or its next picture would come after the display has
// passed its frame) skips to the next key frame that a seek still reaches in time and fills the
// cache from there, showing its last picture meanwhile: a decoder slower than its movie then
// still shows frames, in an even share with the other layers, where decoding on behind the
// playhead would show none. While the process is over budget, so does any forward play that
// reached its playhead and fell behind it again. At the end of the stream a decoder hands out at
// once every picture it holds (a frame-threaded one, one a thread): forward play keeps those past
// the frames it read for as far as the cache keeps frames ahead, rather than decode them again
// from their key frame, and a still playhead after a step forward as far as its cache keeps
// frames on either side (trimmed, the frames it left go before those it steps to next).
// The cache is bounded in frames and bytes, and all items together share one budget of
// bytes (kSharedCacheBytes), so that many layers of large movies do not each keep a full cache.
//
// A file overwritten in place (the same file, other bytes) is noticed by the decode thread: it
// looks at the file's size and modification time now and then and after every packet that fails.
// It then stops decoding, for good, and calls the file-changed handler once; the backend opens
// the file anew. Packets that keep failing in a file that did not change make it wait a little
// longer after each, so that a damaged file never spins the thread.
//
// Threads: made on the backend's load thread and held by std::shared_ptr; setRate and the
// readers from any thread; newFrameForItemTime on the display thread, where it neither locks nor
// allocates: it reads the cache and the transport as last published. The decode thread is made with the item and first makes its own GL
// context for uploads, while the load goes on (a context takes milliseconds); it decodes from
// start() until stop() or destruction and releases the context when it ends. A stopped item
// drops its frames.
// Lock: mutex_ guards the anchor and the cache; only the host clock is called under it (uploads
// and the end-of-play handler run outside it). Each change of the cache or of a jump's landing
// publishes a copy of them under it, and each anchor or loop a copy of the transport, for the
// display thread.
#include "media/playback/avf/PLAVFCacheBudget.h"
#include "media/playback/avf/PLAVFDecodeBudget.h"
#include "media/playback/avf/PLAVFDecodePace.h"
#include "media/playback/avf/PLAVFFileWatch.h"
#include "media/playback/avf/PLAVFItemTransport.h"
#include "media/playback/avf/PLAVFKeyFrameIndex.h"
#include "media/playback/avf/PLAVFLiveItems.h"
#include "media/playback/avf/PLAVFStallLog.h"
#include "platform/basics/PLPublished.h"
#include "platform/basics/PLSeqSlots.h"
#include "platform/basics/PLTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PLAVFDemuxer;
class PLAVFVideoOutput;
class PLMTLTextureImage;

class PLAVFPlayerItem : public std::enable_shared_from_this<PLAVFPlayerItem> {
public:
    struct Settings {
        PLSecondsClock hostSeconds;           // "now" in host seconds; the monotonic clock when empty
        qint64 maxCacheBytes = qint64(256) << 20;
        int maxCacheFrames = 64;
        // The budget shared by every live item with this setting; zero: the item's own bounds only.
        qint64 sharedCacheBytes = kSharedCacheBytes;
    };
    static constexpr int kReadTimeLimitSeconds = 10;
    static constexpr qint64 kSharedCacheBytes = qint64(768) << 20;
    // The fewest frames an item keeps, however many items share the budget.
    static constexpr int kMinCacheFrames = 6;

    // Quit (main thread): stops and joins the decode thread of every live item; from then on no
    // item is made. So that no decode thread still runs while the program's statics go.
    static void stopAllForExit() { PLAVFLiveItems::stopAllForExit(); }
    static bool closedForExit() { return PLAVFLiveItems::closedForExit(); }
    static void _openAfterExitForTesting() { PLAVFLiveItems::reopenForTesting(); }   // tests go on after one
    // Whether the decode thread still runs (not yet stopped and joined, nor ended).
    bool threadRunning() const { return threadRunning_.load(); }

    // Opens the file and finds the stream; null and *message when it cannot be read.
    static std::shared_ptr<PLAVFPlayerItem> create(const QString& path, int streamIndex, QString* message,
                                                   Settings settings);
    static std::shared_ptr<PLAVFPlayerItem> create(const QString& path, int streamIndex, QString* message);
    ~PLAVFPlayerItem();
    PLAVFPlayerItem(const PLAVFPlayerItem&) = delete;
    PLAVFPlayerItem& operator=(const PLAVFPlayerItem&) = delete;

    double durationSeconds() const { return duration_; }
    // The movie's own duration as its asset reads it: the container's, else its longest stream's.
    double assetDurationSeconds() const { return assetDuration_; }
    double frameDuration() const { return frameDuration_; }

    // Opens the output's decoder on the stream and starts the decode thread; false and *message
    // when the decoder cannot be opened.
    bool start(std::shared_ptr<PLAVFVideoOutput> output, QString* message);
    void stop();
    // Called on the decode thread once each time a forward playhead reaches the end.
    void setDidPlayToEndHandler(std::function<void()> handler);
    // Called on the decode thread, once, when the file was overwritten in place; decoding has
    // stopped then.
    void setFileChangedHandler(std::function<void()> handler);
    bool fileChanged() const;

    // Which file is at a path and how it stands; invalid when none can be read.
    using FileStamp = PLAVFFileWatch::FileStamp;
    static FileStamp stampOf(const QByteArray& nativePath) { return PLAVFFileWatch::stampOf(nativePath); }

    // Where the item plays: its anchor, to hand on to an item that replaces it.
    struct Anchor {
        double rate = 0, time = 0, host = 0;
    };
    Anchor anchor() const;

    void setRate(double rate, double timeSeconds, double hostSeconds);
    double rate() const;
    // The player's in and out points and what it does at them. A loop wraps the item's own time
    // (an anchor inside the points runs on from the in point past the out point, or back from the
    // out point past the in point), so that the picture after the wrap shows before the player
    // re-anchors; near the wrap the decoder readies the frames past it. A loop whose frames all fit
    // in the cache is read ahead and kept whole, so that its wraps and turns then decode nothing
    // however busy the machine (a palindrome's cache keeps the reverse bound on both legs). A palindrome's time turns
    // at the points in the same way, on the frames just shown, which the cache keeps for the next
    // leg.
    using LoopMode = PLAVFItemTransport::LoopMode;
    void setLoop(double startSeconds, double endSeconds, LoopMode mode);
    // The anchor's item time at that host second, within [0, duration].
    double itemTimeForHostTime(double hostSeconds) const;
    double hostSecondsNow() const;

    struct Frame {
        std::shared_ptr<PLMTLTextureImage> image;
        double ptsSeconds = 0;
    };
    // The cached frame covering `t` when it is not the one handed out last; never waits.
    Frame newFrameForItemTime(double t);
    int cachedFrameCount() const;
    // The most frames the cache holds now (its share of the budget as the live items stand).
    int cacheCapacity() const;
    // The bytes of frames held by the live items that share that budget.
    static qint64 sharedCacheBytesInUse(qint64 budget = kSharedCacheBytes)
    {
        return PLAVFCacheBudget::bytesInUse(budget);
    }
    // Frames handed out since the start (display thread's count), for tests that look at pacing.
    int framesHandedOut() const { return handedOut_.load(); }
    // framesHandedOut() of every live item, oldest first.
    static QList<int> framesHandedOutByLiveItems() { return PLAVFLiveItems::framesHandedOut(); }
    // Whether the process's movie decoders fall behind their playheads now (said once in the log
    // as it begins, and once as it ends).
    static bool overDecodeBudget() { return PLAVFDecodeBudget::over(); }

private:
    struct Entry {
        std::shared_ptr<PLMTLTextureImage> image;
        double coversUntil = 0;   // the next frame's time, when decoded in sequence
    };
    struct Plan {
        bool work = false;
        double need = 0;          // the first time without a frame
        double keepLo = 0, keepHi = 0;
        bool pastWrap = false;    // frames past the loop's wrap, ahead of the playhead in play order
    };
    // Reverse play decodes the stretch below the playhead as one block: from the key frame
    // before it up to its top, planned once and held while the playhead crosses its frames.
    struct Block {
        bool active = false;
        double lo = 0, hi = 0;
        quint64 generation = 0;
        bool pastWrap = false;    // below the out point while the playhead is still above the in point
    };

    // Whether the frame spans `t`. A time within eps of a frame's start is that frame's (as the
    // lookups take it), so the one before ends eps early too: its pts + duration may lie an ulp
    // past the next frame's start, and while the next is not decoded it would stand in for it.
    bool spans(const Entry& e, double t) const { return t + frameDuration_ * 0.01 < e.coversUntil; }
    explicit PLAVFPlayerItem(Settings settings);
    void threadMain();
    void run();
    Plan planLocked(double now);
    bool coveredLocked(double t) const;
    void evictLocked(double playhead, double rate);
    // The latest frame time forward play's cache keeps for that playhead.
    double forwardCacheTopLocked(double playhead, int capacity) const;
    // How far on either side of a still playhead its cache keeps frames.
    double stillCacheReach(int capacity) const;
    bool seekTo(double seconds);
    bool decodeNext(const Plan& plan);
    // Decode thread: where the decoder stands, for the key frames' answers.
    PLAVFKeyFrameIndex::DecoderAt decoderAt() const
    {
        return {haveDecoded_, lastDecodedPts_, positioned_, atEnd_, lastSeekNeed_};
    }
    // Forward play behind the playhead with a decoder slower than the movie: the key frame to skip
    // to instead of decoding on (or climbing after a seek) behind it; infinity to decode on.
    double skipTargetLocked(double playhead, bool* slower);
    // Decode thread: whether forward play's decoder, behind the playhead, has fallen further
    // behind it over the last while: a decoder that never catches up, however few of its
    // pictures have been timed (a starved one makes few).
    bool fallingBehindLocked(double behind);
    // Decode thread: whether the decoder, as measured, makes pictures slower than (or barely as
    // fast as) the playhead moves.
    bool decoderSlowerLocked() const;
    // Decode thread: a log line with the decoder's state when no frame has covered a moving
    // playhead for a second (at most one every few seconds); empty otherwise.
    QByteArray noteStallLocked(double playhead, const Plan& plan, double stuckNeed, bool stuck);
    // Stops decoding for good and calls the file-changed handler.
    void reportFileChanged();
    void keepPicture(double pts, const std::function<std::shared_ptr<PLMTLTextureImage>()>& upload,
                     const Plan& plan);
    // Whether the frame at `pts` may still land after a jump with the playhead at `playhead`: the
    // jump's own frame, or one the playhead has not left (its own or one ahead).
    bool landingDueLocked(double pts, double playhead) const { return landingDue(landingFrom_, pts, playhead); }
    bool landingDue(double from, double pts, double playhead) const;
    // Under mutex_: a jump's landing still waits for its frame (none handed out since).
    bool landingPendingLocked() const { return landingPending_ && landedSerial_.load() < landingSerial_; }
    // Under mutex_: what the display thread reads.
    void publishViewLocked();
    int capacityLocked() const;

    const Settings settings_;
    std::unique_ptr<PLAVFDemuxer> demux_;   // decode thread only once started
    PLAVFKeyFrameIndex keyFrames_;          // on demux_'s stream
    std::shared_ptr<PLAVFVideoOutput> output_;
    double duration_ = 0;
    double assetDuration_ = 0;
    double frameDuration_ = 1.0 / 30;
    PLAVFCacheBudget budget_;   // under mutex_: the cache's bounds, its own and shared

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::shared_ptr<PLAVFPlayerItem> runner_;   // set by start(): the thread holds the item while it decodes
    PLAVFItemTransport transport_;
    quint64 anchorGeneration_ = 0;
    bool endReported_ = false;
    std::map<double, Entry> cache_;
    std::atomic<double> lastVendedPts_{std::numeric_limits<double>::quiet_NaN()};   // display thread
    std::atomic<int> handedOut_{0};
    // The cache and the landing as the display thread reads them, sorted by time.
    struct ViewEntry {
        double pts = 0;
        double coversUntil = 0;
        std::shared_ptr<PLMTLTextureImage> image;
    };
    struct View {
        std::vector<ViewEntry> entries;
        bool landingPending = false;
        double landingFrom = 0, landingPts = -1;
        quint64 landingSerial = 0;
    };
    PLPublished<const View> view_{std::make_shared<const View>()};
    bool viewDirty_ = false;   // under mutex_: the cache or the landing changed since the last publish
    PLSeqSlots<PLAVFItemTransport> shownTransport_;   // transport_ as last set
    // Forward play that fell behind skips to this key frame ahead of the playhead and fills the
    // cache from it, while the layer shows its last picture; negative when not skipping.
    double skipTo_ = -1;
    quint64 skipGeneration_ = 0;
    bool skipForFalling_ = false;   // the skip was made for a decoder losing ground, not yet judged slower
    // After an anchor that moved the playhead, until a frame is handed out: forward play with a
    // decoder that skips or is slower than the playhead hands out the first frame at or after the
    // new time (landingFrom_) as soon as it is decoded, even while the playhead is past it (the
    // jump's own frame) or before it (a skip ahead), so that the picture from before the jump
    // does not stay up while the decoder climbs or skips; never another frame the playhead has
    // left, which would show a time it passed. landingPts_: that frame once kept (the cache holds
    // it until handed out); negative before.
    bool landingPending_ = false;
    double landingFrom_ = 0, landingPts_ = -1;
    quint64 landingSerial_ = 0;   // counts the jumps that wait for a landing
    // The display thread's: the last jump a frame was handed out after, which ends its landing.
    std::atomic<quint64> landedSerial_{0};
    std::function<void()> didPlayToEnd_;
    std::function<void()> fileChangedHandler_;
    bool fileChanged_ = false;
    std::atomic<bool> threadRunning_{false};
    std::mutex joinLock_;   // thread_'s join
    std::thread thread_;

    // Decode thread only.
    double lastDecodedPts_ = -1;
    bool haveDecoded_ = false;
    int picturesSinceSeek_ = 0;   // the decoder's pictures since the last seek (or the start), up to 2
    // The anchor under which the decoder last kept a picture the plan asked for, ahead of the
    // playhead; none since the last seek.
    quint64 reachedGeneration_ = ~quint64(0);
    bool positioned_ = false;   // a seek landed: the decoder reads from the key frame before it
    bool atEnd_ = false;
    double lastSeekNeed_ = -1;
    Block block_;
    quint64 lastSeekGeneration_ = ~quint64(0);   // the anchor the last seek was made for
    // The decoder's speed and the host clock's pace; the picture mark is cleared by waits and seeks.
    PLAVFDecodePace pace_;
    // How far behind the playhead the decoder stood at a wall time, for fallingBehindLocked;
    // no mark while it keeps up or the anchor moves.
    struct BehindMark {
        bool set = false;
        double behind = 0;
        std::chrono::steady_clock::time_point wall{};
        quint64 generation = 0;
    } behindMark_;
    // Wall seconds from a seek to its first picture (smoothed), for the lead a skip needs.
    double seekLatency_ = 0;
    bool timingSeek_ = false;
    std::chrono::steady_clock::time_point seekWall_{};
    PLAVFFileWatch fileWatch_;
    PLAVFStallLog stallLog_;
};
