/*
 * Keeps four stage times as independent atomics and two effect arrays as shared pointers under
 * editLock_. The time setters take no lock, while copying, clearing and array access do. Copies
 * share the arrays, so a change made inside an array shows in both descriptors, whereas setting a
 * new pointer affects one.
 */
#include "app/canvas/LayerTimingDescriptor.h"

// The members first take their defaults, then assignment replaces them with the source's values.
LayerTimingDescriptor::LayerTimingDescriptor(const LayerTimingDescriptor& other)
{
    *this = other;
}

LayerTimingDescriptor& LayerTimingDescriptor::operator=(const LayerTimingDescriptor& other)
{
    if (this == &other)
        return *this;
    // These locals carry the values from one lock to the other. The two locks are never held
    // together, so two threads assigning a pair of descriptors to each other cannot deadlock.
    double t, s, f, total;
    std::shared_ptr<QStringList> names;
    std::shared_ptr<QList<double>> times;
    {
        std::lock_guard g(other.editLock_);
        t = other.targetTime();
        s = other.sourceTime();
        f = other.fxTime();
        total = other.totalTime();
        names = other.fxNames_;
        times = other.fxTimes_;
    }
    std::lock_guard g(editLock_);
    targetTime_.store(t);
    sourceTime_.store(s);
    fxTime_.store(f);
    totalTime_.store(total);
    fxNames_ = std::move(names);
    fxTimes_ = std::move(times);
    return *this;
}

std::shared_ptr<LayerTimingDescriptor> LayerTimingDescriptor::copy() const
{
    return std::make_shared<LayerTimingDescriptor>(*this);
}

void LayerTimingDescriptor::setTargetTime(double seconds)
{
    // Relaxed order makes the single value atomic but promises nothing about its neighbours: a
    // reader may see a new total beside an old source time.
    targetTime_.store(seconds, std::memory_order_relaxed);
}

void LayerTimingDescriptor::setSourceTime(double seconds)
{
    sourceTime_.store(seconds, std::memory_order_relaxed);
}

void LayerTimingDescriptor::setFxTime(double seconds)
{
    fxTime_.store(seconds, std::memory_order_relaxed);
}

void LayerTimingDescriptor::setTotalTime(double seconds)
{
    totalTime_.store(seconds, std::memory_order_relaxed);
}

std::shared_ptr<QStringList> LayerTimingDescriptor::fxNames() const
{
    std::lock_guard g(editLock_);
    return fxNames_;
}

std::shared_ptr<QList<double>> LayerTimingDescriptor::fxTimes() const
{
    std::lock_guard g(editLock_);
    return fxTimes_;
}

void LayerTimingDescriptor::setFxNames(std::shared_ptr<QStringList> names)
{
    std::lock_guard g(editLock_);
    fxNames_ = std::move(names);
}

void LayerTimingDescriptor::setFxTimes(std::shared_ptr<QList<double>> times)
{
    std::lock_guard g(editLock_);
    fxTimes_ = std::move(times);
}

// Sets both arrays under one lock, so a copy cannot pair new names with old times, as it could
// between setFxNames and setFxTimes.
void LayerTimingDescriptor::setFXNames(std::shared_ptr<QStringList> names, std::shared_ptr<QList<double>> times)
{
    std::lock_guard g(editLock_);
    fxNames_ = std::move(names);
    fxTimes_ = std::move(times);
}

void LayerTimingDescriptor::clear()
{
    std::lock_guard g(editLock_);
    targetTime_.store(0.0);
    sourceTime_.store(0.0);
    fxTime_.store(0.0);
    totalTime_.store(0.0);
    // The arrays become null, unlike the empty ones of a new descriptor, so readers must check
    // before use.
    fxNames_.reset();
    fxTimes_.reset();
}
