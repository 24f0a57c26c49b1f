#pragma once
// Frame-rate converter: objects (frames) arrive at one rate ("ingest") and are taken at another
// ("vend"); objects are repeated or dropped evenly, and the converter adapts to jitter, drift and a
// mis-stated source rate. With either rate unknown (0) it passes the newest object straight through.
// Any thread: ingest on a capture thread, vend on a render thread. Passing straight through (no
// vend rate measured), vending neither locks nor allocates. Lock order: the converter's lock
// before a meter's; meters are fed outside the converter's lock. Made only through create(), so
// that a rate detection running for 3 s can hold the converter weakly.
#include "platform/basics/PLFPSCalc.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class PLFPSSmooth : public std::enable_shared_from_this<PLFPSSmooth> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int kMaxQueued = 5;
    using Object = std::shared_ptr<void>;

    // The clock gives host time (the monotonic clock when empty).
    static std::shared_ptr<PLFPSSmooth> create(PLTimeClock clock = {});
    PLFPSSmooth(Key, PLTimeClock clock);

    void ingestObject(Object object);   // null is ignored
    Object vendObject();                // null only before the first object
    void resetStream();

    // Rates in frames per second; 0, negative or not finite means unknown.
    void setIngestFPS(double fps);
    double ingestFPS() const;
    void setVendFPS(double fps);
    double vendFPS() const;

    // Measure the arrival (or the pull) rate over the next 3 s and adopt its nearest common rate.
    void autoDetectIngestFPS();
    void autoDetectVendFPS();

private:
    void _enterRefill();                // under lock_
    void _updatePassThrough();          // under lock_, after a change of a rate or the vend meter
    void _readMeasuredIngestFPS();      // under lock_
    void _seedIngestFPS(double fps);
    double sourceFPS() const { return measuredIngestFPS_ > 0 ? measuredIngestFPS_ : ingestFPS_; }
    // Fixed ring, so vending never allocates.
    qsizetype queued() const { return count_; }
    const Object& queuedAt(qsizetype i) const { return ring_[(head_ + i) % kMaxQueued]; }
    void pushBack(Object o);
    Object popFront();
    void clearQueue();

    PLTimeClock clock_;
    mutable std::mutex lock_;   // every field below
    bool waitingToRefill_ = false;
    std::array<Object, kMaxQueued> ring_;
    qsizetype head_ = 0;
    qsizetype count_ = 0;
    std::atomic<Object> onDeck_;   // written under lock_; read without it when passing through
    std::atomic<bool> passThrough_{false};
    std::shared_ptr<PLFPSCalc> ingestFPSCalc_;
    // Measures the rate for kDetectSeconds, then hands the nearest common rate to `apply`; the
    // meter is kept in `slot` until then.
    void detectFPS(std::shared_ptr<PLFPSCalc> PLFPSSmooth::*slot, void (*apply)(PLFPSSmooth&, double));
    std::shared_ptr<PLFPSCalc> seedFPSCalc_;
    std::shared_ptr<PLFPSCalc> vendFPSCalc_;
    double ingestFPS_ = 30;
    double vendFPS_ = 0;
    double measuredIngestFPS_ = 0;
    double setAsideIngestFPS_ = 0;
    double frameCredit_ = 0;
    PLTime lastPullTime_;
    double meanPullInterval_ = 0;
    qint32 pullsOffCadenceCount_ = 0;
    quint64 driftAdvanceCount_ = 0;
    double driftDepthSum_ = 0;
};
