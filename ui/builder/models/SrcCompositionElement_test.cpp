/*
 * Checks the text-source and image-source elements through their public calls, with a fixed menu
 * in place of the asset library's. The fixture puts a function in the connectSourceMenu seam
 * before an element is created; that function fills the pop-up and returns the controller.
 * Counting listeners play the host and show how often the delegate was told. The last test runs
 * outside the fixture and so gets an empty menu and no controller. The warning level is shared by
 * all elements, so the fixture saves it before a test and puts it back afterwards.
 */
#include "ui/builder/models/IMGSrcElement.h"
#include "ui/builder/models/TXTSrcElement.h"

#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/models/CIQCWarning.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

namespace {
struct TXTListener : TXTSrcElementDelegate {
    int used = 0;
    void txtSrcElementUsed(TXTSrcElement*) override { ++used; }
};
struct IMGListener : IMGSrcElementDelegate {
    int used = 0;
    void imgSrcElementUsed(IMGSrcElement*) override { ++used; }
};

// Stands in for the asset library's controller: fills the pop-up once, as the library would.
struct FakeController : MirxObject {};

class SrcCompositionElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLevel_ = CIQCWarning::warningType();
        // Must be in place before create(): the tests expect the menu and the controller to be
        // there as soon as an element is made.
        ElementServiceSeams::connectSourceMenu.set(
            [](const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp, bool images) -> std::shared_ptr<MirxObject> {
                auto menu = PLMenuRep::create();
                // Only image menus get this extra first item, and it has no asset type set. "QC
                // Text" is therefore at index 1 for images and index 0 for text.
                if (images)
                    menu->addItemWithTitle(QStringLiteral("<Direct Playback>"));
                const struct {
                    const char* name;
                    qint64 type;
                } assets[] = {{"QC Text", 2}, {"Vuo Text", 13}, {"TD Text", 14}};
                for (const auto& a : assets) {
                    auto item = PLMenuItemRep::createWithTitle(QString::fromLatin1(a.name), QString::fromLatin1(a.name));
                    // The tag carries the asset type that decides the caution arrow; of these
                    // three only "QC Text" has type 2.
                    item->setTag(a.type);
                    menu->addItem(item);
                }
                popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
                return std::make_shared<FakeController>();
            });
    }
    void TearDown() override
    {
        // Without the reset, the function would stay for the test outside the fixture, which needs
        // an unfilled menu.
        ElementServiceSeams::connectSourceMenu.reset();
        CIQCWarning::setWarningType(previousLevel_);
    }
    int previousLevel_ = 2;
};
} // namespace

TEST_F(SrcCompositionElementTest, EachKindStartsOnItsFirstSourceAndDescribesItself)
{
    auto txt = TXTSrcElement::create();
    auto img = IMGSrcElement::create();
    EXPECT_TRUE(txt->controller() && img->controller());
    EXPECT_EQ(txt->popUpButton()->titleOfSelectedItem(), QStringLiteral("QC Text"));
    EXPECT_EQ(img->popUpButton()->titleOfSelectedItem(), QStringLiteral("QC Text"));   // after "<Direct Playback>"
    EXPECT_TRUE(txt->popUpButton()->preventClickInspect());

    txt->setKey(QStringLiteral("txtSrc"));
    EXPECT_EQ(txt->popUpButton()->key(), QStringLiteral("txtSrc"));
    txt->setUIItemDescription(QStringLiteral("Vuo"));
    img->setKey(QStringLiteral("imgSrc"));
    img->setUIItemDescription(QStringLiteral("QC"));
    // The description quotes the key, so the key was set first.
    EXPECT_EQ(txt->uiItemDescription(), QStringLiteral("Vuo -> TXT Src UI 'txtSrc'"));
    EXPECT_EQ(img->popUpButton()->uiItemDescription(), QStringLiteral("QC -> Img. Source UI 'imgSrc'"));
    txt->prepareToBeDeleted();
    img->prepareToBeDeleted();
}

TEST_F(SrcCompositionElementTest, ABangSelectsTheFirstItemWhenNoneIsAndStillTellsTheDelegate)
{
    auto img = IMGSrcElement::create();
    auto listener = std::make_shared<IMGListener>();
    img->setDelegate(listener);
    // Index -1 clears the starting choice, "QC Text". The bang then has to select index 0 itself,
    // which in an image menu is "<Direct Playback>".
    img->popUpButton()->selectItemAtIndex(-1, false);
    img->bang();
    EXPECT_EQ(img->popUpButton()->titleOfSelectedItem(), QStringLiteral("<Direct Playback>"));
    EXPECT_EQ(listener->used, 1);

    // A delegate of the other kind is not kept.
    img->setDelegate(std::make_shared<TXTListener>());
    // The first listener is still alive here, so null shows that the earlier delegate was dropped
    // and not kept as a fallback.
    EXPECT_EQ(img->delegate(), nullptr);
    img->prepareToBeDeleted();
}

TEST_F(SrcCompositionElementTest, TheCautionArrowShowsForQuartzComposerSourcesAtWarningLevelOne)
{
    const struct {
        int level;
        const char* chosen;
        bool caution;
    } cases[] = {
        {1, "QC Text", true},
        {1, "Vuo Text", false},
        {1, "TD Text", false},
        {0, "QC Text", false},
        {2, "QC Text", false},
    };
    for (const auto& c : cases) {
        CIQCWarning::setWarningType(c.level);
        // A new element for each row keeps the arrow of one row from carrying over into the next.
        auto img = IMGSrcElement::create();
        auto listener = std::make_shared<IMGListener>();
        img->setDelegate(listener);
        // Moves off "QC Text", the starting choice. With output the delegate is told only of a
        // changed choice, so picking "QC Text" directly would not be counted.
        img->pubSelectSourceNamed(QStringLiteral("<Direct Playback>"), false);
        img->pubSelectSourceNamed(QString::fromLatin1(c.chosen), true);
        EXPECT_EQ(img->showsCautionArrow(), c.caution) << c.level << c.chosen;
        // "<Direct Playback>" carries no asset: the arrow stays as it was.
        img->pubSelectSourceNamed(QStringLiteral("<Direct Playback>"), true);
        EXPECT_EQ(img->showsCautionArrow(), c.caution) << c.level << c.chosen;
        // One report for the chosen source and one for the return to "<Direct Playback>"; the
        // first selection was made without output.
        EXPECT_EQ(listener->used, 2);
        img->prepareToBeDeleted();
    }
}

TEST_F(SrcCompositionElementTest, SelectingByNameWithoutOutputUpdatesTheArrowButNotTheDelegate)
{
    CIQCWarning::setWarningType(1);
    auto txt = TXTSrcElement::create();
    auto listener = std::make_shared<TXTListener>();
    txt->setDelegate(listener);
    txt->pubSelectSourceNamed(QStringLiteral("Vuo Text"), false);
    EXPECT_FALSE(txt->showsCautionArrow());
    txt->pubSelectSourceNamed(QStringLiteral("QC Text"), false);
    EXPECT_TRUE(txt->showsCautionArrow());
    EXPECT_EQ(listener->used, 0);
    EXPECT_EQ(txt->popUpButton()->titleOfSelectedItem(), QStringLiteral("QC Text"));

    // Snapshots carry the choice; a load without output leaves the delegate alone as well.
    const QVariantMap snap = txt->createSnapshot();
    auto other = TXTSrcElement::create();
    auto otherListener = std::make_shared<TXTListener>();
    other->setDelegate(otherListener);
    // Moves to another item first, so that finding "QC Text" afterwards proves the load selected
    // it.
    other->pubSelectSourceNamed(QStringLiteral("TD Text"), false);
    other->loadSnapshot(snap, false);
    EXPECT_EQ(other->popUpButton()->titleOfSelectedItem(), QStringLiteral("QC Text"));
    EXPECT_TRUE(other->showsCautionArrow());
    EXPECT_EQ(otherListener->used, 0);
    other->pubSelectSourceNamed(QStringLiteral("TD Text"), false);
    // The one-argument load has output on. The choice was moved back to "TD Text" without output,
    // so this load changes it and the count goes from 0 to 1.
    other->loadSnapshot(snap);
    EXPECT_EQ(otherListener->used, 1);
    txt->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

TEST_F(SrcCompositionElementTest, OldImageChoicesConvertByTitle)
{
    EXPECT_FALSE(IMGSrcElement::_convertB7MenuItemName(QString()).has_value());
    const auto converted = IMGSrcElement::_convertB7MenuItemName(QStringLiteral("Vuo Text"));
    ASSERT_TRUE(converted.has_value());
    auto img = IMGSrcElement::create();
    // "Vuo Text" is not the starting choice, so the check below cannot pass unless the converted
    // dictionary was really loaded.
    img->loadSnapshot(*converted);
    EXPECT_EQ(img->popUpButton()->titleOfSelectedItem(), QStringLiteral("Vuo Text"));
    img->prepareToBeDeleted();
}

TEST(SrcCompositionElement, WithoutTheAssetLibraryTheMenuStaysEmpty)
{
    auto txt = TXTSrcElement::create();
    auto listener = std::make_shared<TXTListener>();
    txt->setDelegate(listener);
    EXPECT_EQ(txt->controller(), nullptr);
    EXPECT_EQ(txt->popUpButton()->numberOfItems(), 0);
    // There is no item to select, yet the bang still reports once and leaves the arrow off.
    txt->bang();
    EXPECT_EQ(listener->used, 1);
    EXPECT_FALSE(txt->showsCautionArrow());
    txt->prepareToBeDeleted();
}
