#include "plugins/cues/models/CueTimeTexts.h"

#include <gtest/gtest.h>

namespace {

CueTimeSettings mode(int m, int source = 0)
{
    CueTimeSettings s;
    s.timeSignatureMode = m;
    s.displayFPS = 30;
    s.beatsPerMeasure = 4;
    s.divisions = 4;
    s.syncSourceMode = source;
    return s;
}

TEST(CueTimeTexts, StartTimeInEveryModeAndBack)
{
    struct Case {
        int mode;
        double start;
        const char* text;
        double back;   // what the text enters
    } cases[] = {
        {0, 3.7, "3", 3},
        {1, 1.0, "5", 1.0},
        {1, 0.5, "3", 0.5},
        {2, 1.5, "2:3:1", 1.5},
        {3, 1.5, "1.50", 1.5},
        {4, 61.5, "00:01:01:15", 61.5},
        {3, -0.25, "-0.25", -0.25},
        {9, 2.0, "2.00", 0},   // an unknown mode writes seconds and reads nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cueStartTimeDisplayString(mode(c.mode), c.start), c.text) << c.mode << " " << c.start;
        const auto back = cueStartTimeForDisplayString(mode(c.mode), c.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_DOUBLE_EQ(*back, c.back) << c.text;
    }
    // Beats: "-2" is -(2 - 1) / 4, which the list then refuses; "0" parses below 0 and counts as 0.
    EXPECT_DOUBLE_EQ(*cueStartTimeForDisplayString(mode(1), "-2"), -0.25);
    EXPECT_DOUBLE_EQ(*cueStartTimeForDisplayString(mode(1), "0"), 0);
    CueTimeSettings noBeats = mode(1);
    noBeats.beatsPerMeasure = 0;   // counts as 4
    EXPECT_DOUBLE_EQ(*cueStartTimeForDisplayString(noBeats, "5"), 1.0);
    for (const char* nothing : {"", "-", "+"})
        EXPECT_FALSE(cueStartTimeForDisplayString(mode(3), nothing).has_value()) << nothing;
    EXPECT_FALSE(cueStartTimeForDisplayString(mode(3), QString()).has_value());
    // A stored time far past any integer still gives a text.
    EXPECT_FALSE(cueStartTimeDisplayString(mode(1), 1e300).isEmpty());
}

TEST(CueTimeTexts, SyncOffsetBySourceAndMode)
{
    struct Case {
        int mode, source;
        double offset;
        const char* text;
    } cases[] = {
        {3, 2, -0.5, "-0.50"},
        {4, 2, 1.5, "+00:00:01:15"},
        {2, 1, -0.5, "-0:2:0"},
        {1, 1, 0.5, "+2.00"},
        {3, 0, 0.5, "+2.00"},
        {3, 2, 0, "+0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cueSyncOffsetDisplayString(mode(c.mode, c.source), c.offset), c.text) << c.mode << "/" << c.source;

    // Entered back where the text is the offset's own unit.
    EXPECT_DOUBLE_EQ(*cueSyncOffsetForDisplayString(mode(3, 2), "-0.50"), -0.5);
    EXPECT_DOUBLE_EQ(*cueSyncOffsetForDisplayString(mode(4, 2), "+00:00:01:15"), 1.5);
    EXPECT_DOUBLE_EQ(*cueSyncOffsetForDisplayString(mode(2, 1), "-0:2:0"), -0.5);
    EXPECT_DOUBLE_EQ(*cueSyncOffsetForDisplayString(mode(1, 1), "+2.00"), 0.5);   // beats back to measures
    EXPECT_DOUBLE_EQ(*cueSyncOffsetForDisplayString(mode(0, 0), "3"), 3);
    EXPECT_FALSE(cueSyncOffsetForDisplayString(mode(3, 2), "-").has_value());
}

TEST(CueTimeTexts, TimeLabel)
{
    struct Case {
        int mode, displayMode, source;
        double t, current, next;
        const char* text;
    } cases[] = {
        {1, 0, 0, 1.5, 0, 0, "+7.00"},    // beats: B × 1.5 + 1
        {3, 0, 0, 0, 0, 0, "0.00"},       // no sign at 0
        {3, 4, 0, 10, 5, 12.5, "-2.50"},
        {3, 3, 0, 10, 5, 12.5, "@12.50"},
        {3, 1, 0, 10, 5, 12.5, "@5.00"},
        {3, 2, 0, 10, 5, 12.5, "+5.00"},
        {4, 0, 0, 61.5, 0, 0, "+00:01:01:15"},
        {2, 0, 0, 1.5, 0, 0, "+2:3:1"},
        {0, 0, 0, 2.25, 0, 0, "+2.25"},
    };
    for (const Case& c : cases) {
        CueTimeLabelState st;
        st.timeDisplayMode = c.displayMode;
        st.sliderValue = c.t;
        st.sliderMaxRange = 100;
        st.currentCueStartTime = c.current;
        st.nextCueStartTime = c.next;
        EXPECT_EQ(cueTimeLabelText(mode(c.mode, c.source), st).text, c.text) << c.mode << "/" << c.displayMode;
    }

    // Following a source: the source time plus the offset, wrapped by a looping slider.
    CueTimeLabelState st;
    st.sliderValue = 1;
    st.sliderMaxRange = 10;
    st.slaveToSync = true;
    st.sourceSyncTime = 23;
    st.syncOffset = 1;
    st.loopMode = 2;
    const CueTimeLabel l = cueTimeLabelText(mode(3, 2), st);
    EXPECT_EQ(l.text, "+4.00");
    ASSERT_TRUE(l.syncTime.has_value());
    EXPECT_DOUBLE_EQ(*l.syncTime, 24);
    // Paused, the slider shows.
    st.pauseOn = true;
    EXPECT_EQ(cueTimeLabelText(mode(3, 2), st).text, "+1.00");
    // Past the end without looping, "to next" counts from the current cue.
    st.pauseOn = false;
    st.loopMode = 0;
    st.timeDisplayMode = 4;
    st.currentCueStartTime = 20;
    EXPECT_EQ(cueTimeLabelText(mode(3, 2), st).text, "+4.00");
}

} // namespace
