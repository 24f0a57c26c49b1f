// The root of the source tree.
#include "media/library/PLFileManager.h"
#include "media/library/PLRootFile.h"
#include "tests/PLFakeFileKinds.h"

#include <gtest/gtest.h>

TEST(PLRootFileTest, ChildrenInTheirOrderMadeOnce)
{
    auto manager = PLFileManager::defaultManager();
    auto root = manager->fileAtPath("/Root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->type(), PLFile::typeRoot);
    EXPECT_EQ(root->status(), PLFile::statusLoaded);
    const PLFileArray children = root->contents();
    QStringList paths;
    for (const auto& c : children)
        paths << c->filePath();
    // Children of kinds that are not registered are skipped; the others keep their order.
    const QStringList order = {"mirx:/Favorites", "/Volumes", "mirx:/Recent Files", "mirx:/Recent Places", "vide",
                               "/Syphon", "/NDI\u00AE", "/DisplayInputs", "/kWindowsInputs", "/ISFSources",
                               "/QCSources", "/VuoSources", "/TouchDesignerSources", "/CISources", "/Text", "/Layers",
                               "/Plugins", "/Pages"};
    qsizetype last = -1;
    for (const QString& p : paths) {
        const qsizetype i = order.indexOf(p);
        ASSERT_GE(i, 0) << qPrintable(p);
        EXPECT_GT(i, last) << qPrintable(p);
        last = i;
    }
    EXPECT_GE(paths.size(), 14);   // all but the generator source folders, which register above
    EXPECT_EQ(manager->fileAtPath("/Favorites"), manager->fileAtPath("mirx:/Favorites"));
    EXPECT_FALSE(manager->fileAtPath("mirx:/Favorites")->isReadOnly()) << "the user adds to the favourites";
    EXPECT_TRUE(manager->fileAtPath("mirx:/Recent Files")->isReadOnly()) << "the library keeps the recent files";
    EXPECT_EQ(manager->fileAtPath("/Volumes")->status(), PLFile::statusLoaded);

    root->refresh();
    root->setStatus(PLFile::statusIdle);
    ASSERT_TRUE(root->loadIfNeeded());
    EXPECT_EQ(root->contents(), children);
}

TEST(PLRootFileTest, Answers)
{
    ensureFakeKinds();
    auto root = PLFileManager::defaultManager()->fileAtPath("/Root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_FALSE(root->isDiskBased());
    EXPECT_FALSE(root->fileName().isEmpty());
    auto volumes = PLFileManager::defaultManager()->fileAtPath("/Volumes");
    EXPECT_EQ(root->statusForFile(volumes.get()), PLFile::statusLoaded);   // built in
    auto plain = PLFakeFile::make();
    EXPECT_EQ(root->statusForFile(plain.get()), PLFile::statusIdle);
    EXPECT_FALSE(PLRootFile::fileClass().allowTypeCheck);
}

TEST(PLRootFileTest, SourceFoldersAreAcceptedByTheirKindAtTheRootsPaths)
{
    // The folders whose kind names a root path: a lookup by path alone finds the same kind. (The
    // generator source folders are the generator hosts' kinds, tested there.)
    const QList<QPair<QString, qint64>> rows = {
        {"/Volumes", PLFile::typeVolumes},
        {"/DisplayInputs", PLFile::typeDisplayInputManager},
        {"/Text", PLFile::typeTextFileManager},
        {"/Root", PLFile::typeRoot},
    };
    for (const auto& [path, type] : rows) {
        const PLFileClass* kind = PLFile::classForFileType(type);
        ASSERT_TRUE(kind) << qPrintable(path);
        ASSERT_TRUE(kind->canInitWithPath) << qPrintable(path);
        EXPECT_TRUE(kind->canInitWithPath(path)) << qPrintable(path);
        EXPECT_FALSE(kind->canInitWithPath(path.mid(1))) << qPrintable(path);   // without the slash
    }
}
