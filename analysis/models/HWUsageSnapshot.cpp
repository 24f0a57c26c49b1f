/*
 * Holds one reading as a busy and a total number per metric, plus packed per-core records. The
 * constructor brings the values into range once, and nothing changes them afterwards, so the
 * accessors need no lock. A total of 0 stands for a missing figure; the metric accessors test it,
 * along with the index, through hasFigureForMetric.
 */
#include "analysis/models/HWUsageSnapshot.h"

#include <QStringList>

#include <cstring>

QString HWUsageMetricName(HWUsageMetric metric)
{
    switch (metric) {
    case 0: return QStringLiteral("CPU");
    case 1: return QStringLiteral("GPU");
    case 2: return QStringLiteral("RAM");
    default: return {};
    }
}

std::optional<HWUsageMetric> HWUsageMetricNamed(const QString& name)
{
    // Searches through HWUsageMetricName, so the names are written down in one place only.
    for (HWUsageMetric m = 0; m < kHWUsageMetricCount; ++m)
        if (!name.isEmpty() && name == HWUsageMetricName(m))
            return m;
    return std::nullopt;
}

HWUsageSnapshot::HWUsageSnapshot(const Figures& busy, const Figures& total, QByteArray perCore, uint64_t gpuCount,
                                 std::optional<QDateTime> date)
    : total_(total), perCore_(std::move(perCore)), gpuCount_(gpuCount), date_(std::move(date))
{
    // With busy held to total, fractionForMetric stays within 0 to 1.
    for (int m = 0; m < kHWUsageMetricCount; ++m)
        busy_[m] = total_[m] ? std::min(busy[m], total_[m]) : 0;
    // Integer division rounds down to whole records: 40 bytes become 32, two cores.
    perCore_.truncate(perCore_.size() / 16 * 16);
}

std::shared_ptr<const HWUsageSnapshot> HWUsageSnapshot::empty()
{
    // A function-local static is initialized once even when threads race for it; callers share the
    // one object.
    static const auto e = std::make_shared<const HWUsageSnapshot>(Figures{}, Figures{}, QByteArray(), 0, std::nullopt);
    return e;
}

bool HWUsageSnapshot::hasFigureForMetric(HWUsageMetric m) const
{
    return m >= 0 && m < kHWUsageMetricCount && total_[m] != 0;
}

uint64_t HWUsageSnapshot::busyForMetric(HWUsageMetric m) const
{
    return hasFigureForMetric(m) ? busy_[m] : 0;
}

uint64_t HWUsageSnapshot::totalForMetric(HWUsageMetric m) const
{
    return hasFigureForMetric(m) ? total_[m] : 0;
}

double HWUsageSnapshot::fractionForMetric(HWUsageMetric m) const
{
    return hasFigureForMetric(m) ? double(busy_[m]) / double(total_[m]) : 0.0;
}

bool HWUsageSnapshot::getBusy(uint64_t* busy, uint64_t* total, HWUsageMetric m) const
{
    if (!hasFigureForMetric(m))
        return false;
    if (busy)
        *busy = busy_[m];
    if (total)
        *total = total_[m];
    return true;
}

uint64_t HWUsageSnapshot::coreField(uint64_t core, int field) const
{
    if (core >= coreCount())
        return 0;
    uint64_t v = 0;
    // Copied rather than cast, as the byte array promises no uint64 alignment. The total of core 2
    // is at 2 * 16 + 8 = byte 40.
    std::memcpy(&v, perCore_.constData() + core * 16 + field * 8, 8);
    return v;
}

uint64_t HWUsageSnapshot::busyTicksForCore(uint64_t core) const
{
    return coreField(core, 0);
}

uint64_t HWUsageSnapshot::totalTicksForCore(uint64_t core) const
{
    return coreField(core, 1);
}

QString HWUsageSnapshot::description() const
{
    QStringList items;
    for (HWUsageMetric m = 0; m < kHWUsageMetricCount; ++m)
        items << (hasFigureForMetric(m)
                      ? QStringLiteral("%1 %2%").arg(HWUsageMetricName(m)).arg(fractionForMetric(m) * 100, 0, 'f', 1)
                      : HWUsageMetricName(m) + QStringLiteral(" \u2013"));
    // All three strings go into one arg call, so percent signs inside the items are not taken for
    // place markers.
    return QStringLiteral("<HWUsageSnapshot %1: %2 at %3>")
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16), items.join(QStringLiteral(", ")),
             date_ ? date_->toString(Qt::ISODateWithMs) : QStringLiteral("(null)"));
}
