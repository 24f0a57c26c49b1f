/*
 * The constructor differs from the GL view's only in the registry and flag given.
 */
#include "ui/controls/render-views/ThreadedCallbackSpriteMTLView.h"

ThreadedCallbackSpriteMTLView::ThreadedCallbackSpriteMTLView(QWidget* parent, PLSecondsClock clock)
    : ThreadedSpriteFrameView(ThreadedSpriteDrawTarget::MTLSpriteViews, true, parent, std::move(clock))
{
}
