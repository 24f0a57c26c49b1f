// The usage readings from /proc and /sys text, the processor figure between two readings and the
// snapshot's clamping and accessors.
#include "analysis/models/HWUsageProc.h"
#include "analysis/models/HWUsageSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Keeps the parser's order, so comparisons also check that cores come out sorted by id: lines for
// cpu1 then cpu0 are expected as {0, 1}.
std::vector<int> ids(const std::vector<HWUsageCoreTicks>& cores)
{
    std::vector<int> out;
    for (const auto& c : cores)
        out.push_back(c.id);
    return out;
}

// Makes the parent directories first and replaces any earlier text. The file closes on return, so
// a reading that follows sees the full content. A failed ASSERT here leaves only this helper, not
// the calling test.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}   // namespace

TEST(HWUsageProc, StatLinesBecomeCoresAndBadLinesAreLeftOut)
{
    // A line must give a whole core or none: one bad counter drops that core and leaves its
    // neighbours. The last line needs its newline, because a text cut off mid-number, 45 read as
    // 4, would look just as valid.
    const struct Row {
        const char* name;
        QByteArray text;
        std::vector<int> ids;
    } rows[] = {
        {"aggregate line skipped, cores kept", "cpu  9 9 9 9\ncpu0 1 2 3 4 5 6 7 8 0 0\ncpu1 1 2 3 4\n", {0, 1}},
        {"offline core 1 has no line", "cpu0 1 2 3 4\ncpu2 1 2 3 4\ncpu3 1 2 3 4\n", {0, 2, 3}},
        {"truncated last line without newline", "cpu0 1 2 3 4\ncpu1 1 2 3 4", {0}},
        {"fewer than four counters", "cpu0 1 2 3\ncpu1 1 2 3 4\n", {1}},
        {"counter past 64 bits", "cpu0 1 2 3 99999999999999999999\ncpu1 1 2 3 4\n", {1}},
        {"junk in a counter", "cpu0 1 2x 3 4\ncpu1 -1 2 3 4\ncpu2 1 2 3 4\n", {2}},
        {"repeated id keeps the first", "cpu1 1 2 3 4\ncpu1 5 5 5 5\ncpu0 1 1 1 1\n", {0, 1}},
        {"cpu name without a gap", "cpu0x 1 2 3 4\ncpux 1 2 3 4\n", {}},
        {"other lines and empty text", "intr 1 2\nctxt 3\n\n", {}},
        {"tabs and trailing blanks", "cpu5\t1\t2\t3\t4 \n", {5}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ids(HWUsageParseStat(r.text)), r.ids) << r.name;

    // Ten counters go in and eight are kept. Adding guest time, the ninth and tenth, would count
    // it twice.
    const auto cores = HWUsageParseStat("cpu0 1 2 3 4 5 6 7 8 9 10\n");
    ASSERT_EQ(cores.size(), 1u);
    EXPECT_EQ(cores[0].fields, (std::array<uint64_t, 8>{1, 2, 3, 4, 5, 6, 7, 8})) << "guest counters are in user";
}

TEST(HWUsageProc, TickDeltasNeverGoNegative)
{
    // A fall is normally treated as no progress, not as a huge unsigned difference. Near the top
    // of the range it is a wrap: from kMax − 9 there are 9 steps to kMax, 1 to zero and 5 more, 15
    // in all.
    const struct Row { const char* name; uint64_t previous, current, delta; } rows[] = {
        {"forward", 100, 250, 150},
        {"unchanged", 7, 7, 0},
        {"went back (iowait does)", 500, 400, 0},
        {"wrapped past 2^64", kMax - 9, 5, 15},
        {"back from the top is a wrap", kMax, 0, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HWUsageTickDelta(r.previous, r.current), r.delta) << r.name;
}

TEST(HWUsageProc, ProcessorFigureBetweenReadings)
{
    // One measure object serves the whole test, and its calls build on each other: the counters
    // passed to one call are what the next is compared with, so the order of the steps matters.
    HWUsageMeasure m;
    uint64_t busy = 1, total = 1;
    QByteArray perCore;
    using O = HWUsageMeasure::CPUOutcome;
    auto cpu = [](int id, std::array<uint64_t, 8> f) { return HWUsageCoreTicks{id, f}; };

    EXPECT_EQ(m.cpuFigure({cpu(0, {10, 0, 10, 80}), cpu(1, {0, 0, 0, 100})}, &busy, &total, &perCore), O::NoFigure)
        << "the first reading only sets the baseline";
    // Core 0: user 20, nice 5, system 5, idle 60, iowait 10 → busy 30 of 100. Core 1: irq,
    // softirq and steal count as busy, 6 of 10.
    EXPECT_EQ(m.cpuFigure({cpu(0, {30, 5, 15, 140, 10}), cpu(1, {0, 0, 0, 104, 0, 2, 2, 2})}, &busy, &total, &perCore),
              O::Figure);
    // Sums over both cores: 30 + 6 busy and 100 + 10 total.
    EXPECT_EQ(busy, 36u);
    EXPECT_EQ(total, 110u);
    // Two cores at 16 bytes, a 64-bit busy and a 64-bit total count for each; the snapshot below
    // reads the same layout back.
    ASSERT_EQ(perCore.size(), 32);
    HWUsageSnapshot snap({busy, 0, 0}, {total, 0, 0}, perCore, 0, std::nullopt);
    EXPECT_EQ(snap.coreCount(), 2u);
    EXPECT_EQ(snap.busyTicksForCore(0), 30u);
    EXPECT_EQ(snap.totalTicksForCore(0), 100u);
    EXPECT_EQ(snap.busyTicksForCore(1), 6u);
    EXPECT_EQ(snap.totalTicksForCore(1), 10u);
    EXPECT_EQ(snap.totalTicksForCore(2), 0u) << "past the cores";

    // The same counters again: a total of zero would leave nothing to divide by, so this has an
    // outcome of its own, apart from a missing baseline.
    EXPECT_EQ(m.cpuFigure({cpu(0, {30, 5, 15, 140, 10}), cpu(1, {0, 0, 0, 104, 0, 2, 2, 2})}, &busy, &total, &perCore),
              O::NoElapsedTicks);
    EXPECT_EQ(m.cpuFigure({cpu(0, {30, 5, 15, 140, 5}), cpu(1, {0, 0, 0, 104, 0, 2, 2, 2})}, &busy, &total, &perCore),
              O::NoElapsedTicks) << "iowait going back is no elapsed tick";
    // Core 0 gains one user and one idle tick and core 1 none, which gives 1 busy of 2.
    EXPECT_EQ(m.cpuFigure({cpu(0, {31, 5, 15, 141, 5}), cpu(1, {0, 0, 0, 104, 0, 2, 2, 2})}, &busy, &total, &perCore),
              O::Figure);
    EXPECT_EQ(busy, 1u);
    EXPECT_EQ(total, 2u);

    // Core 1 goes offline and core 2 comes up: same count, other cores.
    EXPECT_EQ(m.cpuFigure({cpu(0, {40, 5, 15, 150, 5}), cpu(2, {1, 1, 1, 1})}, &busy, &total, &perCore), O::NoFigure);
    // The records of the earlier figure must not stay behind, or they would be taken for the new
    // set of cores.
    EXPECT_TRUE(perCore.isEmpty());
    EXPECT_EQ(m.cpuFigure({cpu(0, {40, 5, 15, 150, 5})}, &busy, &total, &perCore), O::NoFigure) << "one core fewer";
    EXPECT_EQ(m.cpuFigure({}, &busy, &total, &perCore), O::NoFigure) << "unreadable";
    EXPECT_EQ(m.cpuFigure({cpu(0, {40, 5, 15, 150, 5})}, &busy, &total, &perCore), O::NoFigure)
        << "an unreadable file dropped the baseline";

    // Counters at the top of 64 bits: sums saturate, busy stays at most total.
    m.forgetCPUTicks();
    // With the baseline forgotten this call only stores zeros, so the deltas in the next call
    // equal the counters themselves.
    m.cpuFigure({cpu(0, {0, 0, 0, 0}), cpu(1, {0, 0, 0, 0})}, &busy, &total, &perCore);
    EXPECT_EQ(m.cpuFigure({cpu(0, {kMax - 1, kMax - 1, 0, 0}), cpu(1, {kMax - 1, 0, 0, kMax - 1})}, &busy, &total,
                          &perCore),
              O::Figure);
    // Plain 64-bit sums would fail here: three busy counters of 2^64 − 2 wrap to 2^64 − 6, while
    // all four wrap to 2^64 − 8, leaving busy above total.
    EXPECT_LE(busy, total);
}

TEST(HWUsageProc, MemoryFromMeminfo)
{
    // Used memory is the total less what is available, in bytes: (1000 − 400) × 1024. Without
    // MemAvailable, free, buffers and cached stand in for it, and 100 + 50 + 250 gives the same
    // 400. If more is available than exists, used is 0. A value whose byte count doesn't fit 64
    // bits gives no reading at all.
    const struct Row {
        const char* name;
        QByteArray text;
        std::optional<std::pair<uint64_t, uint64_t>> usedTotal;
    } rows[] = {
        {"available", "MemTotal:       1000 kB\nMemFree:  100 kB\nMemAvailable:    400 kB\n",
         std::pair<uint64_t, uint64_t>{600 * 1024, 1000 * 1024}},
        {"old kernel: free, buffers, cached", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n",
         std::pair<uint64_t, uint64_t>{600 * 1024, 1000 * 1024}},
        {"more available than total", "MemTotal: 10 kB\nMemAvailable: 20 kB\n", std::pair<uint64_t, uint64_t>{0, 10240}},
        {"no total", "MemAvailable: 20 kB\n", std::nullopt},
        {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"nothing to subtract", "MemTotal: 10 kB\n", std::nullopt},
        {"total cut before its unit", "MemAvailable: 4 kB\nMemTotal: 12", std::nullopt},
        {"kilobytes past 64 bits", "MemTotal: 18446744073709551615 kB\nMemAvailable: 1 kB\n", std::nullopt},
        {"garbled value", "MemTotal: x kB\nMemAvailable: 1 kB\n", std::nullopt},
    };
    for (const Row& r : rows) {
        const auto mem = HWUsageParseMeminfo(r.text);
        // Stops the test on a mismatch, since the expected pair is dereferenced below whenever a
        // reading exists.
        ASSERT_EQ(mem.has_value(), r.usedTotal.has_value()) << r.name;
        if (mem) {
            EXPECT_EQ(mem->used, r.usedTotal->first) << r.name;
            EXPECT_EQ(mem->total, r.usedTotal->second) << r.name;
        }
    }
}

TEST(HWUsageProc, GraphicsCardsUnderSys)
{
    // Numbers outside 0 to 100 are pulled to the nearer end, while text without a number gives no
    // value, so an unreadable card isn't mistaken for an idle one.
    const struct Row { const char* text; std::optional<uint64_t> percent; } rows[] = {
        {"30\n", 30}, {"150\n", 100}, {"-4\n", 0}, {"", std::nullopt}, {"busy\n", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HWUsageParseGPUPercent(r.text), r.percent) << r.text;

    // A throwaway directory tree takes the place of /proc and /sys, so the result doesn't depend
    // on the machine running the test.
    QTemporaryDir root;
    const QString drm = root.path() + "/sys/class/drm/";
    writeFile(drm + "card0/device/gpu_busy_percent", "30\n");
    writeFile(drm + "card1/device/gpu_busy_percent", "70\n");
    writeFile(drm + "card1-DP-1/device/gpu_busy_percent", "99\n");   // a connector, not a card
    writeFile(drm + "card2/device/vendor", "0x8086\n");             // no utilisation reported
    writeFile(root.path() + "/proc/meminfo", "MemTotal: 100 kB\nMemAvailable: 200 kB\n");
    HWUsageMeasure m(root.path() + "/proc", root.path() + "/sys");
    auto snap = m.read(HWUsageSnapshot::empty());
    EXPECT_EQ(snap->gpuCount(), 2u);
    // Metric 1 adds up the cards' percentages, 30 + 70, against 100 for each card. Had the
    // connector's 99 been counted, the sum would be 199 of 300.
    EXPECT_EQ(snap->busyForMetric(1), 100u);
    EXPECT_EQ(snap->totalForMetric(1), 200u);
    EXPECT_DOUBLE_EQ(snap->fractionForMetric(1), 0.5);
    EXPECT_FALSE(snap->hasFigureForMetric(0)) << "no /proc/stat";
    // The file claims 200 kB available of 100 kB, which would go below zero without the clamp.
    EXPECT_EQ(snap->busyForMetric(2), 0u) << "used memory never above physical";

    // A card that went away: counted without it, then looked up again.
    QDir(drm + "card1").removeRecursively();
    snap = m.read(snap);
    EXPECT_EQ(snap->gpuCount(), 1u);
    writeFile(drm + "card3/device/gpu_busy_percent", "50\n");
    snap = m.read(snap);
    EXPECT_EQ(snap->gpuCount(), 2u);
    // card0's 30 plus 50 from the new card3; the removed card1 no longer adds its 70.
    EXPECT_EQ(snap->busyForMetric(1), 80u);

    HWUsageMeasure none(root.path() + "/none", root.path() + "/none");
    snap = none.read(HWUsageSnapshot::empty());
    EXPECT_EQ(snap->gpuCount(), 0u);
    EXPECT_FALSE(snap->hasFigureForMetric(1)) << "no graphics card: \"--\"";
}

TEST(HWUsageProc, ReadingRepeatsTheProcessorFigureWhenNoTickElapsed)
{
    QTemporaryDir root;
    const QString proc = root.path() + "/proc";
    HWUsageMeasure m(proc, root.path() + "/sys");
    writeFile(proc + "/stat", "cpu0 10 0 0 10\ncpu1 10 0 0 10\n");
    auto snap = m.read(HWUsageSnapshot::empty());
    EXPECT_FALSE(snap->hasFigureForMetric(0)) << "baseline";
    // Core 0 gains 5 busy and 5 idle ticks, core 1 gains 10 idle: 5 busy of 20.
    writeFile(proc + "/stat", "cpu0 15 0 0 15\ncpu1 10 0 0 20\n");
    snap = m.read(snap);
    EXPECT_EQ(snap->busyForMetric(0), 5u);
    EXPECT_EQ(snap->totalForMetric(0), 20u);
    // The file hasn't changed, so no tick elapsed, and the figure is taken from the snapshot
    // passed in. This is why each reading is handed the one before it.
    snap = m.read(snap);
    EXPECT_EQ(snap->busyForMetric(0), 5u) << "repeated";
    EXPECT_EQ(snap->coreCount(), 2u);
    // The new core's counters are all zero, yet its presence alone voids the comparison with the
    // stored baseline.
    writeFile(proc + "/stat", "cpu0 15 0 0 15\ncpu1 10 0 0 20\ncpu2 0 0 0 0\n");
    snap = m.read(snap);
    EXPECT_FALSE(snap->hasFigureForMetric(0)) << "a core came online";
    EXPECT_EQ(snap->coreCount(), 0u);
}

TEST(HWUsageSnapshot, ClampsAndAnswersWithoutAFigure)
{
    // The lists hold processor, graphics and memory, in that order. Busy 150 of 100 must be cut to
    // 100, and busy 7 of 0 to 0. The 20 bytes hold one 16-byte core record and 4 left over.
    const HWUsageSnapshot s({150, 7, 5}, {100, 0, 10}, QByteArray(20, '\0'), 1, QDateTime());
    EXPECT_EQ(s.busyForMetric(0), 100u) << "busy at most total";
    EXPECT_EQ(s.busyForMetric(1), 0u);
    EXPECT_EQ(s.coreCount(), 1u) << "a partial record is dropped";
    // Arbitrary starting values that show whether a refused call writes to its outputs; it must
    // leave both alone.
    uint64_t busy = 42, total = 43;
    EXPECT_FALSE(s.getBusy(&busy, &total, 1));
    EXPECT_EQ(busy, 42u);
    EXPECT_EQ(total, 43u);
    EXPECT_TRUE(s.getBusy(&busy, &total, 2));
    EXPECT_EQ(busy, 5u);
    EXPECT_EQ(total, 10u);
    // Numbers just below and just above the valid 0 to 2, and one far off, must give neutral
    // answers and not index past the three entries.
    for (HWUsageMetric bad : {-1, 3, 100}) {
        EXPECT_FALSE(s.hasFigureForMetric(bad));
        EXPECT_EQ(s.fractionForMetric(bad), 0.0);
        EXPECT_TRUE(HWUsageMetricName(bad).isNull());
    }
    EXPECT_EQ(HWUsageMetricName(1), "GPU");
    EXPECT_EQ(HWUsageMetricNamed("RAM"), 2);
    EXPECT_EQ(HWUsageMetricNamed("ram"), std::nullopt);
    // A metric with a total of 0 shows an en dash in place of a percentage, so it can't be read as
    // 0%.
    EXPECT_TRUE(s.description().contains("CPU 100.0%, GPU \u2013, RAM 50.0% at")) << qPrintable(s.description());
    EXPECT_EQ(HWUsageSnapshot::empty(), HWUsageSnapshot::empty());
    EXPECT_FALSE(HWUsageSnapshot::empty()->date());
}
