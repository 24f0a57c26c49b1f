#include "platform/foundation/PLPaths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(PLPaths, FoldersFollowTheEnvironmentAndAreCreated)
{
    const QString support = qEnvironmentVariable("MIRX_SUPPORT_DIR");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    ASSERT_FALSE(support.isEmpty() || data.isEmpty() || cache.isEmpty()) << "the test main sets these";

    const struct {
        QString got;
        QString expected;
    } cases[] = {
        {PLSupportFolder(QStringLiteral("ISF")), support + QStringLiteral("/ISF")},
        {PLSupportFolder(), support},
        {PLUserFolder(), data + QStringLiteral("/Mirx")},
        {PLCacheFolder(QStringLiteral("thumbnails")), cache + QStringLiteral("/Mirx/thumbnails")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, QDir::cleanPath(c.expected));
        EXPECT_TRUE(QFileInfo(c.got).isDir()) << qPrintable(c.got);
    }
    const QString projects = PLProjectsFolder();
    EXPECT_TRUE(projects.endsWith(QStringLiteral("/Mirx Projects")));
    EXPECT_TRUE(QFileInfo(projects).isDir());
    EXPECT_EQ(QFileInfo(projects).absolutePath(), PLDocumentsFolder());
    EXPECT_TRUE(QFileInfo(PLMoviesFolder()).isDir());

    // The installed folder is only named, never made.
    const QString installed = PLInstalledSupportFolder(QStringLiteral("LUTs"));
    EXPECT_TRUE(installed.endsWith(QStringLiteral("/share/mirx/LUTs")));
    EXPECT_FALSE(PLResourcesFolder().isEmpty());
}
