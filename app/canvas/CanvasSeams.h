#pragma once
// What the canvas pass and the render upkeep call in subsystems above the canvas. Each subsystem
// sets its function at its own class set-up; an unset step is skipped. Render-side steps run on
// the rendering thread (the driving display link or the canvas render thread) and must not
// block; the factories run on the main thread, once per new canvas.
#include "platform/foundation/PLSeam.h"

#include <QString>

#include <memory>

class Canvas;
class CanvasCompositor;
class CanvasThumbGenerator;
class PLProgressSheet;
class PLRunLoop;
class SerialQueue;

namespace CanvasSeams {

// The layers subsystem's blend pass and thumbnail generator; a canvas made without a
// compositor renders nothing, one without a generator draws no thumbnail atlas.
inline const PLSeam<std::shared_ptr<CanvasCompositor>()> makeCompositor{"Canvas.makeCompositor"};
inline const PLSeam<std::shared_ptr<CanvasThumbGenerator>()> makeLayerThumbGenerator{"Canvas.makeLayerThumbGenerator"};
// The canvas's own group tab and effect tab: made and handed to the canvas (setGroupController,
// setFXController) once by each new canvas at set-up, after its compositor; unset, it has neither.
inline const PLSeam<void(Canvas& canvas)> makeCanvasControllers{"Canvas.makeCanvasControllers"};
// The launch's shader warm-up (main thread): the panels make its progress sheet with this title
// and begin it on their window; unset (or null), the warm-up runs without a sheet.
inline const PLSeam<std::shared_ptr<PLProgressSheet>(const QString& title)> beginShaderWarmUpSheet{
    "Canvas.beginShaderWarmUpSheet"};
// The preset list's fade factor, read for every layer of every pass; 1 when unset.
inline const PLSeam<double()> presetFadingOpacityModifier{"Canvas.presetFadingOpacityModifier"};

// Render upkeep, in the upkeep's order (the layers' own upkeep runs between the Blackmagic
// inputs and the plugins).
inline const PLSeam<void()> windowCaptureUpkeep{"Canvas.windowCaptureUpkeep"};         // performEnabledWindowRenderUpkeepOnDedicatedThread
inline const PLSeam<void()> spriteViewDraw{"Canvas.spriteViewDraw"};                   // threaded sprite views: performDrawOnDedicatedThread
inline const PLSeam<void()> captureInputsPushToTap{"Canvas.captureInputsPushToTap"};   // capture inputs: pushBufferToTap
inline const PLSeam<void()> blackmagicFetchFrames{"Canvas.blackmagicFetchFrames"};
inline const PLSeam<void()> renderQCPlugins{"Canvas.renderQCPlugins"};
inline const PLSeam<void()> renderScopesPlugins{"Canvas.renderScopesPlugins"};
inline const PLSeam<void()> renderVuoPlugins{"Canvas.renderVuoPlugins"};
inline const PLSeam<void()> renderTDPlugins{"Canvas.renderTDPlugins"};
inline const PLSeam<void()> inspectorRenderCallback{"Canvas.inspectorRenderCallback"};

// Pass housekeeping: the render device's TouchEngine resource pool, and the GLSL blend recipes
// (every 301st pass).
inline const PLSeam<void()> tdResPoolHousekeeping{"Canvas.tdResPoolHousekeeping"};
inline const PLSeam<void()> glslRecipeHousekeeping{"Canvas.glslRecipeHousekeeping"};

// After a thumbnail atlas was cut up: the layer list refreshes its thumbnail column.
inline const PLSeam<void()> updateLayerThumbs{"Canvas.updateLayerThumbs"};
// The run loop of the UI-item render thread, where finished thumbnail atlases are cut up.
inline const PLSeam<std::shared_ptr<PLRunLoop>()> uiItemRunLoop{"Canvas.uiItemRunLoop"};

// The control tick: each upkeep schedules `controlTick` 100 microseconds later on the queue that
// `controlTickQueue` answers (the "DSProc" queue of the built-in data sources). No queue (its
// owner let it go), no tick.
inline const PLSeam<std::shared_ptr<SerialQueue>()> controlTickQueue{"Canvas.controlTickQueue"};
inline const PLSeam<void()> controlTick{"Canvas.controlTick"};

} // namespace CanvasSeams
