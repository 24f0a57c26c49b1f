/*
 * Checks that remote items and their controls stay in step in both directions. A change made on a
 * control must reach the model and be reported once to the owner, while a value arriving from the
 * remote side must move the control without a report, as it would otherwise be sent back. The
 * pop-up is tested through the registry and as a view made directly, sliders and buttons through a
 * whole builder view. The owner and the message helper come from the shared fixture.
 */
#include "plugins/oscquery/OSCQItemViews.h"

#include "plugins/oscquery/models/OSCQButton.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "plugins/oscquery/models/OSCQSlider.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/controls/PLPopUpButton.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

namespace {
// Adds a two-choice pop-up element, already attached to the owner and set to "saw", and a way to
// press the mouse on a widget.
class OSCQItemViewsTest : public OSCQItemsTest {
protected:
    std::shared_ptr<OSCQPopUpElement> element()
    {
        auto e = OSCQPopUpElement::create(QRectF(0, 0, 160, 30));
        e->setCs(owner);
        e->setKey("/synth/wave_0");
        e->setMenuValues({{"Saw", OSCValue::createWithString("saw")}, {"Sine", OSCValue::createWithString("sine")}},
                         OSCValue::createWithString("saw"));
        return e;
    }
    static void click(QWidget& w, Qt::KeyboardModifiers modifiers)
    {
        const QPointF at(4, 4);
        // Sent straight to the widget, so the handler has finished when click() returns and no
        // real pointer or window focus is involved.
        QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&w, &e);
    }
};
} // namespace

TEST_F(OSCQItemViewsTest, PopUpElementIsShownByAPopUpWhoseChoicesReachTheOwner)
{
    registerOSCQItemViews();
    const auto e = element();
    // Made without a parent, so the unique_ptr is the sole owner and can destroy the view in the
    // middle of the test.
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(e));
    auto* shown = dynamic_cast<OSCQPopUpElementView*>(view.get());
    ASSERT_NE(shown, nullptr);
    view->show();
    // Same object, not an equal one: the control must have given up its local object for the
    // element's.
    EXPECT_EQ(shown->popUpControl()->myObject(), e->popUpButton()->popUpObject());
    ASSERT_NE(shown->popUpControl()->comboBox(), nullptr);
    EXPECT_EQ(shown->popUpControl()->numberOfItems(), 2);

    // Stands for the user's choice, so exactly one report is expected after it.
    shown->popUpControl()->selectItemAtIndex(1);
    EXPECT_EQ(e->indexString(), "Sine");
    ASSERT_EQ(owner->usedCount(), 1);
    // Compared as UIBuilderItem pointers, since the address of a base part may differ from that of
    // the whole object.
    EXPECT_EQ(owner->used[0].get(), static_cast<UIBuilderItem*>(e.get()));

    // A remote value moves the control without a report.
    e->receiveRemoteMessage(message({OSCValue::createWithString("saw")}));
    EXPECT_EQ(shown->popUpControl()->indexOfSelectedItem(), 0);
    EXPECT_EQ(owner->usedCount(), 1);
    // Runs the view's destructor while the element is still in use, to show that detaching leaves
    // the model intact.
    view.reset();
    EXPECT_FALSE(e->popUpButton()->popUpObject()->deleted()) << "the item outlives its view";
    e->prepareToBeDeleted();
}

TEST_F(OSCQItemViewsTest, ClickOnTheBoxInspectsTheButtonAndShiftClickTogglesIt)
{
    const auto e = element();
    OSCQPopUpElementView view(e);
    view.resize(160, 30);
    view.show();
    click(view, Qt::NoModifier);
    EXPECT_TRUE(e->remoteItemInspected());
    EXPECT_GE(owner->uninspectAlls, 1) << "other remote items leave the inspector first";
    click(view, Qt::NoModifier);
    EXPECT_TRUE(e->remoteItemInspected()) << "a plain click never uninspects";
    click(view, Qt::ShiftModifier);
    EXPECT_FALSE(e->remoteItemInspected());
    // The item is uninspected at this point, so a Shift click would normally inspect it; staying
    // uninspected shows that the flag blocks the click.
    e->popUpButton()->popUpObject()->setPreventClickInspect(true);
    click(view, Qt::ShiftModifier);
    EXPECT_FALSE(e->remoteItemInspected());
    // The view is still alive here, so its destructor later runs against an element already
    // prepared for deletion.
    e->prepareToBeDeleted();
}

TEST_F(OSCQItemViewsTest, BuilderViewShowsRemoteSlidersAndButtonsWithThePlainControls)
{
    const auto builder = UIBuilder::create();
    UIBuilderView view(builder);
    view.resize(300, 200);
    view.show();
    auto slider = OSCQSlider::create();
    slider->setCs(owner);
    slider->setKey("/synth/cutoff_0");
    auto toggle = OSCQButton::create();
    toggle->setCs(owner);
    toggle->setButtonType(1);
    toggle->setKey("/synth/on_0");
    builder->addElement(slider);
    builder->addElement(toggle);
    // The views may appear some time after addElement, so the test waits for both before it looks
    // at them.
    ASSERT_TRUE(PLWaitFor([&] { return view.viewForItem(slider.get()) && view.viewForItem(toggle.get()); }));
    auto* sliderControl = dynamic_cast<PLSliderControl*>(view.viewForItem(slider.get()));
    auto* buttonControl = dynamic_cast<PLButton*>(view.viewForItem(toggle.get()));
    ASSERT_NE(sliderControl, nullptr);
    ASSERT_NE(buttonControl, nullptr);
    EXPECT_EQ(sliderControl->myObject(), slider->sliderObject());
    // The shown name comes from the key: "/synth/cutoff_0" gives "cutoff", without the path and
    // the index.
    EXPECT_EQ(sliderControl->sliderName(), "cutoff");
    EXPECT_EQ(buttonControl->myObject(), toggle->buttonObject());

    sliderControl->setDoubleValue(0.25);   // what a drag ends in
    buttonControl->setBoolValue(true);
    ASSERT_EQ(owner->usedCount(), 2);
    // Reports are expected in the order of use, the slider first.
    EXPECT_EQ(owner->used[0].get(), static_cast<UIBuilderItem*>(slider.get()));
    EXPECT_EQ(owner->used[1].get(), static_cast<UIBuilderItem*>(toggle.get()));

    slider->receiveRemoteMessage(message({OSCValue::createWithFloat(0.75f)}));
    // 0.75 is exact in binary, so the trip through a 32-bit float loses nothing.
    EXPECT_DOUBLE_EQ(sliderControl->doubleValue(), 0.75);
    EXPECT_EQ(owner->usedCount(), 2) << "remote values move the control without a report";
    builder->prepareToBeDeleted();
}
