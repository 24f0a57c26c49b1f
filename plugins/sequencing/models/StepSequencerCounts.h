#pragma once
// Counts and numbers read from outside (snapshots, fields, older projects): checked before use,
// capped with a log line, never converted to an integer out of range. Pure; any thread.
#include <QVariant>

#include <optional>

namespace StepSequencerCounts {

// Whether the value is a number (or a boolean) of a property list.
bool isNumber(const QVariant& v);
// count within 0 .. cap; above the cap logs "<what> capped" with the caller's name.
int capped(long long count, int cap, const char* what, const char* caller);
// A snapshot's count: none when it is no finite number; else capped as above.
std::optional<int> cappedCount(const QVariant& v, int cap, const char* what, const char* caller);

} // namespace StepSequencerCounts
