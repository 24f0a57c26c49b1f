#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double readDouble(const char* p)
{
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
    const DataLooperTrackValue last = vals.back();
    if (!std::isfinite(last.time) || last.time == std::floor(last.time))
        return;
    vals.push_back({std::ceil(last.time), last.value});
}

std::ptrdiff_t IndexOfTimedValueAtOrBeforeTime(const DataLooperTrackValues& vals, double x)
{
    return IndexOfTimedValueAtOrBeforeTime(vals, x, timeOf);
}

double InterpolatedTimedValueAtTime(const DataLooperTrackValues& vals, double x)
{
    const std::ptrdiff_t i = IndexOfTimedValueAtOrBeforeTime(vals, x);
    if (i == PLTimedValueNotFound)
        return 0.0;
    const std::size_t a = std::size_t(i);
    if (a + 1 >= vals.size())
        return vals[a].value;
    const DataLooperTrackValue& A = vals[a];
    const DataLooperTrackValue& B = vals[a + 1];
    const double f = A.time == B.time ? 0.0 : (x - A.time) / (B.time - A.time);
    return A.value + (B.value - A.value) * f;
}

std::ptrdiff_t InsertTimedValueAtTime(DataLooperTrackValues& vals, double x)
{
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
        const DataLooperTrackValue A = vals[a];
        const DataLooperTrackValue B = vals[a + 1];
        const double v = A.value + (B.value - A.value) * ((x - A.time) / (B.time - A.time));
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
