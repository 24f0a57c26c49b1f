#pragma once
// Shared words of the step sequencer's model: the track kinds (their numbers are the saved
// "trackType" values, so they never change), the colour-component bits and the caps on what a
// snapshot may ask for.
#include <QString>

#include <cstdint>

namespace StepSequencerTypes {

inline constexpr std::int64_t Number = 1;
inline constexpr std::int64_t Index = 2;
inline constexpr std::int64_t Boolean = 4;
inline constexpr std::int64_t Color = 64;
inline constexpr std::int64_t String = 128;

// Whether the type is one of the five kinds above (anything else is refused).
inline constexpr bool isKnownTrackType(std::int64_t t)
{
    return t == Number || t == Index || t == Boolean || t == Color || t == String;
}

// "Number", "Index", "Boolean", "Color", "String"; null for any other type.
QString trackTypeName(std::int64_t t);

// The colour components a colour track also publishes on its sub-nodes ("colorMode" bits).
inline constexpr std::int64_t ColorModeRGBA = 1;   // "R", "G", "B", "A"
inline constexpr std::int64_t ColorModeHSVA = 2;   // "H", "S", "V", "A"

// Step and row counts asked for beyond these (by a snapshot, a field, a receiver) are capped, with
// a log line: the view's geometry stays within 16-bit indices and a hostile file cannot make a
// sequencer allocate without bound.
inline constexpr int kMaxSteps = 1024;
inline constexpr int kMaxRows = 1024;

} // namespace StepSequencerTypes
