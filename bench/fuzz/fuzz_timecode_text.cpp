// Feeds arbitrary bytes to the timecode text: the first bytes pick the formatter's settings and
// frame rate, the rest is read as typed text and then replayed as a performer's edits (typed
// characters, Backspace, Delete, caret moves, group selections and arrow-key nudges) on the
// field's text. Readable text must give finite, non-negative parts whose text reads back to the
// same text; an edit of formatted text that the rules replace must leave formatted text with its
// selection inside it.
#include "bench/fuzz/FuzzSupport.h"
#include "ui/controls/additions/PLTimecodeFormatter.h"

#include <cmath>

namespace {

constexpr double kRates[] = {0, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, -1};
constexpr char kTyped[] = "0123456789:;., +-x";

void checkParts(const TimecodeParts& p)
{
    fuzz::check(p.hours >= 0 && p.minutes >= 0 && p.seconds >= 0 && p.frames >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    if (size < 2)
        return 0;
    PLTimecodeFormatter f;
    f.setShowsSign(data[0] & 1);
    f.setTruncatesLeadingZeroGroups(data[0] & 2);
    f.setOneBasedFrames(data[0] & 4);
    f.setRounding((data[0] & 8) ? 1 : 0);
    f.setFps(kRates[data[1] % std::size(kRates)]);
    const QString text = QString::fromUtf8(fuzz::bytes(data + 2, size - 2));

    // Reading.
    TimecodeParts parts;
    if (TimecodePartsFromString(text, f.oneBasedFrames(), &parts)) {
        checkParts(parts);
        const double seconds = SecondsFromTimecodeParts(parts, f.fps());
        fuzz::check(std::isfinite(seconds));
        // Written at the nearest frame, the text reads back to itself.
        const QString written = TimecodeStringFromSeconds(TimecodeRounding::Nearest, f.showsSign(), false, false, seconds, f.fps());
        fuzz::check(StringIsFormattedTimecode(written));
        double again = 0;
        fuzz::check(SecondsFromTimecodeString(written, false, &again, f.fps()));
        fuzz::check(TimecodeStringFromSeconds(TimecodeRounding::Nearest, f.showsSign(), false, false, again, f.fps()) == written);
    }
    QVariant value;
    QString error;
    if (!f.getObjectValue(&value, text, &error))
        fuzz::check(error == QLatin1String(PLTimecodeFormatter::kNotATimecode));

    // Editing: the bytes as edits on the field's text.
    QString shown = f.stringForSeconds(3723.5);
    PLStringRange sel{0, 0};
    for (size_t i = 2; i < size && i < 2 + 256; ++i) {
        const std::uint8_t b = data[i];
        const bool formatted = StringIsFormattedTimecode(shown);
        TimecodeEditResult r;
        QString proposed;
        switch (b % 8) {
        case 0:
        case 1: {   // a typed character over the selection
            const QChar ch = QLatin1Char(kTyped[(b / 8) % (sizeof(kTyped) - 1)]);
            proposed = shown.left(sel.location) + ch + shown.mid(sel.location + sel.length);
            r = f.isPartialStringValid(proposed, PLStringRange{sel.location + 1, 0}, shown, sel);
            break;
        }
        case 2:   // Backspace
            if (sel.length > 0)
                proposed = shown.left(sel.location) + shown.mid(sel.location + sel.length);
            else if (sel.location > 0)
                proposed = shown.left(sel.location - 1) + shown.mid(sel.location);
            else
                continue;
            r = f.isPartialStringValid(proposed, PLStringRange{sel.length > 0 ? sel.location : sel.location - 1, 0}, shown, sel);
            break;
        case 3:   // Delete
            if (sel.length == 0 && sel.location >= shown.size())
                continue;
            proposed = shown.left(sel.location) + shown.mid(sel.location + std::max<qsizetype>(1, sel.length));
            r = f.isPartialStringValid(proposed, PLStringRange{sel.location, 0}, shown, sel);
            break;
        case 4:   // caret
            sel = {qsizetype(b / 8) % (shown.size() + 1), 0};
            continue;
        case 5: {   // a selected group
            const int segment = (b / 8) % 4;
            sel = PLTimecodeFormatter::_rangeOfSegment(segment, shown);
            fuzz::check(sel.location >= 0 && sel.location + sel.length <= shown.size());
            continue;
        }
        default:   // nudges, with Shift or Alt from the high bits
            r = f.nudgeForCommand((b % 8) == 6 ? TimecodeEditCommand::MoveUp : TimecodeEditCommand::MoveDown, shown, sel,
                                  b & 0x40, b & 0x80);
            break;
        }
        switch (r.outcome) {
        case TimecodeEditResult::Replace:
            fuzz::check(r.selection.location >= 0 && r.selection.length >= 0 &&
                        r.selection.location + r.selection.length <= r.text.size());
            if (formatted || (b % 8) >= 6)
                fuzz::check(StringIsFormattedTimecode(r.text));
            shown = r.text;
            sel = r.selection;
            break;
        case TimecodeEditResult::Accept:
            if (!proposed.isNull()) {
                shown = proposed;
                sel = {std::min<qsizetype>(sel.location + 1, shown.size()), 0};
            }
            break;
        default: break;
        }
        if (shown.size() > 64)
            shown = f.stringForSeconds(0);
        sel.location = std::clamp<qsizetype>(sel.location, 0, shown.size());
        sel.length = std::clamp<qsizetype>(sel.length, 0, shown.size() - sel.location);
    }
    return 0;
}
