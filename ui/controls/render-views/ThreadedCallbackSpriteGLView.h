#pragma once
// A sprite view drawn on the shared sprite draw thread at its own paced rate ("itemRenderingFPS",
// 20 when unset, read when the view is made). Its class also owns the draw thread and the
// class-level operations of the family. Threads: see ThreadedSpriteFrameView and
// ThreadedSpriteDrawPass.
#include "ui/controls/render-views/ThreadedSpriteFrameView.h"

class ThreadedCallbackSpriteGLView : public ThreadedSpriteFrameView {
public:
    explicit ThreadedCallbackSpriteGLView(QWidget* parent = nullptr, PLSecondsClock clock = {});

    // Class operations (see ThreadedSpriteDrawPass).
    static void performDrawOnDedicatedThread();
    static void _performDrawing();
    static void setMaxDrawFPS(double fps);
    static void stopDrawThread();
    using ThreadedSpriteFrameView::setMaxDrawFPS;
};
