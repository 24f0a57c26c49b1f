#include "shell/ShellWiring.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasSeams.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/OutputSeams.h"
#include "app/panels/AppPanelsSetUp.h"
#include "app/services/TheApplication.h"
#include "assets/AssetMgrVidFX.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "audio/PLAudioDeviceTapController.h"
#include "audio/PLAudioBandLevelsInput.h"
#include "audio/panels/PLAudioInputPopUps.h"
#include "browser/BrowserSeams.h"
#include "browser/MediaBrowser.h"
#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/BrowserModelsSeams.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/inspectors/MediaPageInsp.h"
#include "browser/files/FileBrowser.h"
#include "browser/inspectors/FileInsp.h"
#include "browser/inspectors/FilesTab.h"
#include "hosts/PLGeneratorSourceFolders.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/players/MediaPlayerReceiver.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/stretch/PLAudioStretchRendererBuilder.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLAlertBox.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "plugins/core/kinds/CommDisplay.h"
#include "plugins/core/kinds/Performance.h"
#include "plugins/core/kinds/StickyPlugin.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/hosting/PLQCPlugin.h"
#include "plugins/core/hosting/PLTDPlugin.h"
#include "plugins/core/hosting/PLVuoPlugin.h"
#include "plugins/core/statesender/panels/MBStateSenderInsp.h"
#include "plugins/oscquery/OSCQueryBrowserDrops.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNumFXCurve.h"
#include "project/conversion/ConversionSeams.h"
#include "control/routing/RoutingSeams.h"
#include "project/ProjectFileManager.h"
#include "project/presets/panels/ProjPresetsTab.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/relink/FileRelinkingController.h"
#include "render/fx/VidFXSetUp.h"
#include "render/fx/panels/NumFXChainInsp.h"
#include "render/fx/panels/VidFXPanelsSetUp.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/LayerFXSeams.h"
#include "render/layers/LayerSeams.h"
#include "shell/AppController.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/WorkspaceLayoutHost.h"
#include "ui/workspace/windows/WindowLayout.h"
#include "ui/builder/UIBuilderSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/workspace/InspWorkspace.h"

#include <mutex>

namespace ShellWiring {

namespace {
// Constant-initialized, so that a setter running among the static initializers finds it ready.
void (*endToEndHooks)() = nullptr;
} // namespace

void setEndToEndHooks(void (*hooks)())
{
    endToEndHooks = hooks;
}

void applyEndToEndHooks()
{
    if (endToEndHooks)
        endToEndHooks();
}

// Every inspection but the files', before the Files tab takes over the workspace inspector.
static void uninspectAllButFiles()
{
    TheApplication::uninspectAssets();
    TheApplication::uninspectLayers();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPlugins();
    TheApplication::uninspectPresets();
}

void setSeams()
{
    // Background notices and the shader warm-up sheet get their windows.
    setUpAppPanels();
    // Movie files keep a preloaded holder of their own (opened on their asset).
    MediaLibrarySeams::makeMoviePlayerHolder.set(
        []() -> std::shared_ptr<PLPreloadedMovieHolder> { return PLMoviePlayerHolder::create(); });
    // Every listed audio input offers its waveform and spectrum taps.
    PLAudioDeviceTapController::installDeviceTapsSeam();
    // The builder's audio-spectrum elements capture through the audio devices.
    PLAudioBandLevelsInput::installSeams();
    PLAudioInputPopUps::installSeams();
    // Movie audio keeps its pitch in the time-stretch pitch modes.
    PLAudioStretchRendererBuilder::install();
    // Clips of live sources start with the players' default audio source.
    MediaLibrarySeams::defaultAudioSourceValue.set([] { return MediaPlayerReceiver::defaultAudioSourceValue(); });

    // An output view that shows the main output while the canvas pass is off blends the layers
    // itself, with the layers' blend pass.
    Compositor::installAsWindowCompositor();
    // The mouse over an output window goes to the canvas's layout editor while it shows its handles.
    OutputSeams::layoutEditorMouse.set([](const std::shared_ptr<LayerGroupSpriteManager>& editor,
                                          OutputSeams::LayoutEditorMouse what, const QPointF& point,
                                          quint64 modifiers) {
        using M = OutputSeams::LayoutEditorMouse;
        if (!editor)
            return false;
        switch (what) {
        case M::Over: editor->updateMouseoverQuadNameWithPoint(point); return true;
        case M::Exit: editor->updateMouseoverQuadForExit(); return true;
        case M::Down: return editor->localMouseDown(point, modifiers);
        case M::RightDown: return editor->localRightMouseDown(point, modifiers);
        case M::Dragged: editor->localMouseDragged(point); return true;
        case M::Up: editor->localMouseUp(point); return true;
        case M::RightUp: editor->localRightMouseUp(point); return true;
        case M::BgSpriteAction: editor->bgSpriteAction(editor->bgSprite()); return true;
        }
        return true;
    });
    // The threaded sprite views draw on their own thread after every canvas upkeep.
    ThreadedSpriteDrawPass::setUp();
    CanvasSeams::spriteViewDraw.set([] { ThreadedSpriteDrawPass::performDrawOnDedicatedThread(); });
    // The composition-hosting plugins render after the layers' upkeep (nothing without a runtime).
    CanvasSeams::renderQCPlugins.set([] { PLQCPlugin::renderAllQCPlugins(); });
    CanvasSeams::renderVuoPlugins.set([] { PLVuoPlugin::renderAllVuoPlugins(); });
    CanvasSeams::renderTDPlugins.set([] { PLTDPlugin::renderAllTDPlugins(); });

    // The media bins' file-browser command toggles the file browser window.
    BrowserSeams::openFileBrowser.set([] { FileBrowser::openFileBrowser(); });
    // A bin's pages are shown on the Files tab, with the other inspections ended.
    BrowserSeams::inspectPages.set([](const PLFileArray& pages) {
        const auto tab = ProjFiles::mainInstance();
        if (pages.isEmpty() || !tab)
            return;
        WorkspaceInspector::mainInstance()->makeVisibleAndShowTab(WorkspaceInspector::FilesTab);
        uninspectAllButFiles();
        tab->inspectThesePages(pages);
    });
    // The clip grid's link to the file inspector goes through the Files tab.
    MBGridSeams::fileInspectorVisible.set([] {
        const auto tab = ProjFiles::mainInstance();
        QWidget* view = tab ? tab->listView() : nullptr;
        return view && view->window() && view->window()->isVisible();
    });
    MBGridSeams::showFileInspector.set(
        [] { WorkspaceInspector::mainInstance()->makeVisibleAndShowTab(WorkspaceInspector::FilesTab); });
    MBGridSeams::inspectedFiles.set([] { return FileInspector::mainInstance()->inspectedFilesCopy(); });
    MBGridSeams::inspectFiles.set([](const PLFileArray& files) {
        uninspectAllButFiles();
        if (const auto tab = ProjFiles::mainInstance())
            tab->inspectTheseFiles(files);
    });
    MBGridSeams::deselectFileInspector.set([] {
        if (const auto tab = ProjFiles::mainInstance())
            tab->deselectBrowserTableView();
    });

    // Keys that reach an output window go to the UI items, as the workspace windows' do. The
    // window first leaves fullscreen on Escape when the main screen shows a fullscreen output.
    OutputSeams::outputWindowKey.set([](QKeyEvent* event) { UIItemKeyRouter::keyPressed(event); });
    OutputSeams::fullscreenToggle.set([] {
        if (AppController* controller = AppController::mainInstance())
            controller->fullscreenToggleUsed();
    });
    // Over a fullscreen output the pointer shows while the output settings are open.
    OutputSeams::canvasSettingsVisible.set([] { return ProjCanvas::mainInstance()->isWindowVisible(); });
    // After each output update the canvas's group editor forgets the output under the mouse.
    ProjCanvasSeams::clearCanvasGroupMouseover.set([] {
        Canvas* canvas = Canvas::mainCanvas();
        const auto group = canvas ? canvas->groupController() : nullptr;
        if (const auto sprites = group ? group->canvasSpriteManager() : nullptr)
            sprites->updateMouseoverQuadForExit();
    });

    // The effect tab's asset list and its "show assets" action reach the effect library and the
    // workspace inspector.
    LayerFXSeams::vidFXChainAssets.set([] {
        QList<std::pair<QString, QVariant>> out;
        for (const AssetRef::Ptr& asset : AssetMgrVidFX::mainInstance()->assets())
            if (asset)
                out.append({asset->name(), QVariant::fromValue(asset)});
        return out;
    });
    LayerFXSeams::showVidFXAssets.set([](const QString& sourceName) {
        AssetRefVidFXChainInspector::mainInspector()->filePlayerShouldUseSourceNamed(sourceName);
        if (const auto workspace = WorkspaceInspector::mainInstance())
            workspace->makeVisibleAndPresentVidFX();
    });

    // The builders' undo history is the workspace inspector's; an undone step on a plugin's
    // builder shows that plugin there.
    UIBuilderSeams::undoManager.set([]() -> PLUndoManager* {
        const auto workspace = WorkspaceInspector::mainInstance();
        return workspace ? workspace->undoManager() : nullptr;
    });
    UIBuilderSeams::showAndInspectPlugin.set([](const QString& pluginName) {
        if (const auto workspace = WorkspaceInspector::mainInstance())
            workspace->makeVisibleAndInspectPluginNamed(pluginName);
    });

    // The effect tab names the open project in the chains it saves as assets.
    LayerFXSeams::pathToOpenProject.set([] { return ProjectFileManager::mainInstance()->pathToOpenProject(); });
    // Older projects' windows keep their frames, converted to the screens of now.
    ConversionSeams::updateWindowSnapDict.set([](const QVariantMap& windowSnap) {
        QVariantMap snap = windowSnap;
        WindowLayout::updateSnapDict(snap, WorkspaceLayoutHost::currentScreens());
        return snap;
    });
    // Older LFO shapes and splines and older fade curves become curve snapshots.
    ConversionSeams::convertB7SplineDict.set([](const QVariantMap& spline) { return PLWaveform::_convertB7SplineDict(spline); });
    ConversionSeams::convertB7WaveformType.set([](qint64 shape) { return PLWaveform::_convertB7WaveformType(shape); });
    // The lookup-curve value effect keeps a real curve, which the curve views can edit.
    RoutingSeams::createNumFXCurve.set([]() -> std::shared_ptr<NumFXCurve> { return std::make_shared<PLWaveformNumFXCurve>(); });
    // Values dragged out of the OSCQuery browser are found again in the registry's mirrors.
    UIItemsSeams::resolveOSCSendDrop.set([](const QString& serverName, const QVariantMap& valueRef) {
        return OSCQueryBrowserDrops::resolveOSCSendDrop(*M5OSCQueryManager::mainManager(), serverName, valueRef);
    });

    // The real screens, alerts and drags, where tests put their own.
    PLFoundationSeams::alertResponder.set(&PLShowAlert);
}

} // namespace ShellWiring
