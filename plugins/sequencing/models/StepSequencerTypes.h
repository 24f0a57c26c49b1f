#pragma once

#include <cstdint>

namespace mirx {

// The kinds of step-sequencer track: the value decides what the track publishes. The numbers are
// the saved "trackType" values and a bit set (menus filter by them), so they never change.
enum class StepSequencerTrackType : std::int64_t {
    Number = 1,
    Index = 2,
    Boolean = 4,
    Color = 64,
    String = 128,
};

// Colour components a colour track also publishes on its sub-nodes ("colorMode" bits).
namespace StepSequencerColorMode {
inline constexpr std::int64_t RGBA = 1;
inline constexpr std::int64_t HSVA = 2;
} // namespace StepSequencerColorMode

// Snapshots asking for more steps or rows than this are capped (and the cap logged).
inline constexpr int kStepSequencerMaxSteps = 1024;
inline constexpr int kStepSequencerMaxRows = 1024;

} // namespace mirx
