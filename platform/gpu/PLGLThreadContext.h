#pragma once
// A GL context of the render device's share group for one thread other than the main thread.
// Each thread gets its own on first use: the context is made on that thread, over an offscreen
// surface the device made ahead on the main thread, so that no render thread ever waits for
// the main thread. The context is destroyed when the thread ends (or releaseForThisThread()).
// Any thread but main; main uses the device's share context.
class QOpenGLContext;

class PLGLThreadContext {
public:
    // Makes this thread's context current, creating it first; false when there is no render
    // device, no spare surface or the context cannot be made (logged once per thread).
    static bool makeCurrentForThisThread();
    // The thread's context or nullptr; never creates.
    static QOpenGLContext* contextForThisThread();
    // Destroys this thread's context (after draining the deletion queue) and returns its
    // surface to the device.
    static void releaseForThisThread();
    // Every context of the share group is made (create()) and destroyed (delete) through these,
    // one at a time: Mesa's software driver is not safe against that happening on several
    // threads at once (a rare heap corruption at exit). Costs nothing once threads run.
    static bool createContext(QOpenGLContext* context);
    static void destroyContext(QOpenGLContext* context);
    // Main thread, as the application object goes (the display connection closes next): from then
    // on no context is made, and a thread that ends leaves its context to the process's exit
    // rather than talk to a display that is closing under it.
    static void closeForProcessExit();
};
