// The step view's drawing rules on plain track copies: each type's level, the fade ramp towards
// the next step, the meters and the value labels.
#include "plugins/sequencing/StepSequencerTrackGeometry.h"

#include "platform/gpu/CMVMTLDrawObject.h"

#include <gtest/gtest.h>

namespace G = StepSequencerTrackGeometry;

namespace {

// Each key has a grey of its own, so the colour of a result tells which entry the drawing code
// looked up.
const QVariantMap kColours{{QStringLiteral("division"), QColor(1, 1, 1)},   {QStringLiteral("floatFill"), QColor(2, 2, 2)},
                           {QStringLiteral("indexFill"), QColor(3, 3, 3)},  {QStringLiteral("boolFill"), QColor(4, 4, 4)},
                           {QStringLiteral("handleFill"), QColor(5, 5, 5)}, {QStringLiteral("floatLevelFill"), QColor(6, 6, 6)},
                           {QStringLiteral("indexLevelFill"), QColor(7, 7, 7)}, {QStringLiteral("boolLevelFill"), QColor(8, 8, 8)}};

// Builds a track whose steps are all active; a test that needs an inactive step switches it off
// afterwards.
StepSequencerViewTrack track(std::int64_t type, int rows, QList<double> values, double fade = 0)
{
    StepSequencerViewTrack t;
    t.type = type;
    t.rows = rows;
    t.fadeTime = fade;
    for (double v : values)
        t.steps.append({v, true, false});
    return t;
}

// Four steps 100 pixels wide each over 100 high, from (0, 0).
const QRectF kRect(0, 0, 400, 100);

} // namespace

// Checks the strip's edges at the step itself (bottom, top) and where its ramp ends (endBottom,
// endTop), in pixels for a column 100 high.
TEST(StepSequencerTrackGeometry, EachTypeStandsAtItsLevelAndRampsToTheNextStep)
{
    struct Case {
        const char* what;
        StepSequencerViewTrack t;
        int step;
        double bottom, top, endBottom, endTop;
        QColor a;
    };
    StepSequencerViewTrack inactive = track(G::kIndex, 5, {1, 2, 3, 4});
    inactive.steps[1].active = false;
    // Step 1 is the one drawn and step 2 is off. The ramp stays at step 1's height of 50 and does
    // not head for step 2's 75.
    StepSequencerViewTrack nextOff = track(G::kNumber, 4, {1, 2, 3, 4}, 0.5);
    nextOff.steps[2].active = false;
    // Numbers fill from 0: 1 of 4 rows is 25 high, and 9 is held at 4 rows, 100. Index rows are
    // 100 / 5 = 20 high with strips of 19: 2.7 falls in row 2 (40 to 60) and starts at 41 to 60,
    // while the next step's 4.2 falls in row 4 and ends the ramp at 80 to 99. A boolean of 0.00005
    // still counts as off.
    const Case cases[] = {
        // Number: height v / M of the column; the ramp ends at the next step's height.
        {"number", track(G::kNumber, 4, {1, 2, 3, 4}), 0, 0, 25, 0, 50, QColor(2, 2, 2)},
        {"number, next step off: the ramp holds the level", nextOff, 1, 0, 50, 0, 50, QColor(2, 2, 2)},
        {"number above its rows: drawn at M", track(G::kNumber, 4, {9, 1, 1, 1}), 0, 0, 100, 0, 25, QColor(2, 2, 2)},
        // Index: the row of floor(v), rows M or more in row M - 1.
        {"index", track(G::kIndex, 5, {2.7, 4.2, 0, 0}), 0, 41, 60, 80, 99, QColor(3, 3, 3)},
        {"index at or past its rows: the top row", track(G::kIndex, 5, {7, 0, 0, 0}), 0, 81, 100, 0, 19, QColor(3, 3, 3)},
        {"inactive: the whole column in the grid's colour", inactive, 1, 0, 100, 0, 100, QColor(1, 1, 1)},
        {"bool off draws nothing", track(G::kBoolean, 1, {0.00005, 1, 1, 1}), 0, 0, 0, 0, 0, QColor(4, 4, 4)},
        {"bool on: the column inset by 3", track(G::kBoolean, 1, {1, 1, 1, 1}), 0, 3, 97, 3, 97, QColor(4, 4, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const G::StepStrip s = G::stripForStep(c.t, c.step, kRect, kColours);
        EXPECT_DOUBLE_EQ(s.bottom, c.bottom);
        EXPECT_DOUBLE_EQ(s.top, c.top);
        EXPECT_DOUBLE_EQ(s.endBottom, c.endBottom);
        EXPECT_DOUBLE_EQ(s.endTop, c.endTop);
        EXPECT_EQ(s.a, c.a);
    }
}

TEST(StepSequencerTrackGeometry, TheFadeTimeSetsWhereTheRampBeginsAndTheLastStepRampsToTheFirst)
{
    // The strip keeps half a pixel free on both sides, so it is 99 wide. The ramp begins that
    // width times the fade time before the right edge: for 0.25, 99.5 - 24.75 = 74.75. At 0 the
    // ramp has no length, at 1 it takes up the whole strip.
    for (const auto& [fade, point] : {std::pair{0.0, 99.5}, std::pair{1.0, 0.5}, std::pair{0.25, 74.75}}) {
        const G::StepStrip s = G::stripForStep(track(G::kNumber, 4, {1, 2, 3, 4}, fade), 0, kRect, kColours);
        EXPECT_DOUBLE_EQ(s.left, 0.5);
        EXPECT_DOUBLE_EQ(s.right, 99.5);
        EXPECT_DOUBLE_EQ(s.fadePoint, point) << fade;
    }
    // Step 3 has no step after it, so its ramp wraps round to step 0, whose value 1 of 4 rows
    // gives 25.
    const G::StepStrip last = G::stripForStep(track(G::kNumber, 4, {1, 2, 3, 4}, 0.5), 3, kRect, kColours);
    EXPECT_DOUBLE_EQ(last.endTop, 25);   // step 0's level
    // A colour track ramps in colour: its own row's colour to the next step's.
    StepSequencerViewTrack colour = track(G::kColor, 3, {0, 2, 0, 0}, 0.5);
    // The step's value picks the row colour: step 0 has value 0, red, and step 1 has value 2,
    // blue.
    colour.rowColors = {Qt::red, Qt::green, Qt::blue};
    const G::StepStrip c = G::stripForStep(colour, 0, kRect, kColours);
    EXPECT_EQ(c.a, QColor(Qt::red));
    EXPECT_EQ(c.b, QColor(Qt::blue));
}

TEST(StepSequencerTrackGeometry, VertexDataHasSixVerticesAndARestartAStep)
{
    const auto object = G::vertexDataForRect(track(G::kIndex, 5, {1, 2, 3}), kRect, kColours);
    ASSERT_TRUE(object);
    // Three steps of six vertices make 18. The indices add one restart per step, 3 * 7 = 21, so
    // that neighbouring strips are not joined.
    EXPECT_EQ(object->geometryBufferVertexCount(), 18);
    const auto idx = object->indices();
    ASSERT_EQ(idx.size(), 21u);
    EXPECT_EQ(idx[6], CMVMTLDrawObject::restartIndex);
    // Step 1 begins at vertex 6, right after step 0's restart at index 6.
    EXPECT_EQ(idx[7], 6);
    // A track without steps gives a null object, so callers have to check for one.
    EXPECT_FALSE(G::vertexDataForRect(track(G::kIndex, 5, {}), kRect, kColours));
}

TEST(StepSequencerTrackGeometry, MetersShowWhatTheTrackLastPublished)
{
    StepSequencerViewTrack number = track(G::kNumber, 4, {1});
    // Not normalized, the value is in rows: 2 of 4 fills half of the 40 pixels.
    number.publishNormalizedValues = false;
    number.lastPublishedValue = 2;
    EXPECT_EQ(G::meterForTrack(number, QRectF(0, 0, 28, 40), kColours).rect, QRectF(0, 0, 28, 20));
    StepSequencerViewTrack index = track(G::kIndex, 5, {1});
    // Normalized, the value is scaled by the last row: 0.5 * 4 = 2, and row 2 of five in 50 pixels
    // spans 20 to 30.
    index.publishNormalizedValues = true;
    index.lastPublishedValue = 0.5;   // row 2 of 0..4
    EXPECT_EQ(G::meterForTrack(index, QRectF(0, 0, 28, 50), kColours).rect, QRectF(0, 20, 28, 10));
    StepSequencerViewTrack boolean = track(G::kBoolean, 1, {1});
    // With nothing published yet, a boolean's meter has the grid's colour.
    EXPECT_EQ(G::meterForTrack(boolean, QRectF(0, 0, 28, 50), kColours).color, QColor(1, 1, 1));
    boolean.lastPublishedValue = 1;
    EXPECT_EQ(G::meterForTrack(boolean, QRectF(0, 0, 28, 50), kColours).color, QColor(8, 8, 8));
    // One track shown: an index row lights when the current step stands in it.
    EXPECT_EQ(G::rowCellForTrack(index, 3, 3.4, QRectF(0, 0, 28, 10), kColours).first().color, QColor(7, 7, 7));
    EXPECT_EQ(G::rowCellForTrack(index, 2, 3.4, QRectF(0, 0, 28, 10), kColours).first().color, QColor(1, 1, 1));
    EXPECT_TRUE(G::rowCellForTrack(index, 5, 3.4, QRectF(0, 0, 28, 10), kColours).isEmpty());
}

// The width decides the decimals of a number: one at 24, two just above it, with the locked
// label's switch lying between 18 and 19. Values are held to the track's rows: a number 7 of 4
// reads 4.00, an index 9 of 5 reads 4. A locked boolean shows a bare L.
TEST(StepSequencerTrackGeometry, ValueLabelsByTypeLockAndWidth)
{
    struct Case {
        std::int64_t type;
        double value;
        bool locked;
        double width;
        const char* text;
    } const cases[] = {
        {G::kNumber, 1.234, false, 24, "1.2"},   {G::kNumber, 1.234, false, 24.5, "1.23"},
        {G::kNumber, 1.234, true, 18, "L:1.2"},  {G::kNumber, 1.234, true, 19, "L:1.23"},
        {G::kNumber, 7.0, false, 30, "4.00"},    {G::kIndex, 3.9, false, 30, "3"},
        {G::kIndex, 9.0, true, 30, "L:4"},       {G::kBoolean, 1, true, 30, "L"},
        {G::kBoolean, 1, false, 30, ""},         {G::kColor, 2, false, 30, ""},
    };
    // Numbers are given 4 rows and the other types 5.
    for (const Case& c : cases)
        EXPECT_EQ(G::valueLabelText(c.type, c.value, c.locked, c.type == G::kNumber ? 4 : 5, c.width), QString::fromLatin1(c.text))
            << c.type << " " << c.value << " " << c.width;
}
