// The row layout of local-preset views: one page while every button fits left of "+", paging
// from one point more, where pages start, and which page shows a preset.
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <gtest/gtest.h>

namespace {

// A view 200 x 20: "+" at x 159 (200 - 40 - 1), so one page ends at 157; paged, the strip runs
// from 43 (">" ends at 41) to 157.
const QRectF kBounds(0, 0, 200, 20);

TEST(LocalPresetLayout, ButtonFramesSitAtBothEnds)
{
    const QSizeF s = kBounds.size();
    EXPECT_EQ(LocalPresetLayout::editFrame(s), QRectF(180, 0, 20, 20));
    EXPECT_EQ(LocalPresetLayout::plusFrame(s), QRectF(159, 0, 20, 20));
    EXPECT_EQ(LocalPresetLayout::prevFrame(s), QRectF(0, 0, 20, 20));
    EXPECT_EQ(LocalPresetLayout::nextFrame(s), QRectF(21, 0, 20, 20));
}

TEST(LocalPresetLayout, NoPresetsIsOnePageOfEmptySquares)
{
    const auto l = LocalPresetLayout::layout({}, kBounds, 3);
    EXPECT_FALSE(l.paged);
    EXPECT_EQ(l.pages, 1);
    EXPECT_EQ(l.currentPage, 0);
    EXPECT_EQ(l.background, kBounds);
}

TEST(LocalPresetLayout, PagesFromOnePointPastTheStrip)
{
    // Buttons start 1 point after the one before: 1 + (w + 4) ends at 157 for w = 152.
    const struct {
        QList<double> widths;
        bool paged;
        int pages;
    } cases[] = {
        {{152}, false, 1},
        {{153}, true, 1},
        {{70, 77}, false, 1},   // 1..75, 76..157
        {{70, 78}, true, 2},
        {{30, 30, 30, 30}, false, 1},
        {{30, 30, 30, 30, 30}, true, 2},
    };
    for (const auto& c : cases) {
        const auto l = LocalPresetLayout::layout(c.widths, kBounds, 0);
        EXPECT_EQ(l.paged, c.paged) << c.widths.size() << " " << c.widths.last();
        EXPECT_EQ(l.pages, c.pages) << c.widths.size() << " " << c.widths.last();
    }
    const auto fits = LocalPresetLayout::layout({70, 77}, kBounds, 0);
    EXPECT_EQ(fits.rects.at(0), QRectF(1, 0, 74, 20));
    EXPECT_EQ(fits.rects.at(1), QRectF(76, 0, 81, 20));
    EXPECT_EQ(fits.background, QRectF(158, 0, 42, 20));
}

TEST(LocalPresetLayout, PagedButtonsStartAtTheStripEdge)
{
    // Five buttons 34 wide: 44..78, 79..113, 114..148; the fourth opens page 2 at 43.
    const QList<double> five{30, 30, 30, 30, 30};
    const auto l = LocalPresetLayout::layout(five, kBounds, 0);
    ASSERT_TRUE(l.paged);
    EXPECT_EQ(l.strip, QRectF(43, 0, 114, 20));
    EXPECT_EQ(l.rects.at(0).x(), 44);
    EXPECT_EQ(l.rects.at(3).x(), 43);
    EXPECT_EQ(l.rects.at(4).x(), 78);
    EXPECT_EQ(l.pageStarts, (QList<qint64>{0, 3}));
    EXPECT_EQ(l.shown, (QList<bool>{true, true, true, false, false}));
    const auto second = LocalPresetLayout::layout(five, kBounds, 1);
    EXPECT_EQ(second.shown, (QList<bool>{false, false, false, true, true}));
    // A page that no longer exists turns into the last one.
    EXPECT_EQ(LocalPresetLayout::layout(five, kBounds, 7).currentPage, 1);
    // A button wider than the strip has a page of its own.
    const auto wide = LocalPresetLayout::layout({10, 500, 10}, kBounds, 0);
    EXPECT_EQ(wide.pageStarts, (QList<qint64>{0, 1, 2}));
}

TEST(LocalPresetLayout, PageOfAPreset)
{
    const QList<qint64> starts{0, 3, 6};
    EXPECT_EQ(LocalPresetLayout::pageForPresetIndex(0, 8, starts, 3), 0);
    EXPECT_EQ(LocalPresetLayout::pageForPresetIndex(3, 8, starts, 3), 1);
    EXPECT_EQ(LocalPresetLayout::pageForPresetIndex(4, 8, starts, 3), 1);
    EXPECT_EQ(LocalPresetLayout::pageForPresetIndex(6, 8, starts, 3), 2);
    // The last preset asks for the last page whatever the next layout counts.
    EXPECT_EQ(LocalPresetLayout::pageForPresetIndex(7, 8, starts, 3), 9999999);
    EXPECT_EQ(LocalPresetLayout::layout({30, 30, 30, 30, 30}, kBounds, 9999999).currentPage, 1);
    EXPECT_EQ(LocalPresetLayout::pageForPresetIndex(2, 8, {}, 1), 0);
}

TEST(LocalPresetLayout, CornerMasksOfFirstAndLastPresets)
{
    const struct {
        qint64 count;
        QList<int> masks;
    } cases[] = {{1, {5}}, {2, {5, 10}}, {3, {5, 0, 10}}};
    for (const auto& c : cases)
        for (qint64 i = 0; i < c.count; ++i)
            EXPECT_EQ(ButtonLook::presetCornerFlags(i, c.count), c.masks.at(i)) << c.count << " " << i;
}

} // namespace
