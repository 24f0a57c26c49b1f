#pragma once
// The arithmetic of the cue-list outline and its drags, kept apart from the widgets so that it can
// be checked on its own: the time column's texts and parsing per time mode, the clamped value
// shown for a ranged target, the shift step of Shift+arrows, where dropped cues and clips land,
// which cue a drop refers to and what a proposed drop may do. Pure functions; any thread.
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace CuesOutlineRules {

// Time modes of a cue list.
enum TimeMode : std::int64_t { IndexMode = 0, BeatsMode = 1, MeasuresMode = 2, SecondsMode = 3, SMPTEMode = 4 };

struct TimeBase {
    std::int64_t mode = SecondsMode;
    int beatsPerMeasure = 4;
    int divisions = 4;
    double fps = 30.0;
};

// The time cell of a top-level cue at `t`: the text per mode ("%d", "%.02f" beats from 1, the clock
// text, "%.02f" seconds) and, in SMPTE mode, the number of seconds for the timecode cell.
QVariant timeCellValue(const TimeBase& base, double t);
// The placeholder a sub-cue's time cell shows for its group's time: the same by mode, but whole
// beats ("%d") and the SMPTE text itself.
QString subCueTimePlaceholder(const TimeBase& base, double groupTime);
// A committed time cell: the start time it stands for, none when the edit is to be ignored (a
// value that is no text outside SMPTE mode, or anything but a number or non-empty text in SMPTE
// mode). Unreadable text gives what the parsers give (0).
std::optional<double> parsedTimeCell(const TimeBase& base, const QVariant& value);

// The step of Shift+Left/Right (Alt held: `alt`); 0 for an unknown mode.
double shiftStep(const TimeBase& base, bool alt);

// The value a ranged float or index target shows: raised to the minimum, then lowered to the
// maximum (each only when present). Floats end in single precision, indexes truncated.
float clampedFloatValue(double value, std::optional<double> min, std::optional<double> max);
std::int64_t clampedIndexValue(double value, std::optional<double> min, std::optional<double> max);

// A possible-value index read from a cell: -1 when outside 0..count-1.
int possibleValIndexFor(std::int64_t index, int count);

// "%d Cue" for one sub-cue, else "%d Cues".
QString groupTargetText(int subCueCount);

// ---- drops
// The row of the sorted filtered list a drop without an item refers to: childIndex - 1 for a
// positive index, 0 for 0, the last row for a negative one (a drop on the whole list); an index
// past the end refers to the last row. -1 for an empty list.
int referenceRowForDrop(int childIndex, int count);

// Copies keep their spacing and the first lands on `target`.
QList<double> copiedStartTimes(const QList<double>& snapshotStarts, double target);

// Dropped clips follow one another from `start`: each advances the time by its duration, or by 2
// seconds without one (none, 0, negative or not finite).
QList<double> droppedClipStartTimes(double start, const QList<std::optional<double>>& durations);

// What a proposed drop may do (Qt drop actions as the platform's operation bits: 1 copy, 4 generic,
// 16 move; `mask` the source's). `itemKind` is the kind of the cue the drop is proposed on, none
// for a drop between or below rows.
enum : int { OperationNone = 0, OperationCopy = 1, OperationGeneric = 4 };
int validatedDropOperation(int mask, std::optional<std::int64_t> itemKind, bool hasFileURLs, bool hasMediaFiles);

} // namespace CuesOutlineRules
