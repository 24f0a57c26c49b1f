#pragma once
// The readings behind the usage snapshots on Linux: the per-core tick counters of /proc/stat,
// /proc/meminfo, and each graphics card's gpu_busy_percent under /sys/class/drm. The parsers take
// the files' text as read, so a truncated, garbled or hostile file gives fewer figures, never a
// wrong one. HWUsageMeasure keeps the state between two readings; one thread at a time.
#include "analysis/models/HWUsageSnapshot.h"

#include <QByteArrayView>
#include <QStringList>

#include <optional>
#include <vector>

// The cumulative counters of one core: user, nice, system, idle, iowait, irq, softirq, steal.
struct HWUsageCoreTicks {
    int id = 0;
    std::array<uint64_t, 8> fields{};
};

// The "cpuN" lines in id order; a line with fewer than four counters (truncated), a counter past
// 64 bits or a repeated id is left out. Offline cores have no line.
std::vector<HWUsageCoreTicks> HWUsageParseStat(QByteArrayView text);

// The elapsed ticks of one counter: a counter that went back (iowait does) counts as none, one
// that wrapped past 2^64 counts what it ran.
uint64_t HWUsageTickDelta(uint64_t previous, uint64_t current);

struct HWUsageMemory {
    uint64_t used = 0;   // bytes, at most total
    uint64_t total = 0;
};
// Used = MemTotal − MemAvailable (or − MemFree − Buffers − Cached on old kernels); nothing without
// a usable MemTotal.
std::optional<HWUsageMemory> HWUsageParseMeminfo(QByteArrayView text);

// The percentage of a gpu_busy_percent file, held to 0..100; nothing when it is no number.
std::optional<uint64_t> HWUsageParseGPUPercent(QByteArrayView text);

class HWUsageMeasure {
public:
    enum class CPUOutcome { Figure, NoElapsedTicks, NoFigure };
    static constexpr int kMaxGPUs = 8;

    explicit HWUsageMeasure(QString procRoot = QStringLiteral("/proc"), QString sysRoot = QStringLiteral("/sys"));

    // One measurement; latest gives the processor figure again when no tick elapsed.
    HWUsageSnapshotPtr read(const HWUsageSnapshotPtr& latest);

    // Compares with the previous counters (kept when no tick elapsed, replaced otherwise); no
    // figure on the first reading or when the set of cores changed. perCore gets busy, total
    // per core.
    CPUOutcome cpuFigure(const std::vector<HWUsageCoreTicks>& now, uint64_t* busy, uint64_t* total,
                         QByteArray* perCore);
    void forgetCPUTicks() { previous_.clear(); }

private:
    uint64_t readGPUs(uint64_t* busy, uint64_t* total);

    QString procRoot_;
    QString sysRoot_;
    std::vector<HWUsageCoreTicks> previous_;
    QStringList gpuFiles_;
    bool gpusLookedUp_ = false;
};
