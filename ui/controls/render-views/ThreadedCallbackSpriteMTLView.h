#pragma once
// The family's second drawn-on-the-draw-thread sprite view; unlike the GL kind it skips frames
// while its top-level window is not exposed (minimised or unmapped). Threads: see
// ThreadedSpriteFrameView.
#include "ui/controls/render-views/ThreadedSpriteFrameView.h"

class ThreadedCallbackSpriteMTLView : public ThreadedSpriteFrameView {
public:
    explicit ThreadedCallbackSpriteMTLView(QWidget* parent = nullptr, PLSecondsClock clock = {});
};
