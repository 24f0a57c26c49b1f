#pragma once
// The texts in which a cue list shows and takes its start time and sync offset, and the text of
// its time label, in the unit of its time mode (0 Index, 1 Beats, 2 Measures, 3 Seconds,
// 4 SMPTE). Pure functions over a copy of the list's settings, which the caller takes under its
// property lock; any thread.
#include <QString>

#include <optional>

struct CueTimeSettings {
    int timeSignatureMode = 3;
    double displayFPS = 30;
    int beatsPerMeasure = 4;   // B
    int divisions = 4;         // D
    int syncSourceMode = 0;    // the time-base receiver's: 0 none, 1 a clock, 2 a timecode plugin
};

// Start time: the text of |s| in the mode, "-" before it when s is negative.
QString cueStartTimeDisplayString(const CueTimeSettings& settings, double startTime);
// The entered start time (signed; a negative one is for the caller to refuse), or nothing for no
// text, an empty text or a lone sign.
std::optional<double> cueStartTimeForDisplayString(const CueTimeSettings& settings, const QString& text);

// Sync offset: the text of |o| by source and mode, "-" or "+" before it.
QString cueSyncOffsetDisplayString(const CueTimeSettings& settings, double syncOffset);
std::optional<double> cueSyncOffsetForDisplayString(const CueTimeSettings& settings, const QString& text);

// What the time label reads from the list at one moment.
struct CueTimeLabelState {
    int timeDisplayMode = 0;   // 0 time, 1 current cue, 2 since current, 3 next cue, 4 to next, 5 to the end
    double sliderValue = 0;    // t, in time units
    double sliderMaxRange = 0; // M
    double envelopeUpperEnd = 0;
    bool pauseOn = false;
    bool slaveToSync = false;
    double sourceSyncTime = 0;
    double syncOffset = 0;
    double syncTime = 0;
    int loopMode = 0;          // 2 loops
    double currentCueStartTime = 0;
    double nextCueStartTime = 0;
};

struct CueTimeLabel {
    QString text;
    std::optional<double> syncTime;   // set when the list follows its source: store it as syncTime
};

CueTimeLabel cueTimeLabelText(const CueTimeSettings& settings, const CueTimeLabelState& state);
