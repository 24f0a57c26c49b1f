/*
 * Follows a font menu element from its creation by the builder, through searches in a live QMenu,
 * to a chosen font in the pop-up. The menu is searched by calling `showMatches` directly, with the
 * search item found in that menu, so nothing has to be opened on screen.
 */
#include "ui/builder/UIBuilderFontMenu.h"

#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/PLFontUtils.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Leaves out the search item and separators, so the result can be compared directly with the list
// of font names, order included.
QStringList fontTitles(QMenu& live)
{
    QStringList titles;
    for (QAction* a : live.actions())
        if (!a->isSeparator() && !qobject_cast<PLMenuItemSearch*>(a))
            titles << PLMenuItemRep::titleOfSystemItem(a);
    return titles;
}

PLMenuItemSearch* searchOf(QMenu& live)
{
    for (QAction* a : live.actions())
        if (auto* s = qobject_cast<PLMenuItemSearch*>(a))
            return s;
    return nullptr;
}

} // namespace

TEST(UIBuilderFontMenu, TheElementReportsNamesFromASearchableMenuOfEveryFont)
{
    // The seam must be set before the builder creates the element, whose menu is expected to come
    // from it.
    UIBuilderFontMenu::install();
    const QStringList fonts = PLFontUtils::fontNames();
    ASSERT_FALSE(fonts.isEmpty()) << "the test machine has fonts";

    auto builder = UIBuilder::create();
    const auto element = builder->createFontMenuElementForKey(QStringLiteral("font"));
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->outputAsString());
    EXPECT_EQ(element->key(), QStringLiteral("font"));
    EXPECT_EQ(builder->createFontMenuElementForKey(QStringLiteral("font")), nullptr) << "the key is taken";

    const auto popUp = element->popUpButton();
    const auto menu = popUp->buttonMenuRep();
    ASSERT_TRUE(menu);
    // The 2 extra items are the search field and the separator, so the first font stands at index
    // 2.
    ASSERT_EQ(menu->numberOfItems(), fonts.size() + 2);
    EXPECT_TRUE(menu->itemAtIndex(0)->isSearchItem());
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(menu->itemAtIndex(2)->title(), fonts.first());

    // Searching the live menu: the field and separator stay, only matches follow, and an empty
    // text brings every font back.
    std::unique_ptr<QMenu> live(PLSystemMenus::createNSMenuFromMe(*menu));
    PLMenuItemSearch* search = searchOf(*live);
    ASSERT_NE(search, nullptr);
    // The last font is searched for, so with several fonts its place at the top must come from the
    // scoring and not from the menu's own order.
    const QString wanted = fonts.last();
    UIBuilderFontMenu::showMatches(search, wanted, popUp);
    const QStringList matched = fontTitles(*live);
    ASSERT_FALSE(matched.isEmpty());
    EXPECT_EQ(matched.first(), wanted) << "the exact name scores best";
    EXPECT_LE(matched.size(), fonts.size());
    EXPECT_EQ(searchOf(*live), search);
    UIBuilderFontMenu::showMatches(search, QStringLiteral("\x01no font is named so"), popUp);
    EXPECT_TRUE(fontTitles(*live).isEmpty());
    UIBuilderFontMenu::showMatches(search, QString(), popUp);
    EXPECT_EQ(fontTitles(*live), fonts);

    // Choosing a match selects that font with output.
    UIBuilderFontMenu::showMatches(search, wanted, popUp);
    for (QAction* a : live->actions())
        if (PLMenuItemRep::titleOfSystemItem(a) == wanted) {
            // Triggering closes the menu, and the loop ends at once so that one entry is chosen.
            a->trigger();
            break;
        }
    ASSERT_TRUE(popUp->selectedItem());
    EXPECT_EQ(popUp->selectedItem()->title(), wanted);
    builder->prepareToBeDeleted();
}
