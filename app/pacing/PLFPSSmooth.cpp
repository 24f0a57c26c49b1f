/*
 * Evens out the step from an ingest rate to a vend rate with a short queue, a frame credit and an
 * on-deck object that is repeated until the next one is due. Ingesting fills the queue; a vend
 * turns the time since the last pull into credit and moves that many whole objects on deck.
 * Streaming starts once a refill has two objects queued, and an empty queue starts a new refill.
 * While either rate is 0, ingested objects skip the queue and go straight on deck.
 */
#include "app/pacing/PLFPSSmooth.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDetectSeconds = 3.0;

// Turns NaN, infinity and negatives into 0, so that callers can test for an unknown rate with <=
// 0, a test NaN would slip through.
double cleanRate(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0.0;
}
} // namespace

std::shared_ptr<PLFPSSmooth> PLFPSSmooth::create(PLTimeClock clock)
{
    return std::make_shared<PLFPSSmooth>(Key{}, std::move(clock));
}

PLFPSSmooth::PLFPSSmooth(Key, PLTimeClock clock)
    : clock_(clock ? std::move(clock) : PLTimeClock(&PLHostTimeNow))
{
    ingestFPSCalc_ = PLFPSCalc::create(clock_);
    std::lock_guard g(lock_);
    _enterRefill();
    _updatePassThrough();
}

void PLFPSSmooth::pushBack(Object o)
{
    if (count_ == kMaxQueued)
        popFront();   // the oldest makes room
    ring_[(head_ + count_) % kMaxQueued] = std::move(o);
    ++count_;
}

// Needs count_ > 0. Moving the object out empties its slot, so the ring does not keep it alive.
PLFPSSmooth::Object PLFPSSmooth::popFront()
{
    Object o = std::move(ring_[head_]);
    head_ = (head_ + 1) % kMaxQueued;
    --count_;
    return o;
}

void PLFPSSmooth::clearQueue()
{
    while (count_ > 0)
        popFront();
    head_ = 0;
}

void PLFPSSmooth::ingestObject(Object object)
{
    if (!object)
        return;
    // This copy keeps the meter alive if its completion clears the slot, and lets it be fed
    // without lock_, which the completion takes itself.
    std::shared_ptr<PLFPSCalc> seed;
    {
        std::lock_guard g(lock_);
        seed = seedFPSCalc_;
    }
    ingestFPSCalc_->addFrameTimeNow();
    if (seed)
        seed->addFrameTimeNow();

    std::lock_guard g(lock_);
    if (ingestFPS_ <= 0 || vendFPS_ <= 0) {
        waitingToRefill_ = false;
        onDeck_.store(std::move(object));
        return;
    }
    pushBack(std::move(object));
}

PLFPSSmooth::Object PLFPSSmooth::vendObject()
{
    // Passing straight through (a camera's usual case) the newest object is all there is to vend.
    if (passThrough_.load(std::memory_order_acquire))
        return onDeck_.load();
    std::shared_ptr<PLFPSCalc> vendMeter;
    {
        std::lock_guard g(lock_);
        vendMeter = vendFPSCalc_;
    }
    if (vendMeter)
        vendMeter->addFrameTimeNow();

    // The rates are read afresh here, since a vend detection that just finished may have changed
    // them.
    std::lock_guard g(lock_);
    if (ingestFPS_ <= 0 || vendFPS_ <= 0)
        return onDeck_.load();

    if (waitingToRefill_) {
        if (!onDeck_.load() && queued() > 0)
            onDeck_.store(queuedAt(0));   // shown while refilling; stays queued
        if (queued() >= 2) {
            waitingToRefill_ = false;
            _readMeasuredIngestFPS();
        }
        return onDeck_.load();
    }

    const PLTime now = clock_();
    const double R = sourceFPS();
    if (lastPullTime_.isValid()) {
        const double dt = (now - lastPullTime_).seconds();
        if (meanPullInterval_ <= 0 && dt > 0)
            meanPullInterval_ = dt;
        if (meanPullInterval_ > 0 && std::isfinite(dt)) {
            // Whole intervals are credited, which keeps pull jitter out of the cadence. With a
            // mean of 20 ms, a pull after 48 ms rounds 2.4 to 2 and earns 2 * 0.020 * 30 = 1.2
            // frames at 30 fps.
            const double k = std::round(dt / meanPullInterval_);   // half away from zero
            const double h = std::clamp(k, 0.0, 3.0);
            frameCredit_ += meanPullInterval_ * h * R;
            pullsOffCadenceCount_ = (h == 1.0) ? 0 : pullsOffCadenceCount_ + 1;
            // Eight off-cadence pulls in a row count as a new cadence, so the mean jumps to the
            // latest interval instead of creeping there.
            if (pullsOffCadenceCount_ >= 8) {
                meanPullInterval_ = dt;
                pullsOffCadenceCount_ = 0;
            } else if (k <= 3 && dt > 0) {
                // k is unclamped, so a gap of over three intervals leaves the mean alone. A 48 ms
                // pull counts as 48 / 2 = 24 ms and moves a 20 ms mean to 20.125.
                meanPullInterval_ += (dt / std::max(h, 1.0) - meanPullInterval_) / 32.0;
            }
        }
    } else {
        // The first pull after a refill has no interval to measure. Going from 30 to 60 fps it
        // adds 0.5 to the initial 0.5, so one object is due.
        frameCredit_ += R / vendFPS_;
    }
    lastPullTime_ = now;
    // Credit beyond the queue is dropped: 3.5 with two queued becomes 2, so a shortage is not made
    // up later.
    if (frameCredit_ > double(queued()))
        frameCredit_ = double(queued());

    const double n = std::floor(frameCredit_);
    if (n > 0) {
        frameCredit_ -= n;
        for (int i = 0; i < int(n); ++i) {
            if (queued() > 0)
                onDeck_.store(popFront());
            driftDepthSum_ += double(queued());
            ++driftAdvanceCount_;
        }
        // About once per second of source frames, the mean queue depth corrects drift by one frame
        // of credit. Credit may turn negative, which repeats the on-deck object until it recovers.
        if (driftAdvanceCount_ >= quint64(std::max(std::round(R), 1.0))) {
            const double meanDepth = driftDepthSum_ / double(driftAdvanceCount_);
            if (meanDepth > 3)
                frameCredit_ += 1;
            else if (meanDepth < 1)
                frameCredit_ -= 1;
            driftAdvanceCount_ = 0;
            driftDepthSum_ = 0;
            _readMeasuredIngestFPS();
        }
    }
    if (queued() == 0)
        _enterRefill();
    return onDeck_.load();
}

void PLFPSSmooth::resetStream()
{
    std::lock_guard g(lock_);
    _enterRefill();
}

// Needs lock_ held. The newest queued object goes on deck before the queue is emptied, so vends
// can repeat it during the refill. meanPullInterval_ is kept.
void PLFPSSmooth::_enterRefill()
{
    if (queued() > 0)
        onDeck_.store(queuedAt(queued() - 1));
    clearQueue();
    waitingToRefill_ = true;
    frameCredit_ = 0.5;
    lastPullTime_ = PLTime::invalid();
    driftAdvanceCount_ = 0;
    driftDepthSum_ = 0;
    ingestFPSCalc_->resetTimes();
}

void PLFPSSmooth::_readMeasuredIngestFPS()
{
    const double m = ingestFPSCalc_->fps();
    if (!std::isfinite(m) || m <= 0)
        return;
    const double R = sourceFPS();
    // With R = 30 a reading of 70 is set aside; a following 65 lies between 35 and 140 and is
    // adopted.
    if (R > 0 && (m > 2 * R || m < R / 2)) {
        // An outlier counts only when the next reading confirms it.
        const double a = setAsideIngestFPS_;
        if (a > 0 && m >= a / 2 && m <= 2 * a) {
            measuredIngestFPS_ = m;
            setAsideIngestFPS_ = 0;
        } else {
            setAsideIngestFPS_ = m;
        }
        return;
    }
    measuredIngestFPS_ = m;
    setAsideIngestFPS_ = 0;
}

void PLFPSSmooth::setIngestFPS(double fps)
{
    const double v = cleanRate(fps);
    std::lock_guard g(lock_);
    seedFPSCalc_.reset();
    const double old = ingestFPS_;
    if (v != old) {
        ingestFPS_ = v;
        measuredIngestFPS_ = 0;
        setAsideIngestFPS_ = 0;
        ingestFPSCalc_->resetTimes();
    }
    if ((v <= 0) != (old <= 0))
        _enterRefill();
    _updatePassThrough();
}

double PLFPSSmooth::ingestFPS() const
{
    std::lock_guard g(lock_);
    return ingestFPS_;
}

void PLFPSSmooth::setVendFPS(double fps)
{
    const double v = cleanRate(fps);
    std::lock_guard g(lock_);
    vendFPSCalc_.reset();
    const double old = vendFPS_;
    vendFPS_ = v;
    if ((v <= 0) != (old <= 0))
        _enterRefill();
    _updatePassThrough();
}

void PLFPSSmooth::_updatePassThrough()
{
    passThrough_.store((ingestFPS_ <= 0 || vendFPS_ <= 0) && !vendFPSCalc_, std::memory_order_release);
}

double PLFPSSmooth::vendFPS() const
{
    std::lock_guard g(lock_);
    return vendFPS_;
}

void PLFPSSmooth::_seedIngestFPS(double fps)
{
    std::lock_guard g(lock_);
    seedFPSCalc_.reset();
    if (fps > 0 && ingestFPS_ > 0)
        ingestFPS_ = fps;
    _updatePassThrough();
}

void PLFPSSmooth::autoDetectIngestFPS()
{
    detectFPS(&PLFPSSmooth::seedFPSCalc_, [](PLFPSSmooth& self, double fps) { self._seedIngestFPS(fps); });
}

void PLFPSSmooth::autoDetectVendFPS()
{
    detectFPS(&PLFPSSmooth::vendFPSCalc_, [](PLFPSSmooth& self, double fps) { self.setVendFPS(fps); });
}

void PLFPSSmooth::detectFPS(std::shared_ptr<PLFPSCalc> PLFPSSmooth::*slot, void (*apply)(PLFPSSmooth&, double))
{
    auto meter = PLFPSCalc::create(clock_);
    // The converter holds the meter, so a strong pointer in the meter's callback would close an
    // ownership cycle.
    std::weak_ptr<PLFPSSmooth> weak = weak_from_this();
    meter->collectDataFor(kDetectSeconds, [weak, apply](PLFPSCalc& calc) {
        auto self = weak.lock();
        if (!self)
            return;
        double mean, nearest, mode;
        if (calc.calculateMeanFPS(&mean, &nearest, &mode))
            apply(*self, nearest);
        else
            PLLog("**** ERR: unable to calculate FPS");
    });
    std::lock_guard g(lock_);
    this->*slot = std::move(meter);
    _updatePassThrough();   // a vend meter counts every pull
}
