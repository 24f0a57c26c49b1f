/*
 * Converts cue times to cell texts and back for a given time base, and settles the values, rows
 * and operations of edits and drops. In the beats and measures modes a time counts measures; in
 * the seconds and SMPTE modes it counts seconds. Formatting, parsing and stepping read the base
 * through the same three guarded helpers, so they agree on what a zero or negative setting means.
 */
#include "plugins/cues/CuesOutlineRules.h"

#include "ui/controls/additions/TimeColorStrings.h"

#include <algorithm>
#include <cmath>

namespace CuesOutlineRules {

namespace {
constexpr std::int64_t kGroupKind = 1;
constexpr std::int64_t kMediaKind = 64;
// A clip without a length of its own holds the time line this long before the next one.
constexpr double kClipFallbackSeconds = 2.0;

// These three keep the divisions below away from zero: a beat or division count under 1 counts as
// 1, and a rate that is 0, negative or NaN counts as 30.
int beatsOf(const TimeBase& base) { return std::max(1, base.beatsPerMeasure); }
int divisionsOf(const TimeBase& base) { return std::max(1, base.divisions); }
double fpsOf(const TimeBase& base) { return base.fps > 0.0 ? base.fps : 30.0; }

// floor() as an int without leaving int's range (a huge time is shown clamped, never undefined).
int floorToInt(double v)
{
    // std::clamp doesn't catch NaN, so it has to stop here; infinities give 0 too, not a limit of
    // int.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::floor(v), double(INT32_MIN), double(INT32_MAX)));
}
} // namespace

QVariant timeCellValue(const TimeBase& base, double t)
{
    switch (base.mode) {
    case IndexMode: return QString::asprintf("%d", floorToInt(t));
    // Beats are numbered from 1: with 4 beats a measure, t = 1.5 shows 1.5 * 4 + 1 = "7.00".
    case BeatsMode: return QString::asprintf("%.02f", t * beatsOf(base) + 1.0);
    case MeasuresMode: return clockStringForTimeInMeasures(t, beatsOf(base), divisionsOf(base));
    case SecondsMode: return QString::asprintf("%.02f", t);
    case SMPTEMode: return t;
    default: return {};
    }
}

QString subCueTimePlaceholder(const TimeBase& base, double groupTime)
{
    switch (base.mode) {
    case IndexMode: return QString::asprintf("%d", floorToInt(groupTime));
    case BeatsMode: return QString::asprintf("%d", floorToInt(groupTime * beatsOf(base)) + 1);
    case MeasuresMode: return clockStringForTimeInMeasures(groupTime, beatsOf(base), divisionsOf(base));
    case SecondsMode: return QString::asprintf("%.02f", groupTime);
    case SMPTEMode: return smpteStringForTimeInSeconds(groupTime, float(fpsOf(base)));
    default: return {};
    }
}

std::optional<double> parsedTimeCell(const TimeBase& base, const QVariant& value)
{
    const bool isText = value.typeId() == QMetaType::QString;
    // The SMPTE cell is given a plain number of seconds by timeCellValue, so both a number and
    // timecode text can come back.
    if (base.mode == SMPTEMode) {
        if (isText) {
            const QString text = value.toString();
            if (text.isEmpty())
                return std::nullopt;
            return timeInSecondsForSMPTEString(text, float(fpsOf(base)));
        }
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !std::isfinite(seconds))
            return std::nullopt;
        return seconds;
    }
    if (!isText)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    auto number = [&text]() {
        bool ok = false;
        const float v = text.toFloat(&ok);
        return ok && std::isfinite(v) ? double(v) : 0.0;
    };
    switch (base.mode) {
    case IndexMode: {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        // Whole numbers skip the float parser, which would round 16777217 to 16777216; "2.7" fails
        // here and is floored to 2.
        return ok ? double(v) : double(floorToInt(number()));
    }
    // Undoes timeCellValue: "7" with 4 beats gives (7 - 1) / 4 = 1.5 measures.
    case BeatsMode: return (number() - 1.0) / beatsOf(base);
    case MeasuresMode: return timeInMeasuresForClockString(text, beatsOf(base), divisionsOf(base));
    case SecondsMode: return number();
    default: return std::nullopt;
    }
}

double shiftStep(const TimeBase& base, bool alt)
{
    switch (base.mode) {
    case IndexMode: return alt ? 10.0 : 1.0;
    case BeatsMode: return alt ? double(beatsOf(base)) : 1.0 / beatsOf(base);
    // With 4 beats of 4 divisions a step is one division, 1/16 measure, and with alt one beat,
    // 1/4.
    case MeasuresMode: return alt ? 1.0 / beatsOf(base) : 1.0 / (double(beatsOf(base)) * divisionsOf(base));
    case SecondsMode: return alt ? 1.0 : 0.1;
    case SMPTEMode: return alt ? 1.0 : 1.0 / fpsOf(base);
    default: return 0.0;
    }
}

float clampedFloatValue(double value, std::optional<double> min, std::optional<double> max)
{
    if (min && value < *min)
        value = *min;
    if (max && value > *max)
        value = *max;
    return float(value);
}

std::int64_t clampedIndexValue(double value, std::optional<double> min, std::optional<double> max)
{
    if (min && value < *min)
        value = *min;
    if (max && value > *max)
        value = *max;
    // Tested after the limits, so an infinity that met a limit keeps it; the bounds below lie
    // inside the 64-bit range, which keeps the cast defined.
    if (!std::isfinite(value))
        return 0;
    return std::int64_t(std::clamp(std::trunc(value), -9.0e18, 9.0e18));
}

int possibleValIndexFor(std::int64_t index, int count)
{
    return index < 0 || index >= count ? -1 : int(index);
}

QString groupTargetText(int subCueCount)
{
    return subCueCount == 1 ? QString::asprintf("%d Cue", subCueCount) : QString::asprintf("%d Cues", subCueCount);
}

int referenceRowForDrop(int childIndex, int count)
{
    if (count <= 0)
        return -1;
    if (childIndex < 0)
        return count - 1;
    if (childIndex == 0)
        return 0;
    // A gap refers to the row above it: in 5 rows, index 3 gives row 2 and index 9 gives row 4.
    return std::min(childIndex - 1, count - 1);
}

QList<double> copiedStartTimes(const QList<double>& snapshotStarts, double target)
{
    QList<double> out;
    out.reserve(snapshotStarts.size());
    const double first = snapshotStarts.isEmpty() ? 0.0 : snapshotStarts.first();
    // Starts 10, 12, 15 copied to 100 give 100, 102, 105; offsets count from the first entry in
    // list order, even if a later one is earlier in time.
    for (double s : snapshotStarts)
        out.append(s - first + target);
    return out;
}

QList<double> droppedClipStartTimes(double start, const QList<std::optional<double>>& durations)
{
    QList<double> out;
    out.reserve(durations.size());
    double t = start;
    for (const auto& d : durations) {
        out.append(t);
        // From 10, durations 5, none and 3 give starts 10, 15 and 17.
        t += d && std::isfinite(*d) && *d > 0.0 ? *d : kClipFallbackSeconds;
    }
    return out;
}

int validatedDropOperation(int mask, std::optional<std::int64_t> itemKind, bool hasFileURLs, bool hasMediaFiles)
{
    // Order matters: files over a media cue are accepted as generic whatever the mask says, before
    // the rules for gaps and groups pass the mask through.
    const bool onMediaCue = itemKind && *itemKind == kMediaKind;
    if (hasFileURLs && onMediaCue)
        return OperationGeneric;
    if (!itemKind)
        return mask;
    if (hasMediaFiles && onMediaCue)
        return OperationGeneric;
    if (*itemKind == kGroupKind)
        return mask;
    return OperationNone;
}

} // namespace CuesOutlineRules
