// The text and image style inspector over a library of its own: the fields, the notice that its
// compositions do not run here, and the commands' round trips into the library file.
#include "assets/panels/AssetRefTXTIMGInsp.h"

#include "assets/AssetMgrTXTIMG.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/items/UIItemsSetUp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture with a temporary directory for each test: one found text style, a library whose paths
// all lie in that directory, and an inspector that works on that library.
class StyleInspectorGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UIItemsSetUp::classSetUp(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("user/TouchDesignerTextSources"));
        QDir().mkpath(folder);
        // The file stays empty, since the tests use just its name and path; the asset found from
        // it is named with the extension, "Ticker.tox".
        QFile file(folder + QStringLiteral("/Ticker.tox"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The library paths and search roots must be set before loadAssets. Neither library file
        // nor the "installed" folder is created here.
        lib.setLibraryPath(dir.filePath(QStringLiteral("Mirx6TXTIMGSrcs")));
        lib.setOlderLibraryPath(dir.filePath(QStringLiteral("SavedTXTIMGSrcs")));
        lib.setSearchRoots({dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("installed"))});
        lib.loadAssets();
        inspector = std::make_shared<AssetRefTXTIMGInspector>();
        inspector->setLibrary(&lib);
    }
    void TearDown() override { inspector->prepareToBeDeleted(); }

    AssetRef::Ptr named(const QString& name) const
    {
        for (const auto& a : lib.assets())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    // The stored entry of that name in the library file.
    QVariantMap fileEntry(const QString& name) const
    {
        // Reads from disk on each call, so a match shows that a command wrote the entry, not
        // merely that it changed the asset in memory.
        const QVariantMap file = PLPropertyList::readFile(lib.libraryPath()).toMap();
        for (const auto& v : file.value(QStringLiteral("rawAssets")).toList())
            if (v.toMap().value(QStringLiteral("name")).toString() == name)
                return v.toMap();
        return {};
    }

    // Members are destroyed in reverse order: the inspector, which was given the library by
    // address, goes first, then the library, then the directory.
    QTemporaryDir dir;
    AssetMgrTXTIMG lib;
    std::shared_ptr<AssetRefTXTIMGInspector> inspector;
};

TEST_F(StyleInspectorGL, AFoundStyleIsShownReadOnlyAndSaidNotToRunHere)
{
    const auto ticker = named(QStringLiteral("Ticker.tox"));
    ASSERT_TRUE(ticker) << "the found style";
    const QVariantMap style{{QStringLiteral("size"), 24}};
    // The style is set by hand before the inspection begins, so there is a stored value for Save
    // to preserve.
    ticker->setAssetSnapDict(style);
    inspector->inspectAsset(ticker);
    EXPECT_EQ(inspector->inspectedAsset(), ticker);
    EXPECT_TRUE(inspector->isTXT());
    EXPECT_EQ(inspector->nameField()->text(), QStringLiteral("Ticker.tox"));
    EXPECT_TRUE(inspector->nameField()->isReadOnly());
    EXPECT_TRUE(inspector->descriptionField()->isReadOnly());
    // Just the tail is compared, because the front of the path is the temporary directory and
    // differs between runs.
    EXPECT_TRUE(inspector->pathField()->text().endsWith(QStringLiteral("TouchDesignerTextSources/Ticker.tox")));
    // isHidden reads the label's own state; isVisible would also need its parents shown on screen.
    EXPECT_FALSE(inspector->unavailableLabel()->isHidden());
    // Save has no controls to read: the stored style stays, the inspector closes, the file is written.
    inspector->saveButtonUsed();
    EXPECT_EQ(inspector->inspectedAsset(), nullptr);
    EXPECT_EQ(ticker->assetSnapDict(), style);
    EXPECT_EQ(fileEntry(QStringLiteral("Ticker.tox")).value(QStringLiteral("assetSnapDict")).toMap(), style);
}

TEST_F(StyleInspectorGL, SaveAsCopiesTheStoredStyleTwiceOverAndTheCopyIsEdited)
{
    const auto ticker = named(QStringLiteral("Ticker.tox"));
    ASSERT_TRUE(ticker);
    ticker->setAssetSnapDict({{QStringLiteral("size"), 24}});
    inspector->inspectAsset(ticker);
    const auto copy = inspector->saveAsButtonUsed();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Ticker.tox.copy"));
    EXPECT_TRUE(copy->deletable());
    EXPECT_EQ(copy->assetSnapDict(), ticker->assetSnapDict());
    EXPECT_EQ(inspector->inspectedAsset(), copy);
    EXPECT_FALSE(inspector->nameField()->isReadOnly());
    // Save As moved the inspection to the copy, so this second one copies the copy:
    // "Ticker.tox.copy" gains another ".copy".
    const auto again = inspector->saveAsButtonUsed();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name(), QStringLiteral("Ticker.tox.copy.copy"));

    // Renames: to its own name or another's, refused; a new name and a description are filed.
    struct Case {
        const char* typed;
        const char* after;
    };
    // The cases run in order on one asset. Its own name, the name of another asset and an empty
    // name leave it alone; "Crawl" comes last because it changes the name the earlier rows expect.
    const Case cases[] = {{"Ticker.tox.copy.copy", "Ticker.tox.copy.copy"}, {"Ticker.tox", "Ticker.tox.copy.copy"}, {"", "Ticker.tox.copy.copy"},
                          {"Crawl", "Crawl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        inspector->selectedItemNameUsed(QString::fromLatin1(c.typed));
        EXPECT_EQ(again->name(), QString::fromLatin1(c.after));
        EXPECT_EQ(inspector->nameField()->text(), QString::fromLatin1(c.after));
    }
    inspector->descriptionFieldUsed(QStringLiteral("<No Description>"));
    // The text is filed literally rather than read as an empty description, and finding it under
    // "Crawl" shows that the rename reached the file too.
    EXPECT_EQ(fileEntry(QStringLiteral("Crawl")).value(QStringLiteral("fxDescription")).toString(), QStringLiteral("<No Description>"));

    // Revert shows the same style again; Close ends the inspection.
    inspector->revertButtonUsed();
    EXPECT_EQ(inspector->inspectedAsset(), again);
    inspector->inspectAsset(ticker);
    EXPECT_EQ(inspector->inspectedAsset(), ticker);   // one at a time
    inspector->closeButtonUsed();
    EXPECT_EQ(inspector->inspectedAsset(), nullptr);
}

} // namespace
