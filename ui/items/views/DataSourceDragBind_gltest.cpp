// A data source dragged from one slider onto another binds the second one: the drag runs as
// synthetic Qt drag events delivered to the target view, as the system drag loop would.
#include "control/routing/DataSourceDrag.h"
#include "control/routing/PLNodeReceiver.h"
#include "ui/controls/SliderUIObjectControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"
#include "platform/testing/PLWaitFor.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Enter, move and drop on `target` at `point`; answers whether the drop was taken.
bool dragOnto(QWidget* target, QMimeData* mime, const QPointF& point)
{
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(point, Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(DataSourceDragBind, ADataSourceDraggedFromOneSliderOntoAnotherBindsIt)
{
    UIItemsSetUp::classSetUp();
    struct Reset {
        ~Reset() { DataSourceDrag::setSessionRunner({}); }
    } reset;
    QWidget window;
    window.resize(300, 100);
    const auto source = SliderUIObject::create();
    const auto target = SliderUIObject::create();
    auto* sourceView = new SliderUIObjectControl(&window);
    auto* sourceTwin = new SliderUIObjectControl(&window);   // a second view of the source item
    auto* targetView = new SliderUIObjectControl(&window);
    source->addView(sourceView);
    source->addView(sourceTwin);
    target->addView(targetView);
    sourceView->setGeometry(0, 0, 120, 20);
    sourceTwin->setGeometry(0, 40, 120, 20);
    targetView->setGeometry(150, 0, 120, 20);
    window.show();
    ASSERT_TRUE(PLWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    UIItemRenderPass::renderAllNow();

    source->setDSDragSourceSnapshot({{"src", "/UI/source slider"}, {"enabled", true}}, "FloatNodeReceiver");
    source->setDSDragSourceSnapshot({{"src", "/UI/source slider"}}, "BoolNodeReceiver");
    bool twinTook = true, targetTook = false;
    DataSourceDrag::setSessionRunner([&](QObject* from, QMimeData* mime) {
        EXPECT_EQ(from, sourceView);
        EXPECT_TRUE(source->actingAsDSDragSource());
        twinTook = dragOnto(sourceTwin, mime, {60, 10});   // its own item's drag: refused
        targetTook = dragOnto(targetView, mime, {60, 10});
        return true;
    });
    sourceView->beginDataSourceDrag();
    EXPECT_FALSE(twinTook);
    EXPECT_TRUE(targetTook);
    EXPECT_FALSE(source->actingAsDSDragSource());
    EXPECT_FALSE(targetView->targetOfDataSourceDrop());   // the drop ended the hover
    EXPECT_TRUE(source->receivers().isEmpty());
    ASSERT_EQ(target->receivers().size(), 1);
    EXPECT_EQ(target->receivers().at(0)->srcString(), "/UI/source slider");

    // A payload with no entry a slider builds from is refused at the door.
    source->clearDSDragSourceSnapshotsDict();
    source->setDSDragSourceSnapshot({{"src", "/UI/colour"}}, "ColorNodeReceiver");
    sourceView->beginDataSourceDrag();
    EXPECT_FALSE(targetTook);
    EXPECT_EQ(target->receivers().at(0)->srcString(), "/UI/source slider");

    delete sourceView;
    delete sourceTwin;
    delete targetView;
    source->prepareToBeDeleted();
    target->prepareToBeDeleted();
}

} // namespace
