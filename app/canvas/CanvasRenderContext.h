#pragma once
// The one GPU context every renderer of the process shares, set up once at the start of the
// canvas's initialiser: the render device with its share context, the global render
// properties (Display P3 as working colour space), the global texture pool, the compiled-
// shader warm-up and the three GL buffer pools (the canvas's, which is also the process-wide
// one; the UI-item render thread's; the text labels'). Everything lives until the process ends.
// setUp() on the main thread only; the accessors from any thread.
#include <QSizeF>

#include <memory>

class PLBufferPool;
class PLMTLDevice;
class PLMTLPool;
class QOpenGLContext;

class CanvasRenderContext {
public:
    // Runs its body once per process (later calls answer what the first made). Without a GUI
    // application or a GL 4.5 core device it logs and leaves every object null; renderers then
    // find no device and render nothing.
    static void setUp(const QSizeF& canvasSize);
    static bool isSetUp();

    static std::shared_ptr<PLMTLDevice> sharedDevice();
    static QOpenGLContext* sharedContext();   // the device's share context
    static std::shared_ptr<PLMTLPool> mtlBufferPool();
    static std::shared_ptr<PLBufferPool> glBufferPool();
    // The pool whose housekeeping the UI-item render thread runs, and the text labels' pool.
    static std::shared_ptr<PLBufferPool> uiItemGLBufferPool();
    static std::shared_ptr<PLBufferPool> textLabelGLBufferPool();

    CanvasRenderContext() = delete;
};
