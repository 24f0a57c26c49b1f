/*
 * Checks the window position functions with plain rectangles, without opening a window. Tables
 * cover bringing frames onto a screen and choosing a size to store; another test repeats restoring
 * and saving through launch() to show that no drift builds up. The stored values assume a screen
 * 1080 high, so a stored y is 1080 minus top minus height.
 */
#include "shell/WindowPositions.h"

#include <gtest/gtest.h>

// A 40x40 corner on one screen is enough to stay, as at (1880, 1040). With less, the frame goes to
// the nearest screen and is clamped: at (1900, 1070) only 20x10 shows, so 800x600 ends at (1920 -
// 800, 1080 - 600) = (1120, 480).
TEST(WindowPositions, FramesOffEveryScreenComeOntoTheNearest)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 200, 1280, 800);   // a second screen, lower top
    const QList<QRect> both{left, right};
    struct Case {
        const char* name;
        QRect frame;
        QList<QRect> screens;
        QPoint expected;
    };
    // In the gap case the 10x10 frame at (1900, 1200) is 121 below the first screen, but 11 left
    // of and 201 below the second, so the first wins. The empty frame counts as 1x1 and lands on
    // the last pixel, (1919, 1079).
    const Case cases[] = {
        {"on the first screen: unchanged", {100, 100, 800, 600}, both, {100, 100}},
        {"on the second screen: unchanged", {2000, 300, 800, 600}, both, {2000, 300}},
        {"across both: unchanged", {1800, 300, 400, 300}, both, {1800, 300}},
        {"mostly off but showing its corner: unchanged", {1880, 1040, 800, 600}, {left}, {1880, 1040}},
        {"a sliver showing: brought on", {1900, 1070, 800, 600}, {left}, {1120, 480}},
        {"far to the right: onto the second screen", {9000, 500, 800, 600}, both, {2400, 400}},
        {"far above: onto the first screen, top edge in", {300, -5000, 800, 600}, both, {300, 0}},
        {"below the second screen: onto it", {2500, 1500, 400, 300}, both, {2500, 700}},
        {"left of everything: onto the first", {-3000, 400, 800, 600}, both, {0, 400}},
        {"in the gap below the second screen, nearer the first", {1900, 1200, 10, 10}, both, {1900, 1070}},
        {"bigger than the screen: its top-left corner in", {-9000, -9000, 4000, 3000}, {left}, {0, 0}},
        {"no screens: unchanged", {-9000, 5, 10, 10}, {}, {-9000, 5}},
        {"an empty frame off screen: onto it", {5000, 5000, 0, 0}, {left}, {1919, 1079}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPositions::ontoNearestScreen(c.frame, c.screens), c.expected);
    }
}

namespace {

constexpr double kScreenHeight = 1080;

// One launch: the window is put back while it is still small (its content is laid out later) and
// has no title bar; it then grows to its real size (plus a window manager's title bar), is hidden
// or not, and is saved.
QRectF launch(const QRectF& stored, bool hiddenLater, int titleBar)
{
    const QPoint p = WindowPositions::restoredTopLeft(stored, kScreenHeight);
    const WindowPositions::Restored restored{stored, p};
    // Grows downwards from the restored corner, so the top edge, which restoring goes by, stays
    // where it was.
    const QRect grown(p, QSize(264, 650 + titleBar));
    return WindowPositions::frameToStore(grown, !hiddenLater, p, kScreenHeight, restored, grown.size());
}

} // namespace

TEST(WindowPositions, AWindowKeepsItsPlaceAndSizeLaunchAfterLaunch)
{
    for (int titleBar : {0, 30}) {
        for (bool hidden : {false, true}) {
            SCOPED_TRACE(std::string(hidden ? "hidden before the quit" : "shown at the quit") + ", title bar "
                         + std::to_string(titleBar));
            const QRectF first = WindowPositions::storedFrame(QRect(40, 60, 264, 650 + titleBar), kScreenHeight);
            QRectF stored = first;
            // An error of one pixel per launch would add up over the three rounds. Without a title
            // bar the stored y is 1080 - 60 - 650 = 370, and restoring gives 1080 - 370 - 650 = 60
            // again.
            for (int i = 0; i < 3; ++i)
                stored = launch(stored, hidden, titleBar);
            EXPECT_EQ(stored, first);
            EXPECT_EQ(WindowPositions::restoredTopLeft(stored, kScreenHeight), QPoint(40, 60));
        }
    }
    // A hidden window moved since the launch stores where it is now.
    const WindowPositions::Restored restored{QRectF(300, 400, 340, 330), QPoint(300, 350)};
    EXPECT_EQ(WindowPositions::frameToStore(QRect(500, 100, 340, 300), false, QPoint(500, 100), kScreenHeight, restored),
              QRectF(500, 680, 340, 300));
}

// The frame's top-left is kept and only a missing size replaced: the sliver at (5, 5) takes
// 340x300 and is stored at y 1080 - 5 - 300 = 775. The frames are passed as visible, so the
// shortcut for hidden, unmoved windows plays no part.
TEST(WindowPositions, AFrameThatIsNoWindowsStoresARealSize)
{
    const WindowPositions::Restored restored{QRectF(10, 400, 340, 330), QPoint(0, 0)};
    struct Case {
        const char* name;
        QRect frame;
        QSize size;
        std::optional<WindowPositions::Restored> restored;
        QRectF expected;
    };
    const Case cases[] = {
        {"never shown: the size it would show at", QRect(0, 0, 0, 0), QSize(340, 300), std::nullopt,
         QRectF(0, 780, 340, 300)},
        {"a sliver of a frame", QRect(5, 5, 0, 19), QSize(340, 300), std::nullopt, QRectF(5, 775, 340, 300)},
        {"no size at all: the restored frame's", QRect(20, 30, 0, 0), QSize(), restored, QRectF(20, 720, 340, 330)},
        {"nothing to go by: as it is", QRect(20, 30, 0, 0), QSize(), std::nullopt, QRectF(20, 1050, 0, 0)},
        {"a real frame wins", QRect(20, 30, 200, 100), QSize(340, 300), std::nullopt, QRectF(20, 950, 200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPositions::frameToStore(c.frame, true, c.frame.topLeft(), kScreenHeight, c.restored, c.size),
                  c.expected);
    }
    // Damaged stored frames cannot overflow the restored position.
    EXPECT_EQ(WindowPositions::restoredTopLeft(QRectF(1e300, -1e300, 10, 10), kScreenHeight), QPoint(1000000, 1000000));
}
