#pragma once
// SMPTE timecode text: "HH:MM:SS:FF" from seconds, and seconds from what a user types
// ("1:02:03:04", "01020304", "-3:00"). The timecode plugin, the cue list and the media items
// share these. Pure functions; any thread.
#include <QString>

enum class TimecodeRounding {
    Nearest = 0,    // frames of the fraction rounded to the nearest (halves away from zero)
    Truncate = 1,   // truncated after adding 0.000001
};

// A frame rate of 0 or less counts as 30; a time that is not finite is written as zero without a
// sign. Frames that reach the frame rate carry into the next second. With trimLeadingZeroGroups
// zero hours (and then zero minutes) are left out: "MM:SS:FF", "SS:FF".
QString TimecodeStringFromSeconds(TimecodeRounding rounding, bool showPlusSign, bool trimLeadingZeroGroups,
                                  bool oneBasedFrames, double seconds, double fps);
// False (and *outSeconds untouched) for text without any decimal digit. Runs of digits are
// frames, seconds, minutes, hours from the end; a single run is read in pairs from the right.
// An optional leading "-" or "+"; blanks around the text are ignored.
bool SecondsFromTimecodeString(const QString& text, bool oneBasedFrames, double* outSeconds, double fps);
