/*
 * Checks that the folder functions follow the environment and create what they name, and that
 * trashing makes the user's data folder first. The first test relies on variables set before it
 * runs. The second points the data folder and the working folder into a temporary folder and puts
 * both back before it judges the result.
 */
#include "platform/foundation/PLPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PLPaths, FoldersFollowTheEnvironmentAndAreCreated)
{
    const QString support = qEnvironmentVariable("MIRX_SUPPORT_DIR");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    ASSERT_FALSE(support.isEmpty() || data.isEmpty() || cache.isEmpty()) << "the test main sets these";

    // Filling the table already calls the functions, so the folders must exist by the time the
    // loop looks.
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
    // absolutePath() of a folder is its parent, so projects lie directly in the documents folder.
    EXPECT_EQ(QFileInfo(projects).absolutePath(), PLDocumentsFolder());
    EXPECT_TRUE(QFileInfo(PLMoviesFolder()).isDir());

    // The installed folder is only named, never made.
    const QString installed = PLInstalledSupportFolder(QStringLiteral("LUTs"));
    EXPECT_TRUE(installed.endsWith(QStringLiteral("/share/mirx/LUTs")));
    EXPECT_FALSE(PLResourcesFolder().isEmpty());
}

TEST(PLPaths, TrashingMakesTheUsersDataFolderAndNeverUsesTheWorkingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString oldCwd = QDir::currentPath();
    // Neither no-such nor data below it exists, so both levels have to be created.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("no-such/data")).toUtf8());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("cwd"))));
    // An empty working folder of its own, so that anything trashed there by mistake would show in
    // the check below.
    QDir::setCurrent(dir.filePath(QStringLiteral("cwd")));
    const QString victim = dir.filePath(QStringLiteral("gone.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QString error;
    const bool trashed = PLMoveToTrash(victim, &error);
    // Restored before the first assertion on the outcome: a failing ASSERT leaves the test at
    // once, and later tests would run in a folder that is about to be deleted.
    QDir::setCurrent(oldCwd);
    qputenv("XDG_DATA_HOME", oldData);
    ASSERT_TRUE(trashed) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(victim));
    // The trash keeps the content under files, as the freedesktop layout has it.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("no-such/data/Trash/files/gone.txt"))));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("cwd"))).isEmpty());
    EXPECT_FALSE(PLMoveToTrash(victim, &error)) << "a missing file is not trashed";
}
