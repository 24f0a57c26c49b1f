/*
 * Checks the scroll view's corner, border, focus ring and choice of scrollers, and the look of a
 * PLScroller inside it, largely from grabbed pixels. Fixture puts a document of a chosen size into
 * a 200 by 150 scroll view; that size decides which scrollers appear. It then shows the window,
 * lets pending events run and applies the theme, so that the tests start from settled geometry and
 * colours.
 */
#include "ui/controls/views/PLNSScrollView.h"

#include "platform/testing/PLWaitFor.h"
#include "ui/controls/views/PLScroller.h"
#include "ui/controls/views/tests/PLNSTableViewTestSupplier.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A themed scroll view in a shown supplier window, holding a document of the given size.
struct Fixture {
    // Declared first because members are built in order and scroll takes the window as its parent.
    // Destroying the window deletes scroll, and document with it.
    TableTestSupplier window;
    PLNSScrollView* scroll = new PLNSScrollView(&window);
    QWidget* document = new QWidget;

    explicit Fixture(QSize documentSize)
    {
        // A resizable document would be fitted to the viewport, and a plain QWidget of 600 by 600
        // would then shrink instead of calling for scrollers.
        scroll->setWidgetResizable(false);
        document->resize(documentSize);
        scroll->setDocumentView(document);
        scroll->setGeometry(10, 10, 200, 150);
        window.show();
        PLWaitFor([&] { return scroll->isVisible(); }, std::chrono::seconds(2));
        QApplication::processEvents();
        scroll->tableRedrawNotification();
    }
    QImage shot() const { return scroll->grab().toImage(); }
};

QRgb rgb(const QColor& c)
{
    return c.rgb();
}

} // namespace

TEST(PLNSScrollView, TheCornerIsPaintedOnlyBetweenTwoScrollers)
{
    const struct {
        QSize document;
        // 600 overflows either side of the 200 by 150 view and 100 fits both, so the cases give
        // two scrollers, the vertical one and the horizontal one.
        bool corner;
    } cases[] = {{{600, 600}, true}, {{100, 600}, false}, {{600, 100}, false}};
    for (const auto& c : cases) {
        Fixture f(c.document);
        const QImage shot = f.shot();
        // Four pixels in from the bottom right: inside the square between the scrollers and clear
        // of the 1-pixel outline.
        const QPoint corner(f.scroll->width() - 4, f.scroll->height() - 4);
        const bool bothShown = f.scroll->verticalScrollBar()->isVisible() && f.scroll->horizontalScrollBar()->isVisible();
        EXPECT_EQ(bothShown, c.corner);
        if (c.corner) {
            EXPECT_EQ(shot.pixel(corner), rgb(f.window.bg)) << c.document.width();
        }
        EXPECT_EQ(f.scroll->borderColor(), QColor(78, 78, 84));
    }
}

TEST(PLNSScrollView, TheBorderIsDrawnOnlyWithAFrame)
{
    for (const bool framed : {true, false}) {
        Fixture f({100, 100});
        f.scroll->setFrameShape(framed ? QFrame::Box : QFrame::NoFrame);
        const QImage shot = f.shot();
        // Row 0 at mid-width lies on the border's top edge. Comparing the match with framed covers
        // both cases: equal with a box, different without a frame.
        EXPECT_EQ(shot.pixel(f.scroll->width() / 2, 0) == rgb(QColor(78, 78, 84)), framed) << framed;
    }
}

TEST(PLNSScrollView, TheFocusRingTakesInOnlyAShownBottomBarOfTheSameWindow)
{
    Fixture f({100, 100});
    auto* bar = new QWidget(&f.window);
    bar->setGeometry(10, 160, 200, 20);
    bar->show();
    const QRect alone(10, 10, 200, 150);
    EXPECT_EQ(f.scroll->focusRingBoundsInHostView(&f.window), alone);
    f.scroll->setFocusRingBottomBar(bar);
    // The bar starts at 160, where the scroll view ends (10 + 150), so the union is 150 + 20 = 170
    // high.
    EXPECT_EQ(f.scroll->focusRingBoundsInHostView(&f.window), QRect(10, 10, 200, 170));
    bar->hide();
    EXPECT_EQ(f.scroll->focusRingBoundsInHostView(&f.window), alone);
    QWidget other;
    bar->setParent(&other);
    // show() clears the bar's own hidden state although its new parent is not shown, so here the
    // window comparison alone keeps it out.
    bar->show();
    EXPECT_EQ(f.scroll->focusRingBoundsInHostView(&f.window), alone);
}

TEST(PLScroller, TheKnobIsDrawnInTheFrameColourAndAbsentWhenTheContentFits)
{
    Fixture f({100, 1200});
    auto* scroller = dynamic_cast<PLScroller*>(f.scroll->verticalScrollBar());
    ASSERT_TRUE(scroller);
    // The bar shows after the view lays its document out, and takes its colours when it is first
    // shown and drawn; on a loaded machine that comes after the fixture's events.
    PLWaitFor([&] { return scroller->isVisible() && !scroller->needsColors(); }, std::chrono::seconds(5));
    EXPECT_EQ(scroller->width(), PLScroller::kSmallWidth);
    EXPECT_FALSE(scroller->needsColors());
    EXPECT_EQ(scroller->fillColor(), f.window.bg);
    EXPECT_EQ(scroller->frameColor(), QColor(78, 78, 84));
    const QRectF knob = scroller->knobRect();
    ASSERT_FALSE(knob.isEmpty());
    const QImage shot = scroller->grab().toImage();
    EXPECT_EQ(shot.pixel(knob.center().toPoint()), rgb(QColor(78, 78, 84)));
    // Below the knob: the track's fill.
    const QPoint track(scroller->width() / 2, int(knob.bottom()) + 6);
    EXPECT_EQ(shot.pixel(track), rgb(f.window.bg));

    PLScroller fits(Qt::Vertical);
    fits.setRange(0, 0);
    EXPECT_TRUE(fits.knobRect().isEmpty());

    // A supplier without table attributes leaves the scroller stale.
    f.window.table.clear();
    // The empty table makes this reading fail: the stale flag goes up, while the frame colour read
    // earlier stays.
    scroller->tableRedrawNotification();
    EXPECT_TRUE(scroller->needsColors());
    EXPECT_EQ(scroller->frameColor(), QColor(78, 78, 84));
}

TEST(PLNSScrollView, PlatformScrollersAreKeptWhenAsked)
{
    PLNSScrollView plain(nullptr, PLNSScrollView::Scrollers::Platform);
    EXPECT_FALSE(dynamic_cast<PLScroller*>(plain.verticalScrollBar()));
    PLNSScrollView themed;
    EXPECT_TRUE(dynamic_cast<PLScroller*>(themed.verticalScrollBar()));
    EXPECT_TRUE(dynamic_cast<PLScroller*>(themed.horizontalScrollBar()));
}
