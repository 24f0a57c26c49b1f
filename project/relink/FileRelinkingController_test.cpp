// The relinking rules that need no window: the search text (escaped names), the related-files
// path rule and the choice among search results.
#include "project/relink/FileRelinkingController.h"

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
        const QString query = FileRelinkingController::nameTerm(c.name);
        const PLPredicatePtr p = PLMetadataQuery::predicateForQueryString(query);
        ASSERT_TRUE(p) << qPrintable(query);
        const QVariantMap record{{kMDItemDisplayName, c.candidate}, {kMDItemFSSize, 10}};
        EXPECT_EQ(p->evaluateWithObject(record), c.matches) << qPrintable(c.name) << " / " << qPrintable(c.candidate);
    }
    // The whole search: the full name, or the base name with the kind.
    const QString query = FileRelinkingController::spotlightQueryString("sho\"w.mov", "(kMDItemMirxKind = \"Movie\")");
    const PLPredicatePtr p = PLMetadataQuery::predicateForQueryString(query);
    ASSERT_TRUE(p) << qPrintable(query);
    EXPECT_TRUE(p->evaluateWithObject(QVariantMap{{kMDItemDisplayName, "sho\"w.mov"}}));
    EXPECT_TRUE(p->evaluateWithObject(QVariantMap{{kMDItemDisplayName, "sho\"w.mp4"}, {kMDItemMirxKind, "Movie"}}));
    EXPECT_FALSE(p->evaluateWithObject(QVariantMap{{kMDItemDisplayName, "sho\"w.png"}, {kMDItemMirxKind, "Image"}}));
}

TEST(FileRelinkingRules, RelatedFilesFollowTheRelinkedOne)
{
    struct Case {
        const char *oldPath, *newPath, *other, *expected;
    } cases[] = {
        {"/old/show/a.mov", "/new/show/a.mov", "/old/show/b.mov", "/new/show/b.mov"},
        {"/old/show/a.mov", "/elsewhere/deep/a.mov", "/old/show/sub/c.mov", "/elsewhere/deep/sub/c.mov"},
        {"/old/show/clip1.mov", "/new/clip1.mov", "/old/show/clip2.mov", "/new/clip2.mov"},
        {"/old/show/a.mov", "/new/show/a.mov", "/old/show/a.mov", "/new/show/a.mov"},   // the same media
        {"/old/show/a.mov", "/new/a.mov", "relative/b.mov", nullptr},                    // nothing shared
        {"/old/show/a-long-name.mov", "/x.mov", "/old/show/b.mov", nullptr},              // the new path is too short
    };
    for (const Case& c : cases) {
        const QString got = FileRelinkingController::relatedCandidatePath(c.oldPath, c.newPath, c.other);
        if (c.expected)
            EXPECT_EQ(got, QString(c.expected)) << c.other;
        else
            EXPECT_TRUE(got.isNull()) << c.other << " gave " << qPrintable(got);
    }
}

TEST(FileRelinkingRules, AutomaticResolutionPrefersTheNameThenTheSharedPath)
{
    auto manager = PLFileManager::defaultManager();
    auto files = [&](const QStringList& paths) {
        PLFileArray out;
        for (const QString& p : paths)
            out.append(manager->fileAtPath(p));
        return out;
    };
    struct Case {
        QStringList results;
        QString missing;
        qsizetype expected;
    } cases[] = {
        {{"/a/c/clip2.mov", "/a/b/clip.mov"}, "/a/b/old/clip.mov", 1},    // the exact base name
        {{"/a/c/other.mov", "/a/b/x/other2.mov"}, "/a/b/old/clip.mov", 1}, // the longer shared prefix
        {{"/a/b/one.mov", "/a/b/two.mov"}, "/a/b/old/clip.mov", 0},        // equal prefixes: the earlier
        {{"/z/first.mov", "/y/second.mov"}, "/a/clip.mov", 0},
        {{"/a/b/CLIP.mov"}, "/a/b/old/clip.mov", 0},                       // case counts: by prefix only
        {{}, "/a/clip.mov", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileRelinkingController::chooseResult(files(c.results), c.missing), c.expected)
            << qPrintable(c.results.join(", "));
}
