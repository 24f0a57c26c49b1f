#pragma once
// An ISF image view that the shared sprite draw thread draws, never the GUI thread: each pass of
// the draw thread calls drawNow, which paces with the view's own pacer ("itemRenderingFPS", 20
// when unset, read when the view is made), renders the shader scene into a texture, reads it back
// and queues one repaint that shows the latest frame. Hidden, windowless or empty views are
// skipped without advancing the pacer.
//
// Threads: made, shown and destroyed on main; drawNow on the draw thread only (it reads the local
// copies, never the widget); setMaxDrawFPS on main. The draw lock keeps a frame in progress and
// teardown apart: after prepareToBeDeleted no frame starts, even from a pass whose registry copy
// still held the view. Subclasses call prepareToBeDeleted() first in their destructor.
#include "platform/basics/PLTime.h"
#include "ui/workspace/inspectors/ISFImageSpriteView.h"

#include <atomic>
#include <memory>

class PLFPSAdapt;

class ThreadedCallbackSpriteISFMTLView : public ISFImageSpriteMTLView {
public:
    explicit ThreadedCallbackSpriteISFMTLView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~ThreadedCallbackSpriteISFMTLView() override;

    void prepareToBeDeleted() override;

    // Draw thread. Subclasses prepare their inputs and then call this.
    virtual void drawNow();
    // Main thread; nothing once deleted. The pacer clamps it; 0 draws on every pass.
    virtual void setMaxDrawFPS(double fps);
    double maxDrawFPS() const;
    quint64 drawnFrames() const { return drawnFrames_.load(); }

protected:
    PLFPSAdapt& pacer() const;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void showEvent(QShowEvent* event) override;

private:
    class Target;
    std::shared_ptr<Target> target_;
    std::atomic<quint64> drawnFrames_{0};
};
