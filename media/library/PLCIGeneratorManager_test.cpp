// The image-filter generators in the library, without a GPU: the "CI Sources" list, its
// descriptions and the generator nodes' names, descriptions, state and icons.
#include "media/library/PLCIGeneratorManager.h"

#include "media/library/PLCIGeneratorFile.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "platform/coreimage/CIFilter.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The file manager may hand back a node that an earlier test has loaded, so the status is pushed
// to queued to make loadIfNeeded do the work again. Callers read the contents straight afterwards
// and so rely on the load being complete on return. The result is null if the path gives another
// class.
std::shared_ptr<PLCIGeneratorManager> loadedManager()
{
    auto manager = std::dynamic_pointer_cast<PLCIGeneratorManager>(PLFileManager::defaultManager()->fileAtPath(
        "/CISources", PLFile::typeCIGeneratorManager));
    if (manager) {
        manager->setStatus(PLFile::statusLoadQueued);
        manager->loadIfNeeded();
    }
    return manager;
}

// Works out the expected names from the filter registry and compares them with the manager's list,
// then checks each node, a second load and the answers statusForFile gives.
TEST(CIGenerators, TheManagerListsEveryGeneratorOnceWithItsNameAndDescription)
{
    auto manager = loadedManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->fileName(), "CI Sources");
    EXPECT_EQ(manager->kind(), "CI Generator Manager");
    EXPECT_TRUE(manager->isDirectory());
    EXPECT_TRUE(manager->isBuiltInFile());
    EXPECT_FALSE(manager->isDiskBased());
    EXPECT_EQ(manager->emptyDirectoryString(), "No Core Image Generators Installed");

    QStringList expected;
    // This repeats the manager's skipping rules except the one for a missing display name. A
    // generator without a name would therefore stay in the expected list and fail the comparison.
    for (const QString& name : CIFilter::filterNamesInCategory(kCICategoryGenerator))
        if (!PLCIGeneratorManager::excludedGenerators().contains(name) && !CIFilter::filterWithName(name)->containsImageInput())
            expected << name;
    // If the registry were empty, both lists would be empty and still match, so some well-known
    // generators are required by name.
    for (const char* name : {"CIConstantColorGenerator", "CICheckerboardGenerator", "CIStripesGenerator", "CILinearGradient",
                             "CIRadialGradient", "CIRandomGenerator"})
        EXPECT_TRUE(expected.contains(name)) << name;

    // Contents are read afresh on each call, so the same helper serves before and after the second
    // load.
    auto listed = [&manager] {
        QStringList paths;
        for (const PLFilePtr& f : manager->contents())
            paths << f->filePath();
        return paths;
    };
    // String lists compare element by element, so this checks the order and the absence of repeats
    // as well as the names.
    EXPECT_EQ(listed(), expected);
    QSet<QString> names;
    for (const PLFilePtr& f : manager->contents()) {
        SCOPED_TRACE(qPrintable(f->filePath()));
        EXPECT_EQ(f->type(), PLFile::typeCIGenerator);
        EXPECT_EQ(f->kind(), "CI Generator");
        EXPECT_EQ(f->fileName(), CIFilter::localizedNameForFilterName(f->filePath()));
        EXPECT_FALSE(f->fileName().isEmpty());
        EXPECT_EQ(f->fileDescription(), CIFilter::localizedDescriptionForFilterName(f->filePath()));
        EXPECT_FALSE(f->fileDescription().isEmpty());
        EXPECT_EQ(manager->statusForFile(f.get()), PLFile::statusLoaded);
        // This compares pointers: the child must find the very node under test through its path,
        // not an equal one.
        EXPECT_EQ(f->parent(), manager);
        names.insert(f->fileName());
    }
    // A set drops repeats, so if two generators shared a display name it would be one smaller than
    // the expected list.
    EXPECT_EQ(names.size(), expected.size()) << "a menu tells them apart by name";
    EXPECT_EQ(manager->extendedFileDescription(),
              QStringLiteral("Format: CoreImage Manager\nDescription: Shows CoreImage based sources\nContents: %1 CoreImage Sources\n")
                  .arg(expected.size()));

    // Loading again rebuilds the same list: one node per generator.
    const PLFileArray before = manager->contents();
    manager->setStatus(PLFile::statusLoadQueued);
    manager->loadIfNeeded();
    EXPECT_EQ(listed(), expected);
    // Only the sizes are compared, because a reload detaches and purges the earlier nodes and need
    // not return the same objects.
    EXPECT_EQ(manager->contents().size(), before.size());

    // A folder stands for any node that is not a generator; together with null it covers the idle
    // branch.
    PLFolder folder;
    EXPECT_EQ(manager->statusForFile(&folder), PLFile::statusIdle);
    EXPECT_EQ(manager->statusForFile(nullptr), PLFile::statusIdle);
    EXPECT_TRUE(PLCIGeneratorManager::excludedGenerators().contains("CIQRCodeGenerator"));
    EXPECT_FALSE(expected.contains("CIQRCodeGenerator"));
}

// Neither kind may claim a file by its content, extension or name; each must still be found
// through its type number.
TEST(CIGenerators, BothKindsAreMadeOnlyByPathAndType)
{
    for (const PLFileClass* k : {&PLCIGeneratorFile::fileClass(), &PLCIGeneratorManager::fileClass()}) {
        SCOPED_TRACE(qPrintable(k->kind));
        EXPECT_FALSE(k->allowTypeCheck);
        // A class may leave canInitWithPath unset or have it decline the name. The unset case is
        // tested first so that an empty function is not called.
        EXPECT_TRUE(!k->canInitWithPath || !k->canInitWithPath("CICheckerboardGenerator"));
        EXPECT_TRUE(k->supportedFileExtensions.isEmpty());
    }
    ASSERT_TRUE(PLFile::classForFileType(PLFile::typeCIGenerator));
    EXPECT_EQ(PLFile::classForFileType(PLFile::typeCIGenerator)->className, "PLCIGeneratorFile");
    ASSERT_TRUE(PLFile::classForFileType(PLFile::typeCIGeneratorManager));
    EXPECT_EQ(PLFile::classForFileType(PLFile::typeCIGeneratorManager)->className, "PLCIGeneratorManager");
}

// Follows one node through the states that decide its icon, then checks the long description
// before and after refreshIcon. The node is created straight from its class, so the test sets each
// status by hand.
TEST(CIGenerators, AGeneratorNodeDescribesItsFilterAndShowsTheSourcesPictureWhileBusy)
{
    auto file = std::dynamic_pointer_cast<PLCIGeneratorFile>(PLCIGeneratorFile::fileClass().createWithPath("CICheckerboardGenerator"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName(), "Checkerboard");
    EXPECT_FALSE(file->isDiskBased());
    EXPECT_TRUE(file->isBuiltInFile());
    EXPECT_FALSE(file->showWarning());
    EXPECT_NE(file->status(), PLFile::statusMissing);
    // This is only the first line set by the constructor; the description and categories come with
    // refreshIcon.
    EXPECT_EQ(file->extendedFileDescription(), "Format: CoreImage");
    EXPECT_EQ(file->attributeForKey(PLCIGeneratorFile::kUIBuilderAttribute), QVariant(QVariantMap()));
    EXPECT_EQ(file->attributeForKey(PLCIGeneratorFile::kLocalPresetAttribute), QVariant(QVariantMap()));
    EXPECT_EQ(file->statusForFile(nullptr), PLFile::statusIdle);

    const QImage sources = PLCIGeneratorFile::coreImageIcon();
    ASSERT_FALSE(sources.isNull());
    for (qint64 s : {PLFile::statusLoadQueued, PLFile::statusLoading, PLFile::statusRefreshPending}) {
        file->setStatus(s);
        EXPECT_EQ(file->copyLockRetainedIcon(), sources) << s;
    }
    file->setStatus(PLFile::statusMissing);
    // Missing is the one state handed straight to the base class, so it must not show the stock
    // picture.
    EXPECT_NE(file->copyLockRetainedIcon(), sources);
    file->setStatus(PLFile::statusIdle);
    EXPECT_EQ(file->copyLockRetainedIcon(), sources) << "no icon drawn yet";
    EXPECT_EQ(file->displaySizeMode(), 0);

    file->refreshIcon();
    // refreshIcon stores this text before it tries to draw, so the check holds without a GPU. Each
    // category takes a line of its own, indented by two spaces, in the order the filter reports
    // them.
    EXPECT_EQ(file->extendedFileDescription(),
              "Format: CoreImage\nDescription: " + CIFilter::localizedDescriptionForFilterName("CICheckerboardGenerator") +
                  "\nCategories:\n  CICategoryGenerator\n  CICategoryVideo\n  CICategoryStillImage\n  CICategoryBuiltIn\n");

    // A generator that no longer exists keeps what it said and has no icon.
    auto gone = std::dynamic_pointer_cast<PLCIGeneratorFile>(PLCIGeneratorFile::fileClass().createWithPath("CINoSuchGenerator"));
    ASSERT_TRUE(gone);
    // The text is set by hand to something refreshIcon would not write for this name, so finding
    // it unchanged shows that the method returned before replacing it.
    gone->setExtendedFileDescription("Format: CoreImage\nDescription: old\n");
    gone->refreshIcon();
    EXPECT_EQ(gone->extendedFileDescription(), "Format: CoreImage\nDescription: old\n");
    EXPECT_FALSE(gone->hasIcon());
}

} // namespace
