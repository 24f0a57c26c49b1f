#pragma once
// Base of the sprite views that the shared sprite draw thread draws (ThreadedCallbackSpriteGLView,
// ThreadedCallbackSpriteMTLView). On each draw pass the view's target checks the local copies of
// its geometry, asks its own frame pacer whether a frame is due and, when it is, draws the sprites
// into an image on the draw thread (performDrawing: updateSprites, then every draw callback); the
// GUI thread only shows the latest prepared image. No GL context is made: an interface view
// draws with QPainter into memory.
// Threads: made, shown and destroyed on the main thread; drawing on the draw thread only, from
// the local copies (never the widget). The draw lock keeps a frame in progress and teardown
// apart; the view takes part in passes from its first show until prepareToBeDeleted.
// Subclasses that give sprites callbacks on themselves call prepareToBeDeleted() first in their
// destructor, so that no frame runs while they are torn down.
#include "platform/basics/PLTime.h"
#include "platform/sprites/PLSpriteView.h"
#include "ui/controls/render-views/ThreadedSpriteDrawTarget.h"

#include <QImage>

#include <memory>

class PLFPSAdapt;

class ThreadedSpriteFrameView : public PLSpriteView {
public:
    ~ThreadedSpriteFrameView() override;

    // Ignored once deleted. Clamped by the pacer; 0 draws on every pass.
    void setMaxDrawFPS(double fps);
    double maxDrawFPS() const;
    void prepareToBeDeleted() override;

    // The latest frame prepared on the draw thread, and how many were prepared.
    QImage preparedFrame() const;
    quint64 preparedFrameCount() const;

protected:
    // needsExposedWindow: skip frames while the top-level window is not exposed. clock: the
    // pacer's clock (the host clock when empty).
    ThreadedSpriteFrameView(ThreadedSpriteDrawTarget::Registry registry, bool needsExposedWindow, QWidget* parent,
                            PLSecondsClock clock);

    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void showEvent(QShowEvent* event) override;

private:
    class Target;
    ThreadedSpriteDrawTarget::Registry registry_;
    std::shared_ptr<Target> target_;
};
