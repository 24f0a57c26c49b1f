#pragma once
// The canvas's live set of output displays (the copies the output modes hand over), kept beside
// the canvas. loadDisplayArray swaps the set: the old links
// are stopped in the background (the caller never waits for a tick), the old windows close, the
// new links start and the new windows open. It also keeps the canvas's nominal rates in step
// with the driving display, and answers whether a fullscreen output would hide a modal alert.
//
// Threads: loadDisplayArray on the main thread; the rest from any thread. The display array is
// write-locked for the whole swap and read-locked by the rate update and the alert test; while
// it is locked only the displays are called, never the canvas's other locks.
#include "platform/basics/MutLockArray.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class CanvasDisplayPtr;
class CanvasWindowPtr;
using CanvasDisplayArray = MutLockArray<std::shared_ptr<CanvasDisplayPtr>>;

class CanvasOutputs {
public:
    // The outputs of the main canvas; made on first use, never destroyed.
    static CanvasOutputs& mainOutputs();

    CanvasDisplayArray& displayArray() { return displayArray_; }
    const CanvasDisplayArray& displayArray() const { return displayArray_; }

    // Makes `displays` the live outputs (main thread). After stopPassesForQuit it starts no
    // link and no render thread.
    void loadDisplayArray(const QList<std::shared_ptr<CanvasDisplayPtr>>& displays);
    // The live output window at `object` (a notification's object, trusted only once found
    // here); null when no live display holds it.
    std::shared_ptr<CanvasWindowPtr> liveWindowAt(const void* object) const;
    // Quit (main thread): ends every canvas pass and draw before the display goes. Stops the
    // links of the live displays and those still stopping in the background, then the main
    // canvas's render thread, and returns once their threads have ended (the main thread's events
    // run meanwhile, for at most `limit`; past it an error is logged and false returned). Windows
    // stay open.
    bool stopPassesForQuit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The quit's first stop (main thread): every live display's link stops, so that no pass draws
    // while the other subsystems go; the render thread runs on until stopPassesForQuit.
    void stopDisplayLinksForQuit();
    bool passesStoppedForQuit() const { return stoppedForQuit_.load(); }
    // Has a test program's main, which may not include this folder, end the main outputs' passes
    // at its exit as the quit does. Outputs and displays call it as they are made; any thread.
    static void answerTestExit();
    // The rates of the first driving display in display-driven mode (30 and 30 without one),
    // 1 / the canvas render thread's period in render-thread mode. Stored here and on the main
    // canvas, whose outputs, recorders and inputs pace themselves by them.
    void _updateNominalRenderingFPS();
    double nominalRenderingFPS() const { return nominalRenderingFPS_.load(); }
    double nominalNonDropRenderingFPS() const { return nominalNonDropRenderingFPS_.load(); }

    // True when a display of the main outputs is fullscreen on screen 0 and holds a window.
    static bool willFullscreenHideAModal();

    CanvasOutputs();
    CanvasOutputs(const CanvasOutputs&) = delete;
    CanvasOutputs& operator=(const CanvasOutputs&) = delete;

private:
    bool hidesAModal() const;

    CanvasDisplayArray displayArray_;
    std::mutex canvasSync_;   // starts and opens of one swap; taken inside the array's write lock
    std::atomic<bool> stoppedForQuit_{false};
    std::atomic<double> nominalRenderingFPS_{30.0};
    std::atomic<double> nominalNonDropRenderingFPS_{30.0};
};
