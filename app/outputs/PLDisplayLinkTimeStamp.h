#pragma once
// The time stamp a display-link tick hands out: when the picture drawn now reaches the screen,
// in the 80-byte layout of the platform's video time stamps (movie players read the host and
// video times to pick the frame for that moment).
// lastDisplayLinkOutputTime() answers the output time of the latest tick of any display link.
// Every link thread writes it without waiting; a reader always gets one whole stamp (never a mix
// of two), retrying while a write is in progress. Any thread.
#include <cstdint>

struct PLSMPTETime {
    int16_t subframes = 0;
    int16_t subframeDivisor = 0;
    uint32_t counter = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    int16_t frames = 0;
};

struct PLDisplayLinkTimeStamp {
    // Bits of `flags`.
    static constexpr uint64_t VideoTimeValid = 1u << 0;
    static constexpr uint64_t HostTimeValid = 1u << 1;
    static constexpr uint64_t SMPTETimeValid = 1u << 2;
    static constexpr uint64_t VideoRefreshPeriodValid = 1u << 3;
    static constexpr uint64_t RateScalarValid = 1u << 4;

    uint32_t version = 0;
    int32_t videoTimeScale = 0;       // units of videoTime and videoRefreshPeriod per second
    int64_t videoTime = 0;
    uint64_t hostTime = 0;            // nanoseconds of the program's monotonic clock
    double rateScalar = 0;
    int64_t videoRefreshPeriod = 0;
    PLSMPTETime smpteTime;
    uint64_t flags = 0;
    uint64_t reserved = 0;

    // Seconds of the monotonic clock; NaN without a valid host time.
    double hostTimeSeconds() const;
    // A stamp for a picture shown at `hostNanos`, with a refresh period (0 or less: unknown).
    static PLDisplayLinkTimeStamp make(uint64_t hostNanos, int64_t periodNanos);
};
static_assert(sizeof(PLDisplayLinkTimeStamp) == 80, "the stamp keeps the platform's 80-byte layout");

PLDisplayLinkTimeStamp lastDisplayLinkOutputTime();
void setLastDisplayLinkOutputTime(const PLDisplayLinkTimeStamp& stamp);
