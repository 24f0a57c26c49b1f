// What the launched program inspects, the application's uninspect steps let go of, as an open and a
// new project do: each inspectable class's step is in the uninspect registry from start-up.
#include "app/outputs/tests/OutputsTestSupport.h"
#include "shell/AppController.h"
#include "shell/tests/ShellTestSupport.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "project/ProjectFileManager.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }

// Takes the source controller of the first live layer that has one, in the order liveLayers gives
// them. Null means no layer has one yet, which the readiness check below reads as "keep waiting".
std::shared_ptr<LayerSrcController> firstSourceTab()
{
    for (const auto& layer : Layer::liveLayers())
        if (const auto tab = layer->srcController())
            return tab;
    return nullptr;
}

} // namespace

// Crosses two tables: inspectors says how to show an object of each kind and read back what is
// shown, steps says what to run and which kinds must then let go. One launched program serves all
// the steps, so each starts from the state the one before it left.
TEST(LaunchedProgramInspection, TheUninspectStepsCloseThePresetReceiverPluginAndLayerInspectors)
{
    // Declared ahead of the launch so that it is destroyed after it: QTemporaryDir deletes its
    // folder, and the saved show in it, when it goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These defaults are written before the launch is constructed, so the program starts with its
    // user and recording paths inside the temporary folder.
    standard().setObject(dir.path() + QStringLiteral("/user/"), QStringLiteral("UserPath"));
    standard().setObject(dir.path() + QStringLiteral("/rec/"), QStringLiteral("PLCaptureDefaultDestination"));
    standard().setInteger(0, QStringLiteral("showStartingPointWindow"));
    // Any alert during the run counts as a failure. ADD_FAILURE doesn't stop the test, so the
    // caller still gets an answer, a default-constructed one, and the run goes on.
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest& r) -> PLAlertAnswer {
        ADD_FAILURE() << "alert: " << qPrintable(r.title) << " " << qPrintable(r.message);
        return {};
    });
    {
        // The inner block ends the launched program's life before the outputs are unloaded at the
        // bottom of the test.
        shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"));
        AppController& controller = launch.controller();
        ASSERT_TRUE(launch.finishLaunching());
        ASSERT_TRUE(PLWaitFor([&] { return controller.finishedLaunching(); }));
        // The new project's plugins are made once the event loop runs; an open makes them anew.
        const auto projectReady = [] { return !ProjPlugins::mainInstance()->plugins().isEmpty() && firstSourceTab(); };
        ASSERT_TRUE(PLWaitFor(projectReady));
        // Every class the uninspect family names has its step in the registry once launched
        // (Blackmagic and NDI inputs have no panel on this system; file elements register with
        // the first one made).
        for (const char* cls :
             {"SliderUIObject", "ButtonUIObject", "PopUpButtonUIObject", "LocalPresetUIObject", "ColorWheel", "ColorUI",
              "StringElementTextField", "MultiButtonGroup", "MultiSliderGroup", "BoolNodeReceiver", "FloatNodeReceiver",
              "StringNodeReceiver", "ColorNodeReceiver", "PLWaveform", "CompositeeQuadVertex", "CSExpression", "MIDISender",
              "OSCSender", "DMXSender", "CSPositionElement", "PLFile", "PLMediaPage",
              "AssetRefNumFXChain", "AssetRefCompMode", "AssetRefVidFXChain", "AssetRefTXTIMG", "UIBuilder",
              "LayerSrcController", "LayerGroupController", "LayerFXController", "CompositeeController",
              "AssetRefBufferViewInspector", "CaptureInputController", "WindowInputController", "DisplayInputController",
              "PLMasterPreset", "NumFXChain", "PLPlugin"})
            EXPECT_TRUE(ApplicationSeams::uninspectAll.isSet(QString::fromLatin1(cls))) << cls << " has no uninspect step";
        ProjectFileManager* manager = ProjectFileManager::mainInstance();
        // Saved up front because the "an open" step needs a project file on disk to read.
        const QString show = dir.path() + QStringLiteral("/show.mirx6");
        ASSERT_TRUE(manager->_saveProject(show));

        // Found again before each inspection: an open or a new project makes them anew.
        const auto receiver = BoolNodeReceiver::createWithSrc(QStringLiteral("/e2e/inspected"), true);
        // The receiver is held by the test for its whole length, so its inspect function can show
        // the same object each time. The other three are looked up inside their lambdas.
        const struct {
            const char* what;
            std::function<void()> inspect;
            // The void pointer erases the type, so four unrelated classes fit one table. Only
            // identity is compared, never content.
            std::function<std::shared_ptr<const void>()> inspected;   // the first object it shows
        } inspectors[] = {
            {"preset",
             [] {
                 const auto presets = ProjPresets::mainInstance();
                 // With an empty list, value(0) would hand the inspector a null, so a preset
                 // update is asked for first.
                 if (presets->presets().isEmpty())
                     presets->updateSelectedPreset(false);
                 PLMasterPreset::inspectThisObject(presets->presets().value(0));
             },
             [] { return std::shared_ptr<const void>(PLMasterPreset::firstInspectedObject()); }},
            {"receiver", [&] { BoolNodeReceiver::inspectThisObject(receiver); },
             [] { return std::shared_ptr<const void>(BoolNodeReceiver::firstInspectedObject()); }},
            {"plugin", [] { PLPlugin::inspectThisObject(ProjPlugins::mainInstance()->plugins().value(0)); },
             [] { return std::shared_ptr<const void>(PLPlugin::firstInspectedObject()); }},
            {"layer", [] { LayerSrcController::inspectThisObject(firstSourceTab()); },
             [] { return std::shared_ptr<const void>(LayerSrcController::firstInspectedObject()); }},
        };
        // Each step of the application's uninspect family, and the inspectors it must close.
        const struct {
            const char* what;
            std::function<void()> run;
            // These must match the what strings of the inspectors table letter for letter: a name
            // that matches none is skipped without a failure.
            QStringList closes;
        } steps[] = {
            {"uninspectPresets", [] { TheApplication::uninspectPresets(); }, {"preset"}},
            {"uninspectLowLevelUIItems", [] { TheApplication::uninspectLowLevelUIItems(); }, {"receiver"}},
            {"uninspectPlugins", [] { TheApplication::uninspectPlugins(); }, {"plugin"}},
            {"uninspectLayers", [] { TheApplication::uninspectLayers(); }, {"layer"}},
            {"the uninspect step of an open and a new project", [] { TheApplication::uninspectFuckingEverything(); },
             {"preset", "receiver", "plugin", "layer"}},
            {"an open", [&] { manager->openPath(show); }, {"preset", "receiver", "plugin", "layer"}},
            {"a new project", [&] { manager->newProject(); }, {"preset", "receiver", "plugin", "layer"}},
        };
        for (const auto& step : steps) {
            // Waited for before every step, since an open or a new project replaces the plugins
            // and layers, and the new ones appear only once the event loop has run.
            ASSERT_TRUE(PLWaitFor(projectReady)) << "the project's plugins and layers before " << step.what;
            // Holds strong references on purpose. Were an old object freed, a new one could be
            // given the same address, and the comparison below would take it for the old one still
            // being shown. Entry n belongs to inspectors[n].
            QList<std::shared_ptr<const void>> before;
            for (const auto& i : inspectors) {
                i.inspect();
                before.append(i.inspected());
                // Proves the inspection took effect. With a null here, an inspector that never
                // opened could not be told from one that was closed.
                ASSERT_TRUE(before.last()) << "the " << i.what << " before " << step.what;
            }
            step.run();
            // A new project may inspect its own new layer: what was shown before is let go.
            for (qsizetype n = 0; n < before.size(); ++n) {
                // Only the listed kinds are checked. For uninspectPlugins that is n = 2, "plugin";
                // the preset, receiver and layer inspectors may stay open or close without
                // affecting the result.
                if (step.closes.contains(QLatin1String(inspectors[n].what))) {
                    // Passes when nothing is shown any more and also when a different object is
                    // shown; it fails only if the very same object remains.
                    EXPECT_NE(inspectors[n].inspected(), before[n])
                        << "the " << inspectors[n].what << " inspector stays open through " << step.what;
                }
            }
        }
    }
    outputstest::unloadOutputs();
    // The responder belongs to the whole process, so it is taken out here to keep it from failing
    // other tests run after this one.
    PLFoundationSeams::alertResponder.reset();
}
