// The colour item and wheel views: what they draw (rendered off main by their kind's pass), the
// y-up mouse mapping, drops and the context menu.
#include "ui/items/views/ColorUIView.h"
#include "ui/items/views/ColorWheelView.h"

#include "control/routing/ColorNodeReceiver.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"
#include "ui/controls/additions/ColorAdditions.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// The channels are compared one by one within the tolerance and alpha is ignored. The default of 3
// absorbs rounding, as when half of 255 comes out as 127 instead of 128.
bool near(QRgb got, const QColor& want, int tolerance = 3)
{
    return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance
           && std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// Shows the view and runs its kind's pass on another thread, as the render thread does.
QImage renderOffMain(ColorItemView& view)
{
    // Showing the view and handling its events first lets the show and resize events arrive before
    // the pass runs. The join makes sure the pass has finished before main reads the image, and
    // the second round of events lets the queued repaint run.
    view.show();
    QApplication::processEvents();
    std::thread render([&] { ColorItemView::renderAll(view.kind()); });
    render.join();
    QApplication::processEvents();
    return view.renderedImage();
}

} // namespace

TEST(ColorUIView, DrawsTheColourOpaqueOverWhiteAndOverBlack)
{
    ColorUIView view;
    view.resize(40, 40);
    // Half alpha makes the three regions differ: red over white gives 255, 128, 128, red over
    // black gives 128, 0, 0, and the opaque half ignores the alpha and stays 255, 0, 0.
    view.colorUI()->setRawRGBColor(1, 0, 0, 0.5);
    const QImage img = renderOffMain(view);
    ASSERT_FALSE(img.isNull());
    struct Case {
        const char* name;
        QPoint pixel;   // image coordinates, y down
        QColor expected;
    };
    for (const Case& c : {Case{"lower right: opaque", {36, 36}, QColor(255, 0, 0)},
                          Case{"left wedge: over white", {3, 20}, QColor(255, 128, 128)},
                          Case{"top wedge: over black", {20, 3}, QColor(128, 0, 0)}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(img.pixel(c.pixel), c.expected)) << QColor(img.pixel(c.pixel)).name().toStdString();
    }
    // Nothing changed: the next pass renders nothing; a change renders again.
    EXPECT_FALSE(view.renderIfNeeded());
    view.colorUI()->setRawRGBColor(0, 0, 1, 1);
    const QImage blue = renderOffMain(view);
    // This pixel lies in the wedge over white. With alpha 1 none of the white is left in it, so it
    // has to be pure blue.
    EXPECT_TRUE(near(blue.pixel(3, 20), QColor(0, 0, 255)));
}

TEST(ColorUIView, DropHighlightAndDataSourceDrop)
{
    ColorUIView view;
    view.resize(30, 30);
    view.show();
    QMimeData mime;
    const QVariantMap rx{{"src", "/OSC/cuiv/drop"}, {"enabled", false}};
    // The events keep only a pointer to the mime data, so it has to outlive both the enter and the
    // drop that use it.
    mime.setData(PLStandAloneItem::kDataSourceDragType, PLStandAloneItem::encodeDragPayload({{"ColorNodeReceiver", rx}}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The item turns black while the drag is still over the view, so a red pixel in the opaque
    // half can come only from the drop highlight.
    view.colorUI()->setRawRGBColor(0, 0, 0, 1);
    const QImage lit = renderOffMain(view);
    EXPECT_GT(qRed(lit.pixel(25, 25)), 200);   // red added over black
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    ASSERT_EQ(view.colorUI()->receivers().size(), 1);
    EXPECT_EQ(view.colorUI()->receivers().at(0)->srcString(), "/OSC/cuiv/drop");
    EXPECT_EQ(view.colorUI()->dropHighlight(), PLStandAloneItem::DropKind::None);

    QMimeData junk;
    // The type is one of the item's own drag types but the bytes do not decode, so accepting by
    // type alone would fail the check below.
    junk.setData(PLStandAloneItem::kOSCSendDragValueType, "not a property list");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &junk, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(ColorWheelView, DrawsThePickedColourUnderTheReticle)
{
    ColorWheelView view;
    view.resize(100, 100);
    // Half saturation puts the reticle's centre at x = 50 + 0.5 * 50 = 75, away from the three
    // points sampled below. HSV (0, 0.5, 1) is RGB (1, 0.5, 0.5).
    const double hsva[4] = {0.0, 0.5, 1.0, 1.0};
    view.colorWheel()->setRawHSVColors(hsva);
    const QImage img = renderOffMain(view);
    ASSERT_FALSE(img.isNull());
    // The reticle: hue 0 right of the centre, half way out, filled with the colour.
    EXPECT_TRUE(near(img.pixel(75, 50), QColor::fromRgbF(1, 0.5, 0.5))) << QColor(img.pixel(75, 50)).name().toStdString();
    // The picture under a point shows the colour a click there picks (y up: row 100 - y).
    for (const QPointF p : {QPointF(50, 90), QPointF(15, 40), QPointF(70, 20)}) {
        // The wheel's own geometry gives the expected colour, so the check is about where the
        // picture is placed and which way up it is. The point (50, 90) is straight above the
        // centre: hue 0.25 and saturation 40 / 50 = 0.8.
        const auto [hue, sat] = ColorWheel::hueSatForPoint(p, QSizeF(100, 100));
        double c[3] = {hue, sat, 1.0};
        convertHSVtoRGBDouble(c);
        // Rows count down from the top, so y = 90 is read from row 100 - 90 - 1 = 9.
        const QRgb got = img.pixel(int(p.x()), 100 - int(p.y()) - 1);
        // The wider tolerance of 12 is needed because the 256-pixel wheel picture is scaled
        // smoothly down to 100, which blends neighbouring colours, and because the pixel's centre
        // is half a pixel off the point.
        EXPECT_TRUE(near(got, QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])), 12))
            << p.x() << "," << p.y() << " " << QColor(got).name().toStdString();
    }
    // Outside the circle stays black; a lower value darkens the picture.
    EXPECT_TRUE(near(img.pixel(1, 1), Qt::black));
    // The value is the opacity of the wheel picture over black, so at 0.25 the same pixel keeps
    // about a quarter of its brightness.
    view.colorWheel()->setV(0.25);
    const QImage dark = renderOffMain(view);
    EXPECT_LT(qGray(dark.pixel(50, 10)), qGray(img.pixel(50, 10)));
}

TEST(ColorWheelView, ClicksMapToTheWheelWithYUp)
{
    ColorWheelView view;
    view.resize(100, 100);
    view.show();
    QApplication::processEvents();
    // Widget y = 0 becomes y = 100 after the flip, straight above the centre, which is hue 0.25.
    // Without the flip the press would give 0.75 and the move below 0.25.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 0), view.mapToGlobal(QPointF(50, 0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    EXPECT_NEAR(view.colorWheel()->rawHSVColor()[0], 0.25, 1e-6);   // the top edge
    EXPECT_TRUE(view.colorWheel()->mouseDownFlag());
    // A move names no button of its own. The view looks at the held buttons and ignores a move
    // without any, so the left button has to be in that argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 100), view.mapToGlobal(QPointF(50, 100)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_NEAR(view.colorWheel()->rawHSVColor()[0], 0.75, 1e-6);   // the bottom edge
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 100), view.mapToGlobal(QPointF(50, 100)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
    EXPECT_FALSE(view.colorWheel()->mouseDownFlag());
}

TEST(ColorItemViews, TheContextMenuStartsWithDisableAndTheViewsLeaveTheirLists)
{
    // The render list is shared by the whole class, so the test compares with the count found at
    // the start instead of with zero.
    const int before = ColorItemView::liveViewCount(ColorItemView::Kind::ColorWheel);
    // The view is made with new because it has to be destroyed in the middle of the test, while
    // the worker is still running.
    auto* view = new ColorWheelView;
    EXPECT_EQ(ColorItemView::liveViewCount(ColorItemView::Kind::ColorWheel), before + 1);
    std::unique_ptr<QMenu> menu(view->makeContextualMenu());
    ASSERT_TRUE(menu);
    // The colour nodes of the address space follow the separator and their number depends on what
    // exists at that moment, so only the first two entries are fixed.
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), "Disable Data Sources");
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    // This shared pointer keeps the wheel alive for the worker and for the checks after the view
    // is gone.
    const auto wheel = view->colorWheel();
    // Choosing a node gives the wheel its first receiver. Without one the disable entry would have
    // nothing to act on and at(0) would be out of range.
    wheel->oscNodeChosen("/OSC/cwv/menu");
    menu->actions().at(0)->trigger();
    EXPECT_FALSE(wheel->receivers().at(0)->enabled());

    // A view destroyed while its item changes on another thread is never rendered afterwards.
    view->resize(50, 50);
    view->show();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The hue steps through 0 to 0.99 so that the passes keep finding a changed item to
            // draw; an unchanged wheel would be skipped and the overlap with the delete seldom
            // met.
            wheel->setH((i % 100) / 100.0);
            ColorItemView::renderAll(ColorItemView::Kind::ColorWheel);
        }
    });
    QApplication::processEvents();
    delete view;
    // The flag is raised only after the delete, so passes can also run once the view has left the
    // list. The join must come before the flag goes out of scope, as the worker reads it by
    // reference.
    stop = true;
    worker.join();
    EXPECT_EQ(ColorItemView::liveViewCount(ColorItemView::Kind::ColorWheel), before);
    // The view was destroyed while shown, so its teardown has to tell the wheel that it is off
    // screen.
    EXPECT_FALSE(wheel->hasVisibleView());
    wheel->prepareToBeDeleted();
}

TEST(ColorItemViews, ClicksInspectThroughTheClassInspectorsTheSetUpRegisters)
{
    setUpColorItemViews();
    ASSERT_TRUE(PLStandAloneKindInsp<ColorUI>::inspectorInstance());
    ASSERT_TRUE(PLStandAloneKindInsp<ColorWheel>::inspectorInstance());
    ColorUIView a, b;
    for (ColorUIView* v : {&a, &b}) {
        v->resize(20, 20);
        v->show();
    }
    QApplication::processEvents();
    // A press alone is enough, because the colour view acts on the press and not on the release.
    auto click = [](QWidget& v, Qt::KeyboardModifiers mods) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), v.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(&v, &press);
    };
    const auto colour = a.colorUI()->rawRGBColor();
    click(a, Qt::NoModifier);
    EXPECT_TRUE(a.colorUI()->inspected());
    EXPECT_EQ(a.colorUI()->rawRGBColor(), colour);   // a click never changes the colour
    click(b, Qt::ShiftModifier);                      // one item of the class at a time
    EXPECT_FALSE(a.colorUI()->inspected());
    EXPECT_TRUE(b.colorUI()->inspected());
    // The second Shift click on the same item takes the inspection away. A plain click on an
    // inspected item would leave it as it is.
    click(b, Qt::ShiftModifier);
    EXPECT_FALSE(b.colorUI()->inspected());
    // Inspecting a wheel leaves no colour item inspected.
    click(a, Qt::NoModifier);
    ColorWheelView w;
    // The inspector is called directly, so no press reaches the wheel to pick a colour, and the
    // view need not be shown.
    PLStandAloneKindInsp<ColorWheel>::inspectThisObject(w.colorWheel());
    EXPECT_FALSE(a.colorUI()->inspected());
    EXPECT_TRUE(w.colorWheel()->inspected());
    PLStandAloneKindInsp<ColorWheel>::uninspectAll();
    EXPECT_FALSE(w.colorWheel()->inspected());
}
