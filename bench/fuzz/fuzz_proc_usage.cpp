// Feeds arbitrary bytes to the hardware usage readings as /proc/stat (twice, a reading and the
// next), /proc/meminfo and a gpu_busy_percent file, split at NUL bytes. Whatever the text, no
// figure is negative or above its total, per core and in the snapshot made of them.
#include "analysis/models/HWUsageProc.h"
#include "analysis/models/HWUsageSnapshot.h"
#include "bench/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = fuzz::bytes(data, size).split('\0');
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QByteArray(); };

    HWUsageMeasure measure;
    HWUsageSnapshot::Figures busy{}, total{};
    QByteArray perCore;
    for (int reading = 0; reading < 2; ++reading) {
        const std::vector<HWUsageCoreTicks> cores = HWUsageParseStat(part(reading));
        for (size_t i = 1; i < cores.size(); ++i)
            fuzz::check(cores[i - 1].id < cores[i].id);
        const auto outcome = measure.cpuFigure(cores, &busy[0], &total[0], &perCore);
        fuzz::check(busy[0] <= total[0]);
        fuzz::check(outcome == HWUsageMeasure::CPUOutcome::Figure ? perCore.size() == qsizetype(cores.size() * 16)
                                                                   : perCore.isEmpty());
    }
    if (const auto mem = HWUsageParseMeminfo(part(2))) {
        fuzz::check(mem->total > 0 && mem->used <= mem->total);
        busy[2] = mem->used;
        total[2] = mem->total;
    }
    if (const auto gpu = HWUsageParseGPUPercent(part(3))) {
        fuzz::check(*gpu <= 100);
        busy[1] = *gpu;
        total[1] = 100;
    }
    const HWUsageSnapshot snap(busy, total, perCore, total[1] ? 1 : 0, std::nullopt);
    for (HWUsageMetric m = -1; m <= 3; ++m) {
        fuzz::check(snap.busyForMetric(m) <= snap.totalForMetric(m));
        const double f = snap.fractionForMetric(m);
        fuzz::check(f >= 0.0 && f <= 1.0);
    }
    for (uint64_t c = 0; c <= snap.coreCount(); ++c)
        fuzz::check(snap.busyTicksForCore(c) <= snap.totalTicksForCore(c));
    return 0;
}
