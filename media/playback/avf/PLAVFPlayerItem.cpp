#include "media/playback/avf/PLAVFPlayerItem.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/avf/PLAVFVideoOutput.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/RenderProperties.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {
constexpr double kStillRate = 0.000001;
// Closer than this ahead of what was decoded last, decoding on beats seeking to a key frame.
constexpr double kSequentialLimitSeconds = 1.0;
// A time the file gave no frame for is tried again after this long, not before.
constexpr auto kStuckRetry = std::chrono::milliseconds(500);
// How often the decode thread looks whether its file was overwritten (also after every failure).
constexpr auto kStampCheckInterval = std::chrono::milliseconds(500);
// Packets failing in a row past this many make the thread wait before the next, doubling up to
// the longest wait.
constexpr int kFailuresBeforeBackOff = 4;
constexpr auto kLongestBackOff = std::chrono::milliseconds(250);
// The span over which the host clock's pace against the wall is measured, and the pace below
// which it counts as standing still.
constexpr double kClockPaceWindowSeconds = 0.25;
constexpr double kStillClockPace = 0.01;
// Pictures timed before the decoder's speed is judged.
constexpr int kPicturesBeforeJudging = 8;

// Whether the container's header already tells what the item and the decoder need, so that
// the stream need not be probed (probing decodes pictures, milliseconds for a large one).
bool headerDescribes(const AVFormatContext* fmt, int streamIndex)
{
    if (streamIndex < 0 || streamIndex >= int(fmt->nb_streams))
        return false;
    const AVStream* st = fmt->streams[streamIndex];
    const AVCodecParameters* par = st->codecpar;
    const bool rate = (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
                      || (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0);
    const bool duration = (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                          || (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0);
    return par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id != AV_CODEC_ID_NONE && par->width > 0
           && par->height > 0 && rate && duration;
}

double finiteOrZero(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0.0;
}
}

// The cache budget the live items of one setting share: each gets an equal part in frames.
struct PLAVFPlayerItem::Share {
    qint64 budget = 0;
    std::atomic<int> items{0};
    std::atomic<qint64> bytes{0};

    static std::shared_ptr<Share> forBudget(qint64 budget)
    {
        static std::mutex lock;
        static auto* shares = new std::map<qint64, std::weak_ptr<Share>>;   // never destroyed: items may outlive statics
        std::lock_guard g(lock);
        auto& weak = (*shares)[budget];
        auto share = weak.lock();
        if (!share) {
            share = std::make_shared<Share>();
            share->budget = budget;
            weak = share;
        }
        return share;
    }
};

namespace {
std::atomic<bool> gClosedForExit{false};

// Whether the movie decoders as a whole keep up: over budget from the first item that cannot
// reach its playhead, within it again once none has fallen behind for a while. Each change is
// one log line for the process, however many layers it touches.
constexpr qint64 kWithinBudgetAfterMs = 5000;
std::atomic<bool> gOverBudget{false};
std::atomic<qint64> gLastBehindMs{0};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The last "no frame for the playhead" line, so that holding layers log one line every few seconds.
constexpr qint64 kStallLogIntervalMs = 5000;
std::atomic<qint64> gLastStallLogMs{0};

void noteFellBehind(int playing)
{
    gLastBehindMs = steadyMs();
    if (!gOverBudget.exchange(true))
        PLLog("\t\tmovie decoding over budget (%d movies playing): layers skip frames evenly", playing);
}

void noteMaybeWithinBudget()
{
    if (gOverBudget.load() && steadyMs() - gLastBehindMs.load() > kWithinBudgetAfterMs && gOverBudget.exchange(false))
        PLLog("\t\tmovie decoding within budget again");
}

// The live items, for the stop at quit. Never destroyed: items may outlive the statics.
struct LiveItems {
    std::mutex lock;
    std::vector<std::weak_ptr<PLAVFPlayerItem>> items;
};
LiveItems& liveItems()
{
    static auto* live = new LiveItems;
    return *live;
}
}

struct PLAVFPlayerItem::Demuxer {
    PLGuardedMovieOpen::Guard guard;   // outlives the context
    PLGuardedMovieOpen::FormatPtr format;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    ~Demuxer() { av_packet_free(&packet); }
};

PLAVFPlayerItem::PLAVFPlayerItem(Settings settings)
    : settings_(std::move(settings)), clockPace_(settings_.hostSeconds ? 0.0 : 1.0)
{
}

std::shared_ptr<PLAVFPlayerItem> PLAVFPlayerItem::create(const QString& path, int streamIndex, QString* message)
{
    return create(path, streamIndex, message, Settings());
}

bool PLAVFPlayerItem::overDecodeBudget()
{
    return gOverBudget.load();
}

QList<int> PLAVFPlayerItem::framesHandedOutByLiveItems()
{
    QList<int> counts;
    LiveItems& live = liveItems();
    std::lock_guard g(live.lock);
    for (const auto& weak : live.items)
        if (auto item = weak.lock())
            counts.append(item->framesHandedOut());
    return counts;
}

bool PLAVFPlayerItem::closedForExit()
{
    return gClosedForExit.load();
}

void PLAVFPlayerItem::stopAllForExit()
{
    std::vector<std::weak_ptr<PLAVFPlayerItem>> items;
    {
        LiveItems& live = liveItems();
        std::lock_guard g(live.lock);
        gClosedForExit = true;
        items.swap(live.items);
    }
    for (const auto& weak : items)
        if (auto item = weak.lock())
            item->stop();
}

void PLAVFPlayerItem::_openAfterExitForTesting()
{
    gClosedForExit = false;
}

std::shared_ptr<PLAVFPlayerItem> PLAVFPlayerItem::create(const QString& path, int streamIndex, QString* message,
                                                         Settings settings)
{
    if (gClosedForExit) {
        *message = QStringLiteral("the program is quitting");
        return nullptr;
    }
    std::shared_ptr<PLAVFPlayerItem> item(new PLAVFPlayerItem(std::move(settings)));
    auto d = std::make_unique<Demuxer>();
    d->format = PLGuardedMovieOpen::open(path, d->guard, kReadTimeLimitSeconds, message);
    if (!d->format)
        return nullptr;
    AVFormatContext* fmt = d->format.get();
    QString reason;
    if (!headerDescribes(fmt, streamIndex)
        && PLGuardedMovieOpen::findStreamInfo(fmt, PLAssetTrack::kMaxDecodePixels, &reason) < 0) {
        *message = QStringLiteral("stream information unreadable");
        if (!reason.isEmpty())
            *message += QStringLiteral(" (") + reason + QLatin1Char(')');
        return nullptr;
    }
    if (streamIndex < 0 || streamIndex >= int(fmt->nb_streams)
        || fmt->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        *message = QStringLiteral("no video stream %1").arg(streamIndex);
        return nullptr;
    }
    d->stream = fmt->streams[streamIndex];
    d->packet = av_packet_alloc();
    if (!d->packet) {
        *message = QStringLiteral("no memory");
        return nullptr;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVStream* st = d->stream;
    double duration = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        duration = double(st->duration) * av_q2d(st->time_base);
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        duration = double(fmt->duration) / AV_TIME_BASE;
    if (!(duration > 0) || !std::isfinite(duration)) {
        *message = QStringLiteral("no duration");
        return nullptr;
    }
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || qint64(w) * h > PLAssetTrack::kMaxDecodePixels) {
        *message = QStringLiteral("picture size %1 x %2 out of bounds").arg(w).arg(h);
        return nullptr;
    }
    double longestStream = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            longestStream = std::max(longestStream, finiteOrZero(double(s->duration) * av_q2d(s->time_base)));
    }
    item->assetDuration_ = fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0
                               ? finiteOrZero(double(fmt->duration) / AV_TIME_BASE)
                               : longestStream;
    const double fps = av_q2d(av_guess_frame_rate(fmt, d->stream, nullptr));
    item->duration_ = duration;
    item->frameDuration_ = fps > 0.5 && fps < 1000 ? 1.0 / fps : 1.0 / 30;
    if (fps > 0 && fps <= 0.5 && d->stream->nb_frames > 0 && duration > 0) {
        // A slow movie (a picture every minute or two) takes its stated rate where its frame count
        // agrees: at a 30th of a second its first picture would end before a late first decode.
        const double perFrame = duration / double(d->stream->nb_frames);
        if (std::abs(perFrame * fps - 1.0) < 0.1)
            item->frameDuration_ = perFrame;
    }
    const qint64 frameBytes = qint64(w) * h * 4;
    item->frameBytes_ = frameBytes;
    item->capacity_ = int(std::clamp<qint64>(item->settings_.maxCacheBytes / frameBytes, kMinCacheFrames,
                                             std::max(kMinCacheFrames, item->settings_.maxCacheFrames)));
    item->reverseCapacity_ = int(std::clamp<qint64>(3 * item->settings_.maxCacheBytes / frameBytes, item->capacity_,
                                                    std::max(item->capacity_, item->settings_.maxCacheFrames)));
    if (item->settings_.sharedCacheBytes > 0) {
        item->share_ = Share::forBudget(item->settings_.sharedCacheBytes);
        ++item->share_->items;
    }
    item->nativePath_ = PLNativeFileName::encode(path);
    item->openedStamp_ = stampOf(item->nativePath_);
    item->lastStampCheck_ = std::chrono::steady_clock::now();
    item->demux_ = std::move(d);
    {
        // Registered before its thread starts, so that the stop at quit finds every thread.
        LiveItems& live = liveItems();
        std::lock_guard g(live.lock);
        if (gClosedForExit) {
            *message = QStringLiteral("the program is quitting");
            return nullptr;
        }
        std::erase_if(live.items, [](const std::weak_ptr<PLAVFPlayerItem>& w) { return w.expired(); });
        live.items.push_back(item);
        // The thread ends before the item is destroyed (stop() joins it), so it may hold it bare
        // until start() hands it a reference.
        item->threadRunning_ = true;
        item->thread_ = std::thread([raw = item.get()] {
            raw->threadMain();
            PLGLThreadContext::releaseForThisThread();
            raw->threadRunning_ = false;
        });
    }
    return item;
}

PLAVFPlayerItem::~PLAVFPlayerItem()
{
    stop();
}

int PLAVFPlayerItem::capacityLocked() const
{
    const int own = rate_ < -kStillRate ? reverseCapacity_ : capacity_;
    if (!share_ || frameBytes_ <= 0)
        return own;
    const qint64 live = std::max(1, share_->items.load());
    return int(std::clamp<qint64>(share_->budget / (live * frameBytes_), kMinCacheFrames, own));
}

int PLAVFPlayerItem::cacheCapacity() const
{
    std::lock_guard lk(mutex_);
    return capacityLocked();
}

qint64 PLAVFPlayerItem::sharedCacheBytesInUse(qint64 budget)
{
    return Share::forBudget(budget)->bytes.load();
}

PLAVFPlayerItem::FileStamp PLAVFPlayerItem::stampOf(const QByteArray& nativePath)
{
    struct stat st {};
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool PLAVFPlayerItem::fileWasOverwritten()
{
    lastStampCheck_ = std::chrono::steady_clock::now();
    if (!openedStamp_.valid)
        return false;
    const FileStamp now = stampOf(nativePath_);
    // Another file at the path (a rename over it, a delete) leaves the opened one whole: that is
    // the library's to notice. Only the opened file with other bytes counts.
    return now.valid && now.device == openedStamp_.device && now.inode == openedStamp_.inode && !(now == openedStamp_);
}

std::chrono::milliseconds PLAVFPlayerItem::noteDecodeResult(bool ok)
{
    if (ok) {
        failuresInRow_ = 0;
        return std::chrono::milliseconds(0);
    }
    ++failuresInRow_;
    if (failuresInRow_ <= kFailuresBeforeBackOff)
        return std::chrono::milliseconds(0);
    const int doublings = std::min(failuresInRow_ - kFailuresBeforeBackOff, 8);
    return std::min(kLongestBackOff, std::chrono::milliseconds(1 << doublings));
}

bool PLAVFPlayerItem::start(std::shared_ptr<PLAVFVideoOutput> output, QString* message)
{
    if (!output || !demux_ || output_)
        return false;
    {
        std::lock_guard lk(mutex_);
        if (stopping_)
            return false;
    }
    if (!output->openDecoder(demux_->stream, message))
        return false;
    output_ = std::move(output);
    {
        // The thread holds the item until stop(), so a handler it calls may drop the last outside reference.
        std::lock_guard lk(mutex_);
        runner_ = shared_from_this();
    }
    wake_.notify_all();
    return true;
}

void PLAVFPlayerItem::threadMain()
{
    if (RenderProperties::global().device())
        PLGLThreadContext::makeCurrentForThisThread();
    std::shared_ptr<PLAVFPlayerItem> self;
    {
        std::unique_lock lk(mutex_);
        wake_.wait(lk, [&] { return stopping_ || runner_; });
        self = std::move(runner_);
    }
    if (self)
        run();
}

void PLAVFPlayerItem::stop()
{
    {
        std::lock_guard lk(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();   // the last owner let go on the thread itself: nobody else stops it
    } else {
        std::lock_guard join(joinLock_);   // the stop at quit may meet the owner's
        if (thread_.joinable())
            thread_.join();
    }
    // A stopped item shows nothing more: its frames leave the shared budget to the others.
    std::lock_guard lk(mutex_);
    if (share_ && !leftShare_) {
        leftShare_ = true;
        share_->bytes -= qint64(cache_.size()) * frameBytes_;
        cache_.clear();
        --share_->items;
    }
}

void PLAVFPlayerItem::setDidPlayToEndHandler(std::function<void()> handler)
{
    std::lock_guard lk(mutex_);
    didPlayToEnd_ = std::move(handler);
}

void PLAVFPlayerItem::setFileChangedHandler(std::function<void()> handler)
{
    std::lock_guard lk(mutex_);
    fileChangedHandler_ = std::move(handler);
}

bool PLAVFPlayerItem::fileChanged() const
{
    std::lock_guard lk(mutex_);
    return fileChanged_;
}

PLAVFPlayerItem::Anchor PLAVFPlayerItem::anchor() const
{
    std::lock_guard lk(mutex_);
    return {rate_, anchorTime_, anchorHost_};
}

void PLAVFPlayerItem::setRate(double rate, double timeSeconds, double hostSeconds)
{
    if (!std::isfinite(rate) || !std::isfinite(timeSeconds) || !std::isfinite(hostSeconds))
        return;
    {
        std::lock_guard lk(mutex_);
        // A new time off the one the old anchor reaches then: the next frame handed out is one
        // from the new time on, as soon as there is one.
        const double target = std::clamp(timeSeconds, 0.0, duration_);
        if (std::abs(target - itemTimeLocked(hostSeconds)) > 1.5 * frameDuration_) {
            landingPending_ = true;
            landingFrom_ = target;
            landingPts_ = -1;
        }
        rate_ = rate;
        anchorTime_ = timeSeconds;
        anchorHost_ = hostSeconds;
        ++anchorGeneration_;
        endReported_ = false;
    }
    wake_.notify_all();
}

void PLAVFPlayerItem::setLoop(double startSeconds, double endSeconds, LoopMode mode)
{
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds))
        return;
    {
        std::lock_guard lk(mutex_);
        loopStart_ = startSeconds;
        loopEnd_ = endSeconds;
        loopMode_ = mode;
    }
    wake_.notify_all();
}

double PLAVFPlayerItem::rate() const
{
    std::lock_guard lk(mutex_);
    return rate_;
}

double PLAVFPlayerItem::hostSecondsNow() const
{
    return settings_.hostSeconds ? settings_.hostSeconds() : PLHostTimeSecondsNow();
}

double PLAVFPlayerItem::itemTimeLocked(double hostSeconds) const
{
    double t = anchorTime_ + rate_ * (hostSeconds - anchorHost_);
    if (!std::isfinite(t))
        return 0.0;
    // As the player's clock wraps or turns: it re-anchors a moment later, at the time this gives.
    const double len = loopEnd_ - loopStart_;
    if (wrapsLocked(anchorTime_)) {
        if (rate_ > 0 && t >= loopEnd_)
            t = loopStart_ + std::fmod(t - loopStart_, len);
        else if (rate_ < 0 && t < loopStart_)
            t = loopEnd_ - std::fmod(loopEnd_ - t, len);
    } else if (loopMode_ == LoopMode::Palindrome && inLoopLocked(anchorTime_)) {
        if (rate_ > 0 && t > loopEnd_) {
            const double u = std::fmod(t - loopStart_, 2 * len);
            t = u > len ? loopEnd_ - (u - len) : loopStart_ + u;
        } else if (rate_ < 0 && t < loopStart_) {
            const double u = std::fmod(loopEnd_ - t, 2 * len);
            t = u > len ? loopStart_ + (u - len) : loopEnd_ - u;
        }
    }
    return std::clamp(t, 0.0, duration_);
}

bool PLAVFPlayerItem::inLoopLocked(double playhead) const
{
    const double eps = frameDuration_ * 0.01;
    return loopMode_ != LoopMode::None && std::abs(rate_) > kStillRate && loopEnd_ - loopStart_ >= 2 * frameDuration_
           && playhead >= loopStart_ - eps && playhead <= loopEnd_ + eps;
}

bool PLAVFPlayerItem::wrapsLocked(double playhead) const
{
    return loopMode_ == LoopMode::Loop && inLoopLocked(playhead);
}

bool PLAVFPlayerItem::pastTurnLocked(double playhead, double* lo, double* hi) const
{
    if (loopMode_ != LoopMode::Palindrome || !inLoopLocked(playhead))
        return false;
    const double fd = frameDuration_;
    const double reach = std::min(std::max(8, capacityLocked() / 2 - 2) * fd, loopEnd_ - loopStart_ - 2 * fd);
    if (rate_ > 0) {
        *lo = std::max(loopStart_, loopEnd_ - reach);
        *hi = loopEnd_;
    } else {
        *lo = loopStart_;
        *hi = loopStart_ + reach;
    }
    return *hi > *lo;
}

bool PLAVFPlayerItem::pastWrapLocked(double playhead, double reach, double* lo, double* hi) const
{
    const double fd = frameDuration_;
    if (!wrapsLocked(playhead))
        return false;
    // Never into the frames the playhead is on: a short loop holds them already.
    if (rate_ > 0) {
        const double past = std::min(reach - (loopEnd_ - playhead), playhead - loopStart_ - 2 * fd);
        *lo = loopStart_;
        *hi = std::min(loopStart_ + past, loopEnd_ - fd * 0.01);
    } else {
        const double past = std::min(reach - (playhead - loopStart_), loopEnd_ - playhead - 2 * fd);
        *hi = std::min(loopEnd_ - fd * 0.5, duration_);
        *lo = std::max(loopEnd_ - past, loopStart_);
    }
    return *hi > *lo;
}

double PLAVFPlayerItem::playDistanceLocked(double playhead, double pts) const
{
    const double fd = frameDuration_;
    if (wrapsLocked(playhead)) {
        if (rate_ > 0 && pts < playhead - 2 * fd && pts + fd > loopStart_)
            return (loopEnd_ - playhead) + std::max(0.0, pts - loopStart_);
        if (rate_ < 0 && pts > playhead + 2 * fd && pts < loopEnd_)
            return (playhead - loopStart_) + (loopEnd_ - pts);
    }
    double lo = 0, hi = 0;
    if (pastTurnLocked(playhead, &lo, &hi) && pts + fd > lo && pts < hi) {
        if (rate_ > 0 && pts < playhead - 2 * fd)
            return (loopEnd_ - playhead) + (loopEnd_ - pts);
        if (rate_ < 0 && pts > playhead + 2 * fd)
            return (playhead - loopStart_) + (pts - loopStart_);
    }
    return std::abs(pts - playhead);
}

double PLAVFPlayerItem::itemTimeForHostTime(double hostSeconds) const
{
    std::lock_guard lk(mutex_);
    return itemTimeLocked(hostSeconds);
}

bool PLAVFPlayerItem::coveredLocked(double t) const
{
    const double eps = frameDuration_ * 0.01;
    auto it = cache_.upper_bound(t + eps);
    if (it == cache_.begin())
        return false;
    --it;
    return t < it->second.coversUntil;
}

PLAVFPlayerItem::Frame PLAVFPlayerItem::newFrameForItemTime(double t)
{
    std::unique_lock lk(mutex_, std::try_to_lock);
    if (!lk.owns_lock() || !std::isfinite(t))
        return {};
    const double eps = frameDuration_ * 0.01;
    t = std::clamp(t, 0.0, duration_);
    auto it = cache_.upper_bound(t + eps);
    if (it != cache_.begin() && t < std::prev(it)->second.coversUntil) {
        --it;
    } else {
        // No frame for the playhead: after a jump, the frame it lands on, unless the playhead has
        // left that behind meanwhile; then the decode thread finds another.
        it = cache_.end();
        if (landingPending_ && landingPts_ >= 0 && rate_ > kStillRate)
            it = cache_.find(landingPts_);
        if (it != cache_.end() && !landingDueLocked(it->first, t)) {
            landingPts_ = -1;
            it = cache_.end();
        }
        if (it == cache_.end())
            return {};
    }
    landingPending_ = false;
    if (hasVended_ && it->first == lastVendedPts_)
        return {};
    hasVended_ = true;
    lastVendedPts_ = it->first;
    handedOut_.fetch_add(1, std::memory_order_relaxed);
    return {it->second.image, it->first};
}

bool PLAVFPlayerItem::landingDueLocked(double pts, double playhead) const
{
    const double fd = frameDuration_, eps = fd * 0.01;
    const bool jumpsOwn = pts <= landingFrom_ + eps && pts + fd > landingFrom_ + eps;
    return jumpsOwn || pts + fd > playhead + eps;
}

int PLAVFPlayerItem::cachedFrameCount() const
{
    std::lock_guard lk(mutex_);
    return int(cache_.size());
}

PLAVFPlayerItem::Plan PLAVFPlayerItem::planLocked(double playhead)
{
    const double fd = frameDuration_, eps = fd * 0.01;
    const double lastT = std::max(0.0, duration_ - eps);
    // The first time from `from` towards `to`, in frame steps and then `to` itself, that no cached
    // frame covers. Never past `to`: a time there would be decoded for a frame the plan does not
    // keep, and the decoder, past it then, would seek back for it.
    auto firstMissing = [&](double from, double to, double step, double* out) {
        const int steps = int(std::floor(std::abs(to - from) / fd + 0.01));
        for (int i = 0; i <= steps + 1; ++i) {
            const double t = std::clamp(i <= steps ? from + i * step : to, 0.0, lastT);
            if (!coveredLocked(t)) {
                *out = t;
                return true;
            }
        }
        return false;
    };
    const int capacity = capacityLocked();
    const double aheadForward = std::min(8, capacity / 3) * fd, aheadReverse = (capacity - 4) * fd;
    Plan plan;
    double m = 0;
    if (rate_ > kStillRate) {
        const double ahead = std::min(aheadForward * std::max(1.0, rate_), (capacity / 2) * fd);
        const double lo = skipTo_ >= 0 ? std::max(playhead, skipTo_) : playhead;
        double hi = std::min(lo + ahead, lastT);
        // Near a loop's wrap, the frames from the in point follow the ones up to the out point.
        double wrapLo = 0, wrapHi = 0;
        const bool wrap = pastWrapLocked(playhead, ahead, &wrapLo, &wrapHi);
        if (inLoopLocked(playhead))
            hi = std::min(hi, loopEnd_ - eps);
        if (hi >= lo && firstMissing(lo, hi, fd, &m))
            plan = {true, m, m, hi};
        else if (wrap && firstMissing(wrapLo, wrapHi, fd, &m))
            plan = {true, m, m, wrapHi, true};
    } else if (rate_ < -kStillRate) {
        // Refill only once the frames in hand run short, then a block below them, up to the
        // highest missing frame. The block reaches down as far as frames are in hand above it (a
        // few at the start, so that the first frames come soon), and on down to the key frame
        // before that: the decoder climbs from there anyway.
        // In a loop the frames below the in point are never shown: past it, the block below the
        // out point follows, within what the budget leaves there (a palindrome turns there instead).
        const double floor = inLoopLocked(playhead) ? loopStart_ : 0.0;
        double wrapLo = 0, wrapHi = 0;
        if (firstMissing(playhead, std::max(playhead - aheadReverse / 2, floor), -fd, &m)) {
            const double inHand = std::max(0.0, playhead - m);
            const double reach = std::min(aheadReverse / 2, inHand + 4 * fd);
            const double bottom = std::max(floor, playhead - aheadReverse);
            const double key = keyFrameAtOrBefore(m - reach);
            // A block from a key frame below what the cache keeps decodes its first frames in vain:
            // from the next key frame up, when one lies within it, each group of pictures is
            // decoded once.
            double lo = std::isfinite(key) ? std::min(key, m - reach) : m - reach;
            if (std::isfinite(key) && key < bottom - eps) {
                const double next = keyFrameAfter(bottom - eps);
                if (std::isfinite(next) && next < m - eps)
                    lo = next;
            }
            lo = std::clamp(lo, bottom, m);
            double low = m;
            firstMissing(lo, m, fd, &low);
            plan = {true, low, low, m};
        } else if (pastWrapLocked(playhead, aheadReverse / 2, &wrapLo, &wrapHi)
                   && firstMissing(wrapHi, wrapLo, -fd, &m)) {
            double roomLo = 0, roomHi = 0;
            pastWrapLocked(playhead, aheadReverse, &roomLo, &roomHi);
            const double key = keyFrameAtOrBefore(wrapLo);
            double lo = std::isfinite(key) ? std::min(key, wrapLo) : wrapLo;
            lo = std::clamp(lo, std::min(roomLo, m), m);
            double low = m;
            firstMissing(lo, m, fd, &low);
            plan = {true, low, low, m, true};
        }
    } else if (firstMissing(playhead, playhead, fd, &m)) {
        plan = {true, m, m, m};
    }
    return plan;
}

void PLAVFPlayerItem::evictLocked(double playhead, double rate)
{
    const double fd = frameDuration_;
    const int capacity = capacityLocked();
    const double aheadReverse = (capacity - 4) * fd;
    double lo, hi;
    // Near a loop's wrap the frames past it stay too.
    double wrapLo = 0, wrapHi = 0;
    bool wrap = false;
    if (rate > kStillRate) {
        lo = playhead - 2 * fd;
        hi = std::max(playhead, skipTo_) + (capacity / 2 + 2) * fd;
        wrap = pastWrapLocked(playhead, (capacity / 2 + 2) * fd, &wrapLo, &wrapHi);
    } else if (rate < -kStillRate) {
        lo = playhead - aheadReverse - 2 * fd;
        hi = playhead + 2 * fd;
        wrap = pastWrapLocked(playhead, aheadReverse + 2 * fd, &wrapLo, &wrapHi);
    } else {
        lo = playhead - aheadReverse;
        hi = playhead + aheadReverse;
    }
    // A palindrome keeps the frames its next leg starts on: those it just showed before the turn.
    double turnLo = 0, turnHi = 0;
    const bool turn = std::abs(rate) > kStillRate && pastTurnLocked(playhead, &turnLo, &turnHi);
    // The frame after a jump stays until it is handed out.
    const auto isLanding = [this](double pts) { return landingPending_ && landingPts_ >= 0 && pts == landingPts_; };
    const size_t before = cache_.size();
    for (auto it = cache_.begin(); it != cache_.end();) {
        const bool pastWrap = wrap && it->second.coversUntil > wrapLo && it->first <= wrapHi + fd;
        const bool pastTurn = turn && it->second.coversUntil > turnLo && it->first < turnHi;
        if ((it->second.coversUntil <= lo || it->first > hi) && !pastWrap && !pastTurn && !isLanding(it->first))
            it = cache_.erase(it);
        else
            ++it;
    }
    while (int(cache_.size()) > capacity) {
        // The frame farthest from the playhead in the order of play goes first.
        auto farthest = cache_.end();
        double distance = -1;
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            const double d = playDistanceLocked(playhead, it->first);
            if (d >= distance && !isLanding(it->first)) {   // on a tie the later, as before
                distance = d;
                farthest = it;
            }
        }
        if (farthest == cache_.end())
            break;
        cache_.erase(farthest);
    }
    if (share_ && !leftShare_)
        share_->bytes -= qint64(before - cache_.size()) * frameBytes_;
}

void PLAVFPlayerItem::run()
{
    double stuckNeed = -1;
    quint64 stuckGeneration = ~quint64(0);
    auto stuckSince = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::steady_clock::now() - lastStampCheck_ >= kStampCheckInterval && fileWasOverwritten()) {
            reportFileChanged();
            return;
        }
        const double now = hostSecondsNow();
        noteClockPace(now);
        Plan plan;
        std::function<void()> endHandler;
        quint64 generation = 0;
        bool inBlock = false;
        bool skipping = false;   // a skip to a key frame ahead starts now
        QByteArray stall;
        {
            std::unique_lock lk(mutex_);
            if (stopping_)
                return;
            generation = anchorGeneration_;
            const double unclamped = anchorTime_ + rate_ * (now - anchorHost_);
            const double playhead = itemTimeLocked(now);
            if (rate_ > kStillRate && !endReported_ && unclamped >= duration_) {
                endReported_ = true;
                endHandler = didPlayToEnd_;
            }
            const double eps = frameDuration_ * 0.01;
            // A new anchor that leaves the playhead short of the key frame, in the same group of
            // pictures and before any out point, with the decoder still slower than the playhead,
            // keeps the skip and the frames kept from there.
            if (skipTo_ >= 0 && generation != skipGeneration_ && rate_ > kStillRate && playhead < skipTo_ - eps
                && keyFrameAfter(playhead) >= skipTo_ - eps && !(inLoopLocked(playhead) && skipTo_ >= loopEnd_ - eps)
                && decoderSlowerLocked())
                skipGeneration_ = generation;
            // Reached, or the transport moved the playhead, or the clock stands still (a hand-moved
            // one that jumped): then the playhead waits for the decoder, which climbs to it.
            if (skipTo_ >= 0 && (generation != skipGeneration_ || !(rate_ > kStillRate) || playhead >= skipTo_ - eps
                                 || clockPace_ < kStillClockPace))
                skipTo_ = -1;
            evictLocked(playhead, rate_);
            plan = planLocked(playhead);
            if (plan.work && !plan.pastWrap && skipTo_ < 0) {
                bool slower = false;
                const double key = skipTargetLocked(playhead, &slower);
                if (std::isfinite(key)) {
                    skipTo_ = key;
                    skipGeneration_ = generation;
                    skipping = true;
                    plan = planLocked(playhead);
                    if (slower)
                        noteFellBehind(share_ ? share_->items.load() : 1);
                }
            }
            if (landingPending_ && rate_ > kStillRate && (skipTo_ >= 0 || decoderSlowerLocked())) {
                if (landingPts_ >= 0 && !landingDueLocked(landingPts_, playhead))
                    landingPts_ = -1;   // left behind: it would show a time the playhead has passed
                // The frames a jump lands on may be in hand already: the one at its time, or the
                // key frame a skip goes to.
                auto it = cache_.upper_bound(landingFrom_ + eps);
                if (landingPts_ < 0) {
                    if (it != cache_.begin() && landingFrom_ < std::prev(it)->second.coversUntil
                        && landingDueLocked(std::prev(it)->first, playhead))
                        landingPts_ = std::prev(it)->first;
                    else if (skipTo_ >= 0 && cache_.count(skipTo_) && landingDueLocked(skipTo_, playhead))
                        landingPts_ = skipTo_;
                }
            }
            if (rate_ < -kStillRate) {
                // Reverse: go on up the block being decoded, as long as the playhead has not passed
                // below it, the anchor stands and the frames above what is decoded are still ahead.
                // A block past the loop's wrap lies above the playhead until the playhead wraps into it.
                const bool aboveWrap = block_.pastWrap && playhead < block_.lo - eps;
                const double top = aboveWrap ? block_.hi : std::min(block_.hi, playhead);
                inBlock = block_.active && block_.generation == generation && (haveDecoded_ || positioned_)
                          && !atEnd_ && (aboveWrap || playhead > block_.lo - eps)
                          && !(haveDecoded_ && lastDecodedPts_ >= top - eps);
                if (inBlock) {
                    plan = {true, block_.lo, block_.lo, top, block_.pastWrap};
                } else {
                    block_.active = false;
                    if (plan.work)
                        block_ = {true, plan.keepLo, plan.keepHi, generation, plan.pastWrap};
                }
            } else {
                block_.active = false;
            }
            stall = noteStallLocked(playhead, plan, stuckNeed, stuckGeneration == generation);
            if (plan.work && !inBlock && generation == stuckGeneration && std::abs(plan.need - stuckNeed) < frameDuration_ * 0.01
                && std::chrono::steady_clock::now() - stuckSince < kStuckRetry)
                plan.work = false;
            if (!plan.work && !endHandler) {
                if (!stall.isEmpty()) {
                    lk.unlock();
                    PLLog("%s", stall.constData());
                    continue;
                }
                pictureMarked_ = false;   // a wait is no decoding time
                const double still = std::abs(rate_) <= kStillRate;
                const auto wait = still ? std::chrono::milliseconds(50)
                                        : std::chrono::milliseconds(std::clamp(int(frameDuration_ * 250), 1, 10));
                wake_.wait_for(lk, wait);
                continue;
            }
        }
        if (!stall.isEmpty())
            PLLog("%s", stall.constData());
        if (endHandler)
            endHandler();
        if (!plan.work)
            continue;
        const double eps = frameDuration_ * 0.01;
        // A skip seeks ahead of the frames behind the playhead, unless the decoder stands at its
        // key frame or past it already (frames it kept from there before): decoding on gets there.
        const bool sequential = inBlock || (skipping ? seekLandsBehind(plan.need) : decodesOnTo(plan.need));
        if (!sequential) {
            // Only a seek made for this same anchor proves the file has no frame there: after a new
            // anchor the frame may simply have left the cache since.
            const bool passedIt = haveDecoded_ && lastSeekGeneration_ == generation
                                  && std::abs(lastSeekNeed_ - plan.need) < eps && lastDecodedPts_ >= plan.need;
            bool lastKept = false;
            {
                std::lock_guard lk(mutex_);
                lastKept = cache_.count(lastDecodedPts_) != 0;
            }
            const bool beyondEnd = haveDecoded_ && atEnd_ && lastKept && plan.need > lastDecodedPts_ - eps;
            if (passedIt || beyondEnd) {
                // The file has no frame for that time: wait for the playhead or a new anchor, and
                // look again a little later in case a frame went missing on the way up.
                stuckNeed = plan.need;
                stuckGeneration = generation;
                stuckSince = std::chrono::steady_clock::now();
                continue;
            }
            if (!seekTo(plan.need)) {
                stuckNeed = plan.need;
                stuckGeneration = generation;
                stuckSince = std::chrono::steady_clock::now();
                continue;
            }
            lastSeekNeed_ = plan.need;
            lastSeekGeneration_ = generation;
        }
        const bool ok = decodeNext(plan);
        if (!ok && fileWasOverwritten()) {
            reportFileChanged();
            return;
        }
        noteMaybeWithinBudget();
        const auto wait = noteDecodeResult(ok || atEnd_);
        if (wait.count() > 0) {
            pictureMarked_ = false;
            std::unique_lock lk(mutex_);
            wake_.wait_for(lk, wait, [&] { return stopping_; });
        }
    }
}

QByteArray PLAVFPlayerItem::noteStallLocked(double playhead, const Plan& plan, double stuckNeed, bool stuck)
{
    const auto now = std::chrono::steady_clock::now();
    // A still clock (or one a caller holds by hand) waits for the decoder, and a skip ahead shows
    // the last picture until the playhead reaches the key frame: both by design.
    if (std::abs(rate_) <= kStillRate || clockPace_ < kStillClockPace || skipTo_ >= 0 || coveredLocked(playhead)) {
        coveredSince_ = now;
        return {};
    }
    if (now - coveredSince_ < std::chrono::seconds(1))
        return {};
    // One line every few seconds for the process, however many layers hold.
    const qint64 ms = steadyMs();
    qint64 last = gLastStallLogMs.load();
    if ((last != 0 && ms - last < kStallLogIntervalMs) || !gLastStallLogMs.compare_exchange_strong(last, ms))
        return {};
    coveredSince_ = now;
    const double fd = frameDuration_;
    const auto f = [fd](double t) { return QByteArray::number(t / fd, 'f', 1); };
    QByteArray line = "\t\tmovie item: no frame for the playhead for 1 s (times in frames): playhead " + f(playhead) + " rate "
                      + QByteArray::number(rate_, 'f', 2) + " anchor " + f(anchorTime_) + " loop " + f(loopStart_)
                      + "-" + f(loopEnd_) + " mode " + QByteArray::number(int(loopMode_)) + " cache ";
    line += cache_.empty() ? QByteArray("none")
                           : f(cache_.begin()->first) + "-" + f(cache_.rbegin()->first) + " ("
                                 + QByteArray::number(qulonglong(cache_.size())) + ")";
    line += " block " + (block_.active ? f(block_.lo) + "-" + f(block_.hi) : QByteArray("none"));
    if (block_.active)
        line += (block_.pastWrap ? " past wrap" : "") + QByteArray(block_.generation == anchorGeneration_ ? "" : " old");
    line += " plan " + (plan.work ? f(plan.need) + " keep " + f(plan.keepLo) + "-" + f(plan.keepHi) : QByteArray("none"));
    if (plan.pastWrap)
        line += " past wrap";
    line += " decoded " + (haveDecoded_ ? f(lastDecodedPts_) : QByteArray("none")) + " seek " + f(lastSeekNeed_)
            + (lastSeekGeneration_ == anchorGeneration_ ? "" : " (old)") + (positioned_ ? " positioned" : "")
            + (atEnd_ ? " at end" : "");
    if (stuck)
        line += " stuck at " + f(stuckNeed);
    return line;
}

void PLAVFPlayerItem::reportFileChanged()
{
    std::function<void()> handler;
    {
        std::lock_guard lk(mutex_);
        if (fileChanged_)
            return;
        fileChanged_ = true;
        handler = fileChangedHandler_;
    }
    PLLog("\t\tmovie file changed while playing: %s", PLLogBoundedPath(PLNativeFileName::decode(nativePath_)).constData());
    if (handler)
        handler();
}

double PLAVFPlayerItem::keyFrameAtOrBefore(double seconds) const
{
    AVStream* st = demux_->stream;
    const double tb = av_q2d(st->time_base);
    if (!(tb > 0) || !std::isfinite(seconds) || seconds / tb > 9.0e18)
        return std::numeric_limits<double>::infinity();
    const AVIndexEntry* e =
        avformat_index_get_entry_from_timestamp(st, qint64(std::llround(seconds / tb)), AVSEEK_FLAG_BACKWARD);
    // Without an index the answer is unknown: as if past anything decoded.
    return e && (e->flags & AVINDEX_KEYFRAME) ? double(e->timestamp) * tb : std::numeric_limits<double>::infinity();
}

double PLAVFPlayerItem::keyFrameAfter(double seconds) const
{
    AVStream* st = demux_->stream;
    const double tb = av_q2d(st->time_base);
    if (!(tb > 0) || !std::isfinite(seconds) || seconds / tb > 9.0e18)
        return std::numeric_limits<double>::infinity();
    const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st, qint64(std::llround(seconds / tb)), 0);
    return e && (e->flags & AVINDEX_KEYFRAME) ? double(e->timestamp) * tb : std::numeric_limits<double>::infinity();
}

bool PLAVFPlayerItem::decodesOnTo(double need) const
{
    const double eps = frameDuration_ * 0.01;
    // Decoding on reaches `need`: from the last picture, or (before the first one after a seek,
    // while the decoder's frame threads fill) from the key frame before the seek target.
    const double from = haveDecoded_ ? lastDecodedPts_ : lastSeekNeed_;
    // After a seek the decoder climbs from the key frame up to the target, however far behind
    // it lies: a seek again would only land on the same key frame. Nor is a seek worth it when
    // the key frame before `need` is not past what was decoded last.
    const double reach = positioned_ ? std::max(from, lastSeekNeed_) : from;
    return (haveDecoded_ || positioned_) && !atEnd_ && need > from - eps
           && (need - reach < kSequentialLimitSeconds || (haveDecoded_ && keyFrameAtOrBefore(need) <= from + eps));
}

bool PLAVFPlayerItem::seekLandsBehind(double need) const
{
    const double eps = frameDuration_ * 0.01;
    if (atEnd_ || !(haveDecoded_ || positioned_))
        return false;
    const double from = haveDecoded_ ? lastDecodedPts_ : keyFrameAtOrBefore(lastSeekNeed_);
    return std::isfinite(from) && need > from - eps && keyFrameAtOrBefore(need) <= from + eps;
}

double PLAVFPlayerItem::skipTargetLocked(double playhead, bool* slower) const
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const double fd = frameDuration_, eps = fd * 0.01;
    if (!(rate_ > kStillRate) || atEnd_)
        return kNone;
    // The time of the next picture the decoder gives: on from the last, or (climbing after a
    // seek) from the key frame the seek landed on.
    double next = 0;
    if (haveDecoded_) {
        next = lastDecodedPts_ + fd;
    } else if (positioned_) {
        const double key = keyFrameAtOrBefore(lastSeekNeed_);
        next = std::isfinite(key) ? key : lastSeekNeed_;
    } else {
        return kNone;
    }
    const double behind = playhead - next;
    if (behind < 2 * fd)
        return kNone;
    const double key = keyFrameAfter(playhead);
    if (!std::isfinite(key) || key <= next + eps || key >= duration_ - eps)
        return kNone;
    // Past the out point the playhead never comes: the layer would show nothing until the wrap.
    if (inLoopLocked(playhead) && key >= loopEnd_ - eps)
        return kNone;
    // Media seconds decoded a wall second. A decoder slower than the playhead never reaches it:
    // every picture it makes behind it is wasted, and the layer would freeze. Barely faster counts
    // as slower: its estimate is rough, and it would catch up only after seconds of showing
    // nothing. A decoder that keeps up decodes on (or climbs), as when the transport jumps.
    // The playhead's pace is the host clock's: a clock moved by hand that stands still leaves the
    // decoder all the time it needs, however slow.
    if (!decoderSlowerLocked())
        return kNone;
    *slower = true;
    return key;
}

bool PLAVFPlayerItem::decoderSlowerLocked() const
{
    const double fd = frameDuration_;
    const double speed = secondsPerPicture_ > 0 && picturesMeasured_ >= kPicturesBeforeJudging ? fd / secondsPerPicture_ : 0;
    const double playheadSpeed = rate_ * std::min(1.0, clockPace_);
    return speed > 0 && playheadSpeed >= kStillRate && speed <= playheadSpeed * 1.25;
}

void PLAVFPlayerItem::noteClockPace(double hostSeconds)
{
    if (!settings_.hostSeconds)
        return;   // the host clock runs with the wall
    const auto now = std::chrono::steady_clock::now();
    if (!paceMarked_) {
        paceMarked_ = true;
        paceWallMark_ = now;
        paceHostMark_ = hostSeconds;
        return;
    }
    const double wall = std::chrono::duration<double>(now - paceWallMark_).count();
    if (wall < kClockPaceWindowSeconds)
        return;
    clockPace_ = std::isfinite(hostSeconds - paceHostMark_) ? std::max(0.0, hostSeconds - paceHostMark_) / wall : 0.0;
    paceWallMark_ = now;
    paceHostMark_ = hostSeconds;
}

void PLAVFPlayerItem::noteDecodedPicture()
{
    const auto now = std::chrono::steady_clock::now();
    if (pictureMarked_) {
        const double dt = std::chrono::duration<double>(now - pictureMark_).count();
        // The mean of the first few, then smoothed: the first pictures after the decoder starts
        // come as its threads fill, and one of them alone is no measure.
        ++picturesMeasured_;
        secondsPerPicture_ = picturesMeasured_ <= kPicturesBeforeJudging
                                 ? secondsPerPicture_ + (dt - secondsPerPicture_) / picturesMeasured_
                                 : 0.9 * secondsPerPicture_ + 0.1 * dt;
    }
    pictureMark_ = now;
    pictureMarked_ = true;
}

bool PLAVFPlayerItem::seekTo(double seconds)
{
    AVStream* st = demux_->stream;
    demux_->guard.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadTimeLimitSeconds);
    const double tb = av_q2d(st->time_base);
    const qint64 ts = tb > 0 ? qint64(std::llround(seconds / tb)) : 0;
    int rc = av_seek_frame(demux_->format.get(), st->index, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0)
        rc = av_seek_frame(demux_->format.get(), st->index, 0, AVSEEK_FLAG_BACKWARD);
    output_->flushDecoder();
    pictureMarked_ = false;   // the decoder's threads fill again before the next picture
    haveDecoded_ = false;
    positioned_ = rc >= 0;
    atEnd_ = false;
    if (rc < 0) {
        // A damaged file may refuse every seek: once, then counted.
        PLLogRepeats::shared().logLine(QByteArrayLiteral("PLAVFPlayerItem seek"),
                                       QByteArray("\t\terr: couldn't seek to ") + QByteArray::number(seconds, 'f', 3)
                                           + " in " + __func__);
        return false;
    }
    return true;
}

bool PLAVFPlayerItem::decodeNext(const Plan& plan)
{
    AVFormatContext* fmt = demux_->format.get();
    AVPacket* pkt = demux_->packet;
    const auto sink = [&](PLAVFVideoOutput::Picture& p) { keepPicture(p.ptsSeconds, p.upload, plan); };
    for (;;) {
        demux_->guard.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadTimeLimitSeconds);
        const int rc = av_read_frame(fmt, pkt);
        if (rc < 0) {
            // End of file, or a read that failed: what the decoder holds is all there is.
            output_->decodePacket(nullptr, sink);
            atEnd_ = true;
            std::lock_guard lk(mutex_);
            if (haveDecoded_) {
                auto it = cache_.find(lastDecodedPts_);
                if (it != cache_.end())
                    it->second.coversUntil = std::max(it->second.coversUntil, duration_ + frameDuration_);
            }
            return false;
        }
        if (pkt->stream_index != demux_->stream->index) {
            av_packet_unref(pkt);
            continue;
        }
        const bool ok = output_->decodePacket(pkt, sink);
        av_packet_unref(pkt);
        return ok;
    }
}

void PLAVFPlayerItem::keepPicture(double pts, const std::function<std::shared_ptr<PLMTLTextureImage>()>& upload,
                                  const Plan& plan)
{
    const double fd = frameDuration_, eps = fd * 0.01;
    if (!std::isfinite(pts))
        return;
    noteDecodedPicture();
    // The first frame from a jump's new time on when the decoder skips or cannot catch up with
    // the playhead (one that can shows the playhead's frame soon): the jump's own frame, the
    // playhead past it or not, or one the playhead has not left (a skip's key frame ahead). One
    // that came before the decoder was judged slow, or fell behind before it was handed out,
    // gives way to the next that may land, so that the layer does not freeze while it climbs.
    const auto landsHere = [&] {
        if (!landingPending_ || !(rate_ > kStillRate) || pts + fd <= landingFrom_ + eps
            || !(skipTo_ >= 0 || decoderSlowerLocked()))
            return false;
        const double playhead = itemTimeLocked(hostSecondsNow());
        return landingDueLocked(pts, playhead) && (landingPts_ < 0 || !landingDueLocked(landingPts_, playhead));
    };
    bool wanted = pts + fd > plan.keepLo + eps && pts <= plan.keepHi + eps;
    bool cached = false;
    {
        std::lock_guard lk(mutex_);
        cached = cache_.count(pts) != 0;
        wanted = wanted || landsHere();
    }
    std::shared_ptr<PLMTLTextureImage> image;
    if (wanted && !cached && upload)
        image = upload();   // outside the lock: the display thread never waits for an upload
    std::lock_guard lk(mutex_);
    if (haveDecoded_ && lastDecodedPts_ < pts) {
        auto prev = cache_.find(lastDecodedPts_);
        if (prev != cache_.end())
            prev->second.coversUntil = pts;
    }
    if (image) {
        const bool added = cache_.insert_or_assign(pts, Entry{std::move(image), pts + fd}).second;
        if (added && share_ && !leftShare_)
            share_->bytes += frameBytes_;
    }
    if (landsHere() && cache_.count(pts) != 0)
        landingPts_ = pts;
    if (!haveDecoded_ || pts > lastDecodedPts_)
        lastDecodedPts_ = pts;
    haveDecoded_ = true;
    evictLocked(itemTimeLocked(hostSecondsNow()), rate_);
}
