/*
 * Checks the remote items' inspectors from both sides: a change in a pane's control must reach the
 * item, and the item's state must show in the pane after refresh(). Items are inspected by direct
 * calls or by mouse events sent to their views, and they find their pane by class name through a
 * seam that the fixture fills. Controls are worked through clicks and editingFinished signals, as
 * a user would.
 */
#include "plugins/oscquery/OSCQColorElementHSVInsp.h"
#include "plugins/oscquery/OSCQElementViews.h"
#include "plugins/oscquery/OSCQMultiButtonElementInsp.h"
#include "plugins/oscquery/OSCQMultiSliderElementInsp.h"
#include "plugins/oscquery/OSCQPopUpButtonInsp.h"
#include "plugins/oscquery/OSCQSliderInsp.h"

#include "plugins/oscquery/models/OSCQColorElementHSV.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"
#include "plugins/control-surface/MultiElementViews.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/PositionUI.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "plugins/oscquery/models/OSCQSlider.h"
#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/workspace/InspObjectView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRadioButton>

namespace {
class OSCQItemInspTest : public OSCQItemsTest {
protected:
    void SetUp() override
    {
        OSCQItemsTest::SetUp();
        // The tests use the panes' controls directly, so the views are built up front.
        for (const auto& i : QList<std::shared_ptr<OSCQItemInsp>>{slider, colour, multiButton, multiSlider, popUp})
            i->buildView();
        // An item that is inspected asks for its pane by name. The seam answers with the fixture's
        // own instances, so a test can look at the very pane the item went to; an unknown name
        // gives null.
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            for (const auto& i : QList<std::shared_ptr<OSCQItemInsp>>{slider, colour, multiButton, multiSlider, popUp})
                if (i->className() == name)
                    return i;
            return nullptr;
        });
    }
    void TearDown() override
    {
        // The installed function captures this fixture, so it must be gone before the fixture is.
        InspectionSeams::inspectorNamed.reset();
        OSCQItemsTest::TearDown();
    }
    template <class T>
    std::shared_ptr<T> bound(std::shared_ptr<T> item, const QString& key)
    {
        // The owner is set before the key, the same order as in the tests that set their items up
        // by hand.
        item->setCs(owner);
        item->setKey(key);
        return item;
    }
    static void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        // QLineEdit sends editingFinished only for real user input, not for setText(), so it is
        // emitted by hand. This also works on a disabled field.
        Q_EMIT field->editingFinished();
    }

    std::shared_ptr<OSCQSliderInspector> slider = std::make_shared<OSCQSliderInspector>();
    std::shared_ptr<OSCQColorElementHSVInspector> colour = std::make_shared<OSCQColorElementHSVInspector>();
    std::shared_ptr<OSCQMultiButtonElementInspector> multiButton = std::make_shared<OSCQMultiButtonElementInspector>();
    std::shared_ptr<OSCQMultiSliderElementInspector> multiSlider = std::make_shared<OSCQMultiSliderElementInspector>();
    std::shared_ptr<OSCQPopUpButtonInspector> popUp = std::make_shared<OSCQPopUpButtonInspector>();
};
} // namespace

TEST_F(OSCQItemInspTest, FillValueShowsInRangeAndReadsExpressions)
{
    auto m = bound(OSCQMultiSliderElement::create(), "/mix/faders_0");
    m->setMinRange(-1);
    m->setMaxRange(1);
    // The stored fill value is normalised while the field shows it in the range: 0.75 in -1 to 1
    // reads -1 + 0.75 * 2 = 0.5.
    m->msg()->setFillValue(0.75);
    m->inspectItem();
    EXPECT_TRUE(m->itemInspected());
    EXPECT_EQ(multiSlider->firstInspectedObject(), m);
    multiSlider->refresh();
    EXPECT_EQ(multiSlider->fillValueField()->text(), "0.5");
    EXPECT_EQ(multiSlider->objectView()->rightJustifiedTitle(), "(/mix/faders_0)");
    EXPECT_TRUE(multiSlider->normalizeToggle()->isChecked());

    // Reset to 0 so that the next check proves the edit: "2*0.25" is 0.5, which is stored as (0.5
    // + 1) / 2 = 0.75.
    m->msg()->setFillValue(0);
    type(multiSlider->fillValueField(), "2*0.25");
    EXPECT_DOUBLE_EQ(m->msg()->fillValue(), 0.75);
    PLLogCapture log;
    // Neither an expression nor a number: the edit is logged once and the stored value stays.
    type(multiSlider->fillValueField(), "half");
    EXPECT_EQ(log.count("err: uiItemUsed, couldnt parse string half, bailing"), 1);
    EXPECT_DOUBLE_EQ(m->msg()->fillValue(), 0.75);
    EXPECT_EQ(OSCQMultiSliderElementInspector::numberForText("0,25", QLocale(QLocale::German)), 0.25)
        << "no expression: the localised number";
    // A whole number keeps one decimal place, and the locale chooses the decimal sign.
    EXPECT_EQ(OSCQMultiSliderElementInspector::textForNumber(1, QLocale(QLocale::C)), "1.0");
    EXPECT_EQ(OSCQMultiSliderElementInspector::textForNumber(-0.25, QLocale(QLocale::German)), "-0,25");

    multiSlider->normalizeToggle()->click();
    EXPECT_FALSE(m->publishNormalized());
    m->uninspectItem();
    EXPECT_FALSE(m->itemInspected());
    EXPECT_EQ(multiSlider->firstInspectedObject(), nullptr);
    m->prepareToBeDeleted();
}

TEST_F(OSCQItemInspTest, LabelToggleAndFieldNameTheItem)
{
    auto s = bound(OSCQSlider::create(), "/synth/cutoff_0");
    // Setting a label does not switch it on, so the toggle starts unchecked and the field
    // disabled.
    s->setLabel("Cut");
    s->inspectThisItem();
    slider->refresh();
    EXPECT_FALSE(slider->labelToggle()->isChecked());
    EXPECT_FALSE(slider->labelField()->isEnabled());
    slider->labelToggle()->click();
    EXPECT_TRUE(s->useLabel());
    EXPECT_EQ(slider->labelField()->text(), "Cut");
    EXPECT_TRUE(slider->labelField()->isEnabled());
    type(slider->labelField(), "Filter");
    EXPECT_EQ(s->sliderObject()->sliderName(), "Filter");
    // Switching the label off brings back the name taken from the key: "/synth/cutoff_0" gives
    // "cutoff", without the "_0". The slider's pane clears its field at once.
    slider->labelToggle()->click();
    EXPECT_EQ(s->sliderObject()->sliderName(), "cutoff") << "the key's last component again";
    EXPECT_EQ(slider->labelField()->text(), "");
    EXPECT_FALSE(slider->labelField()->isEnabled());

    slider->normalizeToggle()->click();
    EXPECT_FALSE(s->publishNormalized());
    s->prepareToBeDeleted();

    // The colour inspector keeps the text, greyed, until its next refresh.
    auto c = bound(OSCQColorElementHSV::create(), "/light/color_0");
    c->setLabel("Wash");
    c->inspectItem();
    colour->refresh();
    colour->labelToggle()->click();
    EXPECT_EQ(c->title(), "Wash");
    colour->labelToggle()->click();
    EXPECT_EQ(c->title(), "color");
    EXPECT_EQ(colour->labelField()->text(), "Wash");
    EXPECT_FALSE(colour->labelField()->isEnabled());
    colour->refresh();
    EXPECT_EQ(colour->labelField()->text(), "");
    c->prepareToBeDeleted();
}

TEST_F(OSCQItemInspTest, PublishControlsSetTheItemsPublishType)
{
    auto c = bound(OSCQColorElementHSV::create(), "/light/color_0");
    c->inspectItem();
    colour->refresh();
    // The two buttons toggle separate bits of the publish type: after one click on each it is 1 |
    // 2 = 3, and a second click on each brings it back to 0.
    colour->publishRGBButton()->click();
    colour->publishHSVButton()->click();
    EXPECT_EQ(c->publishType(), 3);
    colour->publishRGBButton()->click();
    colour->publishHSVButton()->click();
    EXPECT_EQ(c->publishType(), 0);
    c->prepareToBeDeleted();

    auto m = OSCQMultiButtonElement::create();
    m->setCs(owner);
    // Two columns by one row makes the two buttons whose nodes are counted at the end.
    m->mbg()->setButtonCounts(QSize(2, 1), false);
    m->setKey("/drum/pads_0");
    m->setPublishType(1);
    m->inspectItem();
    multiButton->refresh();
    EXPECT_EQ(multiButton->publishTypeMatrix()->selectedRow(), 1);
    // The button's id in the matrix is the publish type it sets, here 2.
    static_cast<QRadioButton*>(multiButton->publishTypeMatrix()->button(2))->click();
    EXPECT_EQ(m->publishType(), 2);
    EXPECT_EQ(m->buttonNodes().size(), 2);
    m->prepareToBeDeleted();
}

// The pop-up button is the inspected object, but the label belongs to its parent element, so the
// pane has to reach through the button to the element. The publish type stays on the button
// itself.
TEST_F(OSCQItemInspTest, PopUpWithoutItsElementLeavesTheLabelAlone)
{
    auto element = OSCQPopUpElement::create();
    const auto b = element->popUpButton();
    b->setCs(owner);
    element->setKey("/synth/wave_0");
    element->setLabel("Wave");
    b->inspectThisItem();
    popUp->refresh();
    popUp->labelToggle()->click();
    EXPECT_TRUE(element->useLabel());
    EXPECT_EQ(popUp->objectView()->rightJustifiedTitle(), "(/synth/wave_0)");
    static_cast<QRadioButton*>(popUp->publishTypeMatrix()->button(2))->click();
    EXPECT_EQ(b->publishType(), 2);

    // Cuts the button off from its element. The toggle then shows unchecked although the element
    // still uses its label.
    b->setParentElement({});
    popUp->refresh();
    EXPECT_FALSE(popUp->labelToggle()->isChecked());
    EXPECT_FALSE(popUp->labelField()->isEnabled());
    // The field is disabled, but type() emits the signal anyway, so this tests that the handler
    // itself does nothing without an element.
    type(popUp->labelField(), "Other");
    EXPECT_EQ(element->label(), "Wave") << "no element: label edits change nothing";
    element->prepareToBeDeleted();
}

TEST_F(OSCQItemInspTest, AClickOnAnElementItemsViewShowsItsInspector)
{
    registerMultiElementViews();
    registerOSCQElementViews();
    // sendEvent() delivers the press before it returns, so the result can be checked on the next
    // line.
    const auto click = [](QWidget* view, Qt::KeyboardModifiers modifiers) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), view->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view, &press);
    };
    auto m = OSCQMultiSliderElement::create(QRectF(0, 0, 200, 120));
    m->setCs(owner);
    m->msg()->setSliderCounts(QSize(3, 4), false);
    m->setKey("/mix/faders_0");
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(m));
    // The cast shows that the registry has a view for the remote class itself and that it is the
    // multi-slider one.
    ASSERT_NE(dynamic_cast<MultiSliderElementView*>(view.get()), nullptr);
    click(view.get(), Qt::NoModifier);
    EXPECT_TRUE(m->itemInspected());
    EXPECT_EQ(multiSlider->firstInspectedObject(), m);
    click(view.get(), Qt::ShiftModifier);
    EXPECT_FALSE(m->itemInspected()) << "Shift toggles";
    EXPECT_EQ(multiSlider->firstInspectedObject(), nullptr);
    // The view goes before its element is taken down, as in the other tests with views.
    view.reset();
    m->prepareToBeDeleted();

    auto p = bound(OSCQPositionElement::create(QRectF(0, 0, 200, 120)), "/pad/xy_0");
    std::unique_ptr<ElementBoxView> pad(ElementViewRegistry::makeElementView(p));
    // A plain PositionElementView would not pass this cast, and without the derived class the
    // click would not inspect the item.
    ASSERT_NE(dynamic_cast<OSCQPositionElementView*>(pad.get()), nullptr);
    click(pad.get(), Qt::NoModifier);
    EXPECT_TRUE(p->itemInspected());
    EXPECT_TRUE(p->inspected()) << "the pad marks it";
    pad.reset();
    p->prepareToBeDeleted();
}

TEST_F(OSCQItemInspTest, MovingAPositionItemsPadInspectsIt)
{
    registerOSCQElementViews();
    auto p = bound(OSCQPositionElement::create(QRectF(0, 0, 200, 120)), "/pad/xy_0");
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(p));
    auto* shown = dynamic_cast<OSCQPositionElementView*>(view.get());
    ASSERT_NE(shown, nullptr);
    // The press position below is computed from the pad's size, so the view is resized and shown,
    // and pending events are handled, before the pad is used.
    view->resize(200, 120);
    view->show();
    QCoreApplication::processEvents();
    PositionUI* pad = shown->pad();
    ASSERT_NE(pad, nullptr);
    // Confirms that showing the view has not inspected the item, so the later check can only be
    // met by the mouse events.
    ASSERT_FALSE(p->itemInspected());
    const QPointF before = p->point();
    // The pad takes the press itself: the element hears of it only as a moved point.
    const QPointF at(pad->width() * 0.25, pad->height() * 0.5);
    // The buttons argument is the state after the event, as Qt reports it: the left button is down
    // for the press and no button for the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, pad->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Sent to the pad rather than the surrounding view, so the inspection seen below comes
        // from the moved point and not from the view's own press handler.
        QCoreApplication::sendEvent(pad, &e);
    }
    EXPECT_NE(p->point(), before) << "the pad moved the point";
    EXPECT_TRUE(p->itemInspected());
    EXPECT_TRUE(p->inspected());
    view.reset();
    p->prepareToBeDeleted();
}
