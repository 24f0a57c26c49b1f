/*
 * Checks how layout snapshots are written, read, converted from the older form, turned into load
 * steps and repaired. Two kinds of frame run through the tests: the stored top-left frame,
 * measured from below the menu bar, and the window frame, which lies 25 lower on this screen.
 * Reading is tolerant and yields zero values for damaged text, whereas repair replaces bad values
 * and logs one line. Most tests are tables whose rows hold the input and the exact expected
 * result.
 */
#include "ui/workspace/windows/WindowLayout.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {

// A 1920 × 1080 main screen with a 25-point menu bar.
WindowLayoutScreens screens()
{
    return {QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), {QRectF(0, 0, 1920, 1080)}};
}

// Builds a snapshot from literal keys, so that expectations spell out the stored form instead of
// relying on the functions under test.
QVariantMap snap(std::initializer_list<std::pair<const char*, QVariant>> kv)
{
    QVariantMap m;
    for (const auto& [k, v] : kv)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

} // namespace

TEST(WindowLayout, SnapshotKeysFollowTheCollapsedState)
{
    const QRectF tl = WindowLayout::tlFrameForFrame(QRectF(100, 75, 300, 200), screens().viableFrame);
    EXPECT_EQ(tl, QRectF(100, 50, 300, 200));   // 100 right of the edge, 50 below the menu bar

    // The expanded size is handed over but must not be stored, since an expanded window already
    // has it in its frame.
    const QVariantMap expanded = WindowLayout::createSnapshot(tl, false, QSizeF(300, 200));
    EXPECT_EQ(expanded, snap({{"tlFrm", "{{100, 50}, {300, 200}}"}}));
    const QVariantMap collapsed = WindowLayout::createSnapshot(QRectF(100, 50, 300, 15), true, QSizeF(300, 200));
    EXPECT_EQ(collapsed, snap({{"tlFrm", "{{100, 50}, {300, 15}}"}, {"clps", true}, {"exSz", "{300, 200}"}}));
    // The low frame's corner is joined to the expanded size: (100, 50) with 300 × 200, not 300 ×
    // 15.
    EXPECT_EQ(WindowLayout::effectiveFrame(collapsed, screens()), QRectF(100, 50, 300, 200));
    EXPECT_EQ(WindowLayout::getWindowFrameFromSnapDict(expanded, screens()), QRectF(100, 75, 300, 200));
}

TEST(WindowLayout, ReadsTolerantlyAndConvertsTheOlderForm)
{
    // The older frame (100, 700, 300, 200): y = (0 + 1055) − (1080 − 700 + 200) = 475.
    const QString tlOld = QStringLiteral("{{100, 475}, {300, 200}}");
    struct Case {
        const char* name;
        QVariantMap in;
        QVariantMap updated;   // after updateSnapDict
        QRectF tl;
    };
    // When both keys are present "tlFrm" wins and "frm" stays in the map; when only "frm" is
    // present it is replaced. Unreadable values read as a zero frame, but the update leaves them
    // as they were.
    const Case cases[] = {
        {"tlFrm and frm: untouched", snap({{"tlFrm", "{{1, 2}, {3, 4}}"}, {"frm", "{{100, 700}, {300, 200}}"}}),
         snap({{"tlFrm", "{{1, 2}, {3, 4}}"}, {"frm", "{{100, 700}, {300, 200}}"}}), QRectF(1, 2, 3, 4)},
        {"frm only: converted", snap({{"frm", "{{100, 700}, {300, 200}}"}}), snap({{"tlFrm", tlOld}}),
         QRectF(100, 475, 300, 200)},
        {"neither: zero", snap({{"clps", true}}), snap({{"clps", true}}), QRectF()},
        {"bad text: zero", snap({{"tlFrm", "window"}}), snap({{"tlFrm", "window"}}), QRectF()},
        {"wrong type: zero", snap({{"tlFrm", 12}}), snap({{"tlFrm", 12}}), QRectF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowLayout::getTLWindowFrameFromSnapDict(c.in, screens()), c.tl);
        // The update works in place, so it gets a copy and the row keeps its input.
        QVariantMap m = c.in;
        WindowLayout::updateSnapDict(m, screens());
        EXPECT_EQ(m, c.updated);
    }
    EXPECT_EQ(WindowLayout::updateTLFrameString(QStringLiteral("{{100, 700}, {300, 200}}"), screens()), tlOld);
    EXPECT_TRUE(WindowLayout::updateTLFrameString(QVariant(), screens()).isNull());
    // A collapsed flag without "exSz" has a zero expanded size; "exSz" without the flag is ignored.
    EXPECT_EQ(WindowLayout::expandedSize(snap({{"clps", true}})), QSizeF(0, 0));
    EXPECT_EQ(WindowLayout::expandedSize(snap({{"exSz", "{5, 6}"}})), QSizeF(0, 0));
}

TEST(WindowLayout, LoadStepsCoverTheFourCollapseCases)
{
    using C = WindowLayout::LoadCase;
    const QVariantMap expanded = snap({{"tlFrm", "{{10, 20}, {300, 200}}"}});
    const QVariantMap collapsed = snap({{"tlFrm", "{{10, 20}, {300, 15}}"}, {"clps", true}, {"exSz", "{300, 200}"}});
    struct Case {
        QVariantMap s;
        bool collapsedNow;
        C loadCase;
        QRectF frame;
    };
    // Every frame has y = 20 + 25 = 45. Only the second row takes its size from "exSz", because
    // the window is still expanded when the frame is applied. The expected expanded size is
    // checked separately at the end.
    const Case cases[] = {
        {collapsed, true, C::StayCollapsed, QRectF(10, 45, 300, 15)},
        {collapsed, false, C::Collapse, QRectF(10, 45, 300, 200)},   // expanded size, same top edge
        {expanded, true, C::Expand, QRectF(10, 45, 300, 200)},
        {expanded, false, C::StayExpanded, QRectF(10, 45, 300, 200)},
    };
    for (const Case& c : cases) {
        const auto steps = WindowLayout::loadSteps(c.s, c.collapsedNow, screens());
        EXPECT_EQ(steps.loadCase, c.loadCase);
        EXPECT_EQ(steps.frame, c.frame);
    }
    EXPECT_EQ(WindowLayout::loadSteps(collapsed, false, screens()).expandedSize, QSizeF(300, 200));
}

TEST(WindowLayout, ACollapsedWindowWithADamagedExpandedSizeIsMendedWithOneLogLine)
{
    const QString tl = QStringLiteral("{{10, 20}, {300, 15}}");
    // An invalid variant leaves the key out altogether, which sets the "missing" row apart from
    // those with an unusable value.
    auto collapsed = [&](const QVariant& exSz, const QString& frame) {
        QVariantMap m = snap({{"tlFrm", frame}, {"clps", true}});
        if (exSz.isValid())
            m.insert(QStringLiteral("exSz"), exSz);
        return m;
    };
    const QSizeF mended(300, WindowLayout::kDefaultExpandedSize.height());   // its own width
    struct Case {
        const char* name;
        QVariantMap stored;
        QSizeF expanded;   // after the repair
        int lines;
    };
    // A size is replaced as a whole when either side is unusable: "{0.5, 200}" loses its good
    // height too and becomes 300 wide at the default height. Only when the frame has no width
    // either does the full default apply. An excessive side is clamped on its own, and the other
    // is kept.
    const Case cases[] = {
        {"sound", collapsed(QStringLiteral("{400, 250}"), tl), QSizeF(400, 250), 0},
        {"zero", collapsed(QStringLiteral("{0, 0}"), tl), mended, 1},
        {"zero height", collapsed(QStringLiteral("{300, 0}"), tl), mended, 1},
        {"negative", collapsed(QStringLiteral("{-300, -200}"), tl), mended, 1},
        {"under a point", collapsed(QStringLiteral("{0.5, 200}"), tl), mended, 1},
        {"garbage text", collapsed(QStringLiteral("big"), tl), mended, 1},
        {"not a number", collapsed(QStringLiteral("{nan, 200}"), tl), mended, 1},
        {"wrong type", collapsed(12, tl), mended, 1},
        {"missing", collapsed(QVariant(), tl), mended, 1},
        {"no width to keep either", collapsed(QStringLiteral("{0, 0}"), QStringLiteral("{{10, 20}, {0, 15}}")),
         WindowLayout::kDefaultExpandedSize, 1},
        {"huge: clamped, not mended", collapsed(QStringLiteral("{300, 1e15}"), tl),
         QSizeF(300, WindowLayout::kMaxWindowExtent), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        const auto repaired = WindowLayout::repairSnapshot(c.stored, screens());
        ASSERT_TRUE(repaired);
        EXPECT_TRUE(WindowLayout::collapsedFlag(*repaired));
        EXPECT_EQ(WindowLayout::expandedSize(*repaired), c.expanded);
        // Mending concerns the expanded size alone; the collapsed frame must come through
        // unchanged.
        EXPECT_EQ(WindowLayout::getTLWindowFrameFromSnapDict(*repaired, screens()),
                  WindowLayout::getTLWindowFrameFromSnapDict(c.stored, screens()));
        EXPECT_EQ(log.count("err:"), c.lines);
        // Repairing what was repaired changes and says nothing.
        PLLogCapture again;
        // Restores may repair a snapshot more than once, so a second pass has to give an equal
        // result and stay silent.
        EXPECT_EQ(WindowLayout::repairSnapshot(*repaired, screens()), repaired);
        EXPECT_EQ(again.count("err:"), 0);
    }
    // An expanded window's stray "exSz" is no damage: it is dropped without a word.
    PLLogCapture log;
    EXPECT_EQ(WindowLayout::repairSnapshot(snap({{"tlFrm", tl}, {"exSz", "{0, 0}"}}), screens()),
              snap({{"tlFrm", tl}}));
    EXPECT_EQ(log.count("err:"), 0);
}

TEST(WindowLayout, APositionPastEveryScreenComesBackOnTheMainScreenWithItsSize)
{
    // Coordinates this far out lose whole pixels on the way between stored and window coordinates.
    const char* frames[] = {"{{500, 18446744073709551614}, {240, 300}}", "{{-1e300, 10}, {240, 300}}",
                            "{{0, 111111111111111111}, {2, 5}}"};
    // Near 1.1e17 neighbouring doubles are 16 apart, so adding the menu bar's 25 cannot be exact,
    // and a height of 5 vanishes in the sum of y and height. The size therefore has to be carried
    // over from the stored values, not recovered from edges.
    for (const char* stored : frames) {
        SCOPED_TRACE(stored);
        PLLogCapture log;
        const auto repaired = WindowLayout::repairSnapshot(snap({{"tlFrm", QString::fromLatin1(stored)}}), screens());
        ASSERT_TRUE(repaired);
        const QRectF tl = WindowLayout::getTLWindowFrameFromSnapDict(*repaired, screens());
        const QRectF f = WindowLayout::getWindowFrameFromSnapDict(*repaired, screens());
        EXPECT_EQ(tl.size(), WindowLayout::getTLWindowFrameFromSnapDict(snap({{"tlFrm", QString::fromLatin1(stored)}}), screens()).size());
        // The whole frame has to lie below the menu bar, not merely overlap the screen.
        EXPECT_TRUE(screens().viableFrame.contains(f)) << f.x() << ", " << f.y();
        EXPECT_EQ(log.count("moved onto the main screen"), 1);
    }
}
