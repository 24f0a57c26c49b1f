/*
 * Checks when the controller refills its pop-up and how asset references survive the trip through
 * menu items. The fixture puts a counting function into the library seam, so each refill shows as
 * a higher count and a new title. The two tests without the fixture cover the built-in menu and
 * the reading of represented objects. Seam and notification centre are shared by the whole
 * process, which is why the seam is reset around tests that depend on it.
 */
#include "render/layers/CompModeButtonController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSeam.h"
#include "render/layers/CompModeSeams.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

namespace {

// A library that answers a one-item menu and counts its calls.
class CompModeButtonControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The count goes into the title, so "Mode 2" proves that the second menu reached the
        // pop-up and not merely that it was built.
        CompModeSeams::createMenuRepForAssets.set([this](bool includeMapping) {
            ++menusMade;
            lastIncludeMapping = includeMapping;
            auto menu = PLMenuRep::create();
            menu->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("Mode %1").arg(menusMade)));
            return menu;
        });
        controller = CompModeButtonController::create();
    }
    // The seam function captures this fixture, so it has to go before the fixture is destroyed; a
    // later refill would otherwise call into a dead object.
    void TearDown() override { CompModeSeams::createMenuRepForAssets.reset(); }

    static void postListChanged()
    {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(CompModeButtonController::kCompModeListChangedNotification));
    }

    int menusMade = 0;
    bool lastIncludeMapping = false;
    std::shared_ptr<CompModeButtonController> controller;
};

} // namespace

TEST_F(CompModeButtonControllerTest, FillsOncePerNewPopUpAndOnEveryListChange)
{
    const auto popUp = PopUpButtonUIObject::create();
    controller->setDisplayQuadDeform(true);
    EXPECT_EQ(menusMade, 0);   // setting the flag does not refill
    controller->setPopUpButton(popUp);
    // The same pop-up again is ignored, hence one menu and not two.
    controller->setPopUpButton(popUp);
    EXPECT_EQ(menusMade, 1);
    EXPECT_TRUE(lastIncludeMapping);
    EXPECT_EQ(popUp->leafTitles(), QStringList{QStringLiteral("Mode 1")});
    // The title is checked straight after the post, so this relies on the observer running before
    // post returns.
    postListChanged();
    EXPECT_EQ(popUp->leafTitles(), QStringList{QStringLiteral("Mode 2")});
}

TEST_F(CompModeButtonControllerTest, AnItemOfAnotherKindIsIgnored)
{
    const auto popUp = PopUpButtonUIObject::create();
    controller->setPopUpButton(popUp);
    // A slider is a UI object too, but the cast to a pop-up fails and the old one stays; null, in
    // contrast, clears it.
    controller->setPopUpButton(SliderUIObject::create());
    EXPECT_EQ(controller->popUpButton(), popUp);
    controller->setPopUpButton(nullptr);
    EXPECT_EQ(controller->popUpButton(), nullptr);
}

TEST_F(CompModeButtonControllerTest, StopsAfterTeardownOrWhenThePopUpIsGone)
{
    auto popUp = PopUpButtonUIObject::create();
    controller->setPopUpButton(popUp);
    controller->prepareToBeDeleted();
    postListChanged();
    EXPECT_EQ(menusMade, 1);

    const auto second = CompModeButtonController::create();
    // Shares the fixture's counter, so this fill takes it from 1 to 2. The first controller no
    // longer observes and adds nothing.
    second->setPopUpButton(popUp);
    // Drops the last strong reference, as the controllers hold weak ones; the post that follows
    // must leave the count at 2.
    popUp.reset();
    postListChanged();
    EXPECT_EQ(menusMade, 2);
    EXPECT_EQ(second->popUpButton(), nullptr);
}

TEST(CompModeButtonControllerMenu, BuiltInMenuCarriesAssetReferences)
{
    // With no library function set, the controller falls back to the built-in menu.
    CompModeSeams::createMenuRepForAssets.reset();
    const auto popUp = PopUpButtonUIObject::create();
    const auto controller = CompModeButtonController::create();
    controller->setPopUpButton(popUp);
    const qint64 i = popUp->indexOfItemWithTitle(QStringLiteral("Addition.metal"));
    // The index is used in the next step, so a miss has to end the test here; the message lists
    // the titles that were found.
    ASSERT_GE(i, 0) << popUp->leafTitles().join(",").toStdString();
    const auto ref = CompModeButtonController::assetRefFromRepresentedObject(popUp->itemAtIndex(i)->representedObject());
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->type, 11);
    EXPECT_EQ(ref->resourceName, QStringLiteral("Addition"));

    // Looks at the nested menu directly, because the pop-up may have been given the flat form,
    // which has no "CoreImage" holder.
    const auto menu = CompModeButtonController::createBuiltInMenuRep();
    const auto coreImage = menu->itemWithTitle(QStringLiteral("CoreImage"));
    ASSERT_NE(coreImage, nullptr);
    ASSERT_NE(coreImage->submenu(), nullptr);
    bool foundAddition = false;
    for (qint64 k = 0; k < coreImage->submenu()->numberOfItems(); ++k) {
        const auto r = CompModeButtonController::assetRefFromRepresentedObject(coreImage->submenu()->itemAtIndex(k)->representedObject());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->type, 1);
        foundAddition = foundAddition || r->resourceName == QLatin1String("CIAdditionCompositing");
    }
    EXPECT_TRUE(foundAddition);
}

TEST(CompModeButtonControllerMenu, RepresentedObjectsFromOutsideAreChecked)
{
    // Type 7 is a number but not a known type, and "eleven" does not convert to one. The last two
    // cases have no name and are still readable, since the type alone decides.
    struct Case {
        QVariant object;
        bool readable;
    } cases[] = {
        {QVariant(), false},
        {QStringLiteral("Addition"), false},
        {QVariantMap{{"type", 7}, {"resourceName", "x"}}, false},
        {QVariantMap{{"type", "eleven"}}, false},
        {QVariantMap{{"type", 2}, {"resourceName", "/a/b.qtz"}}, true},
        {QVariantMap{{"type", 1}, {"resourceName", "CIScreenBlendMode"}, {"assetSnapDict", QVariantMap{{"k", 1}}}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompModeButtonController::assetRefFromRepresentedObject(c.object).has_value(), c.readable);
    // Index 5 is the last case, the only one with a snapshot; a case inserted before it would
    // shift the index.
    const auto ref = CompModeButtonController::assetRefFromRepresentedObject(cases[5].object);
    ASSERT_TRUE(ref && ref->assetSnapDict);
    EXPECT_EQ(*ref->assetSnapDict, (QVariantMap{{"k", 1}}));
}
