#include "media/playback/avf/PLAVFPlayerItem.h"

#include "media/playback/avf/PLAVFDemuxer.h"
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {
constexpr double kStillRate = PLAVFItemTransport::kStillRate;
// A time the file gave no frame for is tried again after this long, not before.
constexpr auto kStuckRetry = std::chrono::milliseconds(500);
// Forward play whose decoder lost this much more on the playhead over at least that long skips ahead.
constexpr double kFallingBehindSeconds = 0.25;
constexpr auto kFallingBehindWindow = std::chrono::milliseconds(300);
// How much earlier than a seek's measured time to its first picture a skip's key frame must lie.
constexpr double kSkipLeadFactor = 1.5;
// The most wall seconds a picture's coming is looked ahead by, however slow the decoder.
constexpr double kArrivalLeadLimit = 0.25;
// The farthest key frame ahead, in seconds of play, that a skip made only for the over-budget state goes to.
constexpr double kOverBudgetSkipReach = 1.0;
}

PLAVFPlayerItem::PLAVFPlayerItem(Settings settings)
    : settings_(std::move(settings)), pace_(bool(settings_.hostSeconds))
{
}

std::shared_ptr<PLAVFPlayerItem> PLAVFPlayerItem::create(const QString& path, int streamIndex, QString* message)
{
    return create(path, streamIndex, message, Settings());
}

std::shared_ptr<PLAVFPlayerItem> PLAVFPlayerItem::create(const QString& path, int streamIndex, QString* message,
                                                         Settings settings)
{
    if (PLAVFLiveItems::closedForExit()) {
        *message = QStringLiteral("the program is quitting");
        return nullptr;
    }
    std::shared_ptr<PLAVFPlayerItem> item(new PLAVFPlayerItem(std::move(settings)));
    auto d = PLAVFDemuxer::open(path, streamIndex, kReadTimeLimitSeconds, message);
    if (!d)
        return nullptr;
    item->assetDuration_ = d->assetDuration;
    item->duration_ = d->duration;
    item->frameDuration_ = d->frameDuration;
    item->transport_ = PLAVFItemTransport(d->duration, d->frameDuration);
    item->shownTransport_.store(item->transport_);
    item->keyFrames_ = PLAVFKeyFrameIndex(d->stream, d->frameDuration);
    const qint64 frameBytes = qint64(d->width) * d->height * 4;
    const Settings& s = item->settings_;
    item->budget_ = PLAVFCacheBudget(frameBytes, s.maxCacheBytes, s.maxCacheFrames, kMinCacheFrames, s.sharedCacheBytes);
    item->fileWatch_ = PLAVFFileWatch(PLNativeFileName::encode(path));
    item->demux_ = std::move(d);
    // The thread ends before the item is destroyed (stop() joins it), so it may hold it bare
    // until start() hands it a reference.
    const bool listed = PLAVFLiveItems::add(item, [raw = item.get()] {
        raw->threadRunning_ = true;
        raw->thread_ = std::thread([raw] {
            raw->threadMain();
            PLGLThreadContext::releaseForThisThread();
            raw->threadRunning_ = false;
        });
    });
    if (!listed) {
        *message = QStringLiteral("the program is quitting");
        return nullptr;
    }
    return item;
}

PLAVFPlayerItem::~PLAVFPlayerItem()
{
    stop();
}

int PLAVFPlayerItem::capacityLocked() const
{
    // A palindrome plays backwards every other leg: its forward legs keep the reverse bound, so
    // that they do not drop the frames the next reverse leg shows.
    const bool palindrome = transport_.loopMode() == LoopMode::Palindrome && transport_.inLoop(transport_.anchorTime());
    return budget_.capacity(transport_.rate() < -kStillRate || palindrome);
}

int PLAVFPlayerItem::cacheCapacity() const
{
    std::lock_guard lk(mutex_);
    return capacityLocked();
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
    if (budget_.leave(int(cache_.size()))) {
        cache_.clear();
        publishViewLocked();
    }
}

void PLAVFPlayerItem::publishViewLocked()
{
    auto view = std::make_shared<View>();
    view->entries.reserve(cache_.size());
    for (const auto& [pts, entry] : cache_)
        view->entries.push_back({pts, entry.coversUntil, entry.image});
    view->landingPending = landingPending_;
    view->landingFrom = landingFrom_;
    view->landingPts = landingPts_;
    view->landingSerial = landingSerial_;
    view_.publish(std::move(view));
    viewDirty_ = false;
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
    return {transport_.rate(), transport_.anchorTime(), transport_.anchorHost()};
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
        if (std::abs(target - transport_.itemTime(hostSeconds)) > 1.5 * frameDuration_) {
            landingPending_ = true;
            landingFrom_ = target;
            landingPts_ = -1;
            ++landingSerial_;
            publishViewLocked();
        }
        transport_.setAnchor(rate, timeSeconds, hostSeconds);
        shownTransport_.store(transport_);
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
        transport_.setLoop(startSeconds, endSeconds, mode);
        shownTransport_.store(transport_);
    }
    wake_.notify_all();
}

double PLAVFPlayerItem::rate() const
{
    std::lock_guard lk(mutex_);
    return transport_.rate();
}

double PLAVFPlayerItem::hostSecondsNow() const
{
    return settings_.hostSeconds ? settings_.hostSeconds() : PLHostTimeSecondsNow();
}


double PLAVFPlayerItem::itemTimeForHostTime(double hostSeconds) const
{
    return shownTransport_.load().itemTime(hostSeconds);
}

bool PLAVFPlayerItem::coveredLocked(double t) const
{
    const double eps = frameDuration_ * 0.01;
    auto it = cache_.upper_bound(t + eps);
    if (it == cache_.begin())
        return false;
    --it;
    return spans(it->second, t);
}

PLAVFPlayerItem::Frame PLAVFPlayerItem::newFrameForItemTime(double t)
{
    if (!std::isfinite(t))
        return {};
    const auto view = view_.borrow();
    const auto& entries = view->entries;
    const double eps = frameDuration_ * 0.01;
    t = std::clamp(t, 0.0, duration_);
    auto it = std::upper_bound(entries.begin(), entries.end(), t + eps,
                               [](double at, const ViewEntry& e) { return at < e.pts; });
    const ViewEntry* found = nullptr;
    if (it != entries.begin() && t + eps < std::prev(it)->coversUntil) {
        found = &*std::prev(it);
    } else if (view->landingPending && view->landingPts >= 0 && landedSerial_.load() < view->landingSerial
               && shownTransport_.load().rate() > kStillRate) {
        // No frame for the playhead: after a jump, the frame it lands on, unless the playhead has
        // left that behind meanwhile; then the decode thread finds another.
        const auto at = std::lower_bound(entries.begin(), entries.end(), view->landingPts,
                                         [](const ViewEntry& e, double pts) { return e.pts < pts; });
        if (at != entries.end() && at->pts == view->landingPts && landingDue(view->landingFrom, at->pts, t))
            found = &*at;
    }
    if (!found)
        return {};
    // Any frame handed out ends the landing of the jumps published so far.
    for (quint64 landed = landedSerial_.load(); landed < view->landingSerial;)
        if (landedSerial_.compare_exchange_weak(landed, view->landingSerial))
            break;
    if (lastVendedPts_.exchange(found->pts) == found->pts)
        return {};
    handedOut_.fetch_add(1, std::memory_order_relaxed);
    return {found->image, found->pts};
}

bool PLAVFPlayerItem::landingDue(double from, double pts, double playhead) const
{
    const double fd = frameDuration_, eps = fd * 0.01;
    const bool jumpsOwn = pts <= from + eps && pts + fd > from + eps;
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
    // A loop the cache holds whole is read ahead whole: the frames past the wrap are ready long
    // before it, however long the climb to the in point from its key frame.
    const bool wholeLoop = transport_.loopFits(playhead, capacity);
    const double loopLength = transport_.loopEnd() - transport_.loopStart();
    if (transport_.rate() > kStillRate) {
        double ahead = std::min(aheadForward * std::max(1.0, transport_.rate()), (capacity / 2) * fd);
        if (wholeLoop)
            ahead = std::max(ahead, loopLength);
        const double lo = skipTo_ >= 0 ? std::max(playhead, skipTo_) : playhead;
        double hi = std::min(lo + ahead, lastT);
        // Near a loop's wrap, the frames from the in point follow the ones up to the out point.
        double wrapLo = 0, wrapHi = 0;
        const bool wrap = transport_.pastWrap(playhead, ahead, &wrapLo, &wrapHi);
        if (transport_.inLoop(playhead))
            hi = std::min(hi, transport_.loopEnd() - eps);
        if (hi >= lo && firstMissing(lo, hi, fd, &m))
            plan = {true, m, m, hi};
        else if (wrap && firstMissing(wrapLo, wrapHi, fd, &m))
            plan = {true, m, m, wrapHi, true};
    } else if (transport_.rate() < -kStillRate) {
        // Refill only once the frames in hand run short, then a block below them, up to the
        // highest missing frame. The block reaches down as far as frames are in hand above it (a
        // few at the start, so that the first frames come soon), and on down to the key frame
        // before that: the decoder climbs from there anyway.
        // In a loop the frames below the in point are never shown: past it, the block below the
        // out point follows, within what the budget leaves there (a palindrome turns there instead).
        const double floor = transport_.inLoop(playhead) ? transport_.loopStart() : 0.0;
        double wrapLo = 0, wrapHi = 0;
        const double wrapReach = wholeLoop ? std::max(aheadReverse / 2, loopLength) : aheadReverse / 2;
        if (firstMissing(playhead, std::max(playhead - aheadReverse / 2, floor), -fd, &m)) {
            const double inHand = std::max(0.0, playhead - m);
            const double reach = std::min(aheadReverse / 2, inHand + 4 * fd);
            const double bottom = std::max(floor, playhead - aheadReverse);
            const double key = keyFrames_.atOrBefore(m - reach);
            // A block from a key frame below what the cache keeps decodes its first frames in vain:
            // from the next key frame up, when one lies within it, each group of pictures is
            // decoded once.
            double lo = std::isfinite(key) ? std::min(key, m - reach) : m - reach;
            if (std::isfinite(key) && key < bottom - eps) {
                const double next = keyFrames_.after(bottom - eps);
                if (std::isfinite(next) && next < m - eps)
                    lo = next;
            }
            lo = std::clamp(lo, bottom, m);
            double low = m;
            firstMissing(lo, m, fd, &low);
            plan = {true, low, low, m};
        } else if (transport_.pastWrap(playhead, wrapReach, &wrapLo, &wrapHi)
                   && firstMissing(wrapHi, wrapLo, -fd, &m)) {
            double roomLo = 0, roomHi = 0;
            transport_.pastWrap(playhead, std::max(aheadReverse, wrapReach), &roomLo, &roomHi);
            const double key = keyFrames_.atOrBefore(wrapLo);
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

double PLAVFPlayerItem::forwardCacheTopLocked(double playhead, int capacity) const
{
    return std::max(playhead, skipTo_) + (capacity / 2 + 2) * frameDuration_;
}

double PLAVFPlayerItem::stillCacheReach(int capacity) const
{
    return (capacity - 4) * frameDuration_;
}

void PLAVFPlayerItem::evictLocked(double playhead, double rate)
{
    const double fd = frameDuration_;
    const int capacity = capacityLocked();
    const double aheadReverse = stillCacheReach(capacity);
    double lo, hi;
    // Near a loop's wrap the frames past it stay too.
    double wrapLo = 0, wrapHi = 0;
    bool wrap = false;
    if (rate > kStillRate) {
        lo = playhead - 2 * fd;
        hi = forwardCacheTopLocked(playhead, capacity);
        wrap = transport_.pastWrap(playhead, (capacity / 2 + 2) * fd, &wrapLo, &wrapHi);
    } else if (rate < -kStillRate) {
        lo = playhead - aheadReverse - 2 * fd;
        hi = playhead + 2 * fd;
        wrap = transport_.pastWrap(playhead, aheadReverse + 2 * fd, &wrapLo, &wrapHi);
    } else {
        lo = playhead - aheadReverse;
        hi = playhead + aheadReverse;
    }
    // A palindrome keeps the frames its next leg starts on: those it just showed before the turn.
    double turnLo = 0, turnHi = 0;
    const bool turn = std::abs(rate) > kStillRate && transport_.pastTurn(playhead, capacity, &turnLo, &turnHi);
    // The frame after a jump stays until it is handed out.
    const auto isLanding = [this](double pts) { return landingPendingLocked() && landingPts_ >= 0 && pts == landingPts_; };
    // A loop that fits keeps all its frames; those outside it go first.
    const bool wholeLoop = std::abs(rate) > kStillRate && transport_.loopFits(playhead, capacity);
    const auto inWholeLoop = [&](const auto& it) {
        return wholeLoop && it->second.coversUntil > transport_.loopStart() && it->first < transport_.loopEnd();
    };
    // Still after a step forward, the frames ahead are the next steps' (the end of the stream hands
    // out a run of them at once): over the bound, those the playhead has left go first.
    const bool aheadFirst = std::abs(rate) <= kStillRate && transport_.heading() > 0;
    const auto leftBehind = [&](const auto& it) { return aheadFirst && it->first + fd <= playhead + fd * 0.01; };
    const size_t before = cache_.size();
    for (auto it = cache_.begin(); it != cache_.end();) {
        const bool pastWrap = wrap && it->second.coversUntil > wrapLo && it->first <= wrapHi + fd;
        const bool pastTurn = turn && it->second.coversUntil > turnLo && it->first < turnHi;
        if ((it->second.coversUntil <= lo || it->first > hi) && !pastWrap && !pastTurn && !isLanding(it->first)
            && !inWholeLoop(it))
            it = cache_.erase(it);
        else
            ++it;
    }
    while (int(cache_.size()) > capacity) {
        // The frame farthest from the playhead in the order of play goes first.
        auto farthest = cache_.end();
        double distance = -1;
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            const double d = transport_.playDistance(playhead, it->first, capacity) + (inWholeLoop(it) ? 0.0 : 1e6)
                             + (leftBehind(it) ? 1e3 : 0.0);
            if (d >= distance && !isLanding(it->first)) {   // on a tie the later, as before
                distance = d;
                farthest = it;
            }
        }
        if (farthest == cache_.end())
            break;
        cache_.erase(farthest);
    }
    if (before != cache_.size())
        viewDirty_ = true;
    budget_.framesDropped(int(before - cache_.size()));
}

void PLAVFPlayerItem::run()
{
    double stuckNeed = -1;
    quint64 stuckGeneration = ~quint64(0);
    auto stuckSince = std::chrono::steady_clock::now();
    for (;;) {
        if (fileWatch_.lookDue() && fileWatch_.fileWasOverwritten()) {
            reportFileChanged();
            return;
        }
        const double now = hostSecondsNow();
        pace_.noteClock(now);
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
            const double unclamped = transport_.unwrappedTime(now);
            const double playhead = transport_.itemTime(now);
            if (transport_.rate() > kStillRate && !endReported_ && unclamped >= duration_) {
                endReported_ = true;
                endHandler = didPlayToEnd_;
            }
            const double eps = frameDuration_ * 0.01;
            // A new anchor that leaves the playhead short of the key frame, in the same group of
            // pictures and before any out point, with the decoder still slower than the playhead,
            // keeps the skip and the frames kept from there.
            if (skipTo_ >= 0 && generation != skipGeneration_ && transport_.rate() > kStillRate && playhead < skipTo_ - eps
                && keyFrames_.after(playhead) >= skipTo_ - eps
                && !(transport_.inLoop(playhead) && skipTo_ >= transport_.loopEnd() - eps)
                && (decoderSlowerLocked() || skipForFalling_))
                skipGeneration_ = generation;
            // Reached, or the transport moved the playhead, or the clock stands still (a hand-moved
            // one that jumped): then the playhead waits for the decoder, which climbs to it.
            if (skipTo_ >= 0 && (generation != skipGeneration_ || !(transport_.rate() > kStillRate) || playhead >= skipTo_ - eps
                                 || pace_.clockStill()))
                skipTo_ = -1;
            evictLocked(playhead, transport_.rate());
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
                        PLAVFDecodeBudget::noteFellBehind(budget_.itemsSharing());
                }
            }
            if (landingPendingLocked() && transport_.rate() > kStillRate && (skipTo_ >= 0 || decoderSlowerLocked())) {
                const double landedOn = landingPts_;
                if (landingPts_ >= 0 && !landingDueLocked(landingPts_, playhead))
                    landingPts_ = -1;   // left behind: it would show a time the playhead has passed
                // The frames a jump lands on may be in hand already: the one at its time, or the
                // key frame a skip goes to.
                auto it = cache_.upper_bound(landingFrom_ + eps);
                if (landingPts_ < 0) {
                    if (it != cache_.begin() && spans(std::prev(it)->second, landingFrom_)
                        && landingDueLocked(std::prev(it)->first, playhead))
                        landingPts_ = std::prev(it)->first;
                    else if (skipTo_ >= 0 && cache_.count(skipTo_) && landingDueLocked(skipTo_, playhead))
                        landingPts_ = skipTo_;
                }
                if (landingPts_ != landedOn)
                    viewDirty_ = true;
            }
            if (viewDirty_)
                publishViewLocked();
            if (transport_.rate() < -kStillRate) {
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
                pace_.clearMark();   // a wait is no decoding time
                // Playing, a quarter frame of the host clock: of a clock that runs faster than the
                // wall (a hand-moved one, moved on as fast as frames show) a quarter frame passes sooner.
                const bool still = std::abs(transport_.rate()) <= kStillRate;
                const double pace = std::max(1.0, pace_.clockPace() * std::abs(transport_.rate()));
                const auto wait = still ? std::chrono::microseconds(50000)
                                        : std::chrono::microseconds(std::clamp(int(frameDuration_ * 250000 / pace), 250, 10000));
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
        const bool sequential = inBlock
                                || (skipping ? keyFrames_.seekLandsBehind(plan.need, decoderAt())
                                             : keyFrames_.decodesOnTo(plan.need, decoderAt()));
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
        if (!ok && fileWatch_.fileWasOverwritten()) {
            reportFileChanged();
            return;
        }
        PLAVFDecodeBudget::noteMaybeWithin();
        const auto wait = fileWatch_.noteDecodeResult(ok || atEnd_);
        if (wait.count() > 0) {
            pace_.clearMark();
            std::unique_lock lk(mutex_);
            wake_.wait_for(lk, wait, [&] { return stopping_; });
        }
    }
}

QByteArray PLAVFPlayerItem::noteStallLocked(double playhead, const Plan& plan, double stuckNeed, bool stuck)
{
    // A still clock (or one a caller holds by hand) waits for the decoder, and a skip ahead shows
    // the last picture until the playhead reaches the key frame: both by design.
    const bool held = std::abs(transport_.rate()) <= kStillRate || pace_.clockStill() || skipTo_ >= 0 || coveredLocked(playhead);
    if (!stallLog_.due(held))
        return {};
    PLAVFStallLog::State s;
    s.frameDuration = frameDuration_;
    s.playhead = playhead;
    s.transport = transport_;
    s.cached = int(cache_.size());
    if (!cache_.empty())
        s.cache = {true, cache_.begin()->first, cache_.rbegin()->first, false};
    s.block = {block_.active, block_.lo, block_.hi, block_.pastWrap};
    s.blockOld = block_.generation != anchorGeneration_;
    s.plan = {plan.work, plan.keepLo, plan.keepHi, plan.pastWrap};
    s.need = plan.need;
    s.decoder = decoderAt();
    s.seekOld = lastSeekGeneration_ != anchorGeneration_;
    s.stuck = stuck;
    s.stuckNeed = stuckNeed;
    return PLAVFStallLog::line(s);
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
    PLLog("\t\tmovie file changed while playing: %s",
          PLLogBoundedPath(PLNativeFileName::decode(fileWatch_.nativePath())).constData());
    if (handler)
        handler();
}

bool PLAVFPlayerItem::fallingBehindLocked(double behind)
{
    const auto now = std::chrono::steady_clock::now();
    BehindMark& m = behindMark_;
    if (!m.set || m.generation != anchorGeneration_ || behind < m.behind) {
        m = {true, behind, now, anchorGeneration_};
        return false;
    }
    // A quarter second lost over a third of a second or more: the decoder makes pictures slower than the movie
    // plays by a margin no start-up of its threads explains.
    return behind - m.behind >= kFallingBehindSeconds && now - m.wall >= kFallingBehindWindow;
}

double PLAVFPlayerItem::skipTargetLocked(double playhead, bool* slower)
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const double fd = frameDuration_, eps = fd * 0.01;
    if (!(transport_.rate() > kStillRate) || atEnd_)
        return kNone;
    // The time of the next picture the decoder gives: on from the last, or (climbing after a
    // seek) from the key frame the seek landed on.
    double next = 0;
    if (haveDecoded_) {
        next = lastDecodedPts_ + fd;
    } else if (positioned_) {
        const double key = keyFrames_.atOrBefore(lastSeekNeed_);
        next = std::isfinite(key) ? key : lastSeekNeed_;
    } else {
        return kNone;
    }
    const double behind = playhead - next;
    // Where the playhead stands once that picture is out, a picture's time from now: past the end
    // of its frame, a decoder slower than the playhead never catches up again; decoding on just
    // behind it, it hands out only pictures the display has passed, and the layer shows nothing.
    // A decoder still ahead of the playhead shows what it makes until the playhead reaches it:
    // judged late there, on a landing that barely led the playhead, a layer whose pace had been
    // measured low skipped again at once, showed a few frames a second and stayed measured low.
    const double speed = pace_.decodeSpeed(fd);
    const double playheadPace = transport_.rate() * std::min(1.0, pace_.clockPace());
    const double arrival = speed > 0 ? std::min(kArrivalLeadLimit, fd / speed) * playheadPace : 0.0;
    const bool late = speed > 0 && speed < playheadPace && behind >= 0 && behind + arrival >= fd;
    if (behind < 2 * fd && !late) {
        behindMark_.set = false;
        return kNone;
    }
    // Only once the decoder's own pictures come: before them its threads fill (the key frame's
    // picture after a seek comes at once, before they have).
    const bool falling = picturesSinceSeek_ >= 2 && fallingBehindLocked(behind);
    // A key frame nearer than a seek takes to give its first picture would be passed before it
    // shows: the one after it then, so that the skip lands.
    const double lead = std::min(1.0, kSkipLeadFactor * seekLatency_) * transport_.rate();
    const double key = keyFrames_.after(playhead + lead);
    if (!std::isfinite(key) || key <= next + eps || key >= duration_ - eps)
        return kNone;
    // Past the out point the playhead never comes: the layer would show nothing until the wrap.
    if (transport_.inLoop(playhead) && key >= transport_.loopEnd() - eps)
        return kNone;
    // Media seconds decoded a wall second. A decoder slower than the playhead never reaches it:
    // every picture it makes behind it is wasted, and the layer would freeze. Barely faster counts
    // as slower: its estimate is rough, and it would catch up only after seconds of showing
    // nothing. A decoder that keeps up decodes on (or climbs), as when the transport jumps.
    // The playhead's pace is the host clock's: a clock moved by hand that stands still leaves the
    // decoder all the time it needs, however slow.
    const bool judgedSlower = decoderSlowerLocked();
    // While the process is over budget, a decoder that reached its playhead since its last seek
    // and anchor and fell behind it again skips too, however fast it seems: behind the playhead its
    // pictures are not uploaded and come quick, so that it looks faster than it shows; decoding
    // on, it takes the turns the skipping layers leave while they wait for their key frames, and
    // shows its own layer little. A climb to a jump's target is left to climb, and a key frame far
    // ahead is not skipped to: the hold would cost the layer more than it wins.
    const bool behindOverBudget = reachedGeneration_ == anchorGeneration_ && PLAVFDecodeBudget::over()
                                  && behind >= 2 * fd && key - playhead <= kOverBudgetSkipReach * transport_.rate();
    if (!judgedSlower && !falling && !behindOverBudget)
        return kNone;
    // A skip for lost ground outlives new anchors as one for a slower decoder does: the pace
    // estimate may not have judged the decoder yet.
    skipForFalling_ = !judgedSlower;
    *slower = true;
    behindMark_.set = false;
    return key;
}

bool PLAVFPlayerItem::decoderSlowerLocked() const
{
    const double fd = frameDuration_;
    const double speed = pace_.decodeSpeed(fd);
    const double playheadSpeed = transport_.rate() * std::min(1.0, pace_.clockPace());
    return speed > 0 && playheadSpeed >= kStillRate && speed <= playheadSpeed * 1.25;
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
    pace_.clearMark();   // the decoder's threads fill again before the next picture
    behindMark_.set = false;   // the climb from the key frame is judged afresh
    seekWall_ = std::chrono::steady_clock::now();
    timingSeek_ = true;
    haveDecoded_ = false;
    picturesSinceSeek_ = 0;
    reachedGeneration_ = ~quint64(0);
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
            // End of file, or a read that failed: what the decoder holds is all there is, and
            // comes out at once (a frame-threaded decoder holds a picture per thread). Playing
            // forward, or still after a step forward, those past the plan that the cache keeps
            // are kept too: the decoder gives them again only from their key frame, which it
            // would seek back to as the playhead reaches them.
            Plan end = plan;
            if (!plan.pastWrap) {
                std::lock_guard lk(mutex_);
                const double playhead = transport_.itemTime(hostSecondsNow());
                const double eps = frameDuration_ * 0.01;
                if (transport_.rate() > kStillRate) {
                    double top = forwardCacheTopLocked(playhead, capacityLocked()) - frameDuration_;
                    if (transport_.inLoop(playhead))
                        top = std::min(top, transport_.loopEnd() - eps);
                    end.keepHi = std::max(plan.keepHi, top);
                } else if (std::abs(transport_.rate()) <= kStillRate && transport_.heading() > 0) {
                    double top = playhead + stillCacheReach(capacityLocked());
                    // Short of the out point by more than the hair a kept frame may lie past the top.
                    if (transport_.withinPoints(playhead))
                        top = std::min(top, transport_.loopEnd() - 2 * eps);
                    end.keepHi = std::max(plan.keepHi, top);
                }
            }
            const auto endSink = [&](PLAVFVideoOutput::Picture& p) { keepPicture(p.ptsSeconds, p.upload, end); };
            output_->decodePacket(nullptr, endSink);
            atEnd_ = true;
            std::lock_guard lk(mutex_);
            if (haveDecoded_) {
                auto it = cache_.find(lastDecodedPts_);
                if (it != cache_.end() && it->second.coversUntil < duration_ + frameDuration_) {
                    it->second.coversUntil = duration_ + frameDuration_;
                    publishViewLocked();
                }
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
    // The first picture after a seek, the key frame's, comes at once; the next only once the
    // decoder's threads have filled, which on a busy machine takes a while: that wait is no pace,
    // which is timed from the next picture on.
    if (picturesSinceSeek_ < 2)
        ++picturesSinceSeek_;
    if (picturesSinceSeek_ > 1)
        pace_.notePicture();
    if (timingSeek_) {
        const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - seekWall_).count();
        seekLatency_ = seekLatency_ > 0 ? 0.7 * seekLatency_ + 0.3 * latency : latency;
        timingSeek_ = false;
    }
    // The first frame from a jump's new time on when the decoder skips or cannot catch up with
    // the playhead (one that can shows the playhead's frame soon): the jump's own frame, the
    // playhead past it or not, or one the playhead has not left (a skip's key frame ahead). One
    // that came before the decoder was judged slow, or fell behind before it was handed out,
    // gives way to the next that may land, so that the layer does not freeze while it climbs.
    const auto landsHere = [&] {
        if (!landingPendingLocked() || !(transport_.rate() > kStillRate) || pts + fd <= landingFrom_ + eps
            || !(skipTo_ >= 0 || decoderSlowerLocked()))
            return false;
        const double playhead = transport_.itemTime(hostSecondsNow());
        return landingDueLocked(pts, playhead) && (landingPts_ < 0 || !landingDueLocked(landingPts_, playhead));
    };
    // Every frame whose span reaches into the plan's: its first time may lie a hair before the end
    // of a frame, which the decoder would otherwise pass without keeping and then seek back for.
    const bool planned = pts + fd > plan.keepLo && pts <= plan.keepHi + eps;
    bool wanted = planned;
    bool cached = false;
    {
        std::lock_guard lk(mutex_);
        cached = cache_.count(pts) != 0;
        // A loop the cache holds whole keeps every frame of it that comes by, also one the plan
        // passed over (just above a reverse playhead), which it would otherwise seek back for.
        const double playhead = transport_.itemTime(hostSecondsNow());
        const bool inWholeLoop = transport_.loopFits(playhead, capacityLocked()) && pts + fd > transport_.loopStart() + eps
                                 && pts < transport_.loopEnd() - eps;
        wanted = wanted || inWholeLoop || landsHere();
    }
    std::shared_ptr<PLMTLTextureImage> image;
    if (wanted && !cached && upload)
        image = upload();   // outside the lock: the display thread never waits for an upload
    std::lock_guard lk(mutex_);
    if (planned && image && !plan.pastWrap && pts + fd > transport_.itemTime(hostSecondsNow()) + eps)
        reachedGeneration_ = anchorGeneration_;
    if (haveDecoded_ && lastDecodedPts_ < pts) {
        auto prev = cache_.find(lastDecodedPts_);
        if (prev != cache_.end() && prev->second.coversUntil != pts) {
            prev->second.coversUntil = pts;
            viewDirty_ = true;
        }
    }
    if (image) {
        const bool added = cache_.insert_or_assign(pts, Entry{std::move(image), pts + fd}).second;
        if (added)
            budget_.framesAdded(1);
        viewDirty_ = true;
    }
    if (landsHere() && cache_.count(pts) != 0 && landingPts_ != pts) {
        landingPts_ = pts;
        viewDirty_ = true;
    }
    if (!haveDecoded_ || pts > lastDecodedPts_)
        lastDecodedPts_ = pts;
    haveDecoded_ = true;
    evictLocked(transport_.itemTime(hostSecondsNow()), transport_.rate());
    if (viewDirty_)
        publishViewLocked();
}
