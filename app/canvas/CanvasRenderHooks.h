#pragma once
// Class-level work of other subsystems that the canvas pass and the render upkeep run once per
// rendered frame. Each subsystem registers its operation at its own class set-up; a step with
// nothing registered is skipped. Until those subsystems exist, every step here is a no-op.
// Registration from any thread (usually main); run() on the rendering thread. The registry's
// lock is held only to copy the hook pointers; hooks run outside it and must not block.
#include <functional>
#include <memory>

class PLRunLoop;
class SerialQueue;

class CanvasRenderHooks {
public:
    enum class Step {
        // Render upkeep, in the upkeep's order (the layers' own upkeep runs between Blackmagic
        // and the plugins).
        WindowCaptureUpkeep,     // window capture list: performEnabledWindowRenderUpkeepOnDedicatedThread
        SpriteViewDraw,          // threaded sprite GL view: performDrawOnDedicatedThread
        CaptureInputsPushToTap,  // every capture input of the video-input list: pushBufferToTap
        BlackmagicFetchFrames,   // Blackmagic input controller: fetchNewFrames
        RenderQCPlugins,         // renderAllQCPlugins
        RenderScopesPlugins,     // renderAllScopesPlugins
        RenderVuoPlugins,        // renderAllVuoPlugins
        RenderTDPlugins,         // renderAllTDPlugins
        InspectorRenderCallback, // inspector chain manager: inspectorRenderCallback
        GammaWaveUpdate,         // the display gamma wave: update
        // Pass housekeeping.
        TDResPoolHousekeeping,   // TouchEngine resource pool of the render device: housekeeping
        GLSLRecipeHousekeeping,  // GLSL blend recipes: class-level housekeeping (every 301st pass)
        // Thumbnails: the layer list refreshes its thumbnail column.
        UpdateLayerThumbs,
        Count
    };
    using Hook = std::function<void()>;

    // A null hook clears the step.
    static void setHook(Step step, Hook hook);
    static bool hasHook(Step step);
    static void run(Step step);

    // The control tick: when a queue is registered (the "DSProc" queue of the built-in data
    // sources), scheduleControlTick() runs `tick` on it 100 microseconds later. The queue is
    // held weakly: once its owner lets go, no tick is scheduled.
    static void setControlTickQueue(std::weak_ptr<SerialQueue> queue, Hook tick);
    static bool scheduleControlTick();

    // The run loop of the UI-item render thread, where finished thumbnail atlases are cut up.
    using RunLoopProvider = std::function<std::shared_ptr<PLRunLoop>()>;
    static void setUIItemRunLoopProvider(RunLoopProvider provider);
    static std::shared_ptr<PLRunLoop> uiItemRunLoop();

    CanvasRenderHooks() = delete;
};
