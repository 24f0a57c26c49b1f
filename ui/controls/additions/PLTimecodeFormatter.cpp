/*
 * Decides what one editing step does to a timecode text: let it stand, refuse it, replace text and
 * selection, or leave it to the text system. The formatter packs its arguments into a
 * TimecodeEdit, and step() runs the pure function, which sends proposals to the typing rules and
 * arrow commands to the nudging rules. The group entry in the result is stored for the next step
 * and is the only memory between steps, so a result without one ends a half-typed group.
 * Conversions between seconds and text use the same settings throughout.
 */
#include "ui/controls/additions/PLTimecodeFormatter.h"

#include <algorithm>

namespace {

using Result = TimecodeEditResult;

// Only ASCII digits count; QChar::isDigit() would also let digits of other scripts through.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isSeparator(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('.') || c == QLatin1Char(',') ||
           c == QLatin1Char(' ');
}
bool isSign(QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-'); }

qsizetype firstDigitFrom(const QString& text, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(0, from); i < text.size(); ++i)
        if (isDigit(text.at(i)))
            return i;
    return -1;
}

// Left out, the entry is the null one, so the caller forgets a half-typed group.
Result outcome(Result::Outcome o, const TimecodeSegmentEntry& entry = {})
{
    Result r;
    r.outcome = o;
    r.entry = entry;
    return r;
}

Result replacement(const QString& text, qsizetype caret, qsizetype length = 0)
{
    Result r;
    r.outcome = Result::Replace;
    r.text = text;
    r.selection = {caret, length};
    return r;
}

QString stringForSeconds(const PLTimecodeFormatterSettings& s, double seconds)
{
    return TimecodeStringFromSeconds(TimecodeRoundingFromValue(s.rounding), s.showsSign, s.truncatesLeadingZeroGroups,
                                     s.oneBasedFrames, seconds, s.fps);
}

// The order of the cases matters: unusable characters first, then deletions, then a single typed
// character. Whatever matches none of them, such as a longer paste, stands as typed.
Result partialEdit(const PLTimecodeFormatterSettings& s, const TimecodeSegmentEntry& remembered, const TimecodeEdit& e)
{
    const QString& P = e.proposed;
    const QString& O = e.original;
    if (P.isNull())
        return outcome(Result::Accept, remembered);
    // A refused character hands the remembered entry back, so a stray letter between two digits
    // does not break off a group.
    for (QChar c : P)
        if (!(isDigit(c) || isSeparator(c) || isSign(c)) || (!s.showsSign && isSign(c)))
            return outcome(Result::Reject, remembered);
    // From here on the group entry survives only when a group digit stores it again.
    if (!StringIsFormattedTimecode(O))
        return outcome(Result::Accept);
    // Clamping keeps every index and slice below inside the text, even for a selection that lies
    // partly or wholly outside it.
    const qsizetype a = std::clamp<qsizetype>(e.originalSelection.location, 0, O.size());
    const qsizetype n = std::clamp<qsizetype>(e.originalSelection.length, 0, O.size() - a);

    if (P.size() < O.size()) {
        const qsizetype d = O.size() - P.size();
        const qsizetype c = e.proposedSelection ? e.proposedSelection->location : a;
        // Typing over a selected pair also shortens the text, say from 11 to 10 characters. Then d
        // = 1 differs from n = 2, and the step goes on to the typing rules.
        const bool exactlySelection = c == a && d == n && O.left(a) + O.mid(a + n) == P;
        if (c >= 0 && c + d <= O.size() && (n == 0 || exactlySelection)) {
            // Digits become zeros and separators stay, so the text keeps its shape. Backspace at
            // caret 5 of "01:23:45:10" gives c = 4, the text "01:20:45:10" and caret 4.
            QString t = O;
            for (qsizetype i = c; i < c + d; ++i)
                if (isDigit(t.at(i)))
                    t[i] = QLatin1Char('0');
            qsizetype caret = c;
            // The caret has not moved in a forward delete, so it must be pushed on, or the next
            // press would hit the same zero. Deleting at 4 in "01:23:45:10" moves it to 6.
            if (n == 0 && a <= c) {   // forward delete: on to the next digit
                const qsizetype next = firstDigitFrom(t, c + d);
                caret = next >= 0 ? next : t.size();
            }
            return replacement(t, caret);
        }
    }

    // Typing over the whole text starts afresh, so that character is accepted as typed.
    const bool wholeSelected = a == 0 && n == O.size();
    // The length test means that exactly one character took the place of the selection; a <
    // P.size() makes reading it valid.
    if (!wholeSelected && a < P.size() && P.size() == O.size() - n + 1) {
        const QChar ch = P.at(a);
        if (isSeparator(ch)) {
            if (a == O.size() && n == 0)
                return outcome(Result::Accept);
            // The separator itself is not inserted. A "." at caret 1 of "01:23:45:10" finds the
            // colon at 2 and puts the caret at 3; with no colon left it stays at a.
            const qsizetype colon = O.indexOf(QLatin1Char(':'), a + n);
            return replacement(O, colon >= 0 ? colon + 1 : a);
        }
        // The sign goes to the front wherever it was typed, and the caret keeps its distance from
        // the end. At caret 3 of 11 characters, a new sign gives 12 - (11 - 3) = 4.
        if (isSign(ch)) {
            QString t = O;
            if (!t.isEmpty() && isSign(t.at(0)))
                t[0] = ch;
            else
                t.prepend(ch);
            return replacement(t, std::clamp<qsizetype>(t.size() - (O.size() - a), 0, t.size()));
        }
        // A digit.
        if (PLTimecodeFormatter::_selectionIsOneGroup({a, n}, O)) {
            // A digit continues the group only if text and selection are exactly as the previous
            // digit left them; otherwise it counts as the first.
            const bool same = !remembered.string.isNull() && remembered.string == O &&
                              remembered.range.location == a && remembered.range.length == n;
            const std::uint64_t count = same ? remembered.count : 0;
            // With "23" selected, typing 4 gives "04" and keeps the group selected with a count of
            // 1. Typing 5 then shifts in to "45", the group is full, and the caret goes to the
            // next one.
            const QString group = count == 0 ? QString(n - 1, QLatin1Char('0')) + ch : O.mid(a + 1, n - 1) + ch;
            const QString t = O.left(a) + group + O.mid(a + n);
            if (count + 1 < std::uint64_t(n)) {
                Result r = replacement(t, a, n);
                r.entry = {t, {a, n}, count + 1};
                return r;
            }
            const qsizetype next = firstDigitFrom(t, a + n);
            return replacement(t, next >= 0 ? next : t.size());
        }
        const qsizetype at = firstDigitFrom(O, a);
        // With no digit left to overwrite, a plain insertion stands, but replacing a selection is
        // refused.
        if (a >= O.size() || at < 0)
            return outcome(n == 0 ? Result::Accept : Result::Reject);
        QString t = O;
        // Selected digits are cleared before the typed one is set. With "23:45" selected in
        // "01:23:45:10", typing 7 gives "01:70:00:10".
        for (qsizetype i = a; i < a + n; ++i)
            if (isDigit(t.at(i)))
                t[i] = QLatin1Char('0');
        t[at] = ch;
        const qsizetype next = firstDigitFrom(t, at + 1);
        return replacement(t, next >= 0 ? next : t.size());
    }
    return outcome(Result::Accept);
}

Result nudge(const PLTimecodeFormatterSettings& s, const TimecodeEdit& e)
{
    const bool up = e.command == TimecodeEditCommand::MoveUp || e.command == TimecodeEditCommand::MoveUpAndModifySelection;
    const bool shift = e.shift || e.command == TimecodeEditCommand::MoveUpAndModifySelection ||
                       e.command == TimecodeEditCommand::MoveDownAndModifySelection;
    double old = 0;
    if (!SecondsFromTimecodeString(e.original, s.oneBasedFrames, &old, s.fps))
        return outcome(Result::NotHandled);
    // Text that is readable but not in formatted shape has no groups to point at, so it is nudged
    // by frames, as with the option key.
    const int segment = StringIsFormattedTimecode(e.original) && !e.option
                            ? PLTimecodeFormatter::_segmentForCaret(e.originalSelection.location, e.original)
                            : 3;
    static constexpr double kUnits[] = {3600, 60, 1};
    // The table has no entry for frames, whose length depends on the rate: at 30 a step is 1/30
    // second, or 10/30 with shift.
    const double unit = segment < 3 ? kUnits[segment] : 1.0 / EffectiveTimecodeFPS(s.fps);
    const double step = unit * (shift ? 10 : 1) * (up ? 1 : -1);
    double t = old + step;
    if (!s.showsSign)
        t = std::max(0.0, t);
    const QString text = stringForSeconds(s, t);
    // The new text may differ in length, so the group is located again. Its start maps back to the
    // same group, and a repeated arrow key keeps nudging it.
    const PLStringRange sel = PLTimecodeFormatter::_rangeOfSegment(segment, text);
    return replacement(text, sel.location, sel.length);
}

} // namespace

TimecodeEditResult TimecodeEditStep(const PLTimecodeFormatterSettings& settings, const TimecodeSegmentEntry& entry,
                                    const TimecodeEdit& edit)
{
    switch (edit.command) {
    case TimecodeEditCommand::Proposal: return partialEdit(settings, entry, edit);
    case TimecodeEditCommand::MoveUp:
    case TimecodeEditCommand::MoveUpAndModifySelection:
    case TimecodeEditCommand::MoveDown:
    case TimecodeEditCommand::MoveDownAndModifySelection: return nudge(settings, edit);
    case TimecodeEditCommand::Other: break;
    }
    // Other commands hand the entry back unchanged, whereas a nudge returns none and so ends a
    // half-typed group.
    return outcome(Result::NotHandled, entry);
}

// The leading :: is needed, since the member of the same name would otherwise hide the free
// function.
QString PLTimecodeFormatter::stringForSeconds(double seconds) const { return ::stringForSeconds(settings_, seconds); }

bool PLTimecodeFormatter::getSeconds(double* outSeconds, const QString& string) const
{
    return SecondsFromTimecodeString(string, settings_.oneBasedFrames, outSeconds, settings_.fps);
}

// QVariant would also convert a bool or a string such as "12" to a double; this list keeps them
// from being taken for seconds.
bool PLTimecodeFormatter::isNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

QString PLTimecodeFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!value.isValid())
        return QStringLiteral("");
    if (isNumberValue(value))
        return stringForSeconds(value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return {};
}

bool PLTimecodeFormatter::getObjectValue(QVariant* outValue, const QString& string, QString* errorDescription) const
{
    if (string.trimmed().isEmpty()) {
        if (outValue)
            *outValue = QVariant();
        return true;
    }
    double seconds = 0;
    // On failure outValue is left untouched. Either pointer may be null.
    if (!getSeconds(&seconds, string)) {
        if (errorDescription)
            *errorDescription = QString::fromLatin1(kNotATimecode);
        return false;
    }
    if (seconds < 0 && !settings_.showsSign)
        seconds = 0;
    if (outValue)
        *outValue = QVariant(seconds);
    return true;
}

TimecodeEditResult PLTimecodeFormatter::isPartialStringValid(const QString& proposed,
                                                             std::optional<PLStringRange> proposedSelectedRange,
                                                             const QString& original, PLStringRange originalSelectedRange)
{
    return step({TimecodeEditCommand::Proposal, original, originalSelectedRange, proposed, proposedSelectedRange});
}

TimecodeEditResult PLTimecodeFormatter::nudgeForCommand(TimecodeEditCommand command, const QString& text,
                                                        PLStringRange selection, bool shift, bool option)
{
    // A proposal must not go on from here: it carries no proposed text, and the typing rules would
    // simply accept it.
    if (command == TimecodeEditCommand::Proposal || command == TimecodeEditCommand::Other)
        return outcome(TimecodeEditResult::NotHandled, entry_);
    return step({command, text, selection, QString(), std::nullopt, shift, option});
}

TimecodeEditResult PLTimecodeFormatter::step(const TimecodeEdit& edit)
{
    TimecodeEditResult r = TimecodeEditStep(settings_, entry_, edit);
    entry_ = r.entry;
    return r;
}

// In "01:23" the range {3, 2} is a group. {3, 1} is not, because a digit follows it, nor is {0,
// 5}, which holds a colon.
bool PLTimecodeFormatter::_selectionIsOneGroup(PLStringRange range, const QString& text)
{
    const qsizetype a = range.location, end = range.location + range.length;
    if (range.length <= 0 || a < 0 || end > text.size())
        return false;
    for (qsizetype i = a; i < end; ++i)
        if (!isDigit(text.at(i)))
            return false;
    return (a == 0 || !isDigit(text.at(a - 1))) && (end == text.size() || !isDigit(text.at(end)));
}

// Caret 4 in "01:23:45:10" gives 3 - 3 + 1 = 1, minutes; caret 0 in "45:10" gives 3 - 1 + 0 = 2,
// seconds. A caret just before a colon belongs to the group on its left.
int PLTimecodeFormatter::_segmentForCaret(qsizetype caret, const QString& text)
{
    if (text.isEmpty())
        return 3;
    const qsizetype colons = text.count(QLatin1Char(':'));
    const qsizetype before = text.left(std::clamp<qsizetype>(caret, 0, text.size())).count(QLatin1Char(':'));
    return int(std::clamp<qsizetype>(3 - colons + before, 0, 3));
}

PLStringRange PLTimecodeFormatter::_rangeOfSegment(int segment, const QString& text)
{
    const qsizetype colons = text.count(QLatin1Char(':'));
    // In "45:10" segment 2 becomes group 0. A segment the text is too short to have, such as hours
    // here, falls back to the first group.
    const qsizetype group = std::max<qsizetype>(0, segment + colons - 3);
    // A leading sign is left out of the first group, so that it stays when the selected digits are
    // typed over.
    qsizetype start = !text.isEmpty() && isSign(text.at(0)) ? 1 : 0;
    for (qsizetype g = 0; g < group; ++g) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
        if (colon < 0)
            return {text.size(), 0};
        start = colon + 1;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
    const qsizetype end = colon >= 0 ? colon : text.size();
    return {start, end - start};
}
