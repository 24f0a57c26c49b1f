// The group tab's panel over its model: fields, layout editor, switch and rate field.
#include "render/layers/panels/LayerGroupControllerPanel.h"

#include "app/canvas/Canvas.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

// The canvas's own group tab on a canvas of its own (render-thread mode unless a test asks for
// the display-driven renderer).
class CanvasGroupTab : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        LayerGroupController::initialize();
        setUpLayerPanels();
    }

    void SetUp() override { makeCanvas(false); }

    // A test may already have reset the canvas, hence the check. The renderer flag is static, so
    // it is put back for whichever test runs next.
    void TearDown() override
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        Canvas::setDisplayDrivenRendererFlag(false);
    }

    // Replaces the fixture's canvas, tab and panel together. A test that calls it again has to
    // fetch widgets and the render thread afresh, because the earlier ones belong to the old
    // canvas.
    void makeCanvas(bool displayDriven)
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        // The flag is set before create() so that the new canvas is made under it.
        Canvas::setDisplayDrivenRendererFlag(displayDriven);
        canvas = Canvas::create();
        ASSERT_TRUE(canvas);
        tab = std::dynamic_pointer_cast<LayerGroupController>(canvas->groupController());
        ASSERT_TRUE(tab);
        panel = std::dynamic_pointer_cast<LayerGroupControllerPanel>(LayerTabPanels::panelFor(tab));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->widthField());
    }

    // Stands in for a user's edit: it sets the text and then calls the panel directly, so no key
    // events or focus are needed.
    void type(PLNSTextField* field, const QString& text)
    {
        field->setStringValue(text);
        panel->textFieldUsed(field);
    }

    // The limit depends on the GPU the tests run on, so expected values are computed from it and
    // not written as numbers.
    static double maxSide() { return double(RenderProperties::global().max2DTextureSize()); }

    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<LayerGroupController> tab;
    std::shared_ptr<LayerGroupControllerPanel> panel;
};

TEST_F(CanvasGroupTab, IsMadeWithTheCanvasWithItsTitlesAndSize)
{
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("Canvas/Main Output controls"));
    // The canvas's tab belongs to no layer, which is why the next checks look to the canvas and
    // its sprite manager for the size.
    EXPECT_EQ(tab->layer(), nullptr);
    EXPECT_EQ(panel->widthField()->stringValue(), QString::number(qint64(canvas->canvasSize().width())));
    EXPECT_EQ(tab->canvasSpriteManager()->lastGroupSize(), canvas->canvasSize());
    EXPECT_FALSE(tab->showHandles());
    // isHidden() tells the widget's own state. isVisible() would be false here anyway as long as
    // no window shows the panel.
    EXPECT_FALSE(panel->showHandlesToggle()->isHidden());

    const auto fx = std::dynamic_pointer_cast<LayerFXController>(canvas->fxController());
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->controllerTabTitle(), QStringLiteral("Canvas/Main Output FX"));
}

TEST_F(CanvasGroupTab, WidthFieldEvaluatesMathAndClamps)
{
    struct Case {
        const char* text;
        double width;
    };
    // The sum is evaluated first, then rounded and held between 1 and the texture limit: 12.5
    // gives 13, -5 gives 1 and 100000 gives the limit. The 3840 of the first case is capped too,
    // for a GPU whose limit is lower.
    const Case cases[] = {
        {"1920*2", std::min(3840.0, maxSide())}, {"0", 1}, {"-5", 1}, {"12.5", 13}, {"-0.5", 1},
        {"100000", maxSide()},                   {"640", 640},
    };
    // The height is fixed first, so each case can compare the whole size and show that using the
    // width field leaves the height at 360.
    type(panel->heightField(), QStringLiteral("360"));
    for (const Case& c : cases) {
        type(panel->widthField(), QString::fromLatin1(c.text));
        EXPECT_EQ(canvas->canvasSize(), QSizeF(c.width, 360)) << c.text;
        // The canvas tells the tab its new size, and the field shows it as a whole number.
        EXPECT_EQ(panel->widthField()->stringValue(), QString::number(qint64(c.width))) << c.text;
    }
    // The last case typed 640, so that is the width the canvas's own editor must have been left
    // with.
    EXPECT_EQ(tab->canvasSpriteManager()->lastGroupSize(), QSizeF(640, 360));
}

TEST_F(CanvasGroupTab, RateFieldSetsTheCanvasRenderInterval)
{
    EXPECT_FALSE(panel->fpsField()->isHidden());
    EXPECT_TRUE(panel->fpsField()->isEnabled());
    RenderThread* thread = canvas->canvasRenderThread();
    // A rate becomes an interval of 1 / rate seconds: 1 / 25 = 0.04.
    type(panel->fpsField(), QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(thread->interval(), 0.04);
    // Text that is no number falls back to 30 frames a second. It is typed after 25 so that the
    // fallback shows as a change of interval.
    type(panel->fpsField(), QStringLiteral("not a rate"));
    EXPECT_DOUBLE_EQ(thread->interval(), 1.0 / 30.0);
    // 0 and below would stop the clock or run it backwards: the interval stays.
    type(panel->fpsField(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(thread->interval(), 1.0 / 30.0);
    type(panel->fpsField(), QStringLiteral("-10"));
    EXPECT_DOUBLE_EQ(thread->interval(), 1.0 / 30.0);
}

TEST_F(CanvasGroupTab, DisplayDrivenRendererHidesTheRateField)
{
    makeCanvas(true);
    // Hidden and disabled are checked apart because the panel sets them with separate calls.
    EXPECT_TRUE(panel->fpsField()->isHidden());
    EXPECT_FALSE(panel->fpsField()->isEnabled());
    RenderThread* thread = canvas->canvasRenderThread();
    const double before = thread->interval();
    // Typing by code still reaches the model although the field is hidden, so this checks that the
    // model itself leaves the interval alone.
    type(panel->fpsField(), QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(thread->interval(), before);
}

TEST_F(CanvasGroupTab, RenderIntervalShowsItsRate)
{
    // An interval of 0 is shown as a rate of 0. Had it come out as 1 / 0, the panel would have
    // skipped it as not finite and kept the old number.
    tab->_setRenderInterval(0.0);
    EXPECT_EQ(panel->fpsField()->doubleValue(), 0.0);
    tab->_setRenderInterval(0.04);
    EXPECT_FLOAT_EQ(float(panel->fpsField()->doubleValue()), 25.0f);
    // NaN gives no rate to show, so the 25 from 1 / 0.04 stays in the field.
    tab->_setRenderInterval(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ(float(panel->fpsField()->doubleValue()), 25.0f);
}

TEST_F(CanvasGroupTab, SizeFromAnotherThreadReachesTheFieldsOnMain)
{
    // The thread is joined at once, so the size is already set when the checks start; what is
    // still to come is the update of the widgets on the main thread.
    std::thread([this] { tab->_setRenderSize(QSizeF(800, 600)); }).join();
    EXPECT_EQ(tab->canvasSpriteManager()->lastGroupSize(), QSizeF(800, 600));
    // The wait is for the height because the panel writes the width before it in the same pass.
    // Once 600 shows, the width field is up to date as well.
    EXPECT_TRUE(PLWaitFor([this] { return panel->heightField()->stringValue() == QStringLiteral("600"); }));
    EXPECT_EQ(panel->sublayerSpriteView()->spriteManager()->lastGroupSize(), QSizeF(800, 600));
    // Unusable sizes never reach the fields or the editor.
    tab->_setRenderSize(QSizeF(std::numeric_limits<double>::infinity(), 10));
    EXPECT_EQ(panel->widthField()->stringValue(), QStringLiteral("800"));
}

TEST_F(CanvasGroupTab, SnapshotSaveLoadSave)
{
    // The values differ from those set before the load further down, so a load that did nothing
    // would fail the checks.
    canvas->setCanvasSize(QSizeF(1280, 720));
    canvas->canvasRenderThread()->setInterval(0.02);
    const QVariantMap first = tab->createSnapshot();
    EXPECT_EQ(first.value(QStringLiteral("wide")).toLongLong(), 1280);
    EXPECT_EQ(first.value(QStringLiteral("high")).toLongLong(), 720);
    // Intervals are compared at float precision here, so a rounding difference below that passes.
    EXPECT_FLOAT_EQ(float(first.value(QStringLiteral("RndInt")).toDouble()), 0.02f);
    EXPECT_TRUE(first.value(QStringLiteral("RestContent")).toBool());

    canvas->setCanvasSize(QSizeF(320, 240));
    canvas->canvasRenderThread()->setInterval(0.5);
    tab->loadSnapshot(first);
    EXPECT_EQ(canvas->canvasSize(), QSizeF(1280, 720));
    EXPECT_FLOAT_EQ(float(canvas->canvasRenderThread()->interval()), 0.02f);
    EXPECT_EQ(panel->widthField()->stringValue(), QStringLiteral("1280"));
    // Saving again after the load shows that the values survive a full round trip and not just the
    // way in.
    const QVariantMap second = tab->createSnapshot();
    for (const char* key : {"wide", "high", "RndInt"})
        EXPECT_EQ(second.value(QLatin1String(key)), first.value(QLatin1String(key))) << key;
}

// The size and the interval in this snapshot are usable by themselves. Without the "RestContent"
// key neither is applied.
TEST_F(CanvasGroupTab, SnapshotWithoutRestContentChangesNothing)
{
    canvas->setCanvasSize(QSizeF(320, 240));
    canvas->canvasRenderThread()->setInterval(0.5);
    tab->loadSnapshot({{QStringLiteral("wide"), 1920}, {QStringLiteral("high"), 1080}, {QStringLiteral("RndInt"), 0.01}});
    EXPECT_EQ(canvas->canvasSize(), QSizeF(320, 240));
    EXPECT_DOUBLE_EQ(canvas->canvasRenderThread()->interval(), 0.5);
}

TEST_F(CanvasGroupTab, SnapshotSizesAreCheckedBeforeUse)
{
    canvas->setCanvasSize(QSizeF(320, 240));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // No "high": a zero side is no size, the canvas keeps its own; the interval falls back to 0.1.
    tab->loadSnapshot({{QStringLiteral("RestContent"), true}, {QStringLiteral("wide"), 1920}});
    EXPECT_EQ(canvas->canvasSize(), QSizeF(320, 240));
    EXPECT_DOUBLE_EQ(canvas->canvasRenderThread()->interval(), 0.1);
    // A NaN side becomes the largest one; a huge one is lowered to it.
    tab->loadSnapshot({{QStringLiteral("RestContent"), true}, {QStringLiteral("wide"), nan}, {QStringLiteral("high"), 1e12},
                       {QStringLiteral("RndInt"), -1.0}});
    EXPECT_EQ(canvas->canvasSize(), QSizeF(maxSide(), maxSide()));
    // An interval of -1 is a number but no usable one, so it ends at 0.1, as a missing one does.
    EXPECT_DOUBLE_EQ(canvas->canvasRenderThread()->interval(), 0.1);
    // Text is not read as a number, even "800". With the width refused, the usable height of 600
    // is not applied alone and the canvas keeps its whole size.
    tab->loadSnapshot({{QStringLiteral("RestContent"), true}, {QStringLiteral("wide"), QStringLiteral("800")},
                       {QStringLiteral("high"), 600}});
    EXPECT_EQ(canvas->canvasSize(), QSizeF(maxSide(), maxSide()));
}

TEST_F(CanvasGroupTab, EachIgnoredSnapshotKeyIsLoggedOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        QVariantMap snap;
        QStringList ignored;
    };
    // The first three rows hold values of the wrong kind or a NaN interval, which are reported.
    // The last holds odd but accepted values, which must stay silent.
    const Row rows[] = {
        {"sizes as text", {{"wide", "800"}, {"high", QVariantList{600}}}, {"wide", "high"}},
        {"an interval as text", {{"wide", 640}, {"high", 480}, {"RndInt", "fast"}}, {"RndInt"}},
        {"a NaN interval", {{"wide", 640}, {"high", 480}, {"RndInt", nan}}, {"RndInt"}},
        // A NaN side stands for the largest one; an interval of 0 or below has the right type.
        {"usable kinds", {{"wide", nan}, {"high", 480}, {"RndInt", -1.0}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QVariantMap snap = r.snap;
        // Without this key the load would apply nothing, so it is added to each row's snapshot.
        snap.insert(QStringLiteral("RestContent"), true);
        // A new capture for each row keeps the counts from adding up across rows.
        PLLogCapture logs;
        tab->loadSnapshot(snap);
        // The total rules out messages about other keys; the loop below then checks that each
        // expected key has exactly one.
        EXPECT_EQ(logs.count("-[LayerGroupController loadSnapshot:] ignores"), r.ignored.size());
        for (const QString& key : r.ignored)
            EXPECT_EQ(logs.count(QStringLiteral("ignores \"%1\"").arg(key).toUtf8().constData()), 1) << key.toStdString();
    }
}

TEST_F(CanvasGroupTab, ShowHandlesFollowsTheToggle)
{
    const auto manager = tab->canvasSpriteManager();
    // Rebuilding clears the mark left by the set-up, so the mark checked below can only come from
    // the switch. The same is done again before the unchanged case.
    manager->updateSprites();
    panel->showHandlesToggle()->setIntValue(1, false);
    tab->showHandlesToggleUsed();
    EXPECT_TRUE(tab->showHandles());
    EXPECT_TRUE(manager->spritesNeedUpdate());
    manager->updateSprites();
    tab->showHandlesToggleUsed();   // unchanged: no rebuild
    EXPECT_FALSE(manager->spritesNeedUpdate());
    panel->showHandlesToggle()->setIntValue(0, false);
    tab->showHandlesToggleUsed();
    EXPECT_FALSE(tab->showHandles());
    EXPECT_TRUE(manager->spritesNeedUpdate());
}

// Two editors show the same members: the canvas's own manager and the one in the panel's view. A
// moved member has to mark both.
TEST_F(CanvasGroupTab, MovedMembersRebuildTheEditors)
{
    const auto manager = tab->canvasSpriteManager();
    LayerGroupSpriteView* view = panel->sublayerSpriteView();
    manager->updateSprites();
    view->spriteManager()->updateSprites();
    // Earlier set-up has already asked for redraws, so the test compares with a count taken here
    // and not with zero.
    const int redraws = view->redrawRequests();
    canvas->_sublayerSizePosChanged();
    EXPECT_TRUE(manager->spritesNeedUpdate());
    EXPECT_TRUE(view->spriteManager()->spritesNeedUpdate());
    EXPECT_GT(view->redrawRequests(), redraws);
}

TEST_F(CanvasGroupTab, TornDownTabIgnoresEverything)
{
    canvas->setCanvasSize(QSizeF(320, 240));
    // Holds the tab past its canvas's teardown, so that the calls below reach a live object marked
    // as deleted.
    const auto kept = tab;
    canvas->prepareToBeDeleted();
    EXPECT_TRUE(kept->deleted());
    EXPECT_EQ(kept->canvasSpriteManager(), nullptr);
    EXPECT_TRUE(kept->createSnapshot().isEmpty());
    // These calls carry no expectation of their own: what matters is that they return quietly on a
    // tab with no sprite manager left.
    kept->_setRenderSize(QSizeF(10, 10));
    kept->_sublayerSizePosChanged();
    kept->showHandlesToggleUsed();
    // TearDown() skips a null canvas, so resetting it here avoids a second teardown.
    canvas.reset();
}

// Stands outside the canvas fixture because it needs a plain layer, so it does its own class
// set-up and works when run alone.
TEST(LayerGroupTab, AGroupLayersTabNeverShowsTheRateField)
{
    DragTabViewController::classSetUp();
    UIItemsSetUp::classSetUp();
    const auto layer = Layer::create();
    ASSERT_TRUE(layer);
    // The layer is made a group before its group tab is asked for.
    layer->setGroupFlag(true);
    const auto tab = layer->groupController();
    ASSERT_TRUE(tab);
    setUpLayerPanels();
    const auto panel = std::dynamic_pointer_cast<LayerGroupControllerPanel>(LayerTabPanels::panelFor(tab));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->fpsField()->isHidden());
    EXPECT_FALSE(panel->fpsField()->isEnabled());
    EXPECT_TRUE(panel->fpsLabel()->isHidden());
    // Typing a size sets the layer's size.
    panel->heightField()->setStringValue(QStringLiteral("200"));
    // Only the width field is reported as used, yet the layer ends at 150 by 200. Using one field
    // sends the text of both, and 300/2 is evaluated to 150.
    panel->widthField()->setStringValue(QStringLiteral("300/2"));
    panel->textFieldUsed(panel->widthField());
    EXPECT_EQ(layer->layerSize(), QSizeF(150, 200));
    layer->prepareToBeDeleted();
}

} // namespace
