#pragma once
// One recorded sample of a data-looper track (a time in measures of the looper's clock and a
// value), the time-sorted lists of them every looper part works on, and the packed track data:
// the byte form of a list in snapshots and on the "DataLooperTrack" clipboard, n records of
// 16 bytes, each a little-endian binary64 time then value, no header. An empty list packs to a
// null QByteArray (the snapshot then lacks the entry).
//
// Samples are plain values: a list is guarded as a whole by its owner's reader/writer lock
// (DataLooperLockedVals), so a sample needs no lock of its own and a list is one contiguous
// block the tick searches without touching the heap.
//
// Packed data comes from outside (files, the clipboard): reading takes floor(length / 16)
// records, drops records with a time or value that is not finite, sorts by time (stable) and
// keeps at most kMaxSamples. Pure functions, any thread; the free functions expect the caller
// to hold the list's lock (read for search and interpolation, write for insertion).
#include "platform/basics/PLTimedValueSearch.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

struct DataLooperTrackValue {
    double time = 0;    // measures from the start of the take
    double value = 0;   // as the track's slider gave it

    // A track never holds more: about 4.8 hours recorded at 60 ticks a second.
    static constexpr std::size_t kMaxSamples = std::size_t(1) << 20;
    static constexpr std::size_t kRecordSize = 16;

    static DataLooperTrackValue createWithTime(double time, double value) { return {time, value}; }
    // One record of packed data: 16 bytes at `ptr`.
    static DataLooperTrackValue createWithPtr(const char* ptr);
    void writeDataValsToPtr(char* ptr) const;
    // "<DatRecTrackVal %0.4f : %0.2f>"
    QString description() const;

    static QByteArray dataFromTrackValues(const std::vector<DataLooperTrackValue>& vals);
    static std::vector<DataLooperTrackValue> trackValuesFromData(const QByteArray& data);
    // The first sample lands on 0; an empty list is left alone.
    static void normalizeTimesToZero(std::vector<DataLooperTrackValue>& vals);
    // A last time that is not whole gets a sample at its ceiling with the last value.
    static void extendLastValueToMeasure(std::vector<DataLooperTrackValue>& vals);

    bool operator==(const DataLooperTrackValue& o) const = default;
};

using DataLooperTrackValues = std::vector<DataLooperTrackValue>;

// Index of the last sample at or before x (of samples sharing a time, the last);
// PLTimedValueNotFound for an empty list, x before the first sample or x not a number.
std::ptrdiff_t IndexOfTimedValueAtOrBeforeTime(const DataLooperTrackValues& vals, double x);
// The curve at x: 0 before the first sample (or for none), the last value beyond the end,
// linear in between (0 weight for two samples at one time).
double InterpolatedTimedValueAtTime(const DataLooperTrackValues& vals, double x);
// Inserts a sample at x on the curve (its shape unchanged); nothing when one is exactly at x.
// Answers the index of the sample at x.
std::ptrdiff_t InsertTimedValueAtTime(DataLooperTrackValues& vals, double x);
// -1, 0, 1 by time (0 for equal times or a time that is not a number).
int CompareTimedValuesByTime(const DataLooperTrackValue& a, const DataLooperTrackValue& b);
// Stable sort by time, as after a paste.
void SortTimedValuesByTime(DataLooperTrackValues& vals);
