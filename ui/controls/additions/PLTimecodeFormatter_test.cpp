/*
 * Drives the timecode formatter the way a text field would and checks its answers. Editing tests
 * hand it a proposed text and selection together with the old text and selection, then compare the
 * outcome, the replacement text and the new caret. The remaining tests cover arrow-key nudging,
 * conversion between text and seconds, and the static helpers that map carets to groups. A
 * formatter remembers a half-typed group between calls, so the order of calls matters wherever one
 * instance is reused, above all in the group-entry test.
 */
#include "ui/controls/additions/PLTimecodeFormatter.h"

#include <gtest/gtest.h>

#include <QSizeF>

namespace {

using R = TimecodeEditResult;

// What a text system proposes when ch replaces the selection [a, a+n) of text.
R type(PLTimecodeFormatter& f, const QString& text, qsizetype a, qsizetype n, QChar ch)
{
    // The proposed caret sits one past the typed character. Typing "7" at 2 in "00:01:02:03"
    // proposes "007:01:02:03" with the caret at 3, and the formatter has to turn that back into
    // eight digits.
    const QString proposed = text.left(a) + ch + text.mid(a + n);
    return f.isPartialStringValid(proposed, PLStringRange{a + 1, 0}, text, {a, n});
}

// The caret must be at least 1. Backspace at 5 and forward delete at 4 propose the same text, so
// the old caret is what tells them apart: here it lies one past the proposed caret.
R backspace(PLTimecodeFormatter& f, const QString& text, qsizetype caret)
{
    return f.isPartialStringValid(text.left(caret - 1) + text.mid(caret), PLStringRange{caret - 1, 0}, text, {caret, 0});
}

// The caret does not move in the proposal, and it must lie before the end of the text for a
// character to be removed.
R forwardDelete(PLTimecodeFormatter& f, const QString& text, qsizetype caret)
{
    return f.isPartialStringValid(text.left(caret) + text.mid(caret + 1), PLStringRange{caret, 0}, text, {caret, 0});
}

} // namespace

TEST(PLTimecodeFormatter, TypingTable)
{
    // Digits stand at 0, 1, 3, 4, 6, 7, 9 and 10, separators at 2, 5 and 8, and the end is 11. The
    // carets in the rows count on this layout.
    const QString t = QStringLiteral("00:01:02:03");
    const struct {
        const char* name;
        // The old selection. In the span row {1, 5} covers "0:01:", so the 4 lands at 1, the
        // digits at 3 and 4 become 0, and the caret steps over the separator from 2 to 3.
        qsizetype a, n;
        char ch;
        R::Outcome outcome;
        const char* text;
        // Text and caret are compared for Replace rows only; the Accept and Reject rows carry
        // fillers.
        qsizetype caret;
    } cases[] = {
        {"digit overwrites", 0, 0, '5', R::Replace, "50:01:02:03", 1},
        {"digit skips a separator", 2, 0, '7', R::Replace, "00:71:02:03", 4},
        {"last digit leaves the caret at the end", 10, 0, '9', R::Replace, "00:01:02:09", 11},
        {"digit over a span zeroes it", 1, 5, '4', R::Replace, "04:00:02:03", 3},
        {"at the end a digit stands", 11, 0, '4', R::Accept, "", 0},
        {"colon jumps to the next group", 4, 0, ':', R::Replace, "00:01:02:03", 6},
        {"space jumps too", 0, 0, ' ', R::Replace, "00:01:02:03", 3},
        {"separator in the frames stays", 10, 0, '.', R::Replace, "00:01:02:03", 10},
        {"separator at the end stands", 11, 0, ';', R::Accept, "", 0},
        {"letter", 3, 0, 'x', R::Reject, "", 0},
        {"sign without signs", 0, 0, '-', R::Reject, "", 0},
    };
    for (const auto& c : cases) {
        // A new formatter for each row keeps a pending digit from one row out of the next.
        PLTimecodeFormatter f;
        const R r = type(f, t, c.a, c.n, QLatin1Char(c.ch));
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        if (c.outcome == R::Replace) {
            EXPECT_EQ(r.text, QString::fromLatin1(c.text)) << c.name;
            EXPECT_EQ(r.selection.location, c.caret) << c.name;
            EXPECT_EQ(r.selection.length, 0) << c.name;
        }
    }
}

TEST(PLTimecodeFormatter, DeletingZeroesDigits)
{
    PLTimecodeFormatter f;
    const QString t = QStringLiteral("00:01:02:03");
    R r = backspace(f, t, 8);   // after the "2"
    EXPECT_EQ(r.outcome, R::Replace);
    EXPECT_EQ(r.text, "00:01:00:03");
    // The caret ends left of the zeroed digit, so repeated backspaces walk towards the start.
    EXPECT_EQ(r.selection.location, 7);

    r = forwardDelete(f, t, 4);   // the "1", then on to the seconds
    EXPECT_EQ(r.text, "00:00:02:03");
    // The zeroed digit is at 4, which would put the caret at 5 before a separator; it moves past
    // that to 6.
    EXPECT_EQ(r.selection.location, 6);

    r = backspace(f, t, 6);   // a separator stays
    EXPECT_EQ(r.text, t);
    EXPECT_EQ(r.selection.location, 5);

    // Deleting exactly the selection zeroes its digits and leaves the caret at its start.
    r = f.isPartialStringValid(QStringLiteral("00:03"), PLStringRange{3, 0}, t, {3, 6});
    // The selection {3, 6} covers "01:02:", and the proposal is the old text without those six
    // characters. The separators survive and both groups read 00.
    EXPECT_EQ(r.text, "00:00:00:03");
    EXPECT_EQ(r.selection.location, 3);

    // A deletion that is not the selection (a cut of another span) stands as proposed.
    r = f.isPartialStringValid(QStringLiteral("00:01:03"), PLStringRange{0, 0}, t, {3, 2});
    // The proposal is three characters shorter while the selection holds two, so the two do not
    // correspond.
    EXPECT_EQ(r.outcome, R::Accept);
}

TEST(PLTimecodeFormatter, GroupEntryShiftsDigitsIn)
{
    // One instance serves the whole test because the first digit of a group has to be remembered
    // for the second.
    PLTimecodeFormatter f;
    QString t = QStringLiteral("00:01:02:03");
    // The selection {6, 2} is exactly the seconds group, which starts group entry instead of
    // overwriting a single digit.
    R r = type(f, t, 6, 2, QLatin1Char('4'));
    EXPECT_EQ(r.text, "00:01:04:03");
    EXPECT_EQ(r.selection.location, 6);
    EXPECT_EQ(r.selection.length, 2);   // still selected
    EXPECT_EQ(f.segmentEntry().count, 1u);
    // The replacement has to be fed back as the old text, since the pending digit counts only for
    // the text it produced.
    t = r.text;
    r = type(f, t, 6, 2, QLatin1Char('7'));
    // The pending 4 moves left and the 7 enters on the right, giving 47. That fills the group, so
    // the entry ends and the selection collapses.
    EXPECT_EQ(r.text, "00:01:47:03");
    EXPECT_EQ(r.selection.location, 9);   // on to the frames
    EXPECT_EQ(r.selection.length, 0);
    EXPECT_TRUE(f.segmentEntry().string.isNull());
    t = r.text;

    // A rejected character keeps the entry; anything accepted or a different text drops it.
    r = type(f, t, 0, 2, QLatin1Char('1'));
    EXPECT_EQ(r.text, "01:01:47:03");
    // The rejected letter comes between 1 and 2, yet the next digit still completes 12.
    EXPECT_EQ(type(f, r.text, 0, 2, QLatin1Char('x')).outcome, R::Reject);
    EXPECT_EQ(type(f, r.text, 0, 2, QLatin1Char('2')).text, "12:01:47:03");
    type(f, t, 0, 2, QLatin1Char('1'));
    // The 1 typed just before belongs to another text, so the 2 starts afresh and gives 02, not
    // 12.
    EXPECT_EQ(type(f, QStringLiteral("00:00:00:00"), 0, 2, QLatin1Char('2')).text, "02:00:00:00");
    // A long hours group fills from the right as well.
    f.resetSegmentEntry();
    r = type(f, QStringLiteral("123:00:00:00"), 0, 3, QLatin1Char('9'));
    // The first digit replaces the group and does not shift the old digits: 123 becomes 009, and
    // the group keeps its three places.
    EXPECT_EQ(r.text, "009:00:00:00");
    EXPECT_EQ(r.selection.length, 3);
}

TEST(PLTimecodeFormatter, SignsWhenShown)
{
    PLTimecodeFormatter f;
    f.setShowsSign(true);
    R r = type(f, QStringLiteral("00:01:02:03"), 4, 0, QLatin1Char('-'));
    EXPECT_EQ(r.text, "-00:01:02:03");
    // The sign goes to the front wherever it is typed. It lengthens the text by one, so the caret
    // moves from 4 to 5 to stay at the same digit.
    EXPECT_EQ(r.selection.location, 5);   // still before the "1"
    r = type(f, QStringLiteral("-00:01:02:03"), 5, 0, QLatin1Char('+'));
    EXPECT_EQ(r.text, "+00:01:02:03");
    // Swapping one sign for another keeps the length, so the caret stays put.
    EXPECT_EQ(r.selection.location, 5);
    // Unformatted text is left to the text system; whole-text replacement and pastes too.
    EXPECT_EQ(f.isPartialStringValid(QStringLiteral("1:2"), PLStringRange{3, 0}, QStringLiteral("1:"), {2, 0}).outcome,
              R::Accept);
    EXPECT_EQ(type(f, QStringLiteral("00:01:02:03"), 0, 11, QLatin1Char('5')).outcome, R::Accept);
    EXPECT_EQ(f.isPartialStringValid(QString(), std::nullopt, QStringLiteral("00:01"), {0, 0}).outcome, R::Accept);
}

TEST(PLTimecodeFormatter, Nudging)
{
    const auto Up = TimecodeEditCommand::MoveUp, Down = TimecodeEditCommand::MoveDown;
    const struct {
        const char* name;
        TimecodeEditCommand command;
        const char* text;
        // The caret picks the group to change: 4 lies in the minutes of an unsigned text, and 1 is
        // the start of the hours once a sign is present.
        qsizetype caret;
        bool shift, option, signs;
        const char* expected;
        // Afterwards the changed group is selected in the new text. With option that is the frames
        // group, wherever the caret was.
        qsizetype selLocation, selLength;
    } cases[] = {
        {"minutes up", Up, "00:01:02:03", 4, false, false, false, "00:02:02:03", 3, 2},
        {"minutes up x10", Up, "00:01:02:03", 4, true, false, false, "00:11:02:03", 3, 2},
        {"shift+up command", TimecodeEditCommand::MoveUpAndModifySelection, "00:01:02:03", 4, false, false, false,
         "00:11:02:03", 3, 2},
        {"option: one frame", Up, "00:01:02:03", 4, false, true, false, "00:01:02:04", 9, 2},
        {"hours", Down, "02:00:00:00", 0, false, false, false, "01:00:00:00", 0, 2},
        {"frames carry", Up, "00:00:00:29", 10, false, false, false, "00:00:01:00", 9, 2},
        {"not below zero", Down, "00:00:00:00", 10, false, false, false, "00:00:00:00", 9, 2},
        {"below zero with signs", Down, "+00:00:00:00", 11, false, false, true, "-00:00:00:01", 10, 2},
        {"sign is not the hours", Up, "+00:00:00:00", 1, false, false, true, "+01:00:00:00", 1, 2},
        {"unformatted text nudges frames", Up, "1:2", 0, false, false, false, "00:00:01:03", 9, 2},
    };
    for (const auto& c : cases) {
        PLTimecodeFormatter f;
        // At 30 frames per second 29 is the last frame, so one more carries into the seconds.
        f.setFps(30);
        f.setShowsSign(c.signs);
        const R r = f.nudgeForCommand(c.command, QString::fromLatin1(c.text), {c.caret, 0}, c.shift, c.option);
        EXPECT_EQ(r.outcome, R::Replace) << c.name;
        EXPECT_EQ(r.text, QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(r.selection.location, c.selLocation) << c.name;
        EXPECT_EQ(r.selection.length, c.selLength) << c.name;
    }
    PLTimecodeFormatter f;
    EXPECT_EQ(f.nudgeForCommand(Up, QStringLiteral("abc"), {0, 0}, false, false).outcome, R::NotHandled);
    EXPECT_EQ(f.nudgeForCommand(TimecodeEditCommand::Other, QStringLiteral("00:00"), {0, 0}, false, false).outcome,
              R::NotHandled);
    // A truncated text maps its groups from the right.
    f.setTruncatesLeadingZeroGroups(true);
    // Two groups are read as seconds and frames, so caret 0 raises the seconds from 05 to 06, and
    // the result stays truncated.
    const R r = f.nudgeForCommand(Up, QStringLiteral("05:15"), {0, 0}, false, false);
    EXPECT_EQ(r.text, "06:15");
    EXPECT_EQ(r.selection.location, 0);
}

TEST(PLTimecodeFormatter, ObjectValues)
{
    PLTimecodeFormatter f;
    f.setFps(25);
    // Starts out valid, so the blank text below has to clear it for the check to pass.
    QVariant v(1);
    QString error;
    EXPECT_TRUE(f.getObjectValue(&v, QStringLiteral("  "), &error));
    EXPECT_FALSE(v.isValid());
    for (const char* bad : {"abc", "+-", ":::"}) {
        // Cleared on each pass so that a message left by the previous text cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(f.getObjectValue(&v, QString::fromLatin1(bad), &error)) << bad;
        EXPECT_EQ(error, "Not a timecode");
    }
    EXPECT_TRUE(f.getObjectValue(&v, QStringLiteral("-00:00:01:00"), &error));
    EXPECT_DOUBLE_EQ(v.toDouble(), 0);   // no signs: negative times become 0
    f.setShowsSign(true);
    EXPECT_TRUE(f.getObjectValue(&v, QStringLiteral("-00:00:01:05"), &error));
    // One second and 5 of 25 frames make 1.2 seconds, and the sign applies to the whole.
    EXPECT_DOUBLE_EQ(v.toDouble(), -1.2);

    EXPECT_EQ(f.stringForObjectValue(QVariant()), "");
    EXPECT_EQ(f.stringForObjectValue(QVariant(1.2)), "+00:00:01:05");
    EXPECT_EQ(f.stringForObjectValue(QVariant(QStringLiteral("as typed"))), "as typed");
    // A value with no text form gives a null string, unlike the invalid variant above, which gives
    // an empty one.
    EXPECT_TRUE(f.stringForObjectValue(QVariant(QSizeF(1, 1))).isNull());
    f.setRounding(1);
    f.setOneBasedFrames(true);
    f.setShowsSign(false);
    // 0.999 s is 24.975 frames at 25 fps. The result is the last frame of second 0, index 24,
    // shown as 25 because counting starts at 1.
    EXPECT_EQ(f.stringForSeconds(0.999), "00:00:00:25");
    // Starts at -1 so that the expected 0 proves the value was written.
    double s = -1;
    EXPECT_TRUE(f.getSeconds(&s, QStringLiteral("00:00:00:01")));
    EXPECT_DOUBLE_EQ(s, 0);
    EXPECT_EQ(PLTimecodeFormatter().effectiveFPS(), 30);
}

TEST(PLTimecodeFormatter, GroupHelpers)
{
    // The sign is at 0 and the groups start at 1, 4, 7 and 10; the length is 12.
    const QString t = QStringLiteral("-01:02:03:04");
    EXPECT_TRUE(PLTimecodeFormatter::_selectionIsOneGroup({1, 2}, t));
    EXPECT_FALSE(PLTimecodeFormatter::_selectionIsOneGroup({1, 1}, t));
    EXPECT_FALSE(PLTimecodeFormatter::_selectionIsOneGroup({1, 3}, t));
    EXPECT_FALSE(PLTimecodeFormatter::_selectionIsOneGroup({10, 0}, t));
    // This range would end at 13, past the text, and must be refused rather than read.
    EXPECT_FALSE(PLTimecodeFormatter::_selectionIsOneGroup({11, 2}, t));
    EXPECT_EQ(PLTimecodeFormatter::_segmentForCaret(0, t), 0);
    EXPECT_EQ(PLTimecodeFormatter::_segmentForCaret(7, t), 2);
    // With two groups the left one is segment 2, the seconds, and a caret right behind its digits
    // still belongs to it.
    EXPECT_EQ(PLTimecodeFormatter::_segmentForCaret(2, QStringLiteral("01:15")), 2);
    // Without any groups the frames are the answer.
    EXPECT_EQ(PLTimecodeFormatter::_segmentForCaret(0, QString()), 3);
    EXPECT_EQ(PLTimecodeFormatter::_rangeOfSegment(0, t).location, 1);
    EXPECT_EQ(PLTimecodeFormatter::_rangeOfSegment(3, t).location, 10);
    EXPECT_EQ(PLTimecodeFormatter::_rangeOfSegment(3, t).length, 2);
    EXPECT_EQ(PLTimecodeFormatter::_rangeOfSegment(0, QStringLiteral("01:15")).location, 0);   // at least group 0
}
