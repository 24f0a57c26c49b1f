/*
 * Joins the GL registry through its base constructor and forwards the class-level operations to
 * ThreadedSpriteDrawPass. They act on the shared pass, so setting the rate or stopping the thread
 * here affects other kinds of view too.
 */
#include "ui/controls/render-views/ThreadedCallbackSpriteGLView.h"

#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

ThreadedCallbackSpriteGLView::ThreadedCallbackSpriteGLView(QWidget* parent, PLSecondsClock clock)
    : ThreadedSpriteFrameView(ThreadedSpriteDrawTarget::GLSpriteViews, false, parent, std::move(clock))
{
}

void ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread() { ThreadedSpriteDrawPass::performDrawOnDedicatedThread(); }
void ThreadedCallbackSpriteGLView::_performDrawing() { ThreadedSpriteDrawPass::_performDrawing(); }
void ThreadedCallbackSpriteGLView::setMaxDrawFPS(double fps) { ThreadedSpriteDrawPass::setMaxDrawFPS(fps); }
void ThreadedCallbackSpriteGLView::stopDrawThread() { ThreadedSpriteDrawPass::stopDrawThread(); }
