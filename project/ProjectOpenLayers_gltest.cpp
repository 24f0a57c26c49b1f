// An open over a workspace that has layers, with the application's layer list and presets: the
// starting preset's restore takes the layers it names in place and drops the rest; a preset that
// does not restore layers, or a restore run before the starting one, leaves none of the old
// project's, and a kept layer ends as a new layer would.
#include "project/ProjectFileManager.h"
#include "project/ProjectParts.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "render/layers/Layer.h"
#include "render/layers/LayersSetUp.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The names come back in the order of the canvas's layer array, so comparing them with a literal
// list checks the order as well as which layers exist.
QStringList layerNames(Canvas* canvas)
{
    QStringList out;
    for (const auto& node : canvas->layerArray()->lockCreateArrayCopy())
        out << node->layerName();
    return out;
}

// Null both when the canvas finds no such name and when the node found is not a Layer. Tests that
// dereference the result directly do so after a check that the name is there.
std::shared_ptr<Layer> layerNamed(Canvas* canvas, const QString& name)
{
    return std::dynamic_pointer_cast<Layer>(canvas->findLayerNamed(name));
}

// A missing layer reads as -1.0, which no test sets, so it fails a comparison with 0.25 instead of
// crashing. A check that the value differs from 0.75 would pass on -1.0, hence the layer names are
// compared before it.
double opacityOf(Canvas* canvas, const QString& name)
{
    const auto layer = layerNamed(canvas, name);
    return layer ? layer->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble() : -1.0;
}

// Two missing layers would both give an empty map and compare equal, so the tests check the layer
// names before they compare snapshots.
QVariantMap snapshotOf(Canvas* canvas, const QString& name)
{
    const auto layer = layerNamed(canvas, name);
    return layer ? layer->createSnapshot() : QVariantMap();
}

// Wires a manager of its own to the process-wide canvas, layer list and presets. That state
// outlives a single test, so SetUp fetches it and TearDown empties and resets it.
class ProjectOpenLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        LayersSetUp::initialize();
        Canvas::initialize();
        setUpLayerPanels();
        canvas = Canvas::mainCanvas();
        ASSERT_NE(canvas, nullptr);
        layers = ProjLayers::makeMainInstance();
        presets = ProjPresets::mainInstance();
        ASSERT_TRUE(dir.isValid());
        // The settings file lives in the temporary directory, so the test works on settings of its
        // own, and the file goes when the directory does.
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("Defaults.plist")));
        defaults->setBool(true, QStringLiteral("triggerPresetOnOpen"));
        manager = std::make_unique<ProjectFileManager>(defaults.get());
        // Only the preset and layer entries are copied from the application's set. The others stay
        // empty functions in the set handed to the manager, so nothing here supplies it with
        // panels, media loading, plugins or pages. A new preset or layer entry that an open
        // depends on has to be copied here too.
        const ProjectFileManager::Parts app = ProjectParts::application();
        ProjectFileManager::Parts parts;
        parts.presetsNewProject = app.presetsNewProject;
        parts.layersNewProject = app.layersNewProject;
        parts.layersNewProjectKeepingLayers = app.layersNewProjectKeepingLayers;
        parts.layersAwaitStartingRestore = app.layersAwaitStartingRestore;
        parts.clearTriggeredPreset = app.clearTriggeredPreset;
        parts.triggerFirstPreset = app.triggerFirstPreset;
        parts.presetsSnapshot = app.presetsSnapshot;
        parts.loadPresets = app.loadPresets;
        parts.presetExists = app.presetExists;
        parts.triggerPresetNamed = app.triggerPresetNamed;
        parts.startingPresetRebuildsLayers = app.startingPresetRebuildsLayers;
        manager->setParts(parts);
        // An alert raised through this seam fails the test with its title and message, and a
        // default answer is returned. The failure is not fatal, so the rest of the test still
        // runs.
        PLFoundationSeams::alertResponder.set([](const PLAlertRequest& r) -> PLAlertAnswer {
            ADD_FAILURE() << "alert: " << qPrintable(r.title) << " " << qPrintable(r.message);
            return {};
        });
    }

    void TearDown() override
    {
        // Comes first, so an alert raised by the clean-up below no longer reaches the failing
        // responder.
        PLFoundationSeams::alertResponder.reset();
        manager->newProject();
        canvas->deleteAllLayers();
        // The fixture's own references go before the singletons are reset; otherwise these shared
        // pointers would keep the old instances alive past the reset.
        manager.reset();
        presets.reset();
        layers.reset();
        ProjPresets::_resetForTests();
        ProjLayers::_resetForTests();
        // Runs the events already posted by the clean-up now, so they do not arrive in the middle
        // of the next test.
        QCoreApplication::processEvents();
    }

    // Both conditions are needed: a preset may have left the queue while its restore is still
    // running. Tests assert on the result, since after a timeout the layers would be read half-way
    // through a restore.
    bool restored() const
    {
        return PLWaitFor([&] { return !presets->presetToTrigger() && !presets->restoringPreset(); }, 20s);
    }

    // A fresh workspace with the named layers, in order.
    void startWith(const QStringList& names)
    {
        manager->newProject();
        canvas->deleteAllLayers();
        // A new layer gets a default name, and only a name outside the list is replaced. For
        // {"Layer 1", "Stray"} the first layer keeps "Layer 1", and the second arrives as "Layer
        // 2" and becomes "Stray". A default name in the list must therefore stand at the position
        // where creation produces it.
        for (const QString& name : names) {
            layers->createLayer(false);
            const auto all = canvas->layerArray()->lockCreateArrayCopy();
            ASSERT_FALSE(all.isEmpty());
            for (const auto& node : all)
                if (!names.contains(node->layerName()))
                    if (const auto layer = std::dynamic_pointer_cast<Layer>(node))
                        layer->setLayerName(name);
        }
        ASSERT_EQ(layerNames(canvas).size(), names.size());
    }

    // Not owned: the canvas belongs to the process, so TearDown deletes its layers but not the
    // canvas.
    Canvas* canvas = nullptr;
    std::shared_ptr<ProjLayers> layers;
    std::shared_ptr<ProjPresets> presets;
    QTemporaryDir dir;
    // Declared before the manager, which is given the raw pointer, so the settings are destroyed
    // after it.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ProjectFileManager> manager;
};

} // namespace

TEST_F(ProjectOpenLayers, TheStartingPresetTakesTheLayersItNamesInPlaceAndDropsTheRest)
{
    struct Case {
        const char* name;
        bool restoreLayers;
        QStringList after;   // the layers once the starting preset is restored
    };
    const Case cases[] = {
        {"a preset that restores layers", true, {QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}},
        {"a preset that leaves the layers", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, because the layers and presets of the case before are
        // still in the shared instances.
        manager->newProject();
        canvas->deleteAllLayers();
        // Set before the preset is made, because the preset stores this flag in its layers
        // snapshot, where startingPresetRebuildsLayers later reads it.
        layers->setRestoreLayers(c.restoreLayers);
        layers->createLayer(false);
        layers->createLayer(false);
        ASSERT_EQ(layerNames(canvas), (QStringList{QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}));
        layerNamed(canvas, QStringLiteral("Layer 1"))->setValue(0.25, QStringLiteral("compOpacity"));
        presets->createNewPreset(false);
        const QString file = dir.filePath(QStringLiteral("show.mirx6"));
        ASSERT_TRUE(manager->_saveProject(file));

        // The workspace moves on: another value, and a layer the file does not hold.
        const std::weak_ptr<Layer> first = layerNamed(canvas, QStringLiteral("Layer 1"));
        // Changed after the save, so an opacity of 0.25 at the end can only have come from the
        // file.
        first.lock()->setValue(0.75, QStringLiteral("compOpacity"));
        layers->createLayer(false);
        ASSERT_EQ(layerNames(canvas).size(), 3);
        // The live flag is on in both cases, so a difference in the outcome comes from the flag
        // saved in the preset.
        layers->setRestoreLayers(true);

        manager->openPath(file);
        ASSERT_TRUE(restored());
        EXPECT_EQ(layerNames(canvas), c.after);
        if (c.restoreLayers) {
            // Compares the objects, not just the names. The reference is weak, so a layer that was
            // deleted and made again would lock to null and fail here.
            EXPECT_EQ(layerNamed(canvas, QStringLiteral("Layer 1")), first.lock());
            EXPECT_DOUBLE_EQ(opacityOf(canvas, QStringLiteral("Layer 1")), 0.25);
        }
    }
}

TEST_F(ProjectOpenLayers, ARestoreBeforeTheStartingOneLeavesNoneOfThePreviousProjectsLayers)
{
    // The file: a first preset that restores its layers (the starting one) and a second that
    // restores none.
    startWith({QStringLiteral("Layer 1"), QStringLiteral("Layer 2")});
    // The flag is switched between the two presets: the first is stored with layer restoring on,
    // the second with it off.
    layers->setRestoreLayers(true);
    presets->createNewPreset(false);
    layers->setRestoreLayers(false);
    presets->createNewPreset(false);
    ASSERT_EQ(presets->presets().size(), 2);
    const QString second = presets->presets().last()->presetName();
    const QString file = dir.filePath(QStringLiteral("two.mirx6"));
    ASSERT_TRUE(manager->_saveProject(file));
    layers->setRestoreLayers(true);

    struct Case {
        const char* name;
        std::function<void()> inBetween;   // run in the open's own turn, before its queued restore
    };
    const Case cases[] = {
        {"the preset without layers restored at once",
         [&] { presets->_actuallyTriggerPreset(presets->findPresetWithName(second)); }},
        {"a workspace snapshot without layers",
         [&] { presets->triggerWorkspaceSnapshot(QVariantMap{{QStringLiteral("lastPresetName"), second}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case ends with no layers, so each pass adds one; otherwise there would be
        // nothing of the previous project to drop.
        layers->createLayer(false);
        ASSERT_FALSE(layerNames(canvas).isEmpty());
        // Returns with the starting restore still queued. No events run before inBetween, which
        // therefore gets in ahead of it.
        manager->openPath(file);
        c.inBetween();
        ASSERT_TRUE(restored());
        QCoreApplication::processEvents();
        // The starting preset holds Layer 1 and Layer 2, so an empty list also shows that its
        // restore did not follow and bring them in.
        EXPECT_EQ(layerNames(canvas), QStringList{});
    }
}

TEST_F(ProjectOpenLayers, AKeptLayerEndsAsTheSnapshotWouldMakeANewOne)
{
    // The file's snapshot: Layer 1 whole, Layer 2 without its compositing tab.
    startWith({QStringLiteral("Layer 1"), QStringLiteral("Layer 2")});
    layerNamed(canvas, QStringLiteral("Layer 1"))->setValue(0.25, QStringLiteral("compOpacity"));
    layerNamed(canvas, QStringLiteral("Layer 2"))->setValue(0.5, QStringLiteral("compOpacity"));
    layers->setRestoreLayers(true);
    QVariantMap snapshot = layers->createSnapshot();
    QVariantList entries = snapshot.value(QStringLiteral("lyrs")).toList();
    // Proves that the key was there to remove. Without it, a renamed key would leave Layer 2 whole
    // and the test would pass without testing a partial entry.
    bool trimmed = false;
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        if (entry.value(QStringLiteral("name")).toString() == QLatin1String("Layer 2"))
            trimmed = entry.remove(QStringLiteral("CmpCtrlr")) > 0;
        // toMap gave a copy, so the trimmed entry has to be written back into the list, and the
        // list into the snapshot below.
        value = entry;
    }
    ASSERT_TRUE(trimmed);
    snapshot.insert(QStringLiteral("lyrs"), entries);

    // The road that deletes every layer first.
    layers->newProject();
    layers->loadSnapshot(snapshot);
    ASSERT_EQ(layerNames(canvas), (QStringList{QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}));
    // The reference for both cases: what the snapshot makes of layers that had no earlier values.
    const QVariantMap wantFirst = snapshotOf(canvas, QStringLiteral("Layer 1"));
    const QVariantMap wantSecond = snapshotOf(canvas, QStringLiteral("Layer 2"));

    struct Case {
        const char* name;
        QStringList before;   // the previous project's layers
    };
    const Case cases[] = {
        {"both names there with other values", {QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}},
        {"a layer of another name", {QStringLiteral("Layer 1"), QStringLiteral("Stray")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith(c.before);
        for (const QString& name : c.before)
            layerNamed(canvas, name)->setValue(0.75, QStringLiteral("compOpacity"));
        const std::weak_ptr<Layer> first = layerNamed(canvas, QStringLiteral("Layer 1"));
        // Leaves the old layers standing; loadSnapshot then decides which to reuse. In the second
        // case Stray has to go and Layer 2 has to be made.
        layers->newProjectKeepingLayers();
        layers->loadSnapshot(snapshot);
        EXPECT_EQ(layerNames(canvas), (QStringList{QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}));
        // Identity is asked of Layer 1 only. Layer 2's entry lacks a part, so just its final state
        // is checked, not whether the object was kept.
        EXPECT_EQ(layerNamed(canvas, QStringLiteral("Layer 1")), first.lock()) << "a layer the snapshot sets whole is reused";
        EXPECT_EQ(snapshotOf(canvas, QStringLiteral("Layer 1")), wantFirst);
        EXPECT_EQ(snapshotOf(canvas, QStringLiteral("Layer 2")), wantSecond);
        // 0.75 is the previous project's value; finding it here would mean that a setting absent
        // from the snapshot had leaked through.
        EXPECT_NE(opacityOf(canvas, QStringLiteral("Layer 2")), 0.75);
    }
}
