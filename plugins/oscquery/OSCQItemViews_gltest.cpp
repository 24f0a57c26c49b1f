#include "plugins/oscquery/OSCQItemViews.h"

#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/controls/PLPopUpButton.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

namespace {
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
        QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&w, &e);
    }
};
} // namespace

TEST_F(OSCQItemViewsTest, PopUpElementIsShownByAPopUpWhoseChoicesReachTheOwner)
{
    registerOSCQItemViews();
    const auto e = element();
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(e));
    auto* shown = dynamic_cast<OSCQPopUpElementView*>(view.get());
    ASSERT_NE(shown, nullptr);
    view->show();
    EXPECT_EQ(shown->popUpControl()->myObject(), e->popUpButton()->popUpObject());
    ASSERT_NE(shown->popUpControl()->comboBox(), nullptr);
    EXPECT_EQ(shown->popUpControl()->numberOfItems(), 2);

    shown->popUpControl()->selectItemAtIndex(1);
    EXPECT_EQ(e->indexString(), "Sine");
    ASSERT_EQ(owner->usedCount(), 1);
    EXPECT_EQ(owner->used[0].get(), static_cast<UIBuilderItem*>(e.get()));

    // A remote value moves the control without a report.
    e->receiveRemoteMessage(message({OSCValue::createWithString("saw")}));
    EXPECT_EQ(shown->popUpControl()->indexOfSelectedItem(), 0);
    EXPECT_EQ(owner->usedCount(), 1);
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
    e->popUpButton()->popUpObject()->setPreventClickInspect(true);
    click(view, Qt::ShiftModifier);
    EXPECT_FALSE(e->remoteItemInspected());
    e->prepareToBeDeleted();
}
