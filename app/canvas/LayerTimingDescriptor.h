#pragma once
// How long the last render pass of a layer (or of the canvas) took, stage by stage, in seconds.
// A new descriptor reads -1 for every time (nothing measured yet). The effect names and times
// are shared arrays; they stay empty (null) until someone sets them.
// Any thread: the rendering thread writes the times, any thread copies. The times are single
// atomics that the pass writes without a lock, so a copy may mix two consecutive passes; the
// effect arrays and copies take the edit lock.
#include <QList>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class LayerTimingDescriptor {
public:
    LayerTimingDescriptor() = default;
    LayerTimingDescriptor(const LayerTimingDescriptor& other);
    LayerTimingDescriptor& operator=(const LayerTimingDescriptor& other);
    std::shared_ptr<LayerTimingDescriptor> copy() const;

    double targetTime() const { return targetTime_.load(std::memory_order_relaxed); }
    double sourceTime() const { return sourceTime_.load(std::memory_order_relaxed); }
    double fxTime() const { return fxTime_.load(std::memory_order_relaxed); }
    double totalTime() const { return totalTime_.load(std::memory_order_relaxed); }
    void setTargetTime(double seconds);
    void setSourceTime(double seconds);
    void setFxTime(double seconds);
    void setTotalTime(double seconds);

    std::shared_ptr<QStringList> fxNames() const;
    std::shared_ptr<QList<double>> fxTimes() const;
    void setFxNames(std::shared_ptr<QStringList> names);
    void setFxTimes(std::shared_ptr<QList<double>> times);
    void setFXNames(std::shared_ptr<QStringList> names, std::shared_ptr<QList<double>> times);

    // Every time becomes 0 (the total too, so that a skipped canvas pass reads all zeros) and
    // both arrays are dropped.
    void clear();

private:
    mutable std::mutex editLock_;   // the arrays, and copies
    std::atomic<double> targetTime_{-1.0};
    std::atomic<double> sourceTime_{-1.0};
    std::atomic<double> fxTime_{-1.0};
    std::atomic<double> totalTime_{-1.0};
    std::shared_ptr<QStringList> fxNames_ = std::make_shared<QStringList>();
    std::shared_ptr<QList<double>> fxTimes_ = std::make_shared<QList<double>>();
};

// Copies of descriptors by name: "Canvas" for the canvas, each layer's name for its own.
using LayerTimingDescriptorDict = QMap<QString, std::shared_ptr<LayerTimingDescriptor>>;
