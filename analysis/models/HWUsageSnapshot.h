#pragma once
// One immutable reading of the machine's processor, graphics and memory use, as the usage
// sampler hands it to its observers. Any thread.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// 0 processor load, 1 graphics load, 2 memory use; any other index is invalid.
using HWUsageMetric = int;
constexpr HWUsageMetric kHWUsageMetricCount = 3;
// "CPU", "GPU", "RAM"; a null string for any other index.
QString HWUsageMetricName(HWUsageMetric metric);
// The index of a name above; nothing for any other text.
std::optional<HWUsageMetric> HWUsageMetricNamed(const QString& name);

class HWUsageSnapshot {
public:
    using Figures = std::array<uint64_t, kHWUsageMetricCount>;

    // busy is kept at most total, and 0 where total is 0. perCore holds one record of two
    // uint64 (busy ticks, total ticks) per core; a trailing partial record is dropped.
    HWUsageSnapshot(const Figures& busy, const Figures& total, QByteArray perCore, uint64_t gpuCount,
                    std::optional<QDateTime> date);
    // All figures 0, no per-core data, no date; made once.
    static std::shared_ptr<const HWUsageSnapshot> empty();

    bool hasFigureForMetric(HWUsageMetric m) const;
    uint64_t busyForMetric(HWUsageMetric m) const;
    uint64_t totalForMetric(HWUsageMetric m) const;
    double fractionForMetric(HWUsageMetric m) const;
    // Both at once; false (outputs untouched) without a figure.
    bool getBusy(uint64_t* busy, uint64_t* total, HWUsageMetric m) const;
    const QByteArray& perCoreData() const { return perCore_; }
    uint64_t busyTicksForCore(uint64_t core) const;
    uint64_t totalTicksForCore(uint64_t core) const;
    uint64_t coreCount() const { return uint64_t(perCore_.size()) / 16; }
    uint64_t gpuCount() const { return gpuCount_; }
    const std::optional<QDateTime>& date() const { return date_; }
    // "<HWUsageSnapshot 0x…: CPU 12.5%, GPU –, RAM 40.0% at …>"
    QString description() const;

private:
    uint64_t coreField(uint64_t core, int field) const;

    Figures busy_{};
    Figures total_{};
    QByteArray perCore_;
    uint64_t gpuCount_ = 0;
    std::optional<QDateTime> date_;
};
using HWUsageSnapshotPtr = std::shared_ptr<const HWUsageSnapshot>;
