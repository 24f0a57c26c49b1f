/*
 * Checks the menus by writing each one out as lines of text and comparing these with the expected
 * lines, so that order, nesting, separators, disabled headings and warning marks are all tested at
 * once. Further tests look items up by their selection, including ones that must not be found, and
 * check the warning image.
 */
#include "audio/PLAudioChannelMenu.h"

#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using Sel = PLAudioChannelSelection;

// One line per item: "-" for a separator, "[title]" for a disabled header, "title>" for a submenu
// (its items follow, indented), "!" after an item with the warning image.
QStringList outline(const std::shared_ptr<PLMenuRep>& menu, const QString& indent = QString())
{
    QStringList lines;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        if (item->isSeparatorItem()) {
            lines << indent + "-";
            continue;
        }
        // The enabled flag decides the brackets, so a channel item that was disabled by mistake
        // would show up as a heading and fail the comparison.
        QString line = item->enabled() ? item->title() : "[" + item->title() + "]";
        if (!item->image().isNull())
            line += "!";
        if (item->hasSubmenu()) {
            lines << indent + line + ">";
            // Each level adds two spaces, so a submenu's items can't be mistaken for items of the
            // menu around it.
            lines += outline(item->submenu(), indent + "  ");
        } else {
            lines << indent + line;
        }
    }
    return lines;
}

} // namespace

TEST(PLAudioChannelMenu, LayoutsByStyleAndKinds)
{
    struct Case {
        const char* what;
        uint64_t channels;
        uint64_t kinds;
        int64_t style;
        Sel::Ptr current;
        QStringList lines;
    };
    // Kinds are bit sums: 7 is all three, 3 automatic and pairs, 2 pairs only. Titles count
    // channels from 1 while selections count from 0, so the pair of channels 2 and 3 reads 3|4. On
    // a two-channel device it isn't offered, and it follows a separator as 3|4!.
    const Case cases[] = {
        {"submenus", 5, 7, 0, nullptr,
         {"Default Mapping", "-", "Stereo>", "  1|2", "  3|4", "Mono>", "  1", "  2", "  3", "  4", "  5"}},
        {"sections", 3, 7, 1, nullptr, {"Default Mapping", "-", "[Stereo]", "1|2", "-", "[Mono]", "1", "2", "3"}},
        {"flat", 2, 7, 2, nullptr, {"Default Mapping", "1|2", "1", "2"}},
        {"unknown style", 2, 7, 9, nullptr, {"Default Mapping"}},
        {"pairs only", 4, 2, 0, nullptr, {"Stereo>", "  1|2", "  3|4"}},
        {"one channel has no pair", 1, 7, 0, nullptr, {"Default Mapping", "-", "Mono>", "  1"}},
        {"missing pair is kept, marked", 2, 7, 0, Sel::stereoSelectionWithLeftChannel(2, 3),
         {"Default Mapping", "-", "Stereo>", "  1|2", "Mono>", "  1", "  2", "-", "3|4!"}},
        {"offered current gets no item", 2, 7, 0, Sel::stereoSelectionWithPairIndex(0),
         {"Default Mapping", "-", "Stereo>", "  1|2", "Mono>", "  1", "  2"}},
        {"mono not offered, device has it", 2, 3, 0, Sel::monoSelectionWithChannel(0),
         {"Default Mapping", "-", "Stereo>", "  1|2", "-", "1"}},
        {"sections end on no double separator", 0, 7, 1, Sel::monoSelectionWithChannel(3), {"Default Mapping", "-", "4!"}},
        {"empty menu, current only", 0, 0, 2, Sel::monoSelectionWithChannel(0), {"1!"}},
    };
    for (const Case& c : cases) {
        PLAudioChannelMenu menu;
        menu.setChannelCount(c.channels);
        menu.setKinds(c.kinds);
        menu.setStyle(c.style);
        menu.setCurrentSelection(c.current);
        const auto rep = menu.menuRep();
        EXPECT_FALSE(rep->autoenablesItems()) << c.what;
        // The outline is printed on failure as one line, which shows the whole layout and not just
        // the first difference.
        EXPECT_EQ(outline(rep), c.lines) << c.what << ": " << outline(rep).join(" ; ").toStdString();
    }
}

TEST(PLAudioChannelMenu, ItemsMapBackToSelections)
{
    PLAudioChannelMenu menu;
    menu.setChannelCount(4);
    menu.setAutomaticTitle("Automatic");
    // Channels 6 and 7 lie beyond the four of the device, so the menu gains an own item that
    // offeredSelections leaves out: 1 automatic, 2 pairs and 4 mono channels make 7.
    menu.setCurrentSelection(Sel::stereoSelectionWithLeftChannel(6, 7));
    const auto rep = menu.menuRep();

    EXPECT_EQ(menu.offeredSelections().size(), 1 + 2 + 4);
    EXPECT_TRUE(menu.currentSelectionNeedsOwnItem());

    // The style is the default, submenus, so finding this pair proves that the search goes below
    // the top level.
    const auto pair = PLAudioChannelMenu::itemWithSelection(Sel::stereoSelectionWithPairIndex(1), rep);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->title(), "3|4");
    // Pair index 1 and left channel 2 with right channel 3 are the same choice made in two ways,
    // and must compare equal.
    EXPECT_TRUE(PLAudioChannelMenu::selectionOfItem(pair)->isEqual(Sel::stereoSelectionWithLeftChannel(2, 3).get()));

    const auto automatic = PLAudioChannelMenu::itemWithSelection(Sel::automaticSelection(), rep);
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->title(), "Automatic");

    const auto own = PLAudioChannelMenu::itemWithSelection(Sel::stereoSelectionWithLeftChannel(6, 7), rep);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->toolTip(), "This device doesn't have the selected channels. The default is used until it does.");

    // Channels count from 0, so 4 is the fifth channel, one more than the device has.
    EXPECT_FALSE(PLAudioChannelMenu::itemWithSelection(Sel::monoSelectionWithChannel(4), rep));
    EXPECT_FALSE(PLAudioChannelMenu::itemWithSelection(nullptr, rep));
    EXPECT_FALSE(PLAudioChannelMenu::itemWithSelection(Sel::automaticSelection(), nullptr));
    // The string looks like a pair's title, but only a stored selection counts.
    EXPECT_FALSE(PLAudioChannelMenu::selectionOfItem(PLMenuItemRep::createWithTitle("x", QStringLiteral("1|2"))));

    // The kinds affect only menus built afterwards, so a new one is made for the search; it must
    // hold no automatic item.
    menu.setKinds(PLAudioChannelMenu::KindStereoPairs);
    EXPECT_FALSE(PLAudioChannelMenu::itemWithSelection(Sel::automaticSelection(), menu.menuRep()));
}

TEST(PLAudioChannelMenu, UnavailableImageIsSixteenWide)
{
    const QImage image = PLAudioChannelMenu::unavailableImage();
    // The image is null when the icon can't be found, and the size checks below would then say
    // nothing useful.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 16);
    // The icon is requested at 36 by 32; at a width of 16 the height is 32 × 16 / 36, about 14.2,
    // which becomes 14.
    EXPECT_EQ(image.height(), 14);
    EXPECT_EQ(image.text("Description"), "Not available on this device");
}
