/*
 * Converts time-sorted sample lists to and from packed bytes, and searches, samples and edits the
 * curve they describe. The bytes pass through readDouble and writeDouble, so the packed form does
 * not depend on the host's byte order. Reading and inserting on the curve both start from the last
 * sample at or before x and share valueBetween, so an inserted sample agrees with the value read
 * there. The search needs a sorted list; trackValuesFromData sorts what it reads.
 */
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double readDouble(const char* p)
{
    // The value travels as integer bits because p may be unaligned, and reading it through a cast
    // pointer would break the aliasing rules.
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void writeDouble(char* p, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    qToLittleEndian<quint64>(bits, p);
}

double timeOf(const DataLooperTrackValue& v) { return v.time; }

} // namespace

DataLooperTrackValue DataLooperTrackValue::createWithPtr(const char* ptr)
{
    return {readDouble(ptr), readDouble(ptr + 8)};
}

void DataLooperTrackValue::writeDataValsToPtr(char* ptr) const
{
    writeDouble(ptr, time);
    writeDouble(ptr + 8, value);
}

QString DataLooperTrackValue::description() const
{
    return QString::asprintf("<DatRecTrackVal %0.4f : %0.2f>", time, value);
}

QByteArray DataLooperTrackValue::dataFromTrackValues(const DataLooperTrackValues& vals)
{
    if (vals.empty())
        return QByteArray();
    // Uninitialized bytes are fine because the loop fills each one: 3 samples make 48 bytes.
    QByteArray out(qsizetype(vals.size() * kRecordSize), Qt::Uninitialized);
    char* p = out.data();
    for (const DataLooperTrackValue& v : vals) {
        v.writeDataValsToPtr(p);
        p += kRecordSize;
    }
    return out;
}

DataLooperTrackValues DataLooperTrackValue::trackValuesFromData(const QByteArray& data)
{
    DataLooperTrackValues out;
    // The division drops an incomplete tail: 40 bytes give 2 records and the last 8 bytes are
    // ignored.
    const std::size_t records = std::size_t(data.size()) / kRecordSize;
    if (records == 0)
        return out;
    out.reserve(std::min(records, kMaxSamples));
    const char* p = data.constData();
    for (std::size_t i = 0; i < records; ++i, p += kRecordSize) {
        const DataLooperTrackValue v = createWithPtr(p);
        if (std::isfinite(v.time) && std::isfinite(v.value))
            out.push_back(v);
    }
    SortTimedValuesByTime(out);
    // Cut after the sort, so the samples kept are the earliest in time, not the first in the data.
    if (out.size() > kMaxSamples)
        out.resize(kMaxSamples);
    return out;
}

void DataLooperTrackValue::normalizeTimesToZero(DataLooperTrackValues& vals)
{
    if (vals.empty())
        return;
    const double first = vals.front().time;
    for (DataLooperTrackValue& v : vals)
        v.time -= first;
}

void DataLooperTrackValue::extendLastValueToMeasure(DataLooperTrackValues& vals)
{
    if (vals.empty())
        return;
    // A copy, since push_back may move the block a reference would point into. A last time of 3.25
    // gets a sample at 4; one of exactly 3 gets none.
    const DataLooperTrackValue last = vals.back();
    if (!std::isfinite(last.time) || last.time == std::floor(last.time))
        return;
    vals.push_back({std::ceil(last.time), last.value});
}

std::ptrdiff_t IndexOfTimedValueAtOrBeforeTime(const DataLooperTrackValues& vals, double x)
{
    return IndexOfTimedValueAtOrBeforeTime(vals, x, timeOf);
}

namespace {

// The value at x on the line from A to B (x between their times). Halved differences and
// std::lerp keep it finite however far apart the times or values of a read track lie.
double valueBetween(const DataLooperTrackValue& A, const DataLooperTrackValue& B, double x)
{
    if (A.time == B.time)
        return A.value;
    // For times 1 and 3 with x at 1.5 this is 0.25 / 1, a quarter of the way. Halving can round
    // two tiny times to the same number and give 0 / 0, which then counts as weight 0.
    const double f = (x * 0.5 - A.time * 0.5) / (B.time * 0.5 - A.time * 0.5);
    return std::lerp(A.value, B.value, std::clamp(std::isnan(f) ? 0.0 : f, 0.0, 1.0));
}

} // namespace

double InterpolatedTimedValueAtTime(const DataLooperTrackValues& vals, double x)
{
    const std::ptrdiff_t i = IndexOfTimedValueAtOrBeforeTime(vals, x);
    if (i == PLTimedValueNotFound)
        return 0.0;
    const std::size_t a = std::size_t(i);
    if (a + 1 >= vals.size())
        return vals[a].value;
    return valueBetween(vals[a], vals[a + 1], x);
}

std::ptrdiff_t InsertTimedValueAtTime(DataLooperTrackValues& vals, double x)
{
    // Turned away first: the search finds nothing for it either, and the next branch would put it
    // at the front of the list.
    if (std::isnan(x))
        return PLTimedValueNotFound;
    const std::ptrdiff_t i = IndexOfTimedValueAtOrBeforeTime(vals, x);
    if (i == PLTimedValueNotFound) {
        vals.insert(vals.begin(), {x, vals.empty() ? 0.0 : vals.front().value});
        return 0;
    }
    const std::size_t a = std::size_t(i);
    if (vals[a].time == x)
        return i;
    if (a + 1 < vals.size()) {
        const double v = valueBetween(vals[a], vals[a + 1], x);
        vals.insert(vals.begin() + std::ptrdiff_t(a + 1), {x, v});
        return i + 1;
    }
    vals.push_back({x, vals[a].value});
    return i + 1;
}

int CompareTimedValuesByTime(const DataLooperTrackValue& a, const DataLooperTrackValue& b)
{
    if (a.time < b.time)
        return -1;
    if (a.time > b.time)
        return 1;
    return 0;
}

void SortTimedValuesByTime(DataLooperTrackValues& vals)
{
    std::stable_sort(vals.begin(), vals.end(),
                     [](const DataLooperTrackValue& a, const DataLooperTrackValue& b) { return a.time < b.time; });
}
