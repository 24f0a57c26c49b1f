#pragma once
// SMPTE timecode text: "HH:MM:SS:FF" from seconds, and seconds from what a user types
// ("1:02:03:04", "01020304", "-3:00"). The timecode plugin, the cue list, the media items and the
// timecode fields share these. Frames are the fraction of a second times the frame rate: there is
// no drop-frame numbering (29.97 counts frames 0..29 of each second). Pure functions; any thread.
#include <QString>

#include <cstdint>

enum class TimecodeRounding {
    Nearest = 0,    // frames of the fraction rounded to the nearest (halves away from zero)
    Truncate = 1,   // truncated after adding 0.000001
};
// The formatter's stored setting: 1 truncates, any other value rounds.
inline TimecodeRounding TimecodeRoundingFromValue(std::int64_t rounding)
{
    return rounding == 1 ? TimecodeRounding::Truncate : TimecodeRounding::Nearest;
}

struct TimecodeParts {
    bool negative = false;
    std::int32_t hours = 0;   // not wrapped at 24
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frames = 0;
    friend bool operator==(const TimecodeParts&, const TimecodeParts&) = default;
};

// fps when it is a finite rate above 0, else 30.
double EffectiveTimecodeFPS(double fps);
// A time that is not finite gives all parts 0, not negative. Frames that reach the frame rate
// carry into the next second. Hours saturate where they would leave 32 bits.
TimecodeParts TimecodePartsFromSeconds(TimecodeRounding rounding, double seconds, double fps);
// No range check: 75 minutes or 40 frames are simply added.
double SecondsFromTimecodeParts(const TimecodeParts& parts, double fps);
// "-" for negative parts (whatever showsSign), "+" for others with showsSign. With
// truncateLeadingZeroGroups zero hours (and then zero minutes) are left out: "MM:SS:FF", "SS:FF".
QString TimecodeStringFromParts(bool showsSign, bool truncateLeadingZeroGroups, bool oneBasedFrames,
                                const TimecodeParts& parts);
QString TimecodeStringFromSeconds(TimecodeRounding rounding, bool showPlusSign, bool trimLeadingZeroGroups,
                                  bool oneBasedFrames, double seconds, double fps);
// False (and *outParts untouched) for text without any decimal digit, for a group too long for
// 32 bits and without outParts. Runs of digits are frames, seconds, minutes, hours from the end
// (further runs are ignored); a single run is read in pairs from the right, the leading rest being
// hours. An optional leading "-" or "+"; blanks around the text are ignored.
bool TimecodePartsFromString(const QString& text, bool oneBasedFrames, TimecodeParts* outParts);
// The same, as seconds at fps (30 when unknown); outSeconds may be null.
bool SecondsFromTimecodeString(const QString& text, bool oneBasedFrames, double* outSeconds, double fps);
// Non-empty and of the form ^[+-]?[0-9]+(:[0-9]{2}){1,3}$ (what the formatter writes).
bool StringIsFormattedTimecode(const QString& text);
