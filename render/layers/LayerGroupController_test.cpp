/*
 * Runs the canvas's two tabs from installation of the factory hook to teardown with no widgets
 * present. One canvas is created, and its size, a frame and a snapshot are pushed through it and
 * read back through the tabs' own models. The steps build on each other: the hook has to be
 * installed before Canvas::create, and the tabs are still held here when the canvas tears them
 * down.
 */
#include "render/layers/LayerGroupController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/PLFrame.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupSpriteManager.h"

#include <gtest/gtest.h>

namespace {

// Without a widget application (a headless run, a tool) the canvas still gets both tabs: their
// models work, they only have no widgets.
TEST(CanvasTabsWithoutWidgets, AreMadeAndKeepTheirModel)
{
    LayerGroupController::initialize();
    ASSERT_TRUE(CanvasSeams::makeCanvasControllers.isSet());
    const auto canvas = Canvas::create();
    const auto group = std::dynamic_pointer_cast<LayerGroupController>(canvas->groupController());
    const auto fx = std::dynamic_pointer_cast<LayerFXController>(canvas->fxController());
    ASSERT_TRUE(group);
    ASSERT_TRUE(fx);
    EXPECT_EQ(group->panel(), nullptr);   // no widgets: nobody showed it
    EXPECT_EQ(fx->panel(), nullptr);

    canvas->setCanvasSize(QSizeF(1024, 576));
    EXPECT_EQ(group->canvasSpriteManager()->lastGroupSize(), QSizeF(1024, 576));
    const QVariantMap snap = group->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("wide")).toLongLong(), 1024);
    EXPECT_EQ(snap.value(QStringLiteral("high")).toLongLong(), 576);
    group->renderSizeTextEntered(QStringLiteral("1024"), QStringLiteral("576"));
    group->_sublayerSizePosChanged();

    // A frame without a texture has to pass through the effect chain and come out still without
    // one.
    const auto frame = PLFrame::createWithTexture(nullptr);
    fx->processFrame(frame, nullptr);
    EXPECT_EQ(frame->texture(), nullptr);
    fx->loadSnapshot({{QStringLiteral("RestContent"), true},
                      {QStringLiteral("fxChainSnap"), QVariantMap{{QStringLiteral("chainName"), QStringLiteral("Kept")}}}});
    EXPECT_EQ(canvas->createSnapshot().value(QStringLiteral("FXCtrlr")).toMap().value(QStringLiteral("fxChainSnap")).toMap().value(
                  QStringLiteral("chainName")),
              QStringLiteral("Kept"));

    canvas->prepareToBeDeleted();
    EXPECT_TRUE(group->deleted());
    EXPECT_TRUE(fx->deleted());
    // The hook is process-wide, so it is taken out again for the tests that follow.
    CanvasSeams::makeCanvasControllers.reset();
}

} // namespace
