/*
 * Checks the menu builders and matchers, first on hand-made entries and then on the real tap list.
 * The table tests run each case through one function and compare it with an expected list or a
 * one-line text of the menu. The last test needs an empty tap list at its start, because it first
 * expects no menu at all and only then creates its taps.
 */
#include "control/routing/PLTapMenus.h"

#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include "control/routing/tests/TapTestSupport.h"

#include <gtest/gtest.h>

TEST(PLTapMenus, TitleMatching)
{
    const qint64 none = PLTapMenuIndexNotFound;
    struct Case {
        QStringList olds, news;
        QList<qint64> expected;
    };
    const Case cases[] = {
        // exact matches win over indent-insensitive ones, and each old index is used once
        {{"A", "    B", "B"}, {"B", "B", "B"}, {2, 1, none}},
        {{"    Cam", "Cam"}, {"  Cam", "Cam"}, {0, 1}},
        {{}, {"A"}, {none}},
        {{"A"}, {}, {}},
    };
    // In the second case "Cam" takes old index 1 exactly, which leaves index 0 for "  Cam" once
    // the indents are ignored. The last two cases show that the result is as long as the new list,
    // whatever the old one holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.news.join(QLatin1Char(','))));
        EXPECT_EQ(IndicesOfMatchingMenuTitles(c.olds, c.news), c.expected);
    }
}


namespace {
std::shared_ptr<PLTapMenuEntry> entry(const QString& title, qint64 type, const QString& group = QString())
{
    // The tap name is the title without its indent, so titles and names differ just for indented
    // entries. Image and tool tip stay null, which makes the items fall back to the tap name as
    // their tip.
    return std::make_shared<PLTapMenuEntry>(title, title.trimmed(), type, group, QImage(), QString());
}

// The top level as text: titles, "-" for separators, "[title]" for submenus.
QString layout(const std::shared_ptr<PLMenuRep>& menu)
{
    QStringList out;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        // Separators are tested first, then submenus, so what remains is a plain leaf. Only the
        // top level is written; the contents of a submenu need a check of their own.
        out.append(item->isSeparatorItem() ? QStringLiteral("-")
                   : item->hasSubmenu()    ? QLatin1Char('[') + item->title() + QLatin1Char(']')
                                           : item->title());
    }
    return out.join(QLatin1Char(' '));
}
} // namespace

TEST(PLTapMenus, MenuLayouts)
{
    struct Case {
        const char* what;
        QList<std::shared_ptr<PLTapMenuEntry>> entries;
        qint64 startingType;
        bool submenus;
        quint64 minCount;
        QString expected;
    };
    // The type numbers matter only in flat menus. With submenus the group titles decide: the "
    // Audio " and "Audio" entries share one submenu although their types differ and a camera entry
    // stands between them. The minimum count is compared with the number of entries, so two
    // entries against a minimum of 3 stay flat.
    const Case cases[] = {
        {"layer types form one block", {entry("a", 1), entry("b", 2), entry("c", 4), entry("d", 2), entry("cam", 64),
                                        entry("plug", 2048)}, 1, false, 0, "a b c d - cam - plug"},
        {"a first entry of another type than the list's starts with a separator",
         {entry("wave", 8192), entry("fft", 16384)}, 1, false, 0, "- wave - fft"},
        {"submenus at their first entry, separators between runs",
         {entry("L1", 1, "Layers"), entry("L2", 2, "Layers"), entry("plain", 2048), entry("cam", 64, "Cameras")}, 1,
         true, 0, "[Layers] - plain - [Cameras]"},
        {"one submenu per group title, whatever the types",
         {entry("wave", 8192, " Audio "), entry("cam", 64, "Cameras"), entry("fft", 16384, "Audio")}, 8192, true, 0,
         "[Audio] [Cameras]"},
        {"fewer entries than the minimum count: flat",
         {entry("L1", 1, "Layers"), entry("cam", 64, "Cameras")}, 1, true, 3, "L1 - cam"},
        {"no entries", {}, 1, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto menu = CreateMenuRepForTaps(c.entries, c.startingType, c.submenus, c.minCount);
        ASSERT_TRUE(menu);
        EXPECT_EQ(layout(menu), c.expected);
        EXPECT_EQ(menu->title(), QStringLiteral("ASDF"));
        EXPECT_FALSE(menu->autoenablesItems());
    }
    // The layout text doesn't show what a submenu holds, so its title, auto-enabling and items are
    // checked here. The group comes first and gets no separator before it, which puts its holder
    // at index 0.
    const auto audio = CreateMenuRepForTaps({entry("wave", 8192, "Audio"), entry("fft", 16384, "Audio")}, 1, true, 0);
    const auto sub = audio->itemAtIndex(0)->submenu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->title(), QStringLiteral("Audio"));
    EXPECT_FALSE(sub->autoenablesItems());
    EXPECT_EQ(sub->allItemNames(), (QStringList{"wave", "fft"}));
}

TEST(PLTapMenus, ItemsStandForTheirTaps)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    // Title, name and tip all differ here, so a mix-up between the three would show.
    const auto withTip = CreateMenuItemRepForTapEntry(
        std::make_shared<PLTapMenuEntry>("    Layer 2", "Layer 2", 2, "Layers", icon, "the second layer"));
    EXPECT_EQ(withTip->title(), QStringLiteral("    Layer 2"));
    EXPECT_EQ(withTip->representedObject().toString(), QStringLiteral("Layer 2"));
    EXPECT_EQ(withTip->toolTip(), QStringLiteral("the second layer"));
    EXPECT_FALSE(withTip->image().isNull());
    const auto plain = CreateMenuItemRepForTapEntry(entry("cam", 64));
    EXPECT_EQ(plain->toolTip(), QStringLiteral("cam"));   // no tip of its own: the tap name
    EXPECT_TRUE(plain->image().isNull());
    EXPECT_EQ(CreateMenuItemRepForTapEntry(nullptr), nullptr);

    EXPECT_EQ(TapNameForMenuItem(withTip), QStringLiteral("Layer 2"));
    // With no represented object set, the tip wins over the title; the next item has neither and
    // falls back to its title.
    auto tipOnly = PLMenuItemRep::createWithTitle("shown");
    tipOnly->setToolTip("tap");
    EXPECT_EQ(TapNameForMenuItem(tipOnly), QStringLiteral("tap"));
    EXPECT_EQ(TapNameForMenuItem(PLMenuItemRep::createWithTitle("shown")), QStringLiteral("shown"));
    EXPECT_TRUE(TapNameForMenuItem(std::shared_ptr<PLMenuItemRep>()).isNull());
}

TEST(PLTapMenus, AChosenItemIsFoundAgainInARebuiltMenu)
{
    const auto old = CreateMenuRepForTaps({entry("Main", 1), entry("    Layer 2", 2)}, 1, false, 0);
    const auto chosen = old->hierItemWithTitle("    Layer 2");
    EXPECT_EQ(FindMatchingMenuItemRep(old, chosen), chosen);   // the very item
    // The layer moved up a level: same name, another indent.
    const auto rebuilt = CreateMenuRepForTaps({entry("Main", 1), entry("Layer 2", 2, "Layers")}, 1, true, 0);
    // The chosen item belongs to the old menu and its indented title isn't in the new one, so only
    // the last step, which ignores indents, can find it, and it has to look inside the Layers
    // submenu.
    const auto found = FindMatchingMenuItemRep(rebuilt, chosen);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), QStringLiteral("Layer 2"));
    EXPECT_EQ(FindMatchingMenuItemRep(rebuilt, PLMenuItemRep::createWithTitle("gone")), nullptr);
    // Index 2 is the Layers holder: Main comes first, then the separator between an item and a
    // submenu.
    ASSERT_TRUE(rebuilt->itemAtIndex(2)->hasSubmenu());
    EXPECT_EQ(FindMatchingMenuItemRep(rebuilt, rebuilt->itemAtIndex(2)), nullptr);   // a submenu item
    EXPECT_EQ(FindMatchingMenuItemRep(nullptr, chosen), nullptr);
}

TEST(PLTapMenus, MenuOfTheTapList)
{
    EXPECT_EQ(PLTapSendMenus::menuRepOfAllTaps(), nullptr);   // an empty list has no menu

    // Has to stay in scope for the rest of the test, since the menus below are built from the taps
    // it holds.
    const MixedTapList taps;

    // Layers, plugin and audio in blocks; items carry tap names.
    const auto menu = PLTapSendMenus::menuRepOfAllTaps();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->allItemNames(), (QStringList{"Main Output", "        inner", "scope", "Mic-Wave", "Mic-FFT"}));
    EXPECT_EQ(menu->numberOfItems(), 5 + 3);   // separators before the plugin, the wave and the FFT
    EXPECT_EQ(menu->hierItemWithTitle("        inner")->representedObject().toString(), QStringLiteral("inner"));
    EXPECT_EQ(menu->hierItemWithTitle("scope")->toolTip(), QStringLiteral("a scope"));
    const auto grouped = PLTapSendMenus::menuRepOfTapsMatchingMask(PLTapType::AllTypes, true, 0);
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->allItemNames(), (QStringList{"Layers", "Plugins", "Mic-Wave", "Mic"}));
    // The submenu holders aren't counted. The separators stand on either side of Mic-Wave, the one
    // plain item between the Plugins and Mic submenus.
    EXPECT_EQ(grouped->hierNumberOfItems(), 5 + 2);   // the leaves and two separators

}
