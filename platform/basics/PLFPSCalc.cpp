/*
 * Turns a sliding window of frame times into a mean rate, its nearest common rate and the most
 * frequent common rate. Both ways of adding a frame end in append, which restarts the window when
 * the kind of time changes, trims it and runs a handler that has come due. The figures are not
 * cached: calculateMeanFPS derives them from the window on each call, with -1 standing for one
 * that cannot be given.
 */
#include "platform/basics/PLFPSCalc.h"

#include <cmath>

const QList<double>& PLCommonFPSTable()
{
    static const QList<double> table = {1, 2, 2.5, 5, 7.5, 10, 12, 12.5, 20, 24, 25, 30000.0 / 1001.0,
                                        30, 48, 50, 60000.0 / 1001.0, 60, 100, 120};
    return table;
}

double NearestCommonFPS(double fps)
{
    // Written as a negation so that NaN, which fails every comparison, is turned away too.
    if (!(fps > 0))
        return -1;
    // A rate further than this from every table entry, infinity included, leaves the result at -1.
    double best = 9999999;
    double result = -1;
    for (double rate : PLCommonFPSTable()) {
        const double d = std::fabs(fps - rate);
        if (d < best) {
            best = d;
            result = rate;
        }
    }
    return result;
}

PLFPSCalc::PLFPSCalc(PLTimeClock clock) : clock_(clock ? std::move(clock) : PLTimeClock(&PLHostTimeNow)) {}

std::shared_ptr<PLFPSCalc> PLFPSCalc::create(PLTimeClock clock)
{
    return std::make_shared<PLFPSCalc>(std::move(clock));
}

void PLFPSCalc::addFrameTimeNow()
{
    append(clock_(), false);
}

void PLFPSCalc::addFrameTime(const PLTime& time)
{
    if (!time.isValid())
        return;
    append(time, true);
}

void PLFPSCalc::append(const PLTime& time, bool userProvided)
{
    // Filled under the lock but called after it: std::mutex is not recursive, so a handler that
    // reads fps() would otherwise deadlock.
    Handler due;
    {
        std::lock_guard g(lock_);
        // Host times and caller times need not share an origin, so an interval from one kind to
        // the other would mean nothing.
        if (usingUserProvidedTimes_ != userProvided) {
            timeVals_.clear();
            usingUserProvidedTimes_ = userProvided;
        }
        if (time.isValid())
            timeVals_.append(time);
        while (timeVals_.size() > kMaxTimes)
            timeVals_.removeFirst();
        // The deadline is compared with the clock, not with the frame's own time, which may be the
        // caller's. The exchange empties handler_ first, so the handler runs once and may register
        // a successor.
        if (handler_ && clock_().seconds() >= handlerExecutionTime_)
            due = std::exchange(handler_, nullptr);
    }
    if (due)
        due(*this);
}

void PLFPSCalc::resetTimes()
{
    std::lock_guard g(lock_);
    timeVals_.clear();
    handler_ = nullptr;
}

void PLFPSCalc::collectDataFor(double seconds, Handler handler)
{
    // NaN and infinity count as no wait, which makes the handler due at the next frame.
    const double wait = std::isfinite(seconds) ? std::fabs(seconds) : 0.0;
    std::lock_guard g(lock_);
    handlerExecutionTime_ = clock_().seconds() + wait;
    // Replaces a handler still pending, which then never runs.
    handler_ = std::move(handler);
}

bool PLFPSCalc::calculateMeanFPS(double* meanFPS, double* nearestCommonMeanFPS, double* modeCommonFPS) const
{
    double mean = -1, nearest = -1, mode = -1;
    {
        std::lock_guard g(lock_);
        if (timeVals_.size() >= 2) {
            QList<PLTime> intervals;
            intervals.reserve(timeVals_.size() - 1);
            PLTime total = PLTime::make(0, timeVals_.first().timescale);
            for (qsizetype i = 1; i < timeVals_.size(); ++i) {
                const PLTime d = timeVals_[i] - timeVals_[i - 1];
                intervals.append(d);
                total = total + d;
            }
            // Frames stamped out of order or all at one instant give no rate (not an infinite one).
            if (total.isValid() && total.value > 0) {
                // count / total, as one division of exact integers, so equal intervals give
                // exactly their own rate.
                mean = double(intervals.size()) * double(total.timescale) / double(total.value);
                nearest = NearestCommonFPS(mean);

                QList<double> rates;
                rates.reserve(intervals.size());
                double sumSq = 0;
                for (const PLTime& d : intervals) {
                    const double r = d.isValid() ? double(d.timescale) / double(d.value) : -1.0;
                    rates.append(r);
                    sumSq += (r - mean) * (r - mean);
                }
                // The spread is taken around the mean from above, which is count over total time
                // and not the average of these rates.
                const double s = std::sqrt(sumSq / double(rates.size()));
                QList<double> near;
                // The bounds are strict: perfectly even frames have a spread of 0, so no rate
                // qualifies and mode stays -1.
                for (double r : rates)
                    if (mean - s < r && r < mean + s)
                        near.append(r > 0 ? NearestCommonFPS(r) : -1.0);
                // Most frequent value; among equally frequent ones the first seen.
                int bestCount = 0;
                for (qsizetype i = 0; i < near.size(); ++i) {
                    const int c = int(near.count(near[i]));
                    if (c > bestCount) {
                        bestCount = c;
                        mode = near[i];
                    }
                }
            }
        }
    }
    bool ok = true;
    // A null pointer leaves ok alone, so a caller who asks only for the mean succeeds even when
    // there is no mode.
    auto put = [&ok](double* out, double v) {
        if (!out)
            return;
        if (v == -1)
            ok = false;
        else
            *out = v;
    };
    put(meanFPS, mean);
    put(nearestCommonMeanFPS, nearest);
    put(modeCommonFPS, mode);
    return ok;
}

double PLFPSCalc::fps() const
{
    double m = -1;
    return calculateMeanFPS(&m, nullptr, nullptr) ? m : -1;
}

double PLFPSCalc::nearestCommonFPS() const
{
    double n = -1;
    return calculateMeanFPS(nullptr, &n, nullptr) ? n : -1;
}
