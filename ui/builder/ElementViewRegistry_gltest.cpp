/*
 * Checks which view the registry makes: the registered maker's, or the plain one when the maker
 * declines, has been removed or was not there. The table outlives a test, so each test removes the
 * makers it registers.
 */
#include "ui/builder/ElementViewRegistry.h"

#include "ui/builder/ElementBoxView.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/models/tests/PlainElementKind.h"

#include <gtest/gtest.h>

namespace {
using OneBox = PlainElementKind<1>;
using OtherBox = PlainElementKind<2>;
// Adds nothing of its own; it is a type that dynamic_cast can tell from the plain view.
class OneBoxView : public ElementBoxView {
public:
    using ElementBoxView::ElementBoxView;
};
} // namespace

TEST(ElementViewRegistry, AKindGetsItsRegisteredViewAndEveryOtherAPlainOne)
{
    ElementViewRegistry::registerElementView(typeid(OneBox), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
        return new OneBoxView(box, parent);
    });
    // A maker that declines leaves the box its plain view.
    ElementViewRegistry::registerElementView(typeid(OtherBox), [](const std::shared_ptr<ElementBox>&, QWidget*) -> ElementBoxView* {
        return nullptr;
    });
    const struct {
        const char* name;
        std::shared_ptr<ElementBox> box;
        bool ownView;
    } cases[] = {
        {"registered", OneBox::create(), true},
        {"maker gives nothing", OtherBox::create(), false},
        {"the base class", ElementBox::create(QRectF(0, 0, 80, 30)), false},
    };
    for (const auto& c : cases) {
        // A new parent for each round: it owns the view and deletes it at the end of the round,
        // after the box's teardown below.
        QWidget parent;
        ElementBoxView* view = ElementViewRegistry::makeElementView(c.box, &parent);
        // Stops the test here, since the checks below read through the view.
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_EQ(view->parentWidget(), &parent) << c.name;
        EXPECT_EQ(view->box(), c.box) << c.name;
        EXPECT_EQ(dynamic_cast<OneBoxView*>(view) != nullptr, c.ownView) << c.name;
        c.box->prepareToBeDeleted();
    }
    ElementViewRegistry::registerElementView(typeid(OneBox), nullptr);
    ElementViewRegistry::registerElementView(typeid(OtherBox), nullptr);
}

TEST(ElementViewRegistry, AnEmptyMakerRemovesTheKindAndANullBoxGetsNoView)
{
    // The maker holds a reference to this local, so it has to be out of the table before the test
    // returns.
    int made = 0;
    ElementViewRegistry::registerElementView(typeid(OneBox), [&made](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
        ++made;
        return new OneBoxView(box, parent);
    });
    ElementViewRegistry::registerElementView(typeid(OneBox), nullptr);
    const auto box = OneBox::create();
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(box));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(dynamic_cast<OneBoxView*>(view.get()), nullptr);
    // Shows that the removed maker was not even asked, which the plain view alone would not prove.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(ElementViewRegistry::makeElementView(nullptr), nullptr);
    box->prepareToBeDeleted();
}
