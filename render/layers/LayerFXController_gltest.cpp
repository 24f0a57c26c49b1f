/*
 * Drives the effect tab of a layer, and that of the canvas, through its public calls while seams
 * stand in for the asset library. The fixture makes a new layer for each test and turns an asset
 * reference, here a plain number, into that many stub effects. Results are read back from the
 * chain, the pop-up, the snapshots and the arguments the seams were called with. The seams are
 * shared by the whole program, so whatever a test sets must be reset before the next one runs. The
 * last test works on a canvas without the fixture and does its own set-up and clean-up.
 */
#include "render/layers/LayerFXController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "control/chains/ObjectChainObject.h"
#include "platform/foundation/PLSeam.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXSeams.h"
#include "render/layers/LayerGroupController.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

namespace {

// Overrides nothing but the class name: the tests count these effects and never send a frame
// through one.
class StubEffect : public ObjectChainObject {
public:
    QString className() const override { return QStringLiteral("StubEffect"); }
};

// A layer's effect tab, with the asset library stood in by seams: assets are names, each
// yielding as many effects as its number says.
class EffectTab : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UIItemsSetUp::classSetUp(); }

    void SetUp() override
    {
        // The seams are set before the layer is made. No test calls reloadAssetPopUp, so the
        // titles must be there by the time the tab fills its pop-up itself.
        LayerFXSeams::vidFXChainAssets.set([] {
            return QList<std::pair<QString, QVariant>>{{QStringLiteral("Three"), QVariant(3)},
                                                       {QStringLiteral("None"), QVariant(0)}};
        });
        LayerFXSeams::assetName.set([](const QVariant& ref) { return QStringLiteral("asset %1").arg(ref.toInt()); });
        // Each call makes new effects, so two appends never share one. Reference 3 gives three
        // effects; reference 0 gives an empty list, the case of an asset without effects.
        LayerFXSeams::createObjectArrayFromAssetRef.set([](const QVariant& ref) {
            QList<ObjectChainObject::Ptr> effects;
            for (int i = 0; i < ref.toInt(); ++i)
                effects.append(ObjectChainObject::create<StubEffect>());
            return effects;
        });
        layer = Layer::create();
        // A fatal failure in SetUp keeps the test body from running, so the bodies use the tab and
        // its pop-up without checking them again.
        ASSERT_TRUE(layer);
        layer->setLayerName(QStringLiteral("FX Layer"));
        tab = layer->fxController();
        ASSERT_TRUE(tab);
        ASSERT_TRUE(tab->assetPopUpItem());
    }

    void TearDown() override
    {
        layer->prepareToBeDeleted();
        // These include seams that single tests set. The lambdas given to showVidFXAssets and
        // saveVidFXChainAsset hold references to locals of the test body, so they must not stay
        // set for the next test.
        LayerFXSeams::showVidFXAssets.reset();
        LayerFXSeams::vidFXChainAssets.reset();
        LayerFXSeams::assetName.reset();
        LayerFXSeams::createObjectArrayFromAssetRef.reset();
        LayerFXSeams::saveVidFXChainAsset.reset();
        LayerFXSeams::pathToOpenProject.reset();
    }

    // The tab's action reads the pop-up's selected item, so the title has to be selected before
    // the action is called.
    void choose(const QString& title)
    {
        tab->assetPopUpItem()->selectItemWithTitle(title, false);
        tab->assetPopUpButtonUsed();
    }

    std::shared_ptr<Layer> layer;
    std::shared_ptr<LayerFXController> tab;
};

TEST_F(EffectTab, EmptyChainPassesTheFrameUnchanged)
{
    // A frame with a null texture is enough: with no effect in the chain, nothing may put a
    // texture in. The second call passes no frame at all and must simply return.
    const auto frame = PLFrame::createWithTexture(nullptr);
    tab->processFrame(frame, nullptr);
    tab->processFrame(nullptr, nullptr);
    EXPECT_EQ(frame->texture(), nullptr);
    EXPECT_EQ(tab->chain()->count(), 0);
    // The cast goes by way of CanvasLayerNode to name the base path on which the two MirxObject
    // pointers are compared.
    EXPECT_EQ(tab->chain()->audioSource(), std::static_pointer_cast<MirxObject>(std::static_pointer_cast<CanvasLayerNode>(layer)));
}

TEST_F(EffectTab, ChoosingAnAssetAppendsItsEffectsAndClearsThePopUp)
{
    // One effect is there beforehand, so the count tells appending from replacing: 1 + 3 = 4,
    // where replacing would give 3.
    tab->chain()->addObject(ObjectChainObject::create<StubEffect>());
    choose(QStringLiteral("Three"));
    EXPECT_EQ(tab->chain()->count(), 4);
    // -1 means no selection. The name outlives the cleared selection and comes from the assetName
    // seam, called with reference 3.
    EXPECT_EQ(tab->assetPopUpItem()->indexOfSelectedItem(), -1);
    EXPECT_EQ(tab->lastFXChainName(), QStringLiteral("asset 3"));

    // An asset without effects changes nothing, and the pop-up keeps its choice.
    choose(QStringLiteral("None"));
    EXPECT_EQ(tab->chain()->count(), 4);
    EXPECT_EQ(tab->assetPopUpItem()->titleOfSelectedItem(), QStringLiteral("None"));
}

TEST_F(EffectTab, PopUpInItsDefaultStateIsLeftOutOfTheSnapshot)
{
    const QVariantMap plain = tab->createSnapshot();
    EXPECT_FALSE(plain.contains(QStringLiteral("fxPopUp")));
    EXPECT_FALSE(plain.contains(QStringLiteral("saveAsset")));

    // Selecting is enough to leave the default state. The action isn't called, so the added key
    // comes from the item and not from a changed chain.
    tab->assetPopUpItem()->selectItemWithTitle(QStringLiteral("None"), false);
    const QVariantMap chosen = tab->createSnapshot();
    ASSERT_TRUE(chosen.contains(QStringLiteral("fxPopUp")));

    // Loading a snapshot without "fxPopUp" resets the pop-up; with it, restores it.
    tab->loadSnapshot(plain);
    EXPECT_TRUE(tab->assetPopUpItem()->defaultState());
    tab->loadSnapshot(chosen);
    EXPECT_EQ(tab->assetPopUpItem()->titleOfSelectedItem(), QStringLiteral("None"));
}

TEST_F(EffectTab, SnapshotSaveLoadSaveKeepsTheChain)
{
    // The whole map is compared after the round trip, so a key lost or added on the way fails the
    // test.
    const QVariantMap chainSnap{{QStringLiteral("itemArray"),
                                 QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("BlurFX")}}}}};
    tab->chain()->loadSnapshot(chainSnap);
    const QVariantMap first = tab->createSnapshot();
    EXPECT_EQ(first.value(QStringLiteral("fxChainSnap")).toMap(), chainSnap);
    // The chain is emptied first, so what is found after the load can only come from the snapshot.
    tab->resetToDefault();
    EXPECT_EQ(tab->chain()->count(), 0);
    tab->loadSnapshot(first);
    EXPECT_EQ(tab->chain()->createSnapshot(), chainSnap);
    EXPECT_EQ(tab->createSnapshot().value(QStringLiteral("fxChainSnap")), first.value(QStringLiteral("fxChainSnap")));

    // Without "RestContent" only the window state is read.
    tab->resetToDefault();
    QVariantMap noContent = first;
    // "fxChainSnap" stays in the map, so the chain that remains empty shows that "RestContent"
    // alone decides whether the content is read.
    noContent.remove(QStringLiteral("RestContent"));
    tab->loadSnapshot(noContent);
    EXPECT_EQ(tab->chain()->count(), 0);
}

TEST_F(EffectTab, RecallingALocalPresetReplacesTheChain)
{
    const auto presets = tab->localPresetItem();
    ASSERT_TRUE(presets);
    const QVariantMap stored{{QStringLiteral("itemArray"),
                              QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("A")}},
                                           QVariantMap{{QStringLiteral("className"), QStringLiteral("B")}}}}};
    tab->chain()->loadSnapshot(stored);
    const auto preset = presets->createNewPreset();
    ASSERT_TRUE(preset);
    // The preset's snapshot is taken while the chain still holds A and B; the chain is emptied
    // only afterwards, so the recall has something to bring back.
    preset->setSnap(presets->createLocalSnapshot());
    const QString name = preset->presetName();

    tab->chain()->loadSnapshot({});
    presets->presetTriggered(preset.get());
    // The recall may finish after presetTriggered has returned, so the test waits for the preset's
    // name before it compares the chain.
    EXPECT_TRUE(PLWaitFor([&] { return tab->lastFXChainName() == name; }));
    EXPECT_EQ(tab->chain()->createSnapshot(), stored);
    EXPECT_TRUE(tab->createSnapshot().contains(QStringLiteral("lclPrsts")));
}

TEST_F(EffectTab, FileAttributeIsTheChainSnapshot)
{
    const auto attrs = tab->fileAttributes();
    ASSERT_EQ(attrs.size(), 1);
    EXPECT_EQ(attrs.first()->attributeKey(), QStringLiteral("FXChain"));
    EXPECT_EQ(attrs.first()->attributeName(), QStringLiteral("FX-Chain"));
    const QVariantMap snap{{QStringLiteral("chainName"), QStringLiteral("from file")}};
    // The key the tab doesn't know must be passed over without harm to the one beside it, and
    // reading it afterwards gives an invalid value.
    tab->loadAttributesFromDictionary({{QStringLiteral("FXChain"), snap}, {QStringLiteral("unknown"), 1}});
    EXPECT_EQ(tab->valueForAttributeKey(QStringLiteral("FXChain")).toMap(), snap);
    EXPECT_FALSE(tab->valueForAttributeKey(QStringLiteral("unknown")).isValid());
    // Two values that must be refused: an invalid one, and a string, which is no map. Neither may
    // be taken for an empty chain, so the earlier snapshot has to survive both.
    tab->setValue(QVariant(), QStringLiteral("FXChain"));
    tab->setValue(QStringLiteral("not a snapshot"), QStringLiteral("FXChain"));
    EXPECT_EQ(tab->valueForAttributeKey(QStringLiteral("FXChain")).toMap(), snap);
}

TEST_F(EffectTab, TitlesAndDescriptions)
{
    // Only the layer was given a name, in SetUp, so these texts also show that the name reaches
    // the tab, the chain and the pop-up.
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("FX Layer FX"));
    EXPECT_EQ(tab->controllerWindowTitle(), QStringLiteral("FX Layer FX"));
    EXPECT_EQ(tab->chain()->uiItemDescription(), QStringLiteral("Layer 'FX Layer' FX Controls"));
    EXPECT_EQ(tab->assetPopUpItem()->uiItemDescription(), QStringLiteral("Layer 'FX Layer' FX Controls, Load Asset"));
}

TEST_F(EffectTab, ShowAndSaveAssetsGoToTheLibrary)
{
    QString shown;
    LayerFXSeams::showVidFXAssets.set([&](const QString& source) { shown = source; });
    tab->showAssetsClicked();
    // The library gets the bare layer name, without the " FX" that the tab title adds.
    EXPECT_EQ(shown, QStringLiteral("FX Layer"));

    // Without a library nothing is saved; with one, the description names layer and project.
    tab->saveAssetButtonUsed();
    QString description;
    LayerFXSeams::pathToOpenProject.set([] { return QStringLiteral("/shows/tonight/Opening.mirx"); });
    LayerFXSeams::saveVidFXChainAsset.set([&](const QString& d, const QVariantMap&) {
        description = d;
        return true;
    });
    tab->saveAssetButtonUsed();
    // What follows "Created on " is left unchecked, so only the two ends are compared. The project
    // path is cut to its file name, Opening.mirx.
    EXPECT_TRUE(description.startsWith(QStringLiteral("Created on ")));
    EXPECT_TRUE(description.endsWith(QStringLiteral("\ron layer: FX Layer in project: Opening.mirx")));
}

TEST_F(EffectTab, TornDownTabPassesNothing)
{
    const auto chain = tab->chain();
    tab->prepareToBeDeleted();
    EXPECT_TRUE(chain->deleted());
    // Before teardown this snapshot would have given the chain a name, so the empty chain snapshot
    // below shows that it was ignored.
    tab->loadSnapshot({{QStringLiteral("RestContent"), true},
                       {QStringLiteral("fxChainSnap"), QVariantMap{{QStringLiteral("chainName"), QStringLiteral("x")}}}});
    EXPECT_TRUE(chain->createSnapshot().isEmpty());
    EXPECT_TRUE(tab->createSnapshot().isEmpty());
    // The items outlive the teardown and the seam still offers three effects, so the count of 0
    // comes from the tab's own refusal.
    choose(QStringLiteral("Three"));
    EXPECT_EQ(chain->count(), 0);
}

TEST(CanvasEffectTab, ShowsTheMainOutputAndHearsTheCanvas)
{
    // This test doesn't use the fixture, so it runs the class set-up itself, before the canvas is
    // made.
    UIItemsSetUp::classSetUp();
    LayerGroupController::initialize();
    const auto canvas = Canvas::create();
    const auto tab = std::dynamic_pointer_cast<LayerFXController>(canvas->fxController());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->layer(), nullptr);
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("Canvas/Main Output FX"));
    EXPECT_EQ(tab->chain()->uiItemDescription(), QStringLiteral("Layer 'Canvas/Main Output' FX Controls"));
    EXPECT_EQ(tab->chain()->audioSource().get(), static_cast<MirxObject*>(canvas.get()));
    QString shown;
    LayerFXSeams::showVidFXAssets.set([&](const QString& source) { shown = source; });
    tab->showAssetsClicked();
    // The source name is shorter than the "Canvas/Main Output" of the title and the descriptions.
    EXPECT_EQ(shown, QStringLiteral("Main Output"));
    // No TearDown follows here, and the lambda refers to the local above, so the seam is reset by
    // hand.
    LayerFXSeams::showVidFXAssets.reset();
    canvas->prepareToBeDeleted();
    EXPECT_TRUE(tab->deleted());
}

} // namespace
