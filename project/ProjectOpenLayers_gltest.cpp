// An open over a workspace that has layers, with the application's layer list and presets: the
// starting preset's restore takes the layers it names in place and drops the rest; a preset that
// does not restore layers leaves none of the old project's.
#include "project/ProjectFileManager.h"
#include "project/ProjectParts.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "project/presets/ProjPresets.h"
#include "render/layers/Layer.h"
#include "render/layers/LayersSetUp.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList layerNames(Canvas* canvas)
{
    QStringList out;
    for (const auto& node : canvas->layerArray()->lockCreateArrayCopy())
        out << node->layerName();
    return out;
}

std::shared_ptr<Layer> layerNamed(Canvas* canvas, const QString& name)
{
    return std::dynamic_pointer_cast<Layer>(canvas->findLayerNamed(name));
}

double opacityOf(Canvas* canvas, const QString& name)
{
    const auto layer = layerNamed(canvas, name);
    return layer ? layer->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble() : -1.0;
}

} // namespace

TEST(ProjectOpenLayers, TheStartingPresetTakesTheLayersItNamesInPlaceAndDropsTheRest)
{
    DragTabViewController::classSetUp();
    UIItemsSetUp::classSetUp();
    LayersSetUp::initialize();
    Canvas::initialize();
    setUpLayerPanels();
    Canvas* canvas = Canvas::mainCanvas();
    ASSERT_NE(canvas, nullptr);
    const auto layers = ProjLayers::makeMainInstance();
    const auto presets = ProjPresets::mainInstance();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    defaults.setBool(true, QStringLiteral("triggerPresetOnOpen"));
    ProjectFileManager manager(&defaults);
    const ProjectFileManager::Parts app = ProjectParts::application();
    ProjectFileManager::Parts parts;
    parts.presetsNewProject = app.presetsNewProject;
    parts.layersNewProject = app.layersNewProject;
    parts.layersNewProjectKeepingLayers = app.layersNewProjectKeepingLayers;
    parts.clearTriggeredPreset = app.clearTriggeredPreset;
    parts.triggerFirstPreset = app.triggerFirstPreset;
    parts.presetsSnapshot = app.presetsSnapshot;
    parts.loadPresets = app.loadPresets;
    parts.presetExists = app.presetExists;
    parts.triggerPresetNamed = app.triggerPresetNamed;
    parts.startingPresetRebuildsLayers = app.startingPresetRebuildsLayers;
    manager.setParts(parts);
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest& r) -> PLAlertAnswer {
        ADD_FAILURE() << "alert: " << qPrintable(r.title) << " " << qPrintable(r.message);
        return {};
    });
    const auto restored = [&] {
        return PLWaitFor([&] { return !presets->presetToTrigger() && !presets->restoringPreset(); }, 20s);
    };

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
        manager.newProject();
        canvas->deleteAllLayers();
        layers->setRestoreLayers(c.restoreLayers);
        layers->createLayer(false);
        layers->createLayer(false);
        ASSERT_EQ(layerNames(canvas), (QStringList{QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}));
        layerNamed(canvas, QStringLiteral("Layer 1"))->setValue(0.25, QStringLiteral("compOpacity"));
        presets->createNewPreset(false);
        const QString file = dir.filePath(QStringLiteral("show.mirx6"));
        ASSERT_TRUE(manager._saveProject(file));

        // The workspace moves on: another value, and a layer the file does not hold.
        const std::weak_ptr<Layer> first = layerNamed(canvas, QStringLiteral("Layer 1"));
        first.lock()->setValue(0.75, QStringLiteral("compOpacity"));
        layers->createLayer(false);
        ASSERT_EQ(layerNames(canvas).size(), 3);
        layers->setRestoreLayers(true);

        manager.openPath(file);
        ASSERT_TRUE(restored());
        EXPECT_EQ(layerNames(canvas), c.after);
        if (c.restoreLayers) {
            EXPECT_EQ(layerNamed(canvas, QStringLiteral("Layer 1")), first.lock());
            EXPECT_DOUBLE_EQ(opacityOf(canvas, QStringLiteral("Layer 1")), 0.25);
        }
    }

    PLFoundationSeams::alertResponder.reset();
    manager.newProject();
    canvas->deleteAllLayers();
    ProjPresets::_resetForTests();
    ProjLayers::_resetForTests();
    QCoreApplication::processEvents();
}
