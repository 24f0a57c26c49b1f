#pragma once
// The shared sprite draw thread and the class-wide registries of threaded views. After every
// canvas pass the render upkeep queues one draw pass (performDrawOnDedicatedThread); passes run
// one at a time, in the order queued, on the one draw thread. A pass copies each registry under
// its read lock, in registry order, and sends drawNow to each live view with no lock held; each
// view decides by its own frame pacer whether it prepares a frame.
// Threads: performDrawOnDedicatedThread from the render thread (never blocks); join/leave and
// setMaxDrawFPS from the main thread; the pass on the draw thread. The thread starts with the
// first call here and runs until stopDrawThread (application termination).
#include "platform/basics/MutNRLockArray.h"
#include "ui/controls/render-views/ThreadedSpriteDrawTarget.h"

#include <memory>

class PLRunLoop;

class ThreadedSpriteDrawPass {
public:
    using Registry = MutNRLockArray<ThreadedSpriteDrawTarget>;

    // Class set-up: makes the registries, starts the thread and hooks the canvas upkeep.
    // Idempotent; every other operation runs it first.
    static void setUp();
    static Registry& registry(ThreadedSpriteDrawTarget::Registry which);
    static void join(ThreadedSpriteDrawTarget::Registry which, const std::shared_ptr<ThreadedSpriteDrawTarget>& target);
    static void leave(ThreadedSpriteDrawTarget::Registry which, const ThreadedSpriteDrawTarget* target);

    // Queues one pass; nothing while the thread has no run loop (not yet, or stopped).
    static void performDrawOnDedicatedThread();
    // The pass itself (draw thread; tests may run it on any one thread).
    static void _performDrawing();
    // Main thread: the rate of every live ISF preview, Metal, OpenGL and main-thread sprite view;
    // draw-object views keep theirs.
    static void setMaxDrawFPS(double fps);
    // The draw thread's run loop, or null while it does not run.
    static std::shared_ptr<PLRunLoop> drawThreadRunLoop();
    // Termination: no pass runs after this returns.
    static void stopDrawThread();

    // "itemRenderingFPS" as a whole number of frames per second; 20 when unset or not a number.
    static double itemRenderingFPS();

    ThreadedSpriteDrawPass() = delete;
};
