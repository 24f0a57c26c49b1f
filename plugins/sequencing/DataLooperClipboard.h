#pragma once
// Copied data-looper tracks and sections: packed track data under "DataLooperTrack" in the in-app
// pasteboard "copypasta". What is read back is outside input: data shorter than one sample gives
// nothing, and the unpacking drops samples that are not finite and sorts by time. Any thread.
#include "plugins/sequencing/models/DataLooperTrackValue.h"

namespace DataLooperClipboard {
inline constexpr const char* kKey = "DataLooperTrack";
// An empty list stores nothing (the clipboard keeps what it had).
void store(const DataLooperTrackValues& vals);
// The pasted samples, sorted by time; false when there are none.
bool read(DataLooperTrackValues* out);
} // namespace DataLooperClipboard
