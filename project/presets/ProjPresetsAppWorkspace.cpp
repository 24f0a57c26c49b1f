#include "project/presets/ProjPresetsAppWorkspace.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "plugins/core/ProjPlugins.h"
#include "project/presets/PLMasterPreset.h"
#include "render/layers/panels/ProjLayers.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/InspSeams.h"

QVariantMap ProjPresetsAppWorkspace::layersSnapshot()
{
    const auto layers = ProjLayers::mainInstance();
    return layers ? layers->createSnapshot() : QVariantMap();
}

QVariantMap ProjPresetsAppWorkspace::pluginsSnapshot()
{
    const auto plugins = ProjPlugins::mainInstance();
    return plugins ? plugins->createSnapshot() : QVariantMap();
}

void ProjPresetsAppWorkspace::addWindowsFromLayersSnap(const QVariantMap& layersSnap, QVariantList& windows)
{
    if (const auto layers = ProjLayers::mainInstance())
        layers->_parseLayerSnapDict(layersSnap, &windows);
}

void ProjPresetsAppWorkspace::addWindowsOfPresentLayers(QVariantList& windows)
{
    const auto layers = ProjLayers::mainInstance();
    Canvas* canvas = Canvas::mainCanvas();
    if (!layers || !canvas)
        return;
    layers->_parseLayerArray(canvas->layerArray(), &windows);
    layers->_parseCanvasAddingWindowsTo(&windows);
}

void ProjPresetsAppWorkspace::addWindowsFromPluginsSnap(const QVariantMap& pluginsSnap, QVariantList& windows)
{
    if (const auto plugins = ProjPlugins::mainInstance())
        plugins->_parsePluginSnapDict(pluginsSnap, windows);
}

void ProjPresetsAppWorkspace::addWindowsOfPresentPlugins(QVariantList& windows)
{
    if (const auto plugins = ProjPlugins::mainInstance())
        plugins->_parsePluginsAddingWindowsTo(windows);
}

void ProjPresetsAppWorkspace::loadAllWindowSnapArray(const QVariantList& windows)
{
    DragTabWindowContentView::loadAllWindowSnapArray(windows);
}

void ProjPresetsAppWorkspace::loadLayersSnapshot(const QVariantMap& layersSnap)
{
    if (const auto layers = ProjLayers::mainInstance())
        layers->loadSnapshot(layersSnap);
}

void ProjPresetsAppWorkspace::loadPluginsSnapshot(const QVariantMap& pluginsSnap)
{
    if (const auto plugins = ProjPlugins::mainInstance())
        plugins->loadSnapshot(pluginsSnap);
}

void ProjPresetsAppWorkspace::setFadeMarks(const QStringList& names)
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas)
        return;
    for (const auto& item : canvas->flatLayerArray())
        if (item)
            item->setFadeSnapshot(names.contains(item->layerName()));
}

void ProjPresetsAppWorkspace::pauseFileLoading() { PLFileManager::defaultManager()->pauseFileLoading(); }

void ProjPresetsAppWorkspace::resumeFileLoading() { PLFileManager::defaultManager()->resumeFileLoading(); }

PLUndoManager* ProjPresetsAppWorkspace::undoManager()
{
    return WorkspaceInspector::mainInstance()->undoManager();
}

void ProjPresetsAppWorkspace::showPresetsTab() { WorkspaceInspector::mainInstance()->makeVisibleAndInspectPresets(); }

void ProjPresetsAppWorkspace::uninspectPresets() { PLMasterPreset::uninspectAll(); }

void ProjPresetsAppWorkspace::refreshPresetInspector()
{
    if (const auto inspector = PLMasterPreset::sharedInspector())
        inspector->setNeedsRefresh(true);
}
