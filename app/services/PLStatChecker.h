#pragma once
// Class-level system statistics: fills in the rendering settings the canvas reads at start-up
// (and resets them once, guarded by two marker keys), answers whether free memory is low, counts
// pre-rolled movies and warns once when a project crosses the pre-roll threshold, and answers
// small system questions (GPU renderer name, separate spaces per display, open-file budget).
// Any thread unless noted. One lock guards the counter, the flags, the renderer name and the
// settings writes; it is never held while an alert or notice is on screen.
#include <QString>

class PLStatChecker {
public:
    static constexpr int kPrerollThreshold = 100;
    static constexpr double kLowMemoryKiB = 102400;   // 100 MiB

    // Class set-up: runs once; every operation below makes sure it ran.
    static void initialize();

    // ---- Rendering settings ("skipCanvasRender", "displayDrivenRenderer", "safeQCRenderFlag")
    // Writes the absent keys with their factory values.
    static void populateDefaultRenderingPrefs();
    static void clearRenderingPrefs();
    static void clearAdvancedRenderingPrefs();
    // The one-time resets: true when the reset ran now (its marker was not yet set).
    static bool checkForAutoPopulatedRenderingPrefs();
    static bool checkForAutoPopulatedAdvancedRenderingPrefs();

    // ---- Memory
    static bool belowPhysicalRAMThreshold();
    // Memory available to new allocations in KiB, or -2 when it cannot be read.
    static double availableRAM();
    // True while memory is low or the warning is open; the first time memory is found low it
    // shows the low-memory notice.
    static bool checkMemoryThreshold();
    static void openMemoryWarningAlert();

    // ---- Pre-roll counter (for whatever pre-rolls movies into memory)
    // Main thread; from another thread it is sent to the main thread without waiting.
    static void incrementCachedMovieCount();
    static void decrementCachedMovieCount();
    static bool stopPrerolling();
    static int cachedMovieCount();

    // ---- System questions
    // X11 has no separate spaces per display.
    static bool isDisplaysHaveSeparateSpacesEnabled();
    // The OpenGL renderer string of a context with the shared pixel format, made once on
    // the main thread of a GUI application; null when no context can be made (or, before the
    // first success, when asked off the main thread).
    static QString gpuRendererName();
    // 1024, or half the soft limit on open files when it can be read; 0 until computed.
    static void computeMaxFileHandlerCount();
    static int maxFileHandlerCount();

    PLStatChecker() = delete;
};
