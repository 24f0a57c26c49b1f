#include "shell/WindowPositions.h"

#include <gtest/gtest.h>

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

// One launch under a window manager that adds a title bar: the window is restored while hidden
// (its frame has no decorations yet), then either shown or left hidden, then saved.
QRectF launch(const QRectF& stored, bool shownLater, bool fixedRestore)
{
    constexpr double kScreenHeight = 1080;
    constexpr int kTitleBar = 30;
    const QSize client(340, 300);
    const QPoint p = fixedRestore ? WindowPositions::restoredTopLeft(stored, kScreenHeight, client.height(), false)
                                  : WindowPositions::restoredTopLeft(stored, kScreenHeight, client.height());
    const WindowPositions::Restored restored{stored, p};
    if (shownLater) {
        // The frame goes where it was put and grows by the title bar.
        const QRect frame(p, QSize(client.width(), client.height() + kTitleBar));
        return WindowPositions::frameToStore(frame, true, p, kScreenHeight, restored);
    }
    const QRect bare(p, client);
    return fixedRestore ? WindowPositions::frameToStore(bare, false, p, kScreenHeight, restored)
                        : WindowPositions::storedFrame(bare, kScreenHeight);
}

} // namespace

TEST(WindowPositions, AHiddenWindowKeepsItsPlaceLaunchAfterLaunch)
{
    const QRectF first(300, 400, 340, 330);   // saved while shown: the frame with its title bar
    for (bool shownLater : {true, false}) {
        SCOPED_TRACE(shownLater ? "shown after the restore" : "hidden throughout");
        QRectF stored = first;
        for (int i = 0; i < 3; ++i)
            stored = launch(stored, shownLater, true);
        EXPECT_EQ(stored, first);
    }
    // What the launch did before: the title bar's height was lost at every launch.
    QRectF drifting = first;
    for (int i = 0; i < 3; ++i)
        drifting = launch(drifting, true, false);
    EXPECT_EQ(drifting.y(), first.y() - 3 * 30);

    // A hidden window moved since the launch stores where it is now.
    const WindowPositions::Restored restored{first, QPoint(300, 350)};
    EXPECT_EQ(WindowPositions::frameToStore(QRect(500, 100, 340, 300), false, QPoint(500, 100), 1080, restored),
              QRectF(500, 680, 340, 300));
}
