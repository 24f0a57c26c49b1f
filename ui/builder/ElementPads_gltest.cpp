/*
 * Tests the two pads, the element views around them and the view registry with real widgets: mouse
 * events are sent in, and geometry, pixels and the element's own values are read back. Where
 * colours are checked, a Supplier widget stands above the view as its parent. The pads lay their
 * sprites out when drawn, so render() comes before a check of canvasRect() or of a pixel. Work
 * done on other threads is joined first and then waited for on main, where the redraws run.
 */
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/PositionElementView.h"
#include "ui/builder/PositionUI.h"
#include "ui/builder/RectangleElementView.h"
#include "ui/builder/RectangleUI.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/builder/models/tests/ElementTestSupport.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {
// Three colours that differ from each other, so that one pixel tells which part of a pad was drawn
// there.
const QColor kBg(40, 40, 40);
const QColor kLabel(200, 10, 10);
const QColor kFrame(90, 90, 90);

// The theme the pads find above them.
class Supplier : public QWidget, public FormatSupplier {
public:
    // Answers with just the one key that ElementPadView reads from this dictionary.
    QVariantMap textLabelAttribs() const override { return {{QLatin1String(ThemeKeys::kColor), kLabel}}; }
    QColor bgColor() const override { return kBg; }
    QColor bgColorAtPoint(const QPointF&) override { return kBg; }
    QVariantMap tableAttribs() const override { return {{QLatin1String(ThemeKeys::kFrame), kFrame}}; }
};

// Counts the calls, so a test can tell a gesture that reports each step from one that reports
// once.
struct PositionListener : PositionElementDelegate {
    int used = 0;
    void positionElementUsed(PositionElement*) override { ++used; }
};

void send(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPointF at)
{
    // Qt gives in buttons() what is still held after the event, so a release carries none, while a
    // press or a drag carries its button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the caller can check the result on its next line.
    QApplication::sendEvent(&w, &e);
}

QImage render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; after the fill, whatever the widget leaves undrawn
    // reads as transparent.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

// Compares addresses alone, so it can be asked about a pad already deleted. It walks a copy of the
// list and takes each handle's lock to read the view, as the render tick does.
template <class Pad>
bool listed(const QWidget* pad)
{
    for (const auto& h : Pad::renderList().lockCreateArrayCopyFromObjects()) {
        std::lock_guard<std::mutex> lock(h->lock);
        if (h->view == pad)
            return true;
    }
    return false;
}

// The item of the menu or of one of its submenus that carries the address.
QAction* findItem(QMenu* menu, const QString& address)
{
    // Depth first: a submenu is searched to its end before the next item is looked at. Null means
    // that no item carries the address.
    for (QAction* a : menu->actions()) {
        if (a->data().toString() == address)
            return a;
        if (a->menu())
            if (QAction* found = findItem(a->menu(), address))
                return found;
    }
    return nullptr;
}
} // namespace

TEST(PositionElementView, PartsSitWhereTheLayoutPutsThem)
{
    // The low box stacks both sliders to the right of the pad, 40 + 158 = 198 of its 200 points.
    // The tall one lays the x slider above the pad and stands the y slider at the right edge, 183
    // + 17 = 200.
    const struct {
        QSize size;
        QRect pad, x, y;
    } cases[] = {
        {QSize(200, 72), QRect(0, 0, 40, 60), QRect(40, 0, 158, 29), QRect(40, 31, 158, 29)},
        {QSize(200, 162), QRect(0, 19, 181, 131), QRect(0, 0, 183, 17), QRect(183, 17, 17, 133)},
    };
    for (const auto& c : cases) {
        const auto e = PositionElement::create(QRectF(QPointF(), QSizeF(c.size)));
        {
            PositionElementView view(e);
            view.resize(c.size);
            view.show();
            EXPECT_EQ(view.pad()->geometry(), c.pad);
            EXPECT_EQ(view.xSliderControl()->geometry(), c.x);
            EXPECT_EQ(view.ySliderControl()->geometry(), c.y);
        }
        // The inner scope has ended, so the view is gone before its element is torn down.
        e->prepareToBeDeleted();
    }
}

TEST(PositionElementView, ThePadShowsThePointAndDragsIt)
{
    Supplier supplier;
    const auto e = PositionElement::create(QRectF(0, 0, 200, 72));
    const auto listener = std::make_shared<PositionListener>();
    e->setDelegate(listener);
    auto* view = new PositionElementView(e, &supplier);
    view->resize(200, 72);
    supplier.resize(200, 72);
    supplier.show();
    PositionUI* pad = view->pad();
    QImage image = render(*pad);   // lays the sprites out
    // A 4:3 frame fitted into the 40 x 60 pad; the point's y runs up.
    expectRectNear(pad->canvasRect(), QRectF(0, 15, 40, 30));
    // With the point at (0.5, 0.5) the marker is centred on (20, 30): 20 - 4 = 16 and 30 - 4 = 26.
    expectRectNear(pad->pointRect(), QRectF(16, 26, 8, 8));
    EXPECT_EQ(image.pixelColor(20, 30), kLabel);   // the marker
    // Inside the canvas but clear of the marker, which starts at x 16.
    EXPECT_EQ(image.pixelColor(5, 20), kBg);       // the canvas
    EXPECT_EQ(image.pixelColor(0, 20), kLabel);    // its outline

    send(*pad, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 30));
    // x is 10 / 40 = 0.25; y is 1 - (30 - 15) / 30 = 0.5, measured from the canvas and not from
    // the pad.
    EXPECT_EQ(e->point(), QPointF(0.25, 0.5));
    // Unclamped this would be x 100 / 40 = 2.5 and y 1 - (0 - 15) / 30 = 1.5; both are held to 1.
    send(*pad, QEvent::MouseMove, Qt::LeftButton, QPointF(100, 0));   // beyond the canvas
    send(*pad, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(100, 0));
    EXPECT_EQ(e->point(), QPointF(1, 1));
    EXPECT_EQ(listener->used, 3);   // press, drag and release each tell it
    EXPECT_DOUBLE_EQ(e->xSlider()->doubleValue(), 1);

    // A host's change from its own thread shows once main has the view redraw.
    std::thread([&] { e->setPoint(QPointF(0, 0)); }).join();
    // Each try draws again, since drawing is what lays the sprites out. At (0, 0) the marker is
    // centred on the canvas's lower left corner (0, 45), which gives (-4, 41).
    EXPECT_TRUE(PLWaitFor([&] {
        render(*pad);
        return pad->pointRect() == QRectF(-4, 41, 8, 8);
    }));

    // Inspected, the element marks in the highlight colour.
    const QColor highlight = ButtonUIObject::buttonColorDict()
                                 .value("selected").toMap()
                                 .value("unsync").toMap()
                                 .value("onStrokeColor").value<QColor>();
    // An invalid colour would mean that the nested look-up missed a key, and the pixel check below
    // would prove nothing.
    ASSERT_TRUE(highlight.isValid());
    e->setInspected(true);
    // The point is still (0, 0), so pixel (0, 44) lies in the marker around (0, 45).
    EXPECT_EQ(render(*pad).pixelColor(0, 44), highlight);
    e->setInspected(false);
    EXPECT_EQ(render(*pad).pixelColor(0, 44), kLabel);
    // Deleted by hand although the supplier is its parent: Qt takes it off the parent's children,
    // so it is not deleted twice, and it is gone before the element's teardown.
    delete view;
    e->prepareToBeDeleted();
}

// A busy machine may deliver a press before the redraw that lays the pad out for its new size:
// the press still lands on the parts where they now are.
TEST(PositionElementView, APressBeforeTheRedrawUsesThePadAsItIsNow)
{
    // In the second case the canvas is 131 x 4 / 3 = 174.67 wide and starts at (181 - 174.67) / 2
    // = 3.17, so a quarter across is 3.17 + 43.67 = 46.83. On the old canvas, 40 wide, the same
    // press would lie past the right edge and give x 1.
    const struct {
        const char* name;
        bool drawnSmallFirst;
        QSize viewSize;
        QPointF at;   // a quarter across the canvas, half way up
    } cases[] = {
        {"never drawn", false, QSize(200, 72), QPointF(10, 30)},              // pad 40 x 60, canvas (0, 15, 40, 30)
        {"grown since drawn", true, QSize(200, 162), QPointF(46.833, 65.5)},  // pad 181 x 131, canvas (3.17, 0, 174.67, 131)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Supplier supplier;
        const auto e = PositionElement::create(QRectF(0, 0, 200, 72));
        auto* view = new PositionElementView(e, &supplier);
        view->resize(200, 72);
        supplier.resize(c.viewSize);
        supplier.show();
        PositionUI* pad = view->pad();
        // Leaves the sprites laid out for the 40 x 60 pad, so that the resize below makes them
        // stale.
        if (c.drawnSmallFirst)
            render(*pad);
        // No event loop runs between this resize and the press, so no posted repaint can come in
        // first.
        view->resize(c.viewSize);
        send(*pad, QEvent::MouseButtonPress, Qt::LeftButton, c.at);
        send(*pad, QEvent::MouseButtonRelease, Qt::LeftButton, c.at);
        EXPECT_NEAR(e->point().x(), 0.25, 0.01);
        EXPECT_NEAR(e->point().y(), 0.5, 0.01);
        delete view;
        e->prepareToBeDeleted();
    }
}

TEST(PositionElementView, TheMenuBindsTheSlidersToPointNodesOrDisablesThem)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // The sliders bind to the point's children and not to the point itself, so it gets an X and a
    // Y below it.
    space->findNodeForAddress("/padPoint", true)->setNodeType(OSCNodeType2DPoint);
    space->findNodeForAddress("/padPoint/X", true);
    space->findNodeForAddress("/padPoint/Y", true);
    const auto e = PositionElement::create(QRectF(0, 0, 200, 72));
    PositionUI pad(e);
    std::unique_ptr<QMenu> menu(pad.makeContextMenu());
    const QList<QAction*> actions = menu->actions();
    // The fixed indexes below need this many actions, so the test stops here when there are fewer.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Disable Data Sources");
    EXPECT_TRUE(actions[1]->isSeparator());
    QAction* node = findItem(menu.get(), "/padPoint");
    ASSERT_NE(node, nullptr);
    node->trigger();
    // Must hold before first() is called, which needs a list that is not empty.
    ASSERT_EQ(e->xSlider()->receivers().size(), 1);
    EXPECT_EQ(e->xSlider()->receivers().first()->srcString(), "/padPoint/X");
    EXPECT_EQ(e->ySlider()->receivers().first()->srcString(), "/padPoint/Y");
    EXPECT_TRUE(e->ySlider()->receivers().first()->enabled());
    // Disabling keeps the receivers and just turns them off, so first() still has one to ask.
    actions[0]->trigger();
    EXPECT_FALSE(e->xSlider()->receivers().first()->enabled());
    EXPECT_FALSE(e->ySlider()->receivers().first()->enabled());
    menu.reset();

    // A right press opens the menu and leaves the point where it was.
    pad.resize(40, 60);
    pad.show();
    render(pad);
    send(pad, QEvent::MouseButtonPress, Qt::RightButton, QPointF(5, 20));
    // A left press at (5, 20) would have given x 5 / 40 = 0.125 and y 1 - 5 / 30 = 0.83.
    EXPECT_EQ(e->point(), QPointF(0.5, 0.5));
    QWidget* popup = nullptr;
    // Waited for, since the menu may come up only after the press has returned.
    ASSERT_TRUE(PLWaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
    EXPECT_EQ(qobject_cast<QMenu*>(popup)->actions().first()->text(), "Disable Data Sources");
    popup->close();
    send(pad, QEvent::MouseButtonRelease, Qt::RightButton, QPointF(5, 20));
    EXPECT_EQ(e->point(), QPointF(0.5, 0.5));
    // The main address space is shared by the whole program, so the test takes its node out again.
    space->setNode(nullptr, "/padPoint");
    e->prepareToBeDeleted();
}

TEST(RectangleElementView, FourSlidersFrameThePad)
{
    const auto e = RectangleElement::create();
    {
        auto view = std::make_unique<RectangleElementView>(e);
        view->resize(200, 112);
        view->show();
        // The four interlock like a pinwheel, one pixel apart: Top ends at 179 and Right starts at
        // 180, Right ends at 79 and Bottom starts at 80, and so on round.
        EXPECT_EQ(view->sliderControl(RectangleElement::Top)->geometry(), QRect(0, 0, 179, 20));
        EXPECT_EQ(view->sliderControl(RectangleElement::Bottom)->geometry(), QRect(21, 80, 179, 20));
        EXPECT_EQ(view->sliderControl(RectangleElement::Left)->geometry(), QRect(0, 21, 20, 79));
        EXPECT_EQ(view->sliderControl(RectangleElement::Right)->geometry(), QRect(180, 0, 20, 79));
        // The sliders leave 158 x 58 free from (21, 21). The pad is a square of the smaller side,
        // centred across: 21 + (158 - 58) / 2 = 71.
        EXPECT_EQ(view->pad()->geometry(), QRect(71, 21, 58, 58));
        // An index that names none of the four sides gives null.
        EXPECT_EQ(view->sliderControl(4), nullptr);
    }
    EXPECT_EQ(RectangleElementView::create(nullptr), nullptr);
    // Made for a host's panel, the view keeps room for its parts whatever the layout gives it.
    std::unique_ptr<RectangleElementView> hosted(RectangleElementView::create(e));
    hosted->resize(100, 50);
    // The size asked for is too small both ways, so the view keeps its own least width and height.
    EXPECT_EQ(hosted->size(), QSize(160, 132));
    hosted.reset();
    e->prepareToBeDeleted();
}

TEST(RectangleElementView, ThePadCutsTheRectangleOutOfTheFrame)
{
    Supplier supplier;
    const auto e = RectangleElement::create();
    auto* view = new RectangleElementView(e, &supplier);
    view->resize(200, 112);
    supplier.resize(200, 112);
    supplier.show();
    e->setRect(QRectF(0.5, 0, 0.5, 0.5));   // the lower right quarter
    RectangleUI* pad = view->pad();
    const QImage image = render(*pad);
    // A 4:3 frame 58 wide is 43.5 high, centred in the pad: (58 - 43.5) / 2 = 7.25.
    expectRectNear(pad->canvasRect(), QRectF(0, 7.25, 58, 43.5));
    // The rectangle's y runs up from the canvas's bottom at 50.75, so half the height puts its top
    // at 50.75 - 21.75 = 29.
    expectRectNear(pad->rectRect(), QRectF(29, 29, 29, 21.75));
    EXPECT_EQ(image.pixelColor(10, 20), kFrame);   // the frame outside the rectangle
    EXPECT_EQ(image.pixelColor(40, 40), kBg);      // the rectangle
    EXPECT_EQ(image.pixelColor(0, 40), kFrame);    // the outline over it

    // The pad takes no presses: they go on to the element's view.
    send(*pad, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(40, 40));
    send(*pad, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(40, 40));
    expectRectNear(e->rect(), QRectF(0.5, 0, 0.5, 0.5));
    delete view;
    e->prepareToBeDeleted();
}

TEST(ElementPads, RenderTicksRedrawPadsThatAskAndForgetPadsGone)
{
    Supplier supplier;
    const auto pe = PositionElement::create(QRectF(0, 0, 200, 72));
    const auto re = RectangleElement::create(QRectF(0, 0, 200, 112));
    auto* pview = new PositionElementView(pe, &supplier);
    auto* rview = new RectangleElementView(re, &supplier);
    supplier.resize(200, 200);
    supplier.show();
    // The first paint has to clear the flags before the thread below sets them, or the later wait
    // could not tell which redraw cleared them.
    ASSERT_TRUE(PLWaitFor([&] { return !pview->pad()->needsRender() && !rview->pad()->needsRender(); }));
    EXPECT_TRUE(listed<PositionUI>(pview->pad()));
    EXPECT_TRUE(listed<RectangleUI>(rview->pad()));

    // Another thread asks; the render thread's tick has main redraw them.
    std::thread([&] {
        pview->pad()->setNeedsRender(true);
        rview->pad()->setNeedsRender(true);
        // A tick just queues work for main, so main can sit in join() without the two blocking
        // each other; the redraws run in the wait that follows.
        PositionUI::renderAll();
        RectangleUI::renderAll();
    }).join();
    EXPECT_TRUE(PLWaitFor([&] { return !pview->pad()->needsRender() && !rview->pad()->needsRender(); }));

    // Taken while the pads live. After the deletes these pointers are compared and not followed.
    QWidget* ppad = pview->pad();
    QWidget* rpad = rview->pad();
    delete pview;
    delete rview;
    EXPECT_FALSE(listed<PositionUI>(ppad));
    EXPECT_FALSE(listed<RectangleUI>(rpad));
    PositionUI::renderAll();   // nothing left to touch
    RectangleUI::renderAll();
    // Runs whatever is still queued on main, so a redraw left over for a deleted pad would show
    // itself here.
    QCoreApplication::processEvents();
    pe->prepareToBeDeleted();
    re->prepareToBeDeleted();
}

TEST(ElementPads, TheRegistryMakesTheElementViews)
{
    // Registering a class again replaces its maker, so it does not matter whether something else
    // has registered it before.
    registerPositionElementViews();
    registerRectangleElementViews();
    const auto pe = PositionElement::create(QRectF(0, 0, 200, 72));
    const auto re = RectangleElement::create(QRectF(0, 0, 200, 112));
    // No parent is given, so the unique_ptr is the view's one owner.
    std::unique_ptr<ElementBoxView> pv(ElementViewRegistry::makeElementView(pe));
    std::unique_ptr<ElementBoxView> rv(ElementViewRegistry::makeElementView(re));
    // The fallback ElementBoxView would be non-null too; the cast is what shows that the
    // registered maker ran.
    EXPECT_NE(dynamic_cast<PositionElementView*>(pv.get()), nullptr);
    EXPECT_NE(dynamic_cast<RectangleElementView*>(rv.get()), nullptr);
    pv.reset();
    rv.reset();
    pe->prepareToBeDeleted();
    re->prepareToBeDeleted();
}
