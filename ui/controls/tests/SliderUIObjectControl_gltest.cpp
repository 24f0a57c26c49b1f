// The slider view on screen: synthesized presses and drags on the bar and the dial, inspection
// clicks, and the offscreen image showing the value.
#include "control/routing/PLHardwareLearn.h"
#include "tests/SliderTestItem.h"
#include "ui/controls/SliderUIObjectControl.h"
#include "ui/controls/SliderViewSeams.h"
#include "ui/controls/UIItemRenderPass.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
// Puts a real view of 200 by 20 points on screen with a slider at 0.5, so an x on the bar divided
// by 200 is the position it stands for. Pointer events go straight to the view, and each is
// followed by a full settle before the test looks at the item.
class SliderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = std::make_shared<SliderTestItem>();
        item->value = 0.5;
        view.resize(200, 20);
        item->addView(&view);
        view.show();
        settle();
    }
    // Runs while both members still exist. The view is declared last and so destroyed first;
    // without this the item would still have it registered at that point.
    void TearDown() override { item->removeView(&view); }

    // The first pass delivers pending resizes and update requests, the render then draws what they
    // asked for, and the second pass delivers whatever the drawing posted in turn.
    void settle()
    {
        QApplication::processEvents();
        UIItemRenderPass::renderAllNow();
        QApplication::processEvents();
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        // Follows Qt's own mouse events: a release no longer counts its button as held, and a move
        // names no button of its own but lists the held one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
        QMouseEvent e(type, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(&view, &e);
        settle();
    }
    // With both points equal this is a click, though a move of no length still comes between press
    // and release.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, from, button, mods);
        send(QEvent::MouseMove, to, button, mods);
        send(QEvent::MouseButtonRelease, to, button, mods);
    }

    std::shared_ptr<SliderTestItem> item;
    SliderUIObjectControl view;
};
} // namespace

TEST_F(SliderViewTest, PressesAndDragsOnTheBar)
{
    EXPECT_FALSE(view.rotaryFlag());
    // 50 of 200 points is 0.25.
    drag({50, 10}, {50, 10});   // the background: jumps to the pointer
    EXPECT_DOUBLE_EQ(item->value, 0.25);
    EXPECT_TRUE(item->inspected());   // a plain press inspects

    // At 0.25 the head is 5 points wide around x = 50, from 47.5 to 52.5, so 51 hits it. A jump
    // would have given 0.255.
    drag({51, 10}, {51, 10});   // a press on the head does not jump
    EXPECT_DOUBLE_EQ(item->value, 0.25);
    // The grab offset is kept: 40 points of travel add 0.2 to 0.25. Taking the pointer's own
    // place, 89 / 200, would give 0.445.
    drag({49, 10}, {89, 10});   // the head follows the pointer
    EXPECT_DOUBLE_EQ(item->value, 0.45);

    item->marks = {0.6};
    // The marks were written to the field directly, so the view has to be told and redrawn before
    // a press can meet the new layout.
    view.setSpritesNeedUpdate();
    settle();
    // The mark lies at 0.6 * 200 = 120, two points from the press, so the value is 0.6 and not 118
    // / 200 = 0.59.
    drag({118, 10}, {118, 10});   // within 4 points of the mark
    EXPECT_DOUBLE_EQ(item->value, 0.6);

    drag({40, 10}, {40, 10}, Qt::AltModifier);   // Option on the background: lower bound, no output
    EXPECT_DOUBLE_EQ(item->minE, 0.2);
    EXPECT_EQ(item->minEnvOutput, std::optional<bool>(false));
    drag({180, 10}, {180, 10}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(item->maxE, 0.9);

    // The value keeps the 0.6 of the snapped press, since the bound gestures in between did not
    // touch it.
    item->lockUI = true;
    drag({20, 10}, {30, 10});
    EXPECT_DOUBLE_EQ(item->value, 0.6);
}

TEST_F(SliderViewTest, ShiftClicksToggleInspectionAndTheDialFollowsTheAngle)
{
    struct Row {
        bool prevent, before, after;
    };
    // Had the click reached the bar, x = 150 would have set 0.75; an unchanged 0.5 shows that
    // Shift uses up the gesture, even where inspection is prevented.
    for (const Row r : {Row{false, false, true}, Row{false, true, false}, Row{true, false, false}}) {
        view.setPreventClickInspect(r.prevent);
        item->inspected_ = r.before;
        drag({150, 10}, {150, 10}, Qt::ShiftModifier);
        EXPECT_EQ(item->inspected(), r.after);
        EXPECT_DOUBLE_EQ(item->value, 0.5);   // consumed
    }
    view.setPreventClickInspect(false);

    // Nearly square, so the dial is chosen. Its track is a square of the smaller side, centred:
    // (100 - 98) / 2 = 1 point from the left.
    view.resize(100, 98);
    settle();
    EXPECT_TRUE(view.rotaryFlag());
    EXPECT_EQ(view.trackBackground(), QRectF(1, 0, 98, 98));
    // Starts away from 0.5, so the result below can only come from the press.
    item->value = 0.0;
    view.setSpritesNeedUpdate();
    settle();
    drag({50, 9}, {50, 9});   // straight above the centre
    EXPECT_NEAR(item->value, 0.5, 1e-6);

    view.setRotaryPossibleFlag(false);
    settle();
    EXPECT_FALSE(view.rotaryFlag());
}

TEST_F(SliderViewTest, TheOffscreenImageShowsTheValue)
{
    item->colors = {{"SliderColorBG", QColor(Qt::blue)}, {"SliderColorFill", QColor(Qt::red)}, {"SliderColorSlider", QColor(Qt::green)}};
    QImage lock(16, 16, QImage::Format_ARGB32);
    lock.fill(Qt::white);
    item->lockIcon = lock;
    struct Row {
        const char* what;
        double value;
        bool lockUI;
        QPoint at;
        QColor want;
    };
    // The head covers 97.5 to 102.5 at 0.5. The lock is sampled at 95, beside the head but inside
    // the icon's 92 to 108, where the fill would otherwise show red. At 0.2 the fill ends at 40,
    // which leaves x = 50 to the track.
    const Row rows[] = {
        {"filled up to the value", 0.5, false, {50, 10}, Qt::red},
        {"track beyond it", 0.5, false, {150, 10}, Qt::blue},
        {"the head", 0.5, false, {100, 10}, Qt::green},
        {"a lower value", 0.2, false, {50, 10}, Qt::blue},
        {"the lock icon", 0.5, true, {95, 10}, Qt::white},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        item->value = r.value;
        item->lockUI = r.lockUI;
        view.setSpritesNeedUpdate();
        settle();
        const QImage image = view.renderedImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(r.at), r.want);
    }
}

// A tall slider draws the same layout turned a quarter: the value runs up the view.
TEST_F(SliderViewTest, ATallSliderFillsFromTheBottom)
{
    item->colors = {{"SliderColorBG", QColor(Qt::blue)}, {"SliderColorFill", QColor(Qt::red)}, {"SliderColorSlider", QColor(Qt::green)}};
    item->value = 0.5;
    view.resize(20, 200);
    settle();
    settle();   // the first paint of the new shape asks for a new layout
    const QImage image = view.renderedImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(20, 200) * image.devicePixelRatio());
    // Image rows count from the top, so y = 150 is 50 points above the bottom, position 0.25, and
    // y = 50 is position 0.75.
    EXPECT_EQ(image.pixelColor(10, 150), QColor(Qt::red)) << "below the value";
    EXPECT_EQ(image.pixelColor(10, 50), QColor(Qt::blue)) << "above the value";
}

TEST_F(SliderViewTest, LearningShowsTheReceiversAndARightClickOpensTheInspectorsMenu)
{
    QStringList tabs;
    // The callback holds a reference to the local list, so it is reset before the test ends.
    SliderViewSeams::showInspectorTab.set([&](const QString& title) { tabs.append(title); });
    drag({50, 10}, {50, 10});
    EXPECT_TRUE(tabs.isEmpty()) << "not learning";
    PLHardwareLearn::setHardwareLearnFlag(true);
    drag({100, 10}, {120, 10});
    EXPECT_FALSE(tabs.isEmpty());
    // One gesture may ask for the tab more than once, so the check is on each title and not on
    // their number.
    EXPECT_TRUE(std::all_of(tabs.begin(), tabs.end(), [](const QString& t) { return t == QLatin1String("Receiving"); }));
    PLHardwareLearn::setHardwareLearnFlag(false);
    SliderViewSeams::showInspectorTab.reset();

    // The inspector's menu with the two submenus filled; nothing without one of the three.
    send(QEvent::MouseButtonPress, {50, 10}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {50, 10}, Qt::RightButton);
    EXPECT_EQ(view.lastContextualMenu(), nullptr);
    // Names the submenu, so that the checks below can tell which factory filled which action.
    const auto named = [](const char* name) {
        auto* m = new QMenu;
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    SliderViewSeams::makeDataSourceMenu.set([&] { return named("sources"); });
    SliderViewSeams::makeNumFXAssetMenu.set([&] { return named("assets"); });
    SliderViewSeams::copyInspectorContextualMenu.set([] {
        auto* m = new QMenu;
        m->addAction(QStringLiteral("Use Data Source"));
        m->addAction(QStringLiteral("Use Num FX Asset"));
        m->addAction(QStringLiteral("Lock Slider"));
        return m;
    });
    // Position 150 stands for 0.75, so a right press handled as a left one would show here.
    const double value = item->value;
    send(QEvent::MouseButtonPress, {150, 10}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {150, 10}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(item->value, value) << "a right click moves nothing";
    QMenu* menu = view.lastContextualMenu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_EQ(actions[0]->menu()->objectName(), "sources");
    ASSERT_NE(actions[1]->menu(), nullptr);
    EXPECT_EQ(actions[1]->menu()->objectName(), "assets");
    EXPECT_FALSE(view.mouseIsDown()) << "received values pass while the menu is up";
    menu->close();
    SliderViewSeams::makeDataSourceMenu.reset();
    SliderViewSeams::makeNumFXAssetMenu.reset();
    SliderViewSeams::copyInspectorContextualMenu.reset();
}
