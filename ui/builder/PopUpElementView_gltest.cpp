/*
 * Checks that the elements made of one pop-up get a PopUpElementView from the registry, and that
 * the control and the element's item act as one. The first test goes through the element types;
 * the others follow a choice, a caution arrow and a press on the node picker. Several tests change
 * application-wide state, namely the DMX manager, the warning level, the source menu seam and the
 * address space, and put it back before they end.
 */
#include "ui/builder/PopUpElementView.h"

#include "control/input/M5DMXManager.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/AudioElement.h"
#include "ui/builder/models/AudioFFTElement.h"
#include "ui/builder/models/BPMElement.h"
#include "ui/builder/models/DMXReceiverElement.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/builder/models/IMGSrcElement.h"
#include "ui/builder/models/MeasurePosElement.h"
#include "ui/builder/models/OSCNodeElement.h"
#include "ui/builder/models/PLAudioSpctrmReceiver.h"
#include "ui/builder/models/PopUpElement.h"
#include "ui/builder/models/TXTSrcElement.h"
#include "ui/builder/models/TapElement.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/CIQCWarning.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {
struct Listener : PopUpElementDelegate {
    int used = 0;
    void popUpElementUsed(PopUpElement*) override { ++used; }
};

// Sends a left press to the middle of the widget. sendEvent returns once the event has been
// handled, so its effects can be checked straight away. No release follows.
void press(QWidget& w)
{
    const QPointF at(w.width() / 2.0, w.height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}
} // namespace

TEST(PopUpElementView, EveryPopUpElementIsShownByAPopUpBoundToItsItem)
{
    registerPopUpElementViews();
    // Functions rather than ready elements, so that each element is made just before its view and
    // is gone before the next one.
    const std::function<std::shared_ptr<ElementBoxWithPopUp>()> makers[] = {
        [] { return PopUpElement::create(QRectF(0, 0, 120, 30)); },
        [] { return TapElement::create(QRectF(0, 0, 120, 30)); },
        [] { return AudioElement::create(QRectF(0, 0, 120, 30)); },
        [] { return AudioFFTElement::create(QRectF(0, 0, 120, 30)); },
        [] { return TXTSrcElement::create(QRectF(0, 0, 120, 30)); },
        [] { return IMGSrcElement::create(QRectF(0, 0, 120, 30)); },
        [] { return BPMElement::create(QRectF(0, 0, 120, 30)); },
        [] { return MeasurePosElement::create(QRectF(0, 0, 120, 30)); },
        [] { return OSCNodeElement::create(QRectF(0, 0, 120, 30)); },
        [] { return PLAudioSpectrumReceiver::create(QRectF(0, 0, 120, 30)); },
        [] {
            // A manager of its own: the application's would take the Art-Net port.
            static const auto manager = M5DMXManager::create(PLLightingSettings{0, 0});
            // Has to be set before the element is made. The static keeps the manager alive after
            // this function returns, until the test takes it out again at its end.
            DMXReceiverElement::setManagerForTests(manager);
            return DMXReceiverElement::create(QRectF(0, 0, 120, 30));
        },
    };
    for (const auto& make : makers) {
        const auto element = make();
        // Made without a parent, so the unique_ptr owns the view and can destroy it before the
        // element.
        std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(element));
        auto* shown = dynamic_cast<PopUpElementView*>(view.get());
        ASSERT_TRUE(shown) << qPrintable(element->description());
        // Showing the view makes its layout run, without which the control would not yet have the
        // geometry checked below.
        view->show();
        // The control shows the element's own item and not one it made for itself.
        EXPECT_EQ(shown->popUpControl()->myObject(), element->popUpButton()) << qPrintable(element->description());
        EXPECT_EQ(shown->popUpControl()->geometry(), QRect(QPoint(), view->contentView()->size()))
            << qPrintable(element->description());
        // Runs the view's destructor, which takes the control off the item, while the element is
        // still in use.
        view.reset();
        // The element's item outlives its view.
        EXPECT_FALSE(element->popUpButton()->deleted()) << qPrintable(element->description());
        element->prepareToBeDeleted();
    }
    DMXReceiverElement::setManagerForTests(nullptr);
}

TEST(PopUpElementView, AChoiceInTheControlReachesTheElementsDelegate)
{
    const auto element = PopUpElement::create(QRectF(0, 0, 120, 30));
    element->popUpButton()->addItemWithTitle(QStringLiteral("a"));
    element->popUpButton()->addItemWithTitle(QStringLiteral("b"));
    auto listener = std::make_shared<Listener>();
    element->setDelegate(listener);
    PopUpElementView view(element);
    view.show();
    // Chooses through the control and not through the item, so the choice has to travel by way of
    // the item to the element and its delegate.
    view.popUpControl()->selectItemAtIndex(1);
    // Exactly one call: binding the view and showing it must not count as a use.
    EXPECT_EQ(listener->used, 1);
    EXPECT_EQ(element->indexString(), QStringLiteral("b"));
    element->prepareToBeDeleted();
}

TEST(PopUpElementView, ASourceElementsCautionReplacesTheArrow)
{
    // The level is shared by the whole application, so it is kept here and put back at the end.
    const int level = CIQCWarning::warningType();
    CIQCWarning::setWarningType(1);
    // Stands in for the real source menu and has to be set before the element is made. Both
    // sources are then there whatever is installed, each with its type as the item's tag.
    ElementServiceSeams::connectSourceMenu.set(
        [](const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp, bool) -> std::shared_ptr<MirxObject> {
            auto menu = PLMenuRep::create();
            for (const auto& [name, type] : {std::pair{"Vuo Text", 13}, std::pair{"QC Text", 2}}) {
                auto item = PLMenuItemRep::createWithTitle(QString::fromLatin1(name), QString::fromLatin1(name));
                item->setTag(type);
                menu->addItem(item);
            }
            popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
            return nullptr;
        });
    const auto element = TXTSrcElement::create(QRectF(0, 0, 120, 30));
    PopUpElementView view(element);
    view.show();
    // No caution yet, so the control draws its usual arrow.
    EXPECT_TRUE(view.popUpControl()->customArrowImage().isNull());
    element->pubSelectSourceNamed(QStringLiteral("QC Text"), false);
    // The arrow may change some time after the selection, so the test waits for it, and the wait's
    // result is itself the check.
    EXPECT_TRUE(PLWaitFor([&] { return !view.popUpControl()->customArrowImage().isNull(); }));
    // Selecting the other source must take the caution away again, which shows that the arrow
    // follows the element both ways.
    element->pubSelectSourceNamed(QStringLiteral("Vuo Text"), false);
    EXPECT_TRUE(PLWaitFor([&] { return view.popUpControl()->customArrowImage().isNull(); }));
    element->prepareToBeDeleted();
    ElementServiceSeams::connectSourceMenu.reset();
    CIQCWarning::setWarningType(level);
}

TEST(PopUpElementView, PressingTheNodePickerListsTheAddressSpaceAsItIsThen)
{
    const auto element = OSCNodeElement::create(QRectF(0, 0, 120, 30));
    PopUpElementView view(element);
    view.show();
    // Added after the view was made and shown, so the menu can't have it yet; the negative index
    // below confirms that.
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/pickerViewTest"), true);
    node->setNodeType(OSCNodeDirectory);
    EXPECT_LT(element->popUpButton()->indexOfItemWithTitle(QStringLiteral("/pickerViewTest")), 0);
    // The press goes to the combo box if the control has one, because that is the widget a user
    // would hit. The cast gives both branches the same type.
    QWidget* target = view.popUpControl()->comboBox() ? static_cast<QWidget*>(view.popUpControl()->comboBox())
                                                      : view.popUpControl();
    press(*target);
    EXPECT_GE(element->popUpButton()->indexOfItemWithTitle(QStringLiteral("/pickerViewTest")), 0);
    // The press may have opened a menu, which would stay open after the test.
    if (QMenu* menu = view.popUpControl()->shownMenu())
        menu->close();
    // The node was put into the main address space, which other tests share.
    node->prepareToBeDeleted();
    element->prepareToBeDeleted();
}
