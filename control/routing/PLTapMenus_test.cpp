#include "control/routing/PLTapMenus.h"

#include "ui/workspace/PLMenuItemRep.h"
#include "ui/workspace/PLMenuRep.h"

#include <gtest/gtest.h>

TEST(PLTapMenus, GroupTitleAndImageNameOfEveryType)
{
    struct Case {
        qint64 type;
        const char* group;   // nullptr: none
        const char* image;
    };
    const Case cases[] = {
        {0, nullptr, nullptr},
        {1, "Layers", "photo.stack"},
        {2, "Layers", "rectangle.stack.fill"},
        {3, "Layers", nullptr},   // a layer type without an image of its own
        {4, "Layers", "rectangle.stack"},
        {8, "Layers", "square.stack.3d.down.right.fill"},
        {16, "Layers", "square.stack.3d.down.right"},
        {32, "Syphon", "SyphonIcon"},
        {64, "Cameras", "camera"},
        {192, "Blackmagic", "cable.connector"},
        {320, "Displays", "display"},
        {576, "NDI\u00AE", "ndi.small"},
        {1024, "FX", "camera.filters"},
        {2048, "Plugins", "puzzlepiece"},
        {4096, "Windows", "macwindow"},
        {8192, "Audio", "waveform"},
        {16384, "Audio", "chart.bar.xaxis"},
        {32768, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString group = DefaultSubgroupTitleForTapType(c.type);
        const QString image = ImageNameForTapType(c.type);
        EXPECT_EQ(group.isNull(), c.group == nullptr);
        if (c.group) {
            EXPECT_EQ(group, QString::fromUtf8(c.group));
        }
        EXPECT_EQ(image.isNull(), c.image == nullptr);
        if (c.image) {
            EXPECT_EQ(image, QString::fromUtf8(c.image));
        }
    }
    EXPECT_TRUE(TapTypeIsLayerType(16));
    EXPECT_TRUE(TapTypeIsLayerType(31));
    EXPECT_FALSE(TapTypeIsLayerType(32));
}

TEST(PLTapMenus, CompareTapOrderTieBreaks)
{
    const QString none;
    struct Case {
        qint64 pa;
        QString ga, na;
        qint64 pb;
        QString gb, nb;
        int expected;
    };
    const Case cases[] = {
        {-1, "Z", "z", 0, "A", "a", -1},     // priority first
        {2, none, "a", 1, none, "a", 1},
        {0, none, "z", 0, "A", "a", -1},     // no group before a group
        {0, "B", "a", 0, "A", "z", 1},       // groups compare case-sensitively
        {0, "a", "a", 0, "B", "a", 1},
        {0, "G", "cam", 0, "G", "Cam 2", -1},   // names case-insensitively
        {0, "G", "CAM", 0, "G", "cam", 0},
        {0, none, none, 0, none, none, 0},
        {0, none, "x", 0, none, none, 1},
        {0, none, none, 0, none, "x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.na + "/" + c.nb));
        EXPECT_EQ(CompareTapOrder(c.pa, c.ga, c.na, c.pb, c.gb, c.nb), c.expected);
    }
}

TEST(PLTapMenus, StringHelpers)
{
    EXPECT_TRUE(TrimmedStringOrNil(QString()).isNull());
    EXPECT_TRUE(TrimmedStringOrNil(QStringLiteral("   \n\t ")).isNull());
    EXPECT_EQ(TrimmedStringOrNil(QStringLiteral("  Cams \n")), QStringLiteral("Cams"));

    EXPECT_TRUE(StringsEqualOrBothNil(QString(), QString()));
    EXPECT_FALSE(StringsEqualOrBothNil(QString(), QStringLiteral("")));
    EXPECT_TRUE(StringsEqualOrBothNil(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(StringsEqualOrBothNil(QStringLiteral("a"), QStringLiteral("A")));
}

TEST(PLTapMenus, LeadingIndentsAndTitleMatching)
{
    EXPECT_EQ(StringByRemovingLeadingIndent(QStringLiteral(" \t  Layer 2 ")), QStringLiteral("Layer 2 "));
    EXPECT_EQ(StringByRemovingLeadingIndent(QStringLiteral("\nLayer")), QStringLiteral("\nLayer"));   // only blanks and tabs
    EXPECT_EQ(StringByRemovingLeadingIndent(QStringLiteral("    ")), QString(""));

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
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.news.join(QLatin1Char(','))));
        EXPECT_EQ(IndicesOfMatchingMenuTitles(c.olds, c.news), c.expected);
    }
}

TEST(PLTapMenus, ImagesComeOnlyFromNamedResources)
{
    EXPECT_TRUE(ImageForSymbolOrImageName(QString()).isNull());
    EXPECT_TRUE(ImageForSymbolOrImageName(QStringLiteral("no.such.image")).isNull());
    EXPECT_TRUE(ImageForSymbolOrImageName(QStringLiteral("../../etc/passwd")).isNull());
    EXPECT_TRUE(ThumbnailForTapType(0).isNull());

    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    const QImage icon = TapMenuIconFromImage(wide);
    EXPECT_EQ(icon.width(), 16);
    EXPECT_EQ(icon.height(), 8);
    EXPECT_TRUE(TapMenuIconFromImage(QImage()).isNull());
}

namespace {
std::shared_ptr<PLTapMenuEntry> entry(const QString& title, qint64 type, const QString& group = QString())
{
    return std::make_shared<PLTapMenuEntry>(title, title.trimmed(), type, group, QImage(), QString());
}

// The top level as text: titles, "-" for separators, "[title]" for submenus.
QString layout(const std::shared_ptr<PLMenuRep>& menu)
{
    QStringList out;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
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
    const auto found = FindMatchingMenuItemRep(rebuilt, chosen);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), QStringLiteral("Layer 2"));
    EXPECT_EQ(FindMatchingMenuItemRep(rebuilt, PLMenuItemRep::createWithTitle("gone")), nullptr);
    ASSERT_TRUE(rebuilt->itemAtIndex(2)->hasSubmenu());
    EXPECT_EQ(FindMatchingMenuItemRep(rebuilt, rebuilt->itemAtIndex(2)), nullptr);   // a submenu item
    EXPECT_EQ(FindMatchingMenuItemRep(nullptr, chosen), nullptr);
}
