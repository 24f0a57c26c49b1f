#pragma once
// Checks run on binary property lists before libplist parses them, so that hostile input meets
// a clear error instead of the library's weak spots (shared references that expand without bound,
// keys holding NUL, 32-bit dates, integers past 64 bits, offsets outside the file). Strings that
// hold NUL are refused as unsupported values: the writer refuses them, and the library would cut
// an ASCII one short. Used by PLPropertyList only. Any thread.
#include "platform/foundation/PLError.h"

#include <QtGlobal>

namespace PLPlistChecks {

// libplist keeps dates as 32-bit seconds from 2001-01-01; farther dates are refused.
constexpr qint64 kMaxDateSeconds = 2147483647LL;

// A "bplist00" list: header, trailer, offset table, every reachable object's bounds and kind,
// references, cycles, depth and the node count once shared references expand.
bool checkBinary(const uchar* data, qint64 size, PLError* error);

} // namespace PLPlistChecks
