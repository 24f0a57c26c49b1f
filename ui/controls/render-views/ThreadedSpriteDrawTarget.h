#pragma once
// What the shared sprite draw pass sees of a threaded view: the view's thread-facing half, held
// by the class-wide registries through weak references so that a registry never keeps a view
// alive. The widget owns its target (shared, so a pass in flight keeps the target, never the
// widget). drawNow runs on the sprite draw thread; setMaxDrawFPS on the main thread.
class ThreadedSpriteDrawTarget {
public:
    // The registries, in the order the pass visits them.
    enum Registry : int {
        ISFPreviewViews = 0,
        DrawObjectViews = 1,
        MTLSpriteViews = 2,
        GLSpriteViews = 3,
        MainThreadSpriteViews = 4,
        RegistryCount = 5,
    };

    virtual ~ThreadedSpriteDrawTarget() = default;
    virtual void drawNow() = 0;
    virtual void setMaxDrawFPS(double fps) = 0;
};
