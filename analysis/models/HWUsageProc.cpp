/*
 * Turns the text of proc and sys files into the processor, graphics and memory figures of one
 * snapshot. The parsers keep no state and skip a line they cannot use; HWUsageMeasure::read calls
 * them in turn and fills slots 0 (processor), 1 (graphics) and 2 (memory) of the busy and total
 * arrays. A total left at 0 means that slot has no figure. Processor load is a difference between
 * two readings, so the measure carries the last counters over, along with the list of card files.
 */
#include "analysis/models/HWUsageProc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Stops at 2^64 − 1 instead of wrapping, so a sum of huge counters cannot come out small. The test
// subtracts from the maximum because a + b could itself overflow.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// A decimal number at p (no sign); false past 64 bits or without a digit.
bool parseNumber(QByteArrayView s, qsizetype& p, uint64_t* out)
{
    const qsizetype start = p;
    uint64_t v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        const uint64_t d = uint64_t(s[p] - '0');
        // Checked before multiplying, since v * 10 + d could wrap. With v = 1844674407370955161 a
        // last digit of 5 still fits (2^64 − 1) and 6 is refused. On refusal out is not written.
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10)
            return false;
        v = v * 10 + d;
        ++p;
    }
    *out = v;
    return p > start;
}

void skipBlanks(QByteArrayView s, qsizetype& p)
{
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
}

QByteArray readSmallFile(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    // A sysfs or proc file is a few kilobytes; more is not a file of theirs.
    return *ok ? f.read(1 << 20) : QByteArray();
}

}   // namespace

std::vector<HWUsageCoreTicks> HWUsageParseStat(QByteArrayView text)
{
    std::vector<HWUsageCoreTicks> cores;
    qsizetype p = 0;
    while (p < text.size()) {
        qsizetype end = p;
        while (end < text.size() && text[end] != '\n')
            ++end;
        const bool complete = end < text.size();
        const QByteArrayView line = text.sliced(p, end - p);
        // Moved on before the checks below, so a skipped line cannot be read again. After a last
        // line without a newline p is one past the size, which ends the loop.
        p = end + 1;
        // A last line without its newline may have lost counters or digits.
        if (!complete || line.size() < 4 || !line.startsWith("cpu") || line[3] < '0' || line[3] > '9')
            continue;
        // The digits start right after "cpu". The summary line of all cores has a blank there and
        // was skipped above.
        qsizetype q = 3;
        uint64_t id = 0;
        if (!parseNumber(line, q, &id) || id > uint64_t(std::numeric_limits<int>::max()) || q >= line.size()
            || (line[q] != ' ' && line[q] != '\t'))
            continue;
        HWUsageCoreTicks core;
        core.id = int(id);
        int count = 0;
        bool bad = false;
        // Columns after the eighth are not read; with four to seven counters the remaining fields
        // stay 0. A counter with something stuck to it, such as "12x", rejects the whole line.
        while (count < 8) {
            skipBlanks(line, q);
            if (q >= line.size())
                break;
            if (!parseNumber(line, q, &core.fields[count]) || (q < line.size() && line[q] != ' ' && line[q] != '\t')) {
                bad = true;
                break;
            }
            ++count;
        }
        if (bad || count < 4)
            continue;
        cores.push_back(core);
    }
    // The sort is stable, so among lines with the same id the one that came first in the file
    // stays first, and it is the one unique keeps. The id order also lets cpuFigure compare two
    // readings position by position.
    std::stable_sort(cores.begin(), cores.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    cores.erase(std::unique(cores.begin(), cores.end(), [](const auto& a, const auto& b) { return a.id == b.id; }),
                cores.end());
    return cores;
}

uint64_t HWUsageTickDelta(uint64_t previous, uint64_t current)
{
    if (current >= previous)
        return current - previous;
    // Only a counter at the very top of its range wraps; anything else went back.
    constexpr uint64_t nearTop = std::numeric_limits<uint64_t>::max() - (uint64_t(1) << 40);
    // Unsigned subtraction is modulo 2^64: from 2^64 − 10 to 5 gives 15 ticks. From 500 back to
    // 480 gives 0.
    return previous > nearTop ? current - previous : 0;
}

std::optional<HWUsageMemory> HWUsageParseMeminfo(QByteArrayView text)
{
    // Optionals tell a missing line from a value of 0; of a repeated key the first usable line
    // counts.
    std::optional<uint64_t> total, available, free, buffers, cached;
    qsizetype p = 0;
    while (p < text.size()) {
        qsizetype end = p;
        while (end < text.size() && text[end] != '\n')
            ++end;
        const bool complete = end < text.size();
        const QByteArrayView line = text.sliced(p, end - p);
        p = end + 1;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView key = line.first(colon);
        qsizetype q = colon + 1;
        skipBlanks(line, q);
        uint64_t kb = 0;
        if (!parseNumber(line, q, &kb))
            continue;
        skipBlanks(line, q);
        // The unit is all that is left of the line, so "16 kB" gives 16384 bytes, a bare "16" on a
        // complete line gives 16, and "16 MB" is skipped.
        const QByteArrayView unit = line.sliced(q);
        // A value cut off before its unit (the file's end) may have lost digits.
        if (unit != "kB" && !(unit.isEmpty() && complete))
            continue;
        // The multiplication by 1024 would wrap; the line is dropped as if it were absent.
        if (unit == "kB" && kb > std::numeric_limits<uint64_t>::max() / 1024)
            continue;
        const uint64_t bytes = unit == "kB" ? kb * 1024 : kb;
        auto keep = [&](std::optional<uint64_t>& slot) {
            if (!slot)
                slot = bytes;
        };
        if (key == "MemTotal")
            keep(total);
        else if (key == "MemAvailable")
            keep(available);
        else if (key == "MemFree")
            keep(free);
        else if (key == "Buffers")
            keep(buffers);
        else if (key == "Cached")
            keep(cached);
    }
    if (!total || *total == 0)
        return std::nullopt;
    uint64_t avail = 0;
    if (available)
        avail = *available;
    else if (free)
        avail = saturatingAdd(saturatingAdd(*free, buffers.value_or(0)), cached.value_or(0));
    else
        return std::nullopt;
    // Available memory above the total gives 0 used rather than a wrapped difference. On the
    // fallback path, total 16000, free 2000, buffers 500 and cached 3500 make 6000 available and
    // 10000 used.
    return HWUsageMemory{*total > avail ? *total - avail : 0, *total};
}

std::optional<uint64_t> HWUsageParseGPUPercent(QByteArrayView text)
{
    // Trimming removes the newline at the end. "137" then gives 100, "-5" gives 0, and text that
    // is no whole number gives nothing.
    const QByteArray t = text.toByteArray().trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return uint64_t(std::clamp<qlonglong>(v, 0, 100));
}

HWUsageMeasure::HWUsageMeasure(QString procRoot, QString sysRoot)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot))
{
}

HWUsageMeasure::CPUOutcome HWUsageMeasure::cpuFigure(const std::vector<HWUsageCoreTicks>& now, uint64_t* busy,
                                                     uint64_t* total, QByteArray* perCore)
{
    *busy = *total = 0;
    perCore->clear();
    // Dropping the baseline makes the next good reading a first one, so no difference spans the
    // gap.
    if (now.empty()) {
        previous_.clear();
        return CPUOutcome::NoFigure;
    }
    // The sizes are compared first because std::equal reads as many entries of previous_ as now
    // has. Equal ids at equal positions are what allow the subtraction by index below.
    const bool usable = previous_.size() == now.size()
                        && std::equal(now.begin(), now.end(), previous_.begin(),
                                      [](const auto& a, const auto& b) { return a.id == b.id; });
    if (usable) {
        // Left uninitialized because the two copies per core fill all 16 bytes: busy first, then
        // total, in the layout HWUsageSnapshot::coreField reads.
        QByteArray block(qsizetype(now.size() * 16), Qt::Uninitialized);
        for (size_t c = 0; c < now.size(); ++c) {
            std::array<uint64_t, 8> d{};
            for (int f = 0; f < 8; ++f)
                d[f] = HWUsageTickDelta(previous_[c].fields[f], now[c].fields[f]);
            uint64_t coreBusy = 0;
            // Leaves out fields 3 (idle) and 4 (iowait), which count only towards the total.
            // Differences of user 20, system 5, idle 70 and iowait 5 give 25 busy of 100.
            for (int f : {0, 1, 2, 5, 6, 7})
                coreBusy = saturatingAdd(coreBusy, d[f]);
            const uint64_t coreTotal = saturatingAdd(coreBusy, saturatingAdd(d[3], d[4]));
            // A saturated sum keeps busy at most total.
            coreBusy = std::min(coreBusy, coreTotal);
            std::memcpy(block.data() + c * 16, &coreBusy, 8);
            std::memcpy(block.data() + c * 16 + 8, &coreTotal, 8);
            *busy = saturatingAdd(*busy, coreBusy);
            *total = saturatingAdd(*total, coreTotal);
        }
        // Returns before previous_ is replaced, so the old baseline stands and the next reading
        // measures from there. perCore is still empty here; read fills in the older figures.
        if (*total == 0) {
            *busy = 0;
            return CPUOutcome::NoElapsedTicks;
        }
        *busy = std::min(*busy, *total);
        *perCore = block;
    }
    // Also done when the cores differ from last time: this reading gives no figure but becomes the
    // baseline for the next.
    previous_ = now;
    return usable ? CPUOutcome::Figure : CPUOutcome::NoFigure;
}

uint64_t HWUsageMeasure::readGPUs(uint64_t* busy, uint64_t* total)
{
    *busy = *total = 0;
    // The directory is scanned once and the list reused until one of its files fails to open.
    if (!gpusLookedUp_) {
        gpusLookedUp_ = true;
        gpuFiles_.clear();
        const QDir drm(sysRoot_ + QStringLiteral("/class/drm"));
        // Anchored at both ends so that connector entries such as "card0-DP-1" are not taken for
        // cards.
        static const QRegularExpression card(QStringLiteral("^card[0-9]+$"));
        for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString file = drm.filePath(name + QStringLiteral("/device/gpu_busy_percent"));
            if (card.match(name).hasMatch() && QFile::exists(file) && gpuFiles_.size() < kMaxGPUs)
                gpuFiles_ << file;
        }
    }
    uint64_t counted = 0;
    bool vanished = false;
    for (const QString& file : gpuFiles_) {
        bool ok = false;
        const QByteArray text = readSmallFile(file, &ok);
        if (!ok) {
            vanished = true;
            continue;
        }
        // A file that opens but holds no number is left out of both sums, and does not cause a new
        // scan. Two cards at 30 and 50 give 80 of 200, a load of 40%.
        if (const auto percent = HWUsageParseGPUPercent(text)) {
            *busy += *percent;
            ++counted;
        }
    }
    if (vanished) {
        // The card went away: look again next time.
        gpuFiles_.clear();
        gpusLookedUp_ = false;
    }
    *total = 100 * counted;
    return counted;
}

HWUsageSnapshotPtr HWUsageMeasure::read(const HWUsageSnapshotPtr& latest)
{
    HWUsageSnapshot::Figures busy{}, total{};
    QByteArray perCore;
    bool ok = false;
    const QByteArray stat = readSmallFile(procRoot_ + QStringLiteral("/stat"), &ok);
    // An unreadable stat file goes in as an empty list, which gives no figure and clears the
    // baseline.
    switch (cpuFigure(ok ? HWUsageParseStat(stat) : std::vector<HWUsageCoreTicks>{}, &busy[0], &total[0], &perCore)) {
    case CPUOutcome::Figure:
        break;
    // Two readings within one tick repeat the last figure instead of showing a load of 0.
    case CPUOutcome::NoElapsedTicks:
        busy[0] = latest ? latest->busyForMetric(0) : 0;
        total[0] = latest ? latest->totalForMetric(0) : 0;
        perCore = latest ? latest->perCoreData() : QByteArray();
        break;
    case CPUOutcome::NoFigure:
        busy[0] = total[0] = 0;
        perCore.clear();
        break;
    }
    const uint64_t gpus = readGPUs(&busy[1], &total[1]);
    const QByteArray meminfo = readSmallFile(procRoot_ + QStringLiteral("/meminfo"), &ok);
    // Without a usable meminfo slot 2 keeps its zeros, which the snapshot reports as no figure.
    if (const auto mem = ok ? HWUsageParseMeminfo(meminfo) : std::nullopt) {
        busy[2] = mem->used;
        total[2] = mem->total;
    }
    if (total[0] == 0)
        perCore.clear();
    return std::make_shared<const HWUsageSnapshot>(busy, total, perCore, gpus, QDateTime::currentDateTimeUtc());
}
