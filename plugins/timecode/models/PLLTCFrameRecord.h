#pragma once
// One decoded LTC frame of a file, as the analyser keeps it per channel in decoding order: the
// label as decoded (no range check), its drop-frame bit, whether it ran backwards, and the
// samples it spans in the file.
#include <cstdint>

struct PLLTCFrameRecord {
    int32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint8_t dropFrameBit = 0;
    uint8_t reverse = 0;
    int64_t startSample = 0;   // the smaller of the decoder's offsets
    int64_t endSample = 0;     // the larger, within the file
};
