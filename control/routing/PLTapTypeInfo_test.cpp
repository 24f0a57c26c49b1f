/*
 * Checks the type tables, the tie-break order, the string rules and the image look-up against
 * fixed expectations. Most cases are rows of a table run through one loop, with a trace that names
 * the failing row. Null and empty strings are told apart on purpose, since the functions under
 * test give them different meanings.
 */
#include "control/routing/PLTapTypeInfo.h"

#include <gtest/gtest.h>

// Besides the single types the table holds values that fall between the rules: 0, the layer mix 3,
// and 32768, which has neither title nor image.
TEST(PLTapTypeInfo, GroupTitleAndImageNameOfEveryType)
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
        // Compared as null or not null, because EXPECT_EQ on the text would take a null and an
        // empty string as equal.
        EXPECT_EQ(group.isNull(), c.group == nullptr);
        if (c.group) {
            EXPECT_EQ(group, QString::fromUtf8(c.group));
        }
        EXPECT_EQ(image.isNull(), c.image == nullptr);
        if (c.image) {
            EXPECT_EQ(image, QString::fromUtf8(c.image));
        }
    }
    // 31 is no single type, but it is the last value below the limit.
    EXPECT_TRUE(TapTypeIsLayerType(16));
    EXPECT_TRUE(TapTypeIsLayerType(31));
    EXPECT_FALSE(TapTypeIsLayerType(32));
}

TEST(PLTapTypeInfo, CompareTapOrderTieBreaks)
{
    // Null, so it stands for a missing title or name; the literals in the rows give strings that
    // are present.
    const QString none;
    struct Case {
        qint64 pa;
        QString ga, na;
        qint64 pb;
        QString gb, nb;
        int expected;
    };
    // Each row lets one rule decide against the later ones: in the first, titles and names alone
    // would give 1. Case-sensitively "B" (66) sorts before "a" (97), so "a" against "B" gives 1,
    // where a comparison without case would give -1.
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

TEST(PLTapTypeInfo, StringHelpers)
{
    EXPECT_TRUE(TrimmedStringOrNil(QString()).isNull());
    EXPECT_TRUE(TrimmedStringOrNil(QStringLiteral("   \n\t ")).isNull());
    EXPECT_EQ(TrimmedStringOrNil(QStringLiteral("  Cams \n")), QStringLiteral("Cams"));

    EXPECT_TRUE(StringsEqualOrBothNil(QString(), QString()));
    // An empty literal is present, though empty, and so differs from null.
    EXPECT_FALSE(StringsEqualOrBothNil(QString(), QStringLiteral("")));
    EXPECT_TRUE(StringsEqualOrBothNil(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(StringsEqualOrBothNil(QStringLiteral("a"), QStringLiteral("A")));
}

TEST(PLTapTypeInfo, ImagesComeOnlyFromNamedResources)
{
    EXPECT_TRUE(ImageForSymbolOrImageName(QString()).isNull());
    // This name passes the check on its form and fails only because no such file exists; the next
    // one is refused for its slashes before any file is looked for.
    EXPECT_TRUE(ImageForSymbolOrImageName(QStringLiteral("no.such.image")).isNull());
    EXPECT_TRUE(ImageForSymbolOrImageName(QStringLiteral("../../etc/passwd")).isNull());
    // Type 0 has no image name, and that carries through as a null image and a null icon.
    EXPECT_TRUE(ThumbnailForTapType(0).isNull());

    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    // 64 to 16 is a quarter, so the height goes from 32 to 8.
    const QImage icon = TapMenuIconFromImage(wide);
    EXPECT_EQ(icon.width(), 16);
    EXPECT_EQ(icon.height(), 8);
    EXPECT_TRUE(TapMenuIconFromImage(QImage()).isNull());
}
