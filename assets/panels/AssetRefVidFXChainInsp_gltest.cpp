// The chain asset inspector over a library of its own: the preview's pixels through the temporary
// chain, the commands' round trips into the asset and the library file, a stored chain that can
// only be partly rebuilt, and the shared preview pane's count.
#include "assets/panels/AssetRefVidFXChainInsp.h"

#include "assets/AssetMgrVidFX.h"
#include "assets/panels/AssetPreviewSource.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "control/routing/PLTapSend.h"
#include "render/fx/panels/FXObjectView.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/tests/FXGLTestSupport.h"
#include "render/fx/tests/FXTestEffects.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QApplication>
#include <QTemporaryDir>

#include <future>

#include <gtest/gtest.h>

namespace {

const QString kGreen = QStringLiteral("#00ff00");

QVariantMap tintItem(const QString& colour)
{
    auto fx = TintFXObject::make(colour);
    QVariantMap item = fx->createSnapshot();
    fx->prepareToBeDeleted();
    return item;
}

QVariantMap chainOf(const QVariantList& items)
{
    return {{QStringLiteral("chainName"), QStringLiteral("Test")}, {QStringLiteral("itemArray"), items}};
}

// The "enableButton" values of a stored chain, in order (-1 for an item without one).
QList<int> enabledFlags(const QVariantMap& snap)
{
    QList<int> out;
    for (const auto& item : snap.value(QStringLiteral("itemArray")).toList()) {
        const QVariantMap b = item.toMap().value(QStringLiteral("enableButton")).toMap();
        out << (b.contains(QStringLiteral("val")) ? int(b.value(QStringLiteral("val")).toBool()) : -1);
    }
    return out;
}

class AssetInspectorGL : public FXGLTest {
protected:
    void SetUp() override
    {
        FXGLTest::SetUp();
        if (HasFatalFailure())
            return;
        TintFXObject::registerClass();
        ASSERT_TRUE(dir.isValid());
        lib.setLibraryPath(dir.filePath(QStringLiteral("Mirx6VidFXChains")));
        lib.loadLib();
        inspector = std::make_shared<AssetRefVidFXChainInspector>();
        inspector->setLibrary(&lib);
    }
    void TearDown() override
    {
        if (inspector)
            inspector->prepareToBeDeleted();
        FXGLTest::TearDown();
    }

    AssetRefVidFXChain::Ptr savedChain(const QVariantList& items)
    {
        const auto a = lib.createNewChain();
        a->setAssetSnapDict(chainOf(items));
        lib.saveLib();
        return a;
    }

    // The stored chain of the asset of that name in the library file.
    QVariantMap fileChain(const QString& name) const
    {
        const QVariantMap file = PLPropertyList::readFile(lib.libraryPath()).toMap();
        for (const auto& entry : file.value(QStringLiteral("rawAssets")).toList())
            if (entry.toMap().value(QStringLiteral("name")).toString() == name)
                return entry.toMap().value(QStringLiteral("assetSnapDict")).toMap();
        return {};
    }

    // One preview pass on a thread of its own; the centre pixel of the picture it stores.
    QRgb previewCentre()
    {
        const auto pane = AssetRefBufferViewInspector::mainInstance();
        pane->drawImage(QImage());
        fxtest::runOnRenderThread([&] { inspector->inspectorRenderCallback(); });
        EXPECT_TRUE(PLWaitFor([&] { return !pane->image().isNull(); }, std::chrono::seconds(5)));
        const QImage img = pane->image().convertToFormat(QImage::Format_ARGB32);
        return img.isNull() ? 0 : img.pixel(img.width() / 2 + 1, img.height() / 2 + 1);
    }

    QTemporaryDir dir;
    AssetMgrVidFX lib;
    std::shared_ptr<AssetRefVidFXChainInspector> inspector;
};

TEST_F(AssetInspectorGL, PreviewShowsTheTemporaryChainAndFollowsAnEdit)
{
    const auto a = savedChain({tintItem(kGreen)});
    inspector->inspectAsset(a);
    const auto chain = inspector->tmpVidFXChain();
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->count(), 1);
    EXPECT_EQ(previewCentre(), qRgb(0, 255, 0));

    // The effect switched off: the checkerboard shows through.
    std::dynamic_pointer_cast<VidFXObject>(chain->objects().constFirst())->enableButton()->setBoolValue(false, true);
    const QRgb off = previewCentre();
    EXPECT_EQ(qRed(off), qBlue(off));
    EXPECT_GE(qRed(off), 200);

    // No asset inspected: nothing is drawn.
    inspector->uninspectAll();
    const auto pane = AssetRefBufferViewInspector::mainInstance();
    fxtest::runOnRenderThread([&] { inspector->inspectorRenderCallback(); });
    EXPECT_TRUE(pane->image().isNull());
}

TEST_F(AssetInspectorGL, ThePreviewRunsOverALayersOutputChosenInTheSourcePopUp)
{
    // A layer's output tap holding a red frame.
    const auto tap = PLTapSend::create(QStringLiteral("Preview Layer"), 2);
    ASSERT_TRUE(tap);
    fxtest::runOnRenderThread([&] {
        QImage red(64, 48, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        tap->setBuffer(CreateTextureFromCGImage(red));
    });
    const auto a = savedChain({});   // an empty chain shows its source as it is
    inspector->inspectAsset(a);
    AssetPreviewSource* source = inspector->previewSource();
    ASSERT_NE(source->popUp(), nullptr);
    EXPECT_EQ(source->sourceName(), QStringLiteral("Checkerboard"));
    const QRgb board = previewCentre();
    EXPECT_EQ(qRed(board), qBlue(board));
    EXPECT_GE(qRed(board), 200);

    // The pop-up lists the layer; choosing it there runs the preview over its frame.
    ASSERT_TRUE(PLWaitFor([&] {
        QApplication::processEvents();
        return source->popUp()->indexOfItemWithTitle(QStringLiteral("Preview Layer")) != PLPopUpButton::NotFound;
    }, std::chrono::seconds(5)));
    source->popUp()->selectItemWithTitle(QStringLiteral("Preview Layer"), true);
    ASSERT_TRUE(PLWaitFor([&] {
        QApplication::processEvents();
        return source->sourceName() == QStringLiteral("Preview Layer");
    }, std::chrono::seconds(5)));
    EXPECT_EQ(previewCentre(), qRgb(255, 0, 0));

    // The layer gone: the checkerboard again, not a stale frame; by name back to the checkerboard.
    tap->prepareToBeDeleted();
    EXPECT_EQ(previewCentre(), board);
    inspector->filePlayerShouldUseSourceNamed(QStringLiteral("Checkerboard"));
    EXPECT_EQ(source->sourceName(), QStringLiteral("Checkerboard"));
    inspector->filePlayerShouldUseSourceNamed(QString());
    EXPECT_EQ(source->sourceName(), QStringLiteral("Checkerboard"));
}

// The effects of the preview work at the pane's size over a canvas-sized layer frame, and at the
// frame's own size over a smaller one; the picture is the pane's size either way. The chain's own
// picture goes to the pane as it is when it is the pane's size and fresh, as a shader effect's
// is: no second pass copies it. One the effect may draw into again, or of another size, is
// copied to fit.
TEST_F(AssetInspectorGL, ThePreviewsEffectsWorkAtTheShownSizeNotTheLayers)
{
    const auto pane = AssetRefBufferViewInspector::mainInstance();
    const QSize shown = pane->shownSize();
    ASSERT_GT(shown.width(), 16);
    ASSERT_GT(shown.height(), 12);
    const auto tap = PLTapSend::create(QStringLiteral("Big Layer"), 2);
    ASSERT_TRUE(tap);
    const auto a = savedChain({tintItem(kGreen)});
    inspector->inspectAsset(a);
    const auto chain = inspector->tmpVidFXChain();
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->count(), 1);
    const auto effect = std::dynamic_pointer_cast<TintFXObject>(chain->objects().constFirst());
    ASSERT_TRUE(effect);
    struct Case {
        QSize frame;   // empty: the checkerboard
        QSize worked;
        bool fresh;
        int copies;    // a pass
    } cases[] = {
        {shown * 4, shown, false, 1},
        {QSize(16, 12), QSize(16, 12), false, 1},
        {shown * 4, shown, true, 0},
        {QSize(16, 12), QSize(16, 12), true, 1},
        {{}, shown, true, 0},
        {{}, shown, false, 1},
    };
    for (const Case& c : cases) {
        effect->freshEachFrame = c.fresh;
        if (c.frame.isEmpty()) {
            inspector->filePlayerShouldUseSourceNamed(QStringLiteral("Checkerboard"));
        } else {
            fxtest::runOnRenderThread([&] {
                QImage red(c.frame, QImage::Format_ARGB32);
                red.fill(QColor(255, 0, 0));
                tap->setBuffer(CreateTextureFromCGImage(red));
            });
            inspector->filePlayerShouldUseSourceNamed(QStringLiteral("Big Layer"));
        }
        const int before = inspector->shownCopies();
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(previewCentre(), qRgb(0, 255, 0)) << c.frame.width() << " " << c.fresh;
            EXPECT_EQ(effect->size(), QSizeF(c.worked)) << c.frame.width() << " " << c.fresh;
            EXPECT_EQ(pane->image().size(), shown) << c.frame.width() << " " << c.fresh;
        }
        EXPECT_EQ(inspector->shownCopies() - before, 3 * c.copies) << c.frame.width() << " " << c.fresh;
    }
    tap->prepareToBeDeleted();
}

// A pass over the picture of the last one, through effects that would draw the same again,
// leaves the pane as it is; anything that could change the picture runs the chain again: a new
// layer frame, another source, an effect switched off, an effect whose output moves by itself,
// the pane cleared by another owner.
TEST_F(AssetInspectorGL, ThePreviewRunsTheChainOnlyWhenItsPictureCouldChange)
{
    const auto pane = AssetRefBufferViewInspector::mainInstance();
    const auto tap = PLTapSend::create(QStringLiteral("Still Layer"), 2);
    ASSERT_TRUE(tap);
    const auto a = savedChain({tintItem(kGreen)});
    inspector->inspectAsset(a);
    const auto chain = inspector->tmpVidFXChain();
    ASSERT_NE(chain, nullptr);
    const auto effect = std::dynamic_pointer_cast<TintFXObject>(chain->objects().constFirst());
    ASSERT_TRUE(effect);
    effect->still = true;
    // One pass, its GPU work and the pane's picture done; how many times it ran the chain.
    const auto pass = [&] {
        const int before = inspector->chainPasses();
        fxtest::runOnRenderThread([&] {
            inspector->inspectorRenderCallback();
            if (auto cb = RenderProperties::global().renderQueue()->commandBuffer()) {
                std::promise<void> drained;
                cb->addCompletedHandler([&drained] { drained.set_value(); });
                cb->commit();
                drained.get_future().wait();
            }
        });
        return inspector->chainPasses() - before;
    };
    const auto layerFrame = [&] {
        fxtest::runOnRenderThread([&] {
            QImage red(64, 48, QImage::Format_ARGB32);
            red.fill(QColor(255, 0, 0));
            auto image = CreateTextureFromCGImage(red);
            PLMTLPool::global()->timestampThis(image);
            tap->setBuffer(image);
        });
    };
    layerFrame();
    struct Step {
        const char* what;
        std::function<void()> change;
        int runs;     // over three passes
        bool tinted;  // the pane shows the effect's green
    } steps[] = {
        {"the checkerboard, first seen", [] {}, 1, true},
        {"nothing changed", [] {}, 0, true},
        {"the effect switched off", [&] { effect->enableButton()->setBoolValue(false, true); }, 1, false},
        {"switched on again", [&] { effect->enableButton()->setBoolValue(true, true); }, 1, true},
        {"the pane cleared by another owner", [&] { pane->drawImage(QImage()); }, 1, true},
        {"a layer's frame chosen",
         [&] { inspector->filePlayerShouldUseSourceNamed(QStringLiteral("Still Layer")); }, 1, true},
        {"the layer's same frame", [] {}, 0, true},
        {"a new frame of the layer", layerFrame, 1, true},
        {"an effect whose output moves", [&] { effect->still = false; }, 3, true},
    };
    for (const Step& step : steps) {
        step.change();
        int runs = 0;
        for (int i = 0; i < 3; ++i)
            runs += pass();
        EXPECT_EQ(runs, step.runs) << step.what;
        const QImage img = pane->image().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull()) << step.what;
        EXPECT_EQ(img.pixel(img.width() / 2, img.height() / 2) == qRgb(0, 255, 0), step.tinted) << step.what;
    }
    tap->prepareToBeDeleted();
}

TEST_F(AssetInspectorGL, ASingleEffectAssetsEffectCanBeNeitherRemovedNorCollapsed)
{
    struct Case {
        qint64 type;
        bool locked;
    };
    const Case cases[] = {{AssetRef::CoreImage, true}, {10, true}, {14, true}, {AssetRef::VidFXChain, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto a = AssetRefVidFXChain::createWithType(c.type);
        a->setName(QStringLiteral("Kind %1").arg(c.type));
        a->setAssetSnapDict(chainOf({tintItem(kGreen)}));
        inspector->inspectAsset(a);
        const auto chain = inspector->tmpVidFXChain();
        ASSERT_TRUE(chain);
        ASSERT_EQ(chain->count(), 1);
        auto* panel = dynamic_cast<FXObjectView*>(ObjectChainObjectView::viewForObject(chain->objects().constFirst().get()));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->deleteSprite(), nullptr);
        ASSERT_NE(panel->expandToggleSprite(), nullptr);
        EXPECT_EQ(panel->deleteSprite()->hidden, c.locked);
        EXPECT_EQ(panel->expandToggleSprite()->hidden, c.locked);
        // A refresh (the panels may be laid out again) keeps them so.
        inspector->refresh();
        EXPECT_EQ(panel->deleteSprite()->hidden, c.locked);
        inspector->uninspectAll();
    }
}

TEST_F(AssetInspectorGL, CommandsStoreOrPutBackTheEditedChain)
{
    enum Command { Save, SaveAs, Revert, Close, SelectOther };
    struct Row {
        Command command;
        QList<int> stored;     // the original's flags afterwards, in memory and in the file
        bool madeChain;        // a new chain holds the edit
        bool stillInspected;   // the original is inspected afterwards
    };
    const Row rows[] = {
        {Save, {0}, false, false},
        {SaveAs, {1}, true, false},
        {Revert, {1}, false, true},
        {Close, {1}, false, false},
        {SelectOther, {0}, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.command));
        const auto a = savedChain({tintItem(kGreen)});
        const auto other = savedChain({});
        const int before = lib.assets().size();
        inspector->inspectAsset(a);
        ASSERT_NE(inspector->tmpVidFXChain(), nullptr);
        std::dynamic_pointer_cast<VidFXObject>(inspector->tmpVidFXChain()->objects().constFirst())
            ->enableButton()->setBoolValue(false, true);
        AssetRefVidFXChain::Ptr made;
        switch (r.command) {
        case Save: inspector->saveButtonUsed(); break;
        case SaveAs: made = inspector->saveAsButtonUsed(); break;
        case Revert: inspector->revertButtonUsed(); break;
        case Close: inspector->closeButtonUsed(); break;
        case SelectOther: inspector->inspectAsset(other); break;
        }
        EXPECT_EQ(enabledFlags(a->assetSnapDict()), r.stored);
        EXPECT_EQ(enabledFlags(fileChain(a->name())), r.stored);
        EXPECT_EQ(lib.assets().size(), before + (r.madeChain ? 1 : 0));
        if (r.madeChain) {
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(made->name().startsWith(QStringLiteral("Chain ")));
            EXPECT_EQ(enabledFlags(made->assetSnapDict()), QList<int>{0});
            EXPECT_EQ(enabledFlags(fileChain(made->name())), QList<int>{0});
            EXPECT_EQ(inspector->inspectedAsset(), made);
        } else {
            EXPECT_EQ(inspector->inspectedAsset() == a, r.stillInspected);
        }
        if (r.stillInspected) {   // inspected again from the stored chain
            EXPECT_EQ(enabledFlags(inspector->tmpVidFXChain()->createSnapshot()), QList<int>{1});
        }
        inspector->uninspectAll();
    }
}

TEST_F(AssetInspectorGL, AnUnchangedInspectionWritesNothing)
{
    const auto a = savedChain({tintItem(kGreen)});
    const QVariantMap stored = a->assetSnapDict();
    QFile::remove(lib.libraryPath());
    inspector->inspectAsset(a);
    inspector->saveButtonUsed();
    EXPECT_EQ(a->assetSnapDict(), stored);
    EXPECT_FALSE(QFile::exists(lib.libraryPath()));
}

TEST_F(AssetInspectorGL, AChainPartlyRebuiltKeepsEveryStoredItem)
{
    const QVariantMap lost{{QStringLiteral("className"), QStringLiteral("NoSuchFXObject")}};
    const auto a = savedChain({tintItem(kGreen), lost, tintItem(QStringLiteral("#0000ff"))});
    PLLogCapture logs;
    inspector->inspectAsset(a);
    ASSERT_NE(inspector->tmpVidFXChain(), nullptr);
    EXPECT_EQ(inspector->tmpVidFXChain()->count(), 2);
    EXPECT_TRUE(inspector->rebuildLostItems());
    EXPECT_TRUE(logs.has("rebuilt 2 of 3 items"));
    EXPECT_TRUE(logs.has("leaving its stored chain alone"));
    EXPECT_EQ(previewCentre(), qRgb(0, 0, 255));   // what could be built runs

    // Neither an edit, a rename nor the end of the inspection writes the short chain back.
    std::dynamic_pointer_cast<VidFXObject>(inspector->tmpVidFXChain()->objects().constFirst())
        ->enableButton()->setBoolValue(false, true);
    inspector->selectedItemNameUsed(QStringLiteral("Kept"));
    EXPECT_EQ(a->name(), QStringLiteral("Kept"));
    inspector->saveButtonUsed();
    EXPECT_FALSE(inspector->rebuildLostItems());
    EXPECT_EQ(a->assetSnapDict().value(QStringLiteral("itemArray")).toList().size(), 3);
    EXPECT_EQ(enabledFlags(fileChain(QStringLiteral("Kept"))), (QList<int>{1, -1, 1}));
}

TEST_F(AssetInspectorGL, ARenameToANameInUseIsRefused)
{
    const auto a = savedChain({});
    const auto b = savedChain({});
    inspector->inspectAsset(a);
    const QString name = a->name();
    for (const QString& taken : {b->name(), QString()}) {
        inspector->selectedItemNameUsed(taken);
        EXPECT_EQ(a->name(), name);
        EXPECT_EQ(inspector->nameField()->text(), name);
    }
}

TEST(AssetPreviewPane, CountsItsOwnersAndClearsThePicture)
{
    const auto pane = std::make_shared<AssetRefBufferViewInspector>();
    const auto owner = std::make_shared<InspectorObject>();
    enum Op { One, Too, Less, All, Null };
    struct Row {
        QList<Op> ops;
        int count;
    };
    const Row rows[] = {
        {{Too, Too}, 2},
        {{Too, Too, Less}, 1},
        {{Too, Too, Less, Less}, 0},
        {{Less}, 0},
        {{Too, Too, One}, 1},
        {{Too, All}, 0},
        {{Too, Null}, 1},
    };
    for (const auto& r : rows) {
        pane->uninspectAll();
        for (Op op : r.ops) {
            pane->drawImage(QImage(4, 4, QImage::Format_ARGB32));
            switch (op) {
            case One: pane->inspectThisObject(owner); break;
            case Too: pane->inspectThisObjectToo(owner); break;
            case Less: pane->uninspectThisObject(owner); break;
            case All: pane->uninspectAll(); break;
            case Null: pane->inspectThisObject(nullptr); break;
            }
            // Every change clears the picture; a null object changes nothing.
            EXPECT_EQ(pane->image().isNull(), op != Null);
        }
        EXPECT_EQ(pane->inspectedItemCount(), r.count);
        EXPECT_TRUE(pane->needsRefresh());
    }
}

} // namespace

namespace {

TEST_F(AssetInspectorGL, ARescanMovesTheInspectionToTheNewObjectWithItsEdits)
{
    const auto a = savedChain({tintItem(kGreen)});
    const QString name = a->name();
    inspector->inspectAsset(a);
    std::dynamic_pointer_cast<VidFXObject>(inspector->tmpVidFXChain()->objects().constFirst())
        ->enableButton()->setBoolValue(false, true);
    lib.loadAssets();   // every entry made again from the file
    const auto again = std::dynamic_pointer_cast<AssetRefVidFXChain>(lib.assetWithName(name));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, a);
    inspector->inspectAsset(again);
    EXPECT_EQ(inspector->inspectedAsset(), again);
    inspector->saveButtonUsed();
    EXPECT_EQ(enabledFlags(again->assetSnapDict()), QList<int>{0});
    EXPECT_EQ(enabledFlags(fileChain(name)), QList<int>{0});
}

} // namespace

namespace {

TEST_F(AssetInspectorGL, FieldsFollowTheAssetsKind)
{
    struct Row {
        qint64 type;
        bool deletable;
        bool pathShown;
        bool unavailable;
    };
    const Row rows[] = {
        {AssetRef::VidFXChain, true, false, false},
        {AssetRef::ISF, false, true, false},
        {AssetRef::CoreImage, false, false, false},
        {AssetRef::Vuo, false, true, true},
        {AssetRef::TouchDesigner, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.type));
        auto a = AssetRefVidFXChain::createWithType(r.type);
        a->setName(QStringLiteral("Kind %1").arg(r.type));
        a->setDeletable(r.deletable);
        a->setResourceName(QDir::homePath() + QStringLiteral("/fx/thing"));
        inspector->inspectAsset(a);
        EXPECT_EQ(inspector->nameField()->text(), a->name());
        EXPECT_EQ(inspector->nameField()->isReadOnly(), !r.deletable);
        EXPECT_EQ(inspector->descriptionField()->text(), QStringLiteral("<No Description>"));
        EXPECT_EQ(!inspector->pathField()->isHidden(), r.pathShown);
        if (r.pathShown) {
            EXPECT_EQ(inspector->pathField()->text(), QStringLiteral("~/fx/thing"));
        }
        EXPECT_EQ(!inspector->unavailableLabel()->isHidden(), r.unavailable);
        inspector->uninspectAll();
    }
}

} // namespace
