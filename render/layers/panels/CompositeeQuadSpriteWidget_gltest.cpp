// The quad-warp editor as the composition tab shows it: real mouse and key events on the widget
// move the quad's corners, the zoom buttons resize it in its scroll area, and the vertex
// inspector's fields show and set the selected corners.
#include "render/layers/panels/CompositeeQuadSpriteWidget.h"

#include "app/canvas/Canvas.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/RoutingPanelsSetUp.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/CompositeeQuadSpriteView.h"
#include "render/layers/panels/CompositeeControllerPanel.h"
#include "render/layers/panels/CompositeeQuadVertexInsp.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Real input events, delivered as the window system's would be.
void mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
}
void press(QWidget* w, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier) { mouse(w, QEvent::MouseButtonPress, at, mods); }
void moveTo(QWidget* w, const QPoint& at) { mouse(w, QEvent::MouseMove, at); }
void release(QWidget* w, const QPoint& at) { mouse(w, QEvent::MouseButtonRelease, at); }
void click(QWidget* w, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    press(w, at, mods);
    release(w, at);
}
void key(QWidget* w, int k, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}
void type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        key(w, 0, QString(ch));
}

class QuadEditorWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        Canvas::initialize();
        setUpLayerPanels();
        RoutingPanelsSetUp::setUp();   // the float-receiver inspector the table shows receivers in
    }
    void SetUp() override
    {
        CompositeeQuadVertex::uninspectAll();
        c = CompositeeController::createWithLayer(nullptr);
        c->setLastCanvasSize(QSizeF(640, 480));
        c->setSizeAndPosStyle(1);
        panel = std::dynamic_pointer_cast<CompositeeControllerPanel>(LayerTabPanels::panelFor(c));
        ASSERT_TRUE(panel);
        widget = panel->quadSpriteWidget();
        ASSERT_NE(widget, nullptr);
        // The editor alone in a 320 x 240 scroll area, as the tab's quad row holds it.
        area = std::make_unique<QScrollArea>();
        area->setFrameShape(QFrame::NoFrame);
        area->resize(320, 240);
        widget->attachToScrollArea(area.get());
        area->show();
        ASSERT_TRUE(PLWaitFor([&] { return area->windowHandle() && area->windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(widget->size(), QSize(320, 240));
        quad = c->compQuadQuad();
    }
    void TearDown() override
    {
        CompositeeQuadVertex::uninspectAll();
        c->prepareToBeDeleted();
        panel.reset();
        area.reset();
        QCoreApplication::processEvents();
    }
    // Lays the sprites out as a paint does.
    void paint()
    {
        widget->repaint();
        QCoreApplication::processEvents();
    }
    // A 640 x 480 canvas in 320 x 240 points: four pixels per point, y up.
    static QPoint at(const QPointF& p) { return QPoint(int(std::lround(80 + p.x() / 4)), int(std::lround(180 - p.y() / 4))); }

    std::shared_ptr<CompositeeController> c;
    std::shared_ptr<CompositeeControllerPanel> panel;
    CompositeeQuadSpriteWidget* widget = nullptr;
    std::unique_ptr<QScrollArea> area;
    std::shared_ptr<CompositeeQuad> quad;
};

} // namespace

TEST_F(QuadEditorWidget, TheTabsEditorEditsTheTabsQuad)
{
    EXPECT_EQ(widget->model(), c->quadSpriteView());
    EXPECT_EQ(widget->model()->compQuad(), quad);
}

TEST_F(QuadEditorWidget, ClickAndDragMoveACornerAndTheLayersWarp)
{
    paint();
    const auto tl = quad->allocSafelyGetTopLeft();   // (50, 480): view (92.5, 60)
    const QPoint grip = at(tl->point());
    press(widget, grip);
    EXPECT_TRUE(tl->inspected());
    moveTo(widget, grip + QPoint(10, 20));
    release(widget, grip + QPoint(10, 20));
    EXPECT_EQ(tl->point(), QPointF(90, 400));
    // The compositee draws the moved corner: top-left comes last in its vertex array.
    EXPECT_EQ(c->compQuadQuad()->vertexArray()[6], 90.f);
    EXPECT_EQ(c->compQuadQuad()->vertexArray()[7], 400.f);

    // The arrow keys nudge the selected corner one pixel.
    paint();
    key(widget, Qt::Key_Right);
    key(widget, Qt::Key_Down);
    EXPECT_EQ(tl->point(), QPointF(91, 399));

    // A press on the background deselects.
    click(widget, QPoint(5, 5));
    EXPECT_FALSE(tl->inspected());
}

TEST_F(QuadEditorWidget, ZoomButtonsResizeTheEditorInItsScrollArea)
{
    // The editor is the zoom times what its scroll area shows (less once scroll bars appear).
    const auto zoomedBy = [&](double z) {
        return PLWaitFor([&] {
            const QSize clip = area->viewport()->size();
            return widget->width() == int(std::floor(clip.width() * z)) && widget->height() == int(std::floor(clip.height() * z));
        });
    };
    c->zoomInItem()->toggle();
    EXPECT_TRUE(zoomedBy(2.0));
    EXPECT_EQ(c->quadSpriteView()->zoomFactor(), 2.0);
    c->zoomOutItem()->toggle();
    EXPECT_TRUE(zoomedBy(1.5));
    c->zoomOutItem()->toggle();
    c->zoomOutItem()->toggle();
    EXPECT_TRUE(zoomedBy(1.0));
    EXPECT_EQ(widget->size(), QSize(320, 240));
    EXPECT_EQ(c->quadSpriteView()->zoomFactor(), 1.0);
    // Reset warps the layer back onto the whole canvas.
    c->zoomResetItem()->toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(quad->vertexArray(), (std::array<float, 8>{0, 0, 640, 0, 640, 480, 0, 480}));
}

TEST_F(QuadEditorWidget, VertexInspectorFieldsShowAndSetTheSelectedCorners)
{
    const auto inspector = CompositeeQuadVertexInspector::registerInstance();
    ASSERT_NE(inspector->xField(), nullptr);
    paint();
    click(widget, at(quad->allocSafelyGetTopLeft()->point()));
    inspector->refresh();
    EXPECT_EQ(inspector->xField()->text(), CompositeeQuadVertexInspector::formatNumber(50));
    EXPECT_EQ(inspector->objectView()->rightJustifiedTitle(), "(Top Left)");
    click(widget, at(quad->allocSafelyGetBotRight()->point()), Qt::ShiftModifier);
    inspector->refresh();
    EXPECT_EQ(inspector->xField()->text(), "???");
    EXPECT_EQ(inspector->objectView()->rightJustifiedTitle(), "Multiple vertices!");

    // Typing a number lines both up on it; text that is no number changes nothing.
    inspector->xField()->selectAll();
    type(inspector->xField(), CompositeeQuadVertexInspector::formatNumber(100));
    key(inspector->xField(), Qt::Key_Return);
    EXPECT_EQ(quad->allocSafelyGetTopLeft()->pointX(), 100);
    EXPECT_EQ(quad->allocSafelyGetBotRight()->pointX(), 100);
    inspector->refresh();
    EXPECT_EQ(inspector->xField()->text(), CompositeeQuadVertexInspector::formatNumber(100));
    inspector->yField()->setText("twelve");
    inspector->textFieldUsed(inspector->yField());
    EXPECT_EQ(quad->allocSafelyGetTopLeft()->pointY(), 480);
}

TEST_F(QuadEditorWidget, ReceiverTableShowsEveryReceiverOfTheSelection)
{
    const auto inspector = CompositeeQuadVertexInspector::registerInstance();
    auto& nav = inspector->navController();
    const auto tl = quad->allocSafelyGetTopLeft(), br = quad->allocSafelyGetBotRight();
    CompositeeQuadVertex::inspectThisObject(tl);
    CompositeeQuadVertex::inspectThisObjectToo(br);
    // Receivers enable only on addresses that exist.
    for (const char* a : {"/quadTest/a", "/quadTest/b", "/quadTest/x"})
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QString::fromLatin1(a), true);
    tl->xRcvr()->setSrcString("/quadTest/a");
    br->xRcvr()->setSrcString("/quadTest/b");
    tl->xRcvr()->setEnabled(true);
    EXPECT_EQ(nav.objectValue(CompQuadVertInspNavController::PathColumn, 0).toString(), "<Multiple Receivers!>");
    EXPECT_EQ(nav.objectValue(CompQuadVertInspNavController::EnabledColumn, 0).toInt(), -1);
    nav.setObjectValue(QStringLiteral("/quadTest/x"), CompQuadVertInspNavController::PathColumn, 0);
    EXPECT_EQ(br->xRcvr()->srcString(), "/quadTest/x");
    EXPECT_EQ(nav.objectValue(CompQuadVertInspNavController::EnabledColumn, 0).toInt(), 1);
    nav.selectRow(0);
    nav.oscNodeChosen(QString());   // the clearing item
    EXPECT_FALSE(tl->xRcvr()->enabled());
    EXPECT_EQ(tl->xRcvr()->srcString(), PLNodeReceiver::kNoSrcChosen);
    // Row 1 shows both Y receivers in the float-receiver inspector; no row shows none.
    nav.selectRow(1);
    EXPECT_TRUE(tl->yRcvr()->inspected());
    EXPECT_TRUE(br->yRcvr()->inspected());
    EXPECT_FALSE(tl->xRcvr()->inspected());
    nav.selectRow(-1);
    EXPECT_FALSE(tl->yRcvr()->inspected());
    EXPECT_FALSE(br->yRcvr()->inspected());
}
