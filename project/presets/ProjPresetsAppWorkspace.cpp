/*
 * Keeps the one preset list that the application runs on and connects it to the live program. The
 * list is made on first request with this workspace and installed as the seams; the test reset
 * empties the same holder under the same lock. The workspace calls look up the layer list, plugin
 * list, canvas or inspector afresh at the moment they run and keep nothing between calls, so an
 * object made later is picked up by the next call.
 */
#include "project/presets/ProjPresetsAppWorkspace.h"

#include "app/canvas/Canvas.h"
#include "control/routing/PLTapSend.h"
#include "media/library/PLFileManager.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/foundation/MainThread.h"
#include "plugins/core/ProjPlugins.h"
#include "project/presets/PLMasterPreset.h"
#include "render/layers/ProjLayers.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/InspSeams.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during another source file's static initialization.
std::mutex& mainLock()
{
    static std::mutex m;
    return m;
}
// Never destroyed: the list lives to the end of the program, and tearing it down among the
// statics at exit could outlive the preset registry it retires presets from.
std::shared_ptr<ProjPresets>& mainHolder()
{
    static auto* p = new std::shared_ptr<ProjPresets>;
    return *p;
}
} // namespace

std::shared_ptr<ProjPresets> ProjPresetsMainList::instance()
{
    std::lock_guard g(mainLock());
    auto& holder = mainHolder();
    if (!holder) {
        holder = ProjPresets::create(std::make_shared<ProjPresetsAppWorkspace>(), nullptr);
        // Installed while the lock is still held: a second thread asking at the same time gets the
        // list only once the seams point at it. The mutex is not recursive, so nothing called from
        // here may come back to instance() on this thread.
        ProjPresets::installSeams(holder);
    }
    return holder;
}

void ProjPresetsMainList::_resetForTests()
{
    // Declared outside the locked block, so if this is the last owner the list is destroyed at the
    // end of the function, unlocked and with the seams already cleared.
    std::shared_ptr<ProjPresets> old;
    {
        std::lock_guard g(mainLock());
        old.swap(mainHolder());
    }
    ProjPresets::installSeams(nullptr);
}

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
    // The canvas supplies the layers and the layer list parses them, so with either one missing
    // the windows list stays as it was passed in.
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
    // Every layer gets a definite true or false, so a name left out clears an older mark and an
    // empty list clears all of them.
    for (const auto& item : canvas->flatLayerArray())
        if (item)
            item->setFadeSnapshot(names.contains(item->layerName()));
}

QImage ProjPresetsAppWorkspace::imageOfCurrentOutput()
{
    Canvas* canvas = Canvas::mainCanvas();
    const auto tap = canvas ? canvas->sTap() : nullptr;
    const auto frame = tap ? tap->allocAndSafelyGetBuffer() : nullptr;   // held for the copy
    if (!frame)
        return {};
    const QSizeF size = tap->safelyGetSize();
    // Negating the whole test also turns away a NaN size, and a zero never reaches the divisions
    // below.
    if (!(size.width() > 0 && size.height() > 0))
        return {};
    // Read back only what the thumbnail needs.
    const double scale = std::min(80.0 / size.width(), 60.0 / size.height());
    // The smaller ratio keeps the shape inside 80 by 60: 1920 by 1080 scales by 80/1920 to 80 by
    // 45. The floor of 1 keeps thin frames from vanishing: 8000 by 10 scales by 0.01, and its
    // height of 0.1 would round to 0. Frames smaller than the box are enlarged.
    const QSize fit(std::max(1, static_cast<int>(std::round(size.width() * scale))),
                    std::max(1, static_cast<int>(std::round(size.height() * scale))));
    return CreateCGImageRefFromResizedPLMTLTextureImage(frame, fit);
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
