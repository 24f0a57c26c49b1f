// The relinking's search text: names are searched literally.
#include "project/relink/models/FileRelinkRun.h"

#include "media/library/PLFileManager.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"

#include <gtest/gtest.h>

using namespace PLMetadataKeys;

TEST(FileRelinkingRules, NamesAreSearchedLiterally)
{
    struct Case {
        QString name;
        QString candidate;
        bool matches;
    } cases[] = {
        {"clip.mov", "clip.mov", true},
        {"clip.mov", "CLIP.mov copy", true},   // begins with it, ignoring case
        {"we\"ird*na\\me?.mov", "we\"ird*na\\me?.mov", true},
        {"we\"ird*na\\me?.mov", "we\"irdXXna\\meZ.mov", false},   // * and ? are no wildcards
        {"a\") || (kMDItemFSSize > \"0", "anything.mov", false},   // no query made from the name
    };
    for (const Case& c : cases) {
        const QString query = FileRelinkRun::nameTerm(c.name);
        const PLPredicatePtr p = PLMetadataQuery::predicateForQueryString(query);
        ASSERT_TRUE(p) << qPrintable(query);
        const QVariantMap record{{kMDItemDisplayName, c.candidate}, {kMDItemFSSize, 10}};
        EXPECT_EQ(p->evaluateWithObject(record), c.matches) << qPrintable(c.name) << " / " << qPrintable(c.candidate);
    }
    // The whole search: the full name, or the base name with the kind.
    const QString query = FileRelinkRun::spotlightQueryString("sho\"w.mov", "(kMDItemMirxKind = \"Movie\")");
    const PLPredicatePtr p = PLMetadataQuery::predicateForQueryString(query);
    ASSERT_TRUE(p) << qPrintable(query);
    EXPECT_TRUE(p->evaluateWithObject(QVariantMap{{kMDItemDisplayName, "sho\"w.mov"}}));
    EXPECT_TRUE(p->evaluateWithObject(QVariantMap{{kMDItemDisplayName, "sho\"w.mp4"}, {kMDItemMirxKind, "Movie"}}));
    EXPECT_FALSE(p->evaluateWithObject(QVariantMap{{kMDItemDisplayName, "sho\"w.png"}, {kMDItemMirxKind, "Image"}}));
}
