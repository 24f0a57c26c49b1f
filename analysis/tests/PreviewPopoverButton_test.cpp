// Where the preview popover opens beside its target, and how the screen keeps it in.
#include "analysis/PreviewPopoverButton.h"

#include <gtest/gtest.h>

TEST(PreviewPopoverButton, ThePopoverOpensAtTheGivenEdgeInsideTheScreen)
{
    const QRect target(100, 200, 60, 40);
    const QSize size(80, 20);
    const QRect screen(0, 0, 1000, 800);
    // Edge 0: x = 100 - 80 = 20, y = 200 + (40 - 20) / 2 = 210. Edge 1: x = 100 + (60 - 80) / 2 =
    // 90, y = 200 + 40 = 240. In the last row (990, 785) is pulled back to (1000 - 80, 800 - 20) =
    // (920, 780).
    const struct Row { const char* name; QRect target; int edge; QRect screen; QPoint origin; } rows[] = {
        {"min x: left of it, centred", target, 0, screen, {20, 210}},
        {"min y: below it (y up), centred", target, 1, screen, {90, 240}},
        {"max x: right of it, centred", target, 2, screen, {160, 210}},
        {"max y: above it, centred", target, 3, screen, {90, 180}},
        {"no screen: not kept in", QRect(-50, -30, 60, 40), 0, QRect(), {-130, -20}},
        {"kept in on the left and top", QRect(10, 0, 60, 10), 0, screen, {0, 0}},
        {"kept in on the right and bottom", QRect(950, 790, 40, 10), 2, screen, {920, 780}},
    };
    // An empty screen rectangle turns the limits off, so negative origins come through unchanged.
    for (const auto& r : rows)
        EXPECT_EQ(PreviewPopoverButton::popoverOrigin(r.target, size, r.edge, r.screen), r.origin) << r.name;
}
