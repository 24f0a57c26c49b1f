#pragma once
// The snapshot reads the receivers and senders share, over PLSnapshotValue's tolerant ones.
// Any thread.
#include "platform/foundation/PLSnapshotValue.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace RoutingSnapshotValue {

// An integer within the 32-bit range; nothing for any other value.
inline std::optional<std::int32_t> int32(const QVariant& v)
{
    const auto n = PLSnapshotValue::integer(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return n ? std::optional<std::int32_t>(std::int32_t(*n)) : std::nullopt;
}

inline bool boolean(const QVariant& v, bool fallback)
{
    return PLSnapshotValue::boolean(v).value_or(fallback);
}

} // namespace RoutingSnapshotValue
