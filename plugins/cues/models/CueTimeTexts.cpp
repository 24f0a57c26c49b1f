/*
 * Converts between times and the texts a cue list shows. Showing formats the absolute value and
 * puts the sign in front; reading takes the sign off, parses the rest and puts the sign back.
 * modeText() chooses the format by mode, while its callers supply the Index and Beats texts, which
 * differ between start time and label. Nothing is kept between calls.
 */
#include "plugins/cues/models/CueTimeTexts.h"

#include "platform/basics/PLCSVParser.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The integer part of a stored time, which may come from an old snapshot: never past the range.
qint64 wholePart(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Far inside the qint64 range, so the cast is defined and the 1 added for beats cannot
    // overflow: 1e300 is cut to 9.0e15.
    constexpr double bound = 9.0e15;
    return qint64(std::trunc(std::clamp(v, -bound, bound)));
}

QString twoDecimals(double v)
{
    return QString::asprintf("%.02f", v);
}

int beatsOr4(int b)
{
    // A stored 0 would otherwise be a divisor when beats are read back.
    return b == 0 ? 4 : b;
}

// The sign taken off an entered text; nothing when no text is left.
struct Signed {
    QString rest;
    bool negative = false;
};

std::optional<Signed> dropSign(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    Signed s{text, false};
    // Only one sign is taken off: "--2" leaves "-2" for the parser.
    if (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) {
        s.negative = text.front() == QLatin1Char('-');
        s.rest = text.mid(1);
    }
    if (s.rest.isEmpty())
        return std::nullopt;
    return s;
}

double applySign(double v, bool negative)
{
    // The sign lives in the flag alone, so a parse that is negative or not finite becomes 0.
    if (!std::isfinite(v) || v < 0)
        v = 0;
    return negative ? -v : v;
}

// The text of |time| a in the list's mode, Index and Beats as the caller writes them; seconds
// with two decimals for other modes or no text.
QString modeText(const CueTimeSettings& c, double a, const QString& indexText, const QString& beatsText)
{
    QString text;
    switch (c.timeSignatureMode) {
    case 0: text = indexText; break;
    case 1: text = beatsText; break;
    case 2: text = clockStringForTimeInMeasures(a, c.beatsPerMeasure, c.divisions); break;
    case 3: text = twoDecimals(a); break;
    case 4: text = smpteStringForTimeInSeconds(a, c.displayFPS); break;
    default: break;
    }
    return text.isEmpty() ? twoDecimals(a) : text;
}

double floatValue(const QString& text)
{
    // Rounded to float precision and widened again, so "0.1" gives the nearest float, not the
    // nearest double.
    return double(float(PLStringDoubleValue(text)));
}

} // namespace

QString cueStartTimeDisplayString(const CueTimeSettings& c, double s)
{
    const double a = std::abs(s);
    // Beats count from 1: with 4 per measure, 1.0 measure gives 4 + 1, shown as "5".
    const QString beats = QString::number(wholePart(c.beatsPerMeasure * a) + 1);
    const QString text = modeText(c, a, QString::number(wholePart(a)), beats);
    return s < 0 ? QLatin1Char('-') + text : text;
}

std::optional<double> cueStartTimeForDisplayString(const CueTimeSettings& c, const QString& text)
{
    const std::optional<Signed> s = dropSign(text);
    if (!s)
        return std::nullopt;
    double v = 0;
    switch (c.timeSignatureMode) {
    case 0: v = double(PLStringIntegerValue(s->rest)); break;
    // Undoes the count from 1: "5" with 4 beats gives (5 - 1) / 4 = 1.0, and "0" gives -0.25,
    // which applySign() turns into 0.
    case 1: v = (double(PLStringIntegerValue(s->rest)) - 1) / beatsOr4(c.beatsPerMeasure); break;
    case 2: v = timeInMeasuresForClockString(s->rest, beatsOr4(c.beatsPerMeasure), c.divisions); break;
    case 3: v = floatValue(s->rest); break;
    case 4: v = timeInSecondsForSMPTEString(s->rest, c.displayFPS); break;
    default: break;
    }
    return applySign(v, s->negative);
}

QString cueSyncOffsetDisplayString(const CueTimeSettings& c, double o)
{
    const double a = std::abs(o);
    QString text;
    // The source is looked at before the mode. Where neither a timecode nor a clock format
    // applies, the offset shows as beats: 0.5 with 4 per measure is "+2.00".
    if (c.syncSourceMode == 2)
        text = c.timeSignatureMode == 3 ? twoDecimals(a) : smpteStringForTimeInSeconds(a, c.displayFPS);
    else if (c.syncSourceMode == 1 && c.timeSignatureMode != 1)
        text = clockOffsetStringForTimeInMeasures(a, c.beatsPerMeasure, c.divisions);
    else
        text = twoDecimals(c.beatsPerMeasure * a);
    if (text.isEmpty())
        text = twoDecimals(a);
    return (o < 0 ? QLatin1Char('-') : QLatin1Char('+')) + text;
}

std::optional<double> cueSyncOffsetForDisplayString(const CueTimeSettings& c, const QString& text)
{
    const std::optional<Signed> s = dropSign(text);
    if (!s)
        return std::nullopt;
    double v = 0;
    switch (c.timeSignatureMode) {
    case 0:
        if (c.syncSourceMode == 2)
            v = timeInSecondsForSMPTEString(s->rest, c.displayFPS);
        else if (c.syncSourceMode == 1)
            v = offsetTimeInMeasuresForClockString(s->rest, c.beatsPerMeasure, c.divisions);
        else
            v = double(PLStringIntegerValue(s->rest));
        break;
    // Shown as beats (B × offset), so read back as beats: the whole-number reading would take
    // "2.00" beats for 2 measures.
    case 1: v = floatValue(s->rest) / beatsOr4(c.beatsPerMeasure); break;
    case 2: v = offsetTimeInMeasuresForClockString(s->rest, c.beatsPerMeasure, c.divisions); break;
    case 3: v = floatValue(s->rest); break;
    case 4: v = timeInSecondsForSMPTEString(s->rest, c.displayFPS); break;
    default: break;
    }
    // The offset keeps its sign as entered (a negative parse counts as 0).
    return applySign(v, s->negative);
}

CueTimeLabel cueTimeLabelText(const CueTimeSettings& c, const CueTimeLabelState& st)
{
    CueTimeLabel out;
    double t = st.sliderValue;
    const double m = st.sliderMaxRange;
    double syncTime = st.syncTime;
    if (c.syncSourceMode != 0 && !st.pauseOn) {
        if (st.slaveToSync) {
            syncTime = st.sourceSyncTime + st.syncOffset;
            // Handed back before the wrap below, so the caller gets 24 even where the label shows
            // 4.
            out.syncTime = syncTime;
        }
        t = syncTime;
        // Wraps into the slider's range: 24 with a range of 10 gives 24 - 2 * 10 = 4. floor() also
        // brings negative times up, -3 to 7.
        if (st.loopMode == 2 && m > 0)
            t = t - std::floor(t / m) * m;
    }
    double v = 0;
    switch (st.timeDisplayMode) {
    case 0: v = t; break;
    case 1: v = st.currentCueStartTime; break;
    case 2: v = t - st.currentCueStartTime; break;
    case 3: v = st.nextCueStartTime; break;
    case 4:
        // Normally a countdown, shown as negative: at 10 with the next cue at 12.5 it is -2.5.
        // Past the range without looping it counts up from the current cue, 24 - 20 = 4.
        v = (st.loopMode != 2 && syncTime > m) ? t - st.currentCueStartTime : -std::abs(t - st.nextCueStartTime);
        break;
    case 5: v = t - st.envelopeUpperEnd; break;
    default: break;
    }
    if (!std::isfinite(v))
        v = 0;
    const double a = std::abs(v);
    // Stays empty without a source, which makes modeText() fall back to two decimals.
    QString indexText;
    if (c.syncSourceMode == 2)
        indexText = smpteStringForTimeInSeconds(a, c.displayFPS);
    else if (c.syncSourceMode == 1)
        indexText = clockStringForTimeInMeasures(a, c.divisions, c.divisions);
    const QString text = modeText(c, a, indexText, twoDecimals(c.beatsPerMeasure * a + 1));
    // Zero gets no sign, and the two modes that show a cue's own start use "@" in place of "+".
    if (v < 0)
        out.text = QLatin1Char('-') + text;
    else if (v > 0)
        out.text = ((st.timeDisplayMode == 1 || st.timeDisplayMode == 3) ? QLatin1Char('@') : QLatin1Char('+')) + text;
    else
        out.text = text;
    return out;
}
