// The related-files path rule and the automatic choice among search results.
#include "project/relink/models/FileRelinkSearch.h"

#include "media/library/PLFileManager.h"

#include <gtest/gtest.h>

// The rows agree with one reading: what the old path has beyond its shared beginning with the
// other file is cut off the new path, and the other file's rest is put there. "/old/show/a.mov"
// and "/old/show/sub/c.mov" share "/old/show/", so "a.mov" comes off "/elsewhere/deep/a.mov" and
// "sub/c.mov" goes on.
TEST(FileRelinkSearch, RelatedFilesFollowTheRelinkedOne)
{
    struct Case {
        // A null `expected` means that no candidate can be derived; the loop then asks for a null
        // string, so an empty but non-null one would fail.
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
        const QString got = FileRelinkSearch::relatedCandidatePath(c.oldPath, c.newPath, c.other);
        if (c.expected)
            EXPECT_EQ(got, QString(c.expected)) << c.other;
        else
            EXPECT_TRUE(got.isNull()) << c.other << " gave " << qPrintable(got);
    }
}

TEST(FileRelinkSearch, AutomaticResolutionPrefersTheNameThenTheSharedPath)
{
    auto manager = PLFileManager::defaultManager();
    // Keeps the order of the paths, since `expected` is an index into that same list.
    auto files = [&](const QStringList& paths) {
        PLFileArray out;
        for (const QString& p : paths)
            out.append(manager->fileAtPath(p));
        return out;
    };
    struct Case {
        QStringList results;
        QString missing;
        // The position of the chosen result, or -1 when there is nothing to choose from. In the
        // "/z", "/y" row both results share just the leading slash with the missing path, so the
        // first one wins.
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
        EXPECT_EQ(FileRelinkSearch::chooseResult(files(c.results), c.missing), c.expected)
            << qPrintable(c.results.join(", "));
}
