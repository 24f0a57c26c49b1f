// The arithmetic behind the Clock plugin's panel: tap tempo, nudges, the dial's shapes and
// colours, and the time and tempo displays.
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ClockPluginMeasureDial.h"
#include "plugins/timing/ClockPluginTapTempoController.h"
#include "plugins/timing/ClockSettingsInsp.h"
#include "plugins/timing/models/ClockTimeFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row is a whole series of taps played into an empty history, of which only the outcome of the
// last tap is compared. The expected duration and position are read only when a change is due, so
// the other rows carry zeros there.
struct TapCase {
    const char* name;
    QList<double> taps;
    int beats;
    bool changes;            // at the last tap
    // Measure length in seconds, the tap interval times the beats: 0.5 * 4 = 2.0, or 0.5 * 3 = 1.5
    // with three beats.
    double duration;         // when it changes
    // Fraction of the measure reached at the last tap. The fourth tap is three intervals after the
    // first, so 3 / 4 = 0.75 with four beats, while with three beats it wraps to 0.
    double position;
    // Size of the history including the tap just added. After a pause it is 1, because the older
    // taps are gone.
    qsizetype keptAfter;
};

} // namespace

TEST(ClockTapTempo, TapsSetTempoAndPhaseOnlyFromRegularSeries)
{
    // Taps from 0 to 8.0. Dropping four of them leaves 13, and the last tap is then 12 intervals
    // after the first instead of 16. Both are multiples of 4, so the position stays 0.
    QList<double> regular17;
    for (int i = 0; i < 17; ++i)
        regular17.append(0.5 * i);
    const TapCase cases[] = {
        {"three taps change nothing", {0, 0.5, 1.0}, 4, false, 0, 0, 3},
        {"the fourth sets 120 BPM three beats in", {0, 0.5, 1.0, 1.5}, 4, true, 2.0, 0.75, 4},
        {"the fifth lands on the downbeat", {0, 0.5, 1.0, 1.5, 2.0}, 4, true, 2.0, 0.0, 5},
        {"an irregular first interval drops the oldest tap", {0, 1.0, 1.5, 2.0, 2.5}, 4, true, 2.0, 0.75, 4},
        {"a pause leaves the new tap alone", {0, 0.5, 1.0, 1.5, 6.0}, 4, false, 0, 0, 1},
        {"the 17th tap drops a measure and keeps the phase", regular17, 4, true, 2.0, 0.0, 13},
        {"three beats to the measure", {0, 0.5, 1.0, 1.5}, 3, true, 1.5, 0.0, 4},
        {"taps at one instant never divide by zero", {1, 1, 1, 1, 1}, 4, false, 0, 0, 2},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<double> history;
        std::optional<ClockTapTempoChange> change;
        // The history carries over from tap to tap, while the result is overwritten. In the pause
        // row the fourth tap does give a change, and the tap at 6.0 must replace it with none.
        for (double t : c.taps)
            change = ClockTapTempoAddTap(history, t, c.beats);
        // Has to be an ASSERT: with an EXPECT, a missing change would be dereferenced below.
        ASSERT_EQ(change.has_value(), c.changes);
        if (c.changes) {
            EXPECT_NEAR(change->measureDuration, c.duration, 1e-9);
            EXPECT_NEAR(change->measurePosition, c.position, 1e-9);
        }
        EXPECT_EQ(history.size(), c.keptAfter);
    }
}

TEST(ClockTapTempo, AfterAPauseThreeMoreRegularTapsChangeTheTempoAgain)
{
    QList<double> history;
    // Taps before 6.0 may return anything; from 6.0 on a change is a failure. The taps at 6.0, 6.6
    // and 7.2 are only the first three of a new series.
    for (double t : {0.0, 0.5, 1.0, 1.5, 6.0, 6.6, 7.2})
        EXPECT_TRUE(!ClockTapTempoAddTap(history, t, 4) || t < 6.0);
    // The fourth tap of the new series, at intervals of 0.6, gives 0.6 * 4 = 2.4.
    const auto change = ClockTapTempoAddTap(history, 7.8, 4);
    ASSERT_TRUE(change);
    EXPECT_NEAR(change->measureDuration, 2.4, 1e-9);
}

TEST(ClockTapTempo, NudgesRoundToOneDecimal)
{
    // The step of 0.1 comes before the rounding: 119.96 becomes 120.06, then 120.1. The last line
    // pins this order, since 0.05 rounded first would be 0.1 and end at 0.
    EXPECT_DOUBLE_EQ(ClockTapTempoNudged(119.96, true), 120.1);
    EXPECT_DOUBLE_EQ(ClockTapTempoNudged(120.04, false), 119.9);
    EXPECT_DOUBLE_EQ(ClockTapTempoNudged(120.0, true), 120.1);
    EXPECT_DOUBLE_EQ(ClockTapTempoNudged(0.05, false), -0.1);   // half away from zero
}

TEST(ClockTapTempo, ControllerWithoutPluginRecordsWithFourBeatsAndSetsNothing)
{
    // The controller reads its time through a lambda that refers to this variable, so the loop
    // below moves the clock by advancing it, from 10.0 to 12.0 at the last tap.
    double now = 10.0;
    auto controller = std::make_shared<ClockPluginTapTempoController>([&] { return now; });
    for (int i = 0; i < 5; ++i, now += 0.5)
        controller->tapTempoButtonUsed();
    EXPECT_EQ(controller->tapTimes().size(), 5);

    // Nudge, double and half go through the field and its action.
    double field = 0.3;
    QList<double> sent;
    // The field is a getter and a setter. The setter stores the value as well as logging it, so
    // each button starts from the previous result: 0.3, 0.15, 0.3, 0.6. Halving is not rounded to
    // one decimal as a nudge is.
    controller->setBPMTextField({[&] { return field; }, [&](double v) {
                                     field = v;
                                     sent.append(v);
                                 }});
    controller->halfSpeedButtonUsed();
    EXPECT_DOUBLE_EQ(field, 0.15);
    controller->doubleSpeedButtonUsed();
    controller->doubleSpeedButtonUsed();
    EXPECT_DOUBLE_EQ(field, 0.6);
    // Written past the setter, so it is not logged; the four logged values are one half, two
    // doubles and one nudge.
    field = 119.96;
    controller->nudgeFasterButtonUsed();
    EXPECT_DOUBLE_EQ(field, 120.1);
    EXPECT_DOUBLE_EQ(controller->lastBPM(), 120.1);
    EXPECT_EQ(sent.size(), 4);
}

TEST(ClockMeasureDial, WedgeStartsWhereTheMeasureLeftOff)
{
    struct Case {
        double p;
        double first;
        double lastSeries;
        qsizetype vertices;   // centre, series, top
    };
    // Angles are in degrees, and 450 is the top (90) plus a full turn. For 0.0 the series has 20
    // angles from 450 to 108, which fits steps of 18; with the centre and the closing 90 that
    // makes 22 vertices. Near 1 only two equal angles remain.
    const Case cases[] = {
        {0.0, 450, 108, 22},
        {0.25, 354, 102, 17},
        {0.99, 90, 90, 3},
        {1.0, 90, 90, 3},
        {-3.0, 450, 108, 22},   // out of range: clamped
    };
    const QRectF r(0, 0, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        const QList<double> a = ClockDialGeometry::wedgeAngles(c.p);
        EXPECT_DOUBLE_EQ(a.first(), c.first);
        EXPECT_DOUBLE_EQ(a.at(a.size() - 2), c.lastSeries);
        EXPECT_DOUBLE_EQ(a.last(), 90);
        const auto mesh = ClockDialGeometry::wedge(r, c.p);
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        // A fan round the centre: each pair of neighbouring rim points makes one triangle, so 22
        // vertices give 20 triangles and 60 indices.
        EXPECT_EQ(mesh.indices.size(), 3 * (c.vertices - 2));
        for (int i : mesh.indices)
            EXPECT_LT(i, mesh.vertices.size());
    }
    const auto full = ClockDialGeometry::wedge(r, 0);
    EXPECT_EQ(full.indices.size(), 60);
    // The first series vertex sits at the top of the circle, radius 49 round the centre.
    EXPECT_NEAR(full.vertices.at(1).x(), 50, 1e-9);
    // The y axis points up here, so the top is 50 + 49 = 99.
    EXPECT_NEAR(full.vertices.at(1).y(), 99, 1e-9);

    const auto disc = ClockDialGeometry::disc(r);
    EXPECT_EQ(disc.vertices.size(), 13);
    EXPECT_EQ(disc.indices.size(), 36);
    // The twelfth triangle closes the disc by going back to rim vertex 1, so no rim point is
    // stored twice.
    EXPECT_EQ(disc.indices.mid(33), (QList<int>{0, 12, 1}));
}

TEST(ClockMeasureDial, NewMeasureShowsRedForTwoDraws)
{
    // One object serves all the calls, and their order matters. A fresh object is red for two
    // draws, then blue; the fall from 0.98 to 0.01 marks a new measure and starts the two red
    // draws again.
    ClockDialWedgeColour colour;
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    const QColor blue = QColor::fromRgbF(0.195f, 0.195f, 0.5f, 1.0f);
    EXPECT_EQ(colour.colourFor(0.5, 0.4), red);
    EXPECT_EQ(colour.colourFor(0.6, 0.5), red);
    EXPECT_EQ(colour.colourFor(0.98, 0.6), blue);
    EXPECT_EQ(colour.colourFor(0.01, 0.98), red);
    EXPECT_EQ(colour.colourFor(0.02, 0.01), red);
    EXPECT_EQ(colour.colourFor(0.03, 0.02), blue);
}

TEST(ClockDisplays, TextsOfTimeAndTempo)
{
    EXPECT_EQ(ClockDialBarText(1, 1, 1), QStringLiteral("1 : 1 : 1"));
    EXPECT_EQ(ClockDialTimeText(1, 2, 5, 12), QStringLiteral("01:02:05.12"));
    EXPECT_EQ(ClockTimeFormat::smpteTimeWithHours(1, 2, 5, 12), QStringLiteral("01:02:05.12"));
    EXPECT_EQ(ClockTimeFormat::smpteTimeWithHours(-1, 10, 59, 0), QStringLiteral("0-1:10:59.00"));

    // 3725.4 is 3600 + 120 + 5.4 seconds, and the remaining 0.4 second is 12 frames at 30 per
    // second.
    const ClockTimeFormat::SMPTE s = ClockTimeFormat::smpteForSeconds(3725.4);
    EXPECT_EQ(s.hours, 1);
    EXPECT_EQ(s.minutes, 2);
    EXPECT_EQ(s.seconds, 5);
    EXPECT_EQ(s.frames, 12);
    const ClockTimeFormat::SMPTE bad = ClockTimeFormat::smpteForSeconds(std::nan(""));
    EXPECT_EQ(bad.hours + bad.minutes + bad.seconds + bad.frames, 0);

    EXPECT_DOUBLE_EQ(*ClockTimeFormat::bpmForMeasureDuration(1.5, 3), 120.0);
    // 60 * 4 / 2.2 is 109.0909..., cut to two decimals.
    EXPECT_DOUBLE_EQ(*ClockTimeFormat::bpmForMeasureDuration(2.2, 4), 109.09);
    // Zero and infinite durations give an empty optional, not a tempo of 0, so callers must test
    // it before dereferencing.
    EXPECT_FALSE(ClockTimeFormat::bpmForMeasureDuration(0, 4));
    EXPECT_FALSE(ClockTimeFormat::bpmForMeasureDuration(std::numeric_limits<double>::infinity(), 4));

    EXPECT_EQ(ClockSettingsInspector::linkPeersText(0), QStringLiteral("No Peers"));
    EXPECT_EQ(ClockSettingsInspector::linkPeersText(1), QStringLiteral("(1 peer)"));
    EXPECT_EQ(ClockSettingsInspector::linkPeersText(3), QStringLiteral("(3 peers)"));
}
