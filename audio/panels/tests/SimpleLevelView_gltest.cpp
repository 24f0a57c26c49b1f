// The level meters draw the level-meter theme: background over the whole view, the bar over the
// inset bounds, as wide as the level says; they redraw when the theme says so.
#include "audio/panels/SimpleLevelView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// The four colours all differ, so counting pixels by colour tells the bar from the background, and
// one theme entry from the other.
const QColor kBackground(10, 20, 30);
const QColor kLevel(200, 40, 60);
const QColor kTitleBackground(5, 80, 5);
const QColor kTitleLevel(90, 90, 250);

struct LevelViews : ::testing::Test {
    void SetUp() override
    {
        // The dictionary comes back by reference and is shared by the whole process. The fixture
        // therefore keeps a full copy before replacing the two entries, and TearDown() puts that
        // copy back so later tests see the colours they expect.
        QVariantMap& dict = SimpleLevelView::levelViewColorDict();
        saved = dict;
        dict[QStringLiteral("simpleLevelView")] = QVariantMap{{"backgroundColor", kBackground}, {"levelColor", kLevel}};
        dict[QStringLiteral("titleBarLevelView")] =
            QVariantMap{{"backgroundColor", kTitleBackground}, {"levelColor", kTitleLevel}};
    }
    void TearDown() override { SimpleLevelView::levelViewColorDict() = saved; }

    static QImage render(SimpleLevelView& view)
    {
        // grab() paints a widget that was never shown, so most tests need no visible window. RGB32
        // carries no alpha, so a pixel compares exactly with an opaque theme colour.
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Columns of the middle row that carry `colour`.
    static int columnsOf(const QImage& image, const QColor& colour)
    {
        // Each comparison adds 0 or 1 to the count.
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, image.height() / 2)) == colour;
        return n;
    }

    QVariantMap saved;
};

TEST_F(LevelViews, BarWidthFollowsTheLevel)
{
    struct Case {
        const char* what;
        bool titleBar;
        int width;
        double level;
        int levelColumns;        // in the middle row
        int backgroundColumns;   // the rest of the middle row
    };
    // A view 102 wide has an inset 100 wide. Level 0.5 gives a bar of 50 and leaves 52 for the
    // background; 1.7 is held to 100, which leaves the two frame columns. The title bar variant
    // does not hold it: the bar starts at column 1 and is cut by the view's edge, so it covers
    // columns 1 to 101.
    const Case cases[] = {
        {"half fills half the inset width", false, 102, 0.5, 50, 52},
        {"above 1 is a full bar", false, 102, 1.7, 100, 2},
        {"below 0 is no bar", false, 102, -0.3, 0, 102},
        {"2 wide has an empty inset", false, 2, 1.0, 0, 2},
        {"title bar: 1.7 runs past the inset", true, 102, 1.7, 101, 1},
        {"title bar: half", true, 102, 0.5, 50, 52},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SimpleLevelView> view(c.titleBar ? new TitleBarLevelView : new SimpleLevelView);
        view->resize(c.width, 10);
        view->setVal(c.level);
        // val() must return the level as it was set, even 1.7 or -0.3, so any limiting belongs to
        // the drawing and not to the setter.
        EXPECT_EQ(view->val(), c.level) << c.what;
        const QImage image = render(*view);
        const QColor bg = c.titleBar ? kTitleBackground : kBackground;
        const QColor level = c.titleBar ? kTitleLevel : kLevel;
        EXPECT_EQ(columnsOf(image, level), c.levelColumns) << c.what;
        EXPECT_EQ(columnsOf(image, bg), c.backgroundColumns) << c.what;
        // The first and last rows are the 1-point frame: background only.
        for (int x = 0; x < image.width(); ++x) {
            EXPECT_EQ(QColor(image.pixel(x, 0)), bg) << c.what;
        }
        // Column 1 is the first inside the frame, so this checks that the bar starts at the left.
        // The two cases without a bar have background there.
        if (c.levelColumns) {
            EXPECT_EQ(QColor(image.pixel(1, 5)), level) << c.what;
        }
    }
}

TEST_F(LevelViews, InactiveTitleBarOnlyViewShowsTheTitleBarColour)
{
    // The expected colour is read from the window theme and not written out here, so the test
    // holds when the theme's value changes.
    const QColor titleBar = ThemeColorStore::windowColorDict()
                                .value(QStringLiteral("unlocked"))
                                .toMap()
                                .value(QStringLiteral("ModWindowColorTitleBar"))
                                .value<QColor>();
    ASSERT_TRUE(titleBar.isValid());
    for (bool collapsed : {false, true}) {
        std::unique_ptr<TitleBarOnlyExpandedLevelView> view(collapsed ? new TitleBarOnlyCollapsedLevelView
                                                                      : new TitleBarOnlyExpandedLevelView);
        view->resize(52, 8);
        view->setVal(0.5);
        EXPECT_TRUE(view->active());
        // The inset of a view 52 wide is 50, and half of that is 25.
        EXPECT_EQ(columnsOf(render(*view), kTitleLevel), 25);
        view->setActive(false);
        const QImage image = render(*view);
        // rgb() reduces the theme colour to 8 bits per channel without its alpha, the form the
        // image's pixels have; comparing the raw QColor could fail on a colour that looks the
        // same. An inactive view fills all 52 columns, frame included.
        EXPECT_EQ(columnsOf(image, QColor(titleBar.rgb())), 52) << collapsed;
        EXPECT_EQ(columnsOf(image, kTitleLevel), 0) << collapsed;
    }
}

class CountingLevelView : public SimpleLevelView {
public:
    // render() also goes through paintEvent(), so the count has to be zeroed after a render and
    // before the step whose redraw is awaited.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        SimpleLevelView::paintEvent(event);
    }
};

TEST_F(LevelViews, ThemeChangeAndLevelsFromOtherThreadsRedraw)
{
    CountingLevelView view;
    view.resize(40, 6);
    view.show();
    // The first paint is waited for here, so that it is not taken for the answer to the
    // notification below.
    ASSERT_TRUE(PLWaitFor([&] { return view.paints > 0; }));

    // A theme edit posts the redraw notification: the view draws again with the new colour.
    view.paints = 0;
    SimpleLevelView::levelViewColorDict()[QStringLiteral("simpleLevelView")] =
        QVariantMap{{"backgroundColor", kLevel}, {"levelColor", kBackground}};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kLevels));
    ASSERT_TRUE(PLWaitFor([&] { return view.paints > 0; }));
    // No level has been set yet, so there is no bar and the new background takes the full width of
    // 40.
    EXPECT_EQ(columnsOf(render(view), kLevel), 40);

    // A level set on another thread is drawn on main.
    view.paints = 0;
    std::thread([&view] { view.setVal(1.0); }).join();
    ASSERT_TRUE(PLWaitFor([&] { return view.paints > 0; }));
    // A full bar in a view 40 wide covers the 38 columns inside the frame, in the swapped level
    // colour.
    EXPECT_EQ(columnsOf(render(view), kBackground), 38);
}

TEST_F(LevelViews, PendingRedrawOfAReleasedViewDoesNothing)
{
    auto* view = new SimpleLevelView;
    // The main thread runs no events between join() and delete, so a redraw queued by setVal() is
    // still waiting when the view goes.
    std::thread([view] { view->setVal(0.25); }).join();
    delete view;
    QApplication::processEvents();   // the queued redraw finds the view gone
    SUCCEED();
}

} // namespace
