// The value-effect asset inspector over a library of its own: the test value through the
// temporary chain, the commands' round trips into the asset and the library file, and a stored
// chain that can only be partly rebuilt.
#include "assets/panels/AssetRefNumFXChainInsp.h"

#include "assets/AssetMgrNumFX.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/tests/NumFXTestSupport.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "render/fx/panels/NumFXChainInsp.h"
#include "ui/items/UIItemsSetUp.h"

#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kItems = QStringLiteral("itemArray");

// Makes one stored chain item by taking the snapshot of a real Multiply modifier, so its keys are
// those the rebuild expects. The modifier itself is discarded once the snapshot is taken.
QVariantMap multiplyItem(double ranged)
{
    const auto o = makeFX("Multiply");
    setRanged(*o, "multiplySlider", ranged);
    QVariantMap item = o->createSnapshot();
    o->prepareToBeDeleted();
    return item;
}

class NumFXAssetInspectorGL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        NumFXPanelsSetUp::initialize();
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both paths lie in the test's temporary directory, so a test reads and writes no library
        // outside it.
        lib.setLibraryPath(dir.filePath(QStringLiteral("Mirx6NumFXChains")));
        lib.setOlderLibraryPath(dir.filePath(QStringLiteral("SavedNumFXChains")));
        lib.loadAssets();
        // make_shared gives the inspector the shared owner that _begin needs to join the tick list
        // and refresh. setLibrary then keeps its saves away from the main library.
        inspector = std::make_shared<AssetRefNumFXChainInspector>();
        inspector->setLibrary(&lib);
    }
    // Ends a pending inspection while the library and its directory still exist, since ending may
    // save.
    void TearDown() override { inspector->prepareToBeDeleted(); }

    AssetRef::Ptr named(const QString& name) const
    {
        for (const auto& a : lib.assets())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    AssetRef::Ptr savedChain(const QVariantList& items)
    {
        // The asset is filled and saved before it is inspected, so the inspection starts from a
        // stored chain that the file also holds.
        const auto a = lib.createNewChain();
        a->setAssetSnapDict({{QStringLiteral("chainName"), a->name()}, {kItems, items}});
        lib.saveLib();
        return a;
    }
    // The stored chain of the asset of that name, as the library file holds it.
    QVariantMap fileChain(const QString& name) const
    {
        // Reads the file afresh on each call, so a test sees what was really saved and not the
        // library's memory. A name that is not found gives an empty map.
        const QVariantMap file = PLPropertyList::readFile(dir.filePath(QStringLiteral("Mirx6NumFXChains"))).toMap();
        for (const auto& v : file.value(QStringLiteral("rawAssets")).toList())
            if (v.toMap().value(QStringLiteral("name")).toString() == name)
                return v.toMap().value(QStringLiteral("assetSnapDict")).toMap();
        return {};
    }
    // Needs an inspected asset whose chain has at least one modifier. The reference is into the
    // temporary chain, so it must be fetched again after each new inspection.
    NumFXObject& firstModifier() const { return *std::dynamic_pointer_cast<NumFXObject>(inspector->tmpNumFXChain()->objects().first()); }
    // Setting the input evaluates on the calling thread, so the level can be read straight after
    // without waiting for a tick.
    double through(double in)
    {
        inspector->setLastReceivedVal(in);
        return inspector->levelValue();
    }

    // Members are destroyed from the bottom up: the inspector goes before the library it points
    // to, and the directory goes last.
    QTemporaryDir dir;
    AssetMgrNumFX lib;
    std::shared_ptr<AssetRefNumFXChainInspector> inspector;
};

TEST_F(NumFXAssetInspectorGL, ABuiltInIsSetUpOnceAndItsSettingsAreStoredWhenAnotherAssetIsSelected)
{
    const auto multiply = named(QStringLiteral("Multiply"));
    ASSERT_TRUE(multiply);
    // With nothing stored, the inspected chain is built from the asset's kind and holds one
    // modifier.
    ASSERT_FALSE(multiply->hasAssetSnapDict());
    inspector->inspectAsset(multiply);
    ASSERT_TRUE(inspector->tmpNumFXChain());
    ASSERT_EQ(inspector->tmpNumFXChain()->count(), 1);
    EXPECT_TRUE(inspector->nameField()->isReadOnly());
    EXPECT_EQ(NumFXChainInspector::inspectorInstance()->inspectedChain(), inspector->tmpNumFXChain());
    // An edit marks the chain for evaluation: the next value-effect tick shows its result.
    inspector->setLastReceivedVal(0.25);
    // The edit comes after the input is set, because setting the input evaluates at once and that
    // pass would clear the mark checked next.
    setRanged(firstModifier(), "multiplySlider", 2.0);
    ASSERT_TRUE(inspector->tmpNumFXChain()->needsEval());
    inspector->numFXEvalCallback();
    // 0.25 times the new factor 2.0 is 0.5.
    EXPECT_DOUBLE_EQ(inspector->levelValue(), 0.5);
    EXPECT_FALSE(inspector->tmpNumFXChain()->needsEval());
    // The slider drives the same pass; the level view shows its (clamped) result.
    inspector->testSlider()->setValue(100);
    // Position 100 of 1000 gives the input 0.1; times 2.0 that is 0.2, which the bar shows as 200
    // of 1000.
    EXPECT_NEAR(inspector->levelValue(), 0.2, 1e-9);
    EXPECT_EQ(inspector->levelView()->value(), 200);

    // Selecting another asset is what ends the first inspection; no Save is used, yet the settings
    // must be in both the asset and the file.
    inspector->inspectAsset(named(QStringLiteral("Offset")));
    const QVariantList stored = multiply->assetSnapDict().value(kItems).toList();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toMap().value(QStringLiteral("className")).toString(), QStringLiteral("Multiply"));
    EXPECT_EQ(fileChain(QStringLiteral("Multiply")).value(kItems).toList().size(), 1);

    // Inspected again, it starts from those settings.
    inspector->inspectAsset(multiply);
    // 0.5 gives 1.0 only if the factor 2.0 came back from the stored settings.
    EXPECT_DOUBLE_EQ(through(0.5), 1.0);
}

TEST_F(NumFXAssetInspectorGL, SaveRevertCloseAndSaveAsRoundTrips)
{
    const QVariantList halve{multiplyItem(0.5)};
    struct Case {
        const char* command;
        double storedFactor;   // what the asset then runs
        bool stillInspected;
    };
    // Each asset is stored with factor 0.5 and edited to 2.0. Save must keep 2.0; the other three
    // must leave 0.5 in the asset. Revert and Save As must leave something inspected.
    const Case cases[] = {{"save", 2.0, false}, {"revert", 0.5, true}, {"close", 0.5, false}, {"saveAs", 0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A new asset for each command, so what one case stores cannot reach the next.
        const auto asset = savedChain(halve);
        const QVariantMap before = asset->assetSnapDict();
        inspector->inspectAsset(asset);
        EXPECT_DOUBLE_EQ(through(1.0), 0.5);
        setRanged(firstModifier(), "multiplySlider", 2.0);
        // 0.25 times the edited factor 2.0 is 0.5, which shows that the edit is live before the
        // command is used.
        EXPECT_DOUBLE_EQ(through(0.25), 0.5);
        AssetRefNumFXChain::Ptr made;
        const QString cmd = QString::fromLatin1(c.command);
        if (cmd == QStringLiteral("save"))
            inspector->saveButtonUsed();
        else if (cmd == QStringLiteral("revert"))
            inspector->revertButtonUsed();
        else if (cmd == QStringLiteral("close"))
            inspector->closeButtonUsed();
        else
            made = inspector->saveAsButtonUsed();
        EXPECT_EQ(inspector->inspectedAsset() != nullptr, c.stillInspected);
        if (c.storedFactor == 0.5) {
            EXPECT_EQ(asset->assetSnapDict(), before);
        }
        // What the file holds runs as the asset now does.
        inspector->inspectAsset(asset);
        // Gives 0.5 after Save and 0.125 after the others. After Revert the asset is still
        // inspected, so the inspectAsset call changes nothing and this tests the chain that Revert
        // itself restored.
        EXPECT_DOUBLE_EQ(through(0.25), 0.25 * c.storedFactor);
        EXPECT_EQ(fileChain(asset->name()).value(kItems).toList().size(), 1);
        if (made) {
            inspector->inspectAsset(made);
            // The copy carries the edit that the original did not take: 0.25 times 2.0.
            EXPECT_DOUBLE_EQ(through(0.25), 0.5);
            EXPECT_TRUE(made->deletable());
            EXPECT_FALSE(fileChain(made->name()).isEmpty());
        }
        inspector->uninspectAll();
    }
}

TEST_F(NumFXAssetInspectorGL, AnEmptyChainPassesTheTestValueAndAnUnchangedInspectionWritesNothing)
{
    const auto empty = lib.createNewChain();
    lib.saveLib();
    // Read after the save, so the new, still empty asset is already part of the comparison.
    const QVariantMap fileBefore = PLPropertyList::readFile(dir.filePath(QStringLiteral("Mirx6NumFXChains"))).toMap();
    inspector->inspectAsset(empty);
    EXPECT_EQ(inspector->tmpNumFXChain()->count(), 0);
    EXPECT_DOUBLE_EQ(through(0.4), 0.4);
    EXPECT_FALSE(inspector->nameField()->isReadOnly());
    inspector->saveButtonUsed();
    // Nothing was stored and the chain is still empty, which _end counts as unchanged, so no empty
    // snapshot is added to the asset.
    EXPECT_FALSE(empty->hasAssetSnapDict());
    EXPECT_EQ(PLPropertyList::readFile(dir.filePath(QStringLiteral("Mirx6NumFXChains"))).toMap(), fileBefore);
}

TEST_F(NumFXAssetInspectorGL, AChainPartlyRebuiltKeepsEveryStoredItem)
{
    // The middle item names a class that cannot be made, so two of the three items are rebuilt.
    const QVariantList items{multiplyItem(0.5), QVariantMap{{QStringLiteral("className"), QStringLiteral("NoSuchModifier")}},
                             multiplyItem(0.5)};
    const auto asset = savedChain(items);
    // Must exist before the inspection starts, since the message is logged while the chain is
    // being built.
    PLLogCapture log;
    inspector->inspectAsset(asset);
    EXPECT_EQ(log.count("rebuilt 2 of 3"), 1);
    EXPECT_TRUE(inspector->rebuildLostItems());
    // Both outer modifiers still run: 1.0 times 0.5 times 0.5.
    EXPECT_DOUBLE_EQ(through(1.0), 0.25);
    // Makes the temporary chain differ from the stored one, so that both the rename and the end of
    // the inspection would have a reason to write it.
    setRanged(firstModifier(), "multiplySlider", 2.0);
    inspector->selectedItemNameUsed(QStringLiteral("Renamed"));
    inspector->uninspectAll();
    EXPECT_EQ(asset->name(), QStringLiteral("Renamed"));
    // A snapshot of the temporary chain would hold two items; three show that neither step wrote
    // it, although the new name was saved.
    EXPECT_EQ(asset->assetSnapDict().value(kItems).toList().size(), 3);
    EXPECT_EQ(fileChain(QStringLiteral("Renamed")).value(kItems).toList().size(), 3);
}

TEST_F(NumFXAssetInspectorGL, RenamingToANameInUseIsRefused)
{
    const auto a = lib.createNewChain();
    const auto b = lib.createNewChain();
    inspector->inspectAsset(b);
    inspector->selectedItemNameUsed(a->name());
    EXPECT_NE(b->name(), a->name());
    // A refusal also puts the asset's own name back in the field, so the rejected text does not
    // stay on show.
    EXPECT_EQ(inspector->nameField()->text(), b->name());
}

} // namespace
