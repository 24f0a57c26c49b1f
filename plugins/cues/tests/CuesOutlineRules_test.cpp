/*
 * Checks the rules behind the cue outline and the inspectors as plain functions, without a view or
 * an engine. Numbers and names go in and the result is compared directly: start times of dropped
 * cues, the row a drop refers to, time text in each mode, and which controls are shown or enabled.
 * Modes and cue types are passed as bare numbers in many cases.
 */
#include "plugins/cues/CuesInspRules.h"
#include "plugins/cues/CuesOutlineRules.h"

#include <gtest/gtest.h>

using namespace CuesOutlineRules;

TEST(CuesOutlineRules, DroppedCopiesKeepTheirSpacingFromTheReferenceCue)
{
    // The first cue lands on the drop time and the others keep their distance to it: 3.5 - 2.0 =
    // 1.5, so the second copy starts at 10.0 + 1.5 = 11.5.
    EXPECT_EQ(copiedStartTimes({2.0, 3.5}, 10.0), (QList<double>{10.0, 11.5}));
    EXPECT_EQ(copiedStartTimes({}, 10.0), QList<double>{});
}

TEST(CuesOutlineRules, DroppedClipsFollowOneAnotherWithTwoSecondsForClipsWithoutLength)
{
    EXPECT_EQ(droppedClipStartTimes(8.0, {4.0, std::nullopt, 0.0}), (QList<double>{8.0, 12.0, 14.0}));
    // A negative length and a NaN count as missing and take two seconds each: 0, 2, 4, then 4 +
    // 1.5 = 5.5. The length of the last clip affects no start time.
    EXPECT_EQ(droppedClipStartTimes(0.0, {-1.0, std::nan(""), 1.5, 1.0}), (QList<double>{0.0, 2.0, 4.0, 5.5}));
}

TEST(CuesOutlineRules, ADropWithoutItemRefersToTheRowAboveItOrTheLastRow)
{
    // A child index names the gap above a row, so 3 refers to row 2. Index 0 has no row above it
    // and takes row 0, -1 means no gap and takes the last row, and an empty list gives -1.
    struct Case { int childIndex; int count; int row; };
    for (const Case& c : {Case{3, 5, 2}, Case{0, 5, 0}, Case{-1, 5, 4}, Case{1, 5, 0},
                          Case{9, 5, 4},   // past the end: the last row, never a row that is not there
                          Case{0, 0, -1}, Case{-1, 0, -1}})
        EXPECT_EQ(referenceRowForDrop(c.childIndex, c.count), c.row) << c.childIndex << " of " << c.count;
}

TEST(CuesOutlineRules, ProposedDropsOnMediaCuesGroupsAndOtherCues)
{
    // The proposed mask comes back whole when no cue is under the drop. Over a cue of type 64 it
    // is narrowed to one operation if either flag is set, and to none if neither is.
    const int mask = 1 | 16;
    EXPECT_EQ(validatedDropOperation(mask, 64, true, false), OperationGeneric);
    EXPECT_EQ(validatedDropOperation(mask, std::nullopt, true, false), mask);
    EXPECT_EQ(validatedDropOperation(mask, 64, false, true), OperationGeneric);
    EXPECT_EQ(validatedDropOperation(mask, 1, false, true), mask);
    EXPECT_EQ(validatedDropOperation(mask, 2, false, true), OperationNone);
    EXPECT_EQ(validatedDropOperation(mask, 64, false, false), OperationNone);   // cues onto a media cue
}

TEST(CuesOutlineRules, TimeCellsPerModeAndTheirParsing)
{
    // Beats count from 1, and with these settings four of them fill a second: 0.5 reads as 1 + 0.5
    // * 4 = 3, and a typed 5 gives (5 - 1) / 4 = 1.0.
    TimeBase beats{BeatsMode, 4, 4, 30.0};
    EXPECT_EQ(timeCellValue(beats, 0.5).toString(), QStringLiteral("3.00"));
    EXPECT_EQ(subCueTimePlaceholder(beats, 0.5), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(*parsedTimeCell(beats, QStringLiteral("5")), 1.0);
    EXPECT_FALSE(parsedTimeCell(beats, 5.0).has_value());   // only text outside SMPTE

    TimeBase index{IndexMode, 4, 4, 30.0};
    EXPECT_EQ(timeCellValue(index, 2.9).toString(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(*parsedTimeCell(index, QStringLiteral("7")), 7.0);

    TimeBase seconds{SecondsMode, 4, 4, 30.0};
    EXPECT_EQ(timeCellValue(seconds, 1.5).toString(), QStringLiteral("1.50"));
    // Text that is no number is read as 0 in seconds mode, so the cell still yields a value; an
    // empty optional would mean that the edit is dropped.
    EXPECT_DOUBLE_EQ(*parsedTimeCell(seconds, QStringLiteral("junk")), 0.0);

    TimeBase smpte{SMPTEMode, 4, 4, 25.0};
    // In SMPTE mode the cell carries seconds as a number, and parsing takes either such a number
    // or timecode text. An empty text gives no value.
    EXPECT_DOUBLE_EQ(timeCellValue(smpte, 2.0).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(*parsedTimeCell(smpte, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(*parsedTimeCell(smpte, QStringLiteral("00:00:01:00")), 1.0);
    EXPECT_FALSE(parsedTimeCell(smpte, QString()).has_value());
    EXPECT_EQ(subCueTimePlaceholder(smpte, 1.0), QStringLiteral("00:00:01:00"));

    TimeBase measures{MeasuresMode, 4, 4, 30.0};
    const QString text = timeCellValue(measures, 1.25).toString();
    // The measures text is parsed back and not spelled out, so the test holds the two directions
    // to each other whatever the format is.
    EXPECT_DOUBLE_EQ(*parsedTimeCell(measures, text), 1.25) << text.toStdString();
}

TEST(CuesOutlineRules, ShiftStepsPerMode)
{
    struct Case { std::int64_t mode; bool alt; double step; };
    // With 3 and 4 as the clock settings a beat is 1/3 and a quarter of it 1/12, the plain
    // measures step. A SMPTE step is one frame, 1/25 at this rate, and the unknown mode 9 shifts
    // by nothing.
    for (const Case& c : {Case{IndexMode, false, 1}, Case{IndexMode, true, 10},
                          Case{BeatsMode, false, 1.0 / 3}, Case{BeatsMode, true, 3},
                          Case{MeasuresMode, false, 1.0 / 12}, Case{MeasuresMode, true, 1.0 / 3},
                          Case{SecondsMode, false, 0.1}, Case{SecondsMode, true, 1},
                          Case{SMPTEMode, false, 1.0 / 25}, Case{SMPTEMode, true, 1}, Case{9, false, 0}})
        EXPECT_DOUBLE_EQ(shiftStep({c.mode, 3, 4, 25.0}, c.alt), c.step) << c.mode << " alt " << c.alt;
}

TEST(CuesOutlineRules, RangedValuesAndPossibleValueIndexes)
{
    EXPECT_FLOAT_EQ(clampedFloatValue(1.7, 0.0, 1.0), 1.0f);
    EXPECT_FLOAT_EQ(clampedFloatValue(1.7, std::nullopt, std::nullopt), 1.7f);
    EXPECT_EQ(clampedIndexValue(-3, 0.0, std::nullopt), 0);
    // A bound with a fraction is cut to a whole number for index cues, so 5 against a maximum of
    // 3.7 becomes 3.
    EXPECT_EQ(clampedIndexValue(5, std::nullopt, 3.7), 3);
    EXPECT_EQ(possibleValIndexFor(2, 3), 2);
    EXPECT_EQ(possibleValIndexFor(3, 3), -1);
    EXPECT_EQ(possibleValIndexFor(-2, 3), -1);
    EXPECT_EQ(groupTargetText(1), QStringLiteral("1 Cue"));
    EXPECT_EQ(groupTargetText(0), QStringLiteral("0 Cues"));
}

TEST(CuesInspRules, TypeColumnAndInterpolation)
{
    // The column lists only some of the types: 64 has no place in it and gives -1, as does a
    // position past its end, here 6.
    EXPECT_EQ(CuesInspRules::typeColumnIndexForType(128), 5);
    EXPECT_EQ(CuesInspRules::typeColumnIndexForType(64), -1);
    EXPECT_EQ(CuesInspRules::typeForTypeColumnIndex(3), 16);
    EXPECT_EQ(CuesInspRules::typeForTypeColumnIndex(6), -1);
    EXPECT_FALSE(CuesInspRules::typeHasInterpolation(32));
    EXPECT_TRUE(CuesInspRules::typeHasInterpolation(16));
}

TEST(CuesInspRules, TimeFieldsPerModeAndSource)
{
    const auto seconds = CuesInspRules::timeFields(3, 2);
    EXPECT_FALSE(seconds.displayFPSShown || seconds.clockFieldsShown || seconds.unitsShown || seconds.syncOffsetAsTimecode);
    const auto beats = CuesInspRules::timeFields(1, 1);
    EXPECT_TRUE(beats.clockFieldsShown);
    EXPECT_EQ(beats.unitsText, QStringLiteral("BPM"));
    EXPECT_FALSE(beats.clockFieldsEditable);   // the followed clock's tempo is shown, not typed
    const auto smpte = CuesInspRules::timeFields(4, 2);
    EXPECT_TRUE(smpte.displayFPSShown && smpte.startTimeAsTimecode && smpte.syncOffsetAsTimecode);
    EXPECT_EQ(smpte.unitsText, QStringLiteral("FPS"));
    // The two flags add up to one mode, 1 for the first and 2 for the second, as long as the
    // second alone gives 2 and both give 3.
    EXPECT_EQ(CuesInspRules::colorModeFor(true, true), 3);
    EXPECT_EQ(CuesInspRules::colorModeFor(false, true), 2);
}

TEST(CuesInspRules, DraggedDataSourcesAreCopiedFromTheFirstUnknownNameOn)
{
    const QSet<QString> own{QStringLiteral("A"), QStringLiteral("C")};
    // B is the first name the list does not own, so B and everything after it is copied, even C,
    // which the list has. With the copy flag set the names no longer matter.
    EXPECT_EQ(CuesInspRules::dataSourceDropCopies({"A", "B", "C"}, own, false), (QList<bool>{false, true, true}));
    EXPECT_EQ(CuesInspRules::dataSourceDropCopies({"A", "C"}, own, true), (QList<bool>{true, true}));
}

TEST(CuesInspRules, RangeControlsPerKind)
{
    // Type 4 has a range, type 32 can switch the mode but has no range, and type 128 cannot switch
    // the mode. A type without range text shows "-".
    EXPECT_TRUE(CuesInspRules::rangeControls(4).rangeEnabled);
    EXPECT_TRUE(CuesInspRules::rangeControls(32).modeEnabled);
    EXPECT_FALSE(CuesInspRules::rangeControls(32).rangeEnabled);
    EXPECT_FALSE(CuesInspRules::rangeControls(128).modeEnabled);
    EXPECT_EQ(CuesInspRules::rangeFieldText(4, 2.7), QStringLiteral("2"));
    EXPECT_EQ(CuesInspRules::rangeFieldText(2, 0.5), QStringLiteral("0.500000"));
    EXPECT_EQ(CuesInspRules::rangeFieldText(16, 0.5), QStringLiteral("-"));
}
