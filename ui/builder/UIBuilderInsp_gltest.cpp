// The builder inspector's pane, its one-builder inspection and the paste of a grid layout.
#include "ui/builder/UIBuilderInsp.h"

#include "platform/testing/PLWaitFor.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QSpinBox>

namespace {

// A builder of a kind with an inspector of its own.
class SurfaceBuilder : public UIBuilder {
public:
    // generalInit runs as a second step, on an object that a shared pointer already owns.
    static std::shared_ptr<SurfaceBuilder> make()
    {
        std::shared_ptr<SurfaceBuilder> b(new SurfaceBuilder);
        b->generalInit();
        return b;
    }
    // This name has a row in the inspector's kind table, which pairs it with the class name
    // SurfaceInspector answers below.
    QString inspClassName() const override { return QStringLiteral("ControlSurfaceView"); }
};

// Adds nothing to the base but the name it is looked up by, since the test asks it only whether it
// still inspects the surface.
class SurfaceInspector : public InspectorObject {
public:
    QString className() const override { return QStringLiteral("ControlSurfaceViewInspector"); }
};

// Writes to the pasteboard the inspector pastes from, under a class name of the test's choice, so
// a test can pose as a copy from another kind of builder.
void storeCopy(const QVariant& value, const QString& className)
{
    PLPasteboard::storeObject(value, className, QString::fromLatin1(InspectorObject::kCopyPasteboard));
}

// The same encoding as copyFirstInspectedObject; a paste decodes it with a QDataStream of the same
// default version.
QByteArray archived(const QVariantMap& snapshot)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << snapshot;
    return data;
}

// Gives each test an inspector with its pane and one inspected builder holding two items: a covers
// 8 by 2 cells, and b covers 4 by 2 starting at row 2. Together they reach 8 cells across and 4
// down, so 8 by 4 is the smallest grid that holds them, a size the tests below build on.
class BuilderInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The chain manager and the pasteboard are class-wide, so what an earlier test left there
        // is cleared first.
        InspectorChainManager::_resetForTests();
        PLPasteboard::_resetClassForTesting();
        UIItemsSetUp::classSetUp();   // the buttons make their own items
        inspector->awakeFromNib();
        ASSERT_TRUE(inspector->gridModeButton());
        InspectorChainManager::registerInspectorObject(inspector);
        a = builder->createElementForKey<ElementBox>("a", 27);
        a->setGridFrame({0, 0, 8, 2});
        b = builder->createElementForKey<ElementBox>("b", 27);
        b->setGridFrame({0, 2, 4, 2});
        // Goes through the builder class, which finds the inspector by its registered name; the
        // registration above has to come first.
        UIBuilder::inspectThisObject(builder);
    }
    void TearDown() override
    {
        builder->prepareToBeDeleted();
        inspector->prepareToBeDeleted();
        InspectorChainManager::_resetForTests();
        PLPasteboard::_resetClassForTesting();
    }
    // Plays a user typing both sizes. The width field is the sender, but the handler reads both
    // fields; the refresh then writes back what the builder accepted.
    void typeSize(const QString& width, const QString& height)
    {
        inspector->widthField()->setStringValue(width);
        inspector->heightField()->setStringValue(height);
        inspector->gridSizeUsed(inspector->widthField());
        inspector->refresh();
    }

    // Shared from the start, since awakeFromNib gives the buttons their target through
    // weak_from_this and an unshared inspector would leave them without effect.
    std::shared_ptr<UIBuilderInspector> inspector = std::make_shared<UIBuilderInspector>();
    std::shared_ptr<UIBuilder> builder = UIBuilder::create();
    std::shared_ptr<ElementBox> a, b;
};

} // namespace

TEST_F(BuilderInspectorTest, IsTheWorkspacesUserInterfaceInspectorFoundByTheBuilders)
{
    EXPECT_EQ(inspector->name(), "User Interface Inspector");
    EXPECT_TRUE(inspector->workspaceInspector());
    // The builders have to find the very inspector the fixture registered, not merely one of the
    // same name.
    EXPECT_EQ(UIBuilder::classInspectorInstance(), inspector);
    EXPECT_EQ(UIBuilder::firstInspectedObject(), builder);
    EXPECT_TRUE(builder->inspected());
    inspector->setUIItemDescription("Plugin");
    // Each button's item builds its own text on the inspector's.
    EXPECT_EQ(inspector->minimizeButton()->uiItemDescription(), "Plugin -> 'Minimize' Button");
    EXPECT_EQ(inspector->rotateButton()->uiItemDescription(), "Plugin -> 'Rotate' Button");
    EXPECT_TRUE(inspector->minimizeButton()->preventClickInspect());
    EXPECT_TRUE(inspector->rotateButton()->preventClickInspect());
}

TEST_F(BuilderInspectorTest, TheCheckBoxesSwitchModeAndEditingAndTheSizeControlsFollow)
{
    builder->setGridSize({8, 4});
    inspector->refresh();
    EXPECT_FALSE(inspector->gridModeButton()->isChecked());
    EXPECT_FALSE(inspector->editGridModeButton()->isEnabled());
    // isHidden reads the widget's own flag; isVisible would be false in any case, as the pane is
    // in no shown window.
    EXPECT_TRUE(inspector->widthItemHolder()->isHidden());

    // Checking the edit box while the grid is off turns both on.
    inspector->editGridModeButton()->setEnabled(true);
    // click() does nothing on a disabled button, and the refresh disabled this one because grid
    // mode is off; hence the enabling by hand.
    inspector->editGridModeButton()->click();
    EXPECT_TRUE(builder->gridMode());
    EXPECT_TRUE(builder->gridModeEditFlag());
    // The handler changes the builder and merely asks for a refresh; the size controls follow in
    // the call below.
    EXPECT_TRUE(inspector->needsRefresh());
    inspector->refresh();
    EXPECT_TRUE(inspector->gridModeButton()->isChecked());
    EXPECT_TRUE(inspector->editGridModeButton()->isChecked());
    EXPECT_FALSE(inspector->widthItemHolder()->isHidden());
    EXPECT_EQ(inspector->widthField()->stringValue(), UIBuilderInspector::textForNumber(8));
    EXPECT_EQ(inspector->heightField()->stringValue(), UIBuilderInspector::textForNumber(4));
    EXPECT_EQ(inspector->widthStepper()->value(), 8);
    EXPECT_EQ(inspector->heightStepper()->value(), 4);

    // Grid mode off: the edit box is disabled and the sizes hidden; the builder keeps its flag.
    inspector->gridModeButton()->click();
    inspector->refresh();
    EXPECT_FALSE(builder->gridMode());
    EXPECT_TRUE(builder->gridModeEditFlag());
    EXPECT_FALSE(inspector->editGridModeButton()->isEnabled());
    EXPECT_TRUE(inspector->widthItemHolder()->isHidden());
}

TEST_F(BuilderInspectorTest, TypedAndSteppedSizesAreFittedToTheItems)
{
    builder->setGridMode(true);
    builder->setGridModeEditFlag(true);
    builder->setGridSize({10, 5});
    inspector->refresh();
    // The rows run in order on one builder, so an expected size may rest on the row before: 2 by 1
    // is raised to 8 by 4, and "abc" by "7" then gives 8 by 7. In the row with -3 the whole size
    // is refused, so its valid height of 9 is not taken either.
    const struct {
        const char* width;
        const char* height;
        QSizeF size;
    } cases[] = {
        {"20", "6", {20, 6}},
        {"2", "1", {8, 4}},        // smaller than the items need: raised to their extent
        {"abc", "7", {8, 7}},      // not a number: the width stays
        {"nan", "inf", {8, 7}},    // not finite: both stay
        {"-3", "9", {8, 7}},       // refused
        {"12.5", " 9 ", {12.5, 9}},
    };
    for (const auto& c : cases) {
        typeSize(QString::fromLatin1(c.width), QString::fromLatin1(c.height));
        EXPECT_EQ(builder->gridSize(), c.size) << c.width << " x " << c.height;
        // After the refresh the fields show what the builder took, in whole cells.
        EXPECT_EQ(inspector->widthField()->stringValue(), UIBuilderInspector::textForNumber(std::trunc(c.size.width())));
    }
    // Outside refresh no blocker is active, so this runs gridSizeUsed with both steppers; the
    // height stepper holds 9 from the last refresh.
    inspector->widthStepper()->setValue(15);
    EXPECT_EQ(builder->gridSize(), QSizeF(15, 9));
    inspector->heightStepper()->setValue(2);   // below the items: raised
    EXPECT_EQ(builder->gridSize(), QSizeF(15, 4));
    // A refresh setting the steppers does not act.
    builder->setGridSize({30, 30});
    // If setting the width stepper acted, the handler would combine 30 with the height stepper's
    // old value and the grid would no longer be 30 by 30.
    inspector->refresh();
    EXPECT_EQ(builder->gridSize(), QSizeF(30, 30));
    EXPECT_EQ(inspector->widthStepper()->value(), 30);
}

TEST_F(BuilderInspectorTest, OneBuilderAtATimeAndItsKindsInspectorLetsItGoToo)
{
    const auto surface = SurfaceBuilder::make();
    const auto surfaceInspector = std::make_shared<SurfaceInspector>();
    // The kind lookup goes by registered name; without this the surface would have no second
    // inspector to let it go.
    InspectorChainManager::registerInspectorObject(surfaceInspector);
    // The surface is now held twice, here by its own kind's inspector and in the next line by the
    // shared one.
    surfaceInspector->inspectThisObject(surface);
    UIBuilder::inspectThisObject(surface);
    EXPECT_FALSE(builder->inspected());
    EXPECT_TRUE(surface->inspected());
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    // Inspecting the same one again changes nothing.
    UIBuilder::inspectThisObject(surface);
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);

    // The switch back makes the shared inspector drop the surface, and uninspectThisObject passes
    // that on to surfaceInspector.
    UIBuilder::inspectThisObject(builder);
    EXPECT_FALSE(surface->inspected());
    EXPECT_FALSE(surfaceInspector->isInspecting(surface.get()));
    EXPECT_TRUE(builder->inspected());

    UIBuilder::uninspectAll();
    EXPECT_FALSE(builder->inspected());
    EXPECT_EQ(inspector->firstInspectedObject(), nullptr);
    // Nothing inspected: the handlers do nothing.
    inspector->gridButtonUsed(inspector->gridModeButton());
    EXPECT_FALSE(builder->gridMode());
    // Local to this test, so TearDown does not cover it.
    surface->prepareToBeDeleted();
}

TEST_F(BuilderInspectorTest, APasteTakesTheGridOfTheCopyAndNoValues)
{
    builder->setGridMode(true);
    builder->setGridModeEditFlag(true);
    builder->setGridSize({8, 4});
    a->setLabel("mine");
    a->setUseLabel(true);
    // Holds no grid mode, a frame and a label for a, nothing for b, and an item z the builder does
    // not have. The new frame of a reaches 6 across and 5 down, so the size of 12 by 6 can be
    // taken as it is.
    const QVariantMap copy = {
        {UIBuilder::kGridSizeKey, QStringLiteral("{12, 6}")},
        {"a", QVariantMap{{"grdFrm", QStringLiteral("{{2, 3}, {4, 2}}")}, {"label", QStringLiteral("theirs")}}},
        {"z", QVariantMap{{"grdFrm", QStringLiteral("{{0, 0}, {1, 1}}")}}},
    };
    // Bytes that do not decode, and a copy from another kind of builder, are not pasted.
    storeCopy(QByteArray("not a snapshot"), "UIBuilder");
    inspector->pasteFirstInspectedObject();
    storeCopy(archived(copy), "ControlSurfaceView");
    inspector->pasteFirstInspectedObject();
    // A paste that got past its checks would have switched editing off, so the flag shows that
    // both attempts stopped early.
    EXPECT_TRUE(builder->gridModeEditFlag());
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 8, 2));

    storeCopy(archived(copy), "UIBuilder");
    inspector->pasteFirstInspectedObject();
    EXPECT_TRUE(builder->gridMode());   // absent: on
    EXPECT_FALSE(builder->gridModeEditFlag());
    EXPECT_EQ(a->gridFrame(), QRectF(2, 3, 4, 2));
    EXPECT_EQ(b->gridFrame(), QRectF(0, 2, 4, 2));   // not in the copy: stays
    EXPECT_EQ(builder->gridSize(), QSizeF(12, 6));
    EXPECT_EQ(a->label(), "mine");
    EXPECT_TRUE(inspector->objectView()->needsPasteFlashRedraw());

    // A copy that says grid mode off turns it off; one without a size keeps the layout's.
    storeCopy(archived({{UIBuilder::kGridModeKey, false}, {"a", QVariantMap{{"grdFrm", QStringLiteral("{{0, 0}, {8, 2}}")}}}}),
              "UIBuilder");
    inspector->pasteFirstInspectedObject();
    EXPECT_FALSE(builder->gridMode());
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 8, 2));
    // The items now need just 8 by 4, yet the grid is not shrunk to them.
    EXPECT_EQ(builder->gridSize(), QSizeF(12, 6));
}

TEST_F(BuilderInspectorTest, ALayoutCopiedFromOneBuilderPastesOntoAnotherOfItsClass)
{
    builder->setGridMode(true);
    builder->setGridSize({9, 5});
    // Reaches column 9 (1 + 8) and row 5 (3 + 2), which is exactly the grid set above.
    a->setGridFrame({1, 3, 8, 2});
    inspector->copyFirstInspectedObject();
    EXPECT_TRUE(inspector->objectView()->needsCopyFlashRedraw());

    const auto other = UIBuilder::create();
    const auto otherA = other->createElementForKey<ElementBox>("a", 27);
    // A key the copied builder does not have, to show that such an item keeps its place.
    const auto otherC = other->createElementForKey<ElementBox>("c", 27);
    otherA->setGridFrame({0, 0, 3, 2});
    otherC->setGridFrame({4, 0, 3, 2});
    // The inspector lets the first builder go here, so the paste lands on other.
    UIBuilder::inspectThisObject(other);
    inspector->pasteFirstInspectedObject();
    EXPECT_TRUE(other->gridMode());
    EXPECT_EQ(otherA->gridFrame(), QRectF(1, 3, 8, 2));
    EXPECT_EQ(otherC->gridFrame(), QRectF(4, 0, 3, 2));
    EXPECT_EQ(other->gridSize(), QSizeF(9, 5));
    other->prepareToBeDeleted();
}

TEST_F(BuilderInspectorTest, TheMinimizeAndRotateButtonsRunTheGridOperations)
{
    builder->setGridMode(true);
    builder->setGridSize({10, 8});
    // With b below, the occupied cells run from (2, 3) to (7, 6), a box of 5 by 3. Minimizing
    // moves everything by (-2, -3), so b goes from (5, 4) to (3, 1).
    a->setGridFrame({2, 3, 4, 2});
    b->setGridFrame({5, 4, 2, 2});
    inspector->minimizeButton()->bang();
    // Waited for, so the test does not depend on the button's action having finished when bang
    // returns.
    ASSERT_TRUE(PLWaitFor([&] { return builder->gridSize() == QSizeF(5, 3); }));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 4, 2));
    EXPECT_EQ(b->gridFrame(), QRectF(3, 1, 2, 2));
    EXPECT_TRUE(inspector->needsRefresh());

    inspector->rotateButton()->bang();
    // A quarter turn swaps the sides. An item's new x is its old y, and its new y is the old grid
    // width less its x and width: for a, 5 - 0 - 4 = 1; for b, 5 - 3 - 2 = 0.
    ASSERT_TRUE(PLWaitFor([&] { return builder->gridSize() == QSizeF(3, 5); }));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 1, 2, 4));
    EXPECT_EQ(b->gridFrame(), QRectF(1, 0, 2, 2));
    // Three more turns make four in all, which must bring back the minimized layout.
    for (int turn = 0; turn < 3; ++turn)
        inspector->rotateUsed(inspector->rotateButton());
    EXPECT_EQ(builder->gridSize(), QSizeF(5, 3));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 4, 2));
    EXPECT_EQ(b->gridFrame(), QRectF(3, 1, 2, 2));
}

TEST(BuilderInspectorInstance, IsMadeOnceWithItsPaneAndRegistered)
{
    // Holds as long as nothing earlier in the process made the class-wide instance; the fixture
    // above makes its own inspectors and leaves it null.
    EXPECT_EQ(UIBuilderInspector::inspectorInstance(), nullptr);
    const auto made = UIBuilderInspector::makeInspectorInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(UIBuilderInspector::makeInspectorInstance(), made);
    EXPECT_EQ(UIBuilderInspector::inspectorInstance(), made);
    // The pane exists only when the tests run under a QApplication.
    EXPECT_TRUE(made->objectView());
    EXPECT_EQ(InspectorChainManager::inspectorNamed(QString::fromLatin1(UIBuilder::kInspectorName)), made);
}
