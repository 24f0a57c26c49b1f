#pragma once
// A sprite view that the GUI thread draws as usual, but only when asked to (setNeedsRender) and at
// most at its own paced rate (20 fps, whatever "itemRenderingFPS" says): the shared draw pass
// checks the flag and the pacer, and queues the repaint on the main thread. A redraw asked for
// while the view cannot be seen stays pending until it can.
// Threads: a widget (main thread); setNeedsRender from any thread; the pass on the draw thread
// reads only the flag, the pacer and the local copies.
#include "platform/basics/PLTime.h"
#include "platform/sprites/PLSpriteView.h"

#include <functional>
#include <memory>

class ThreadedCallbackSpriteView : public PLSpriteView {
public:
    explicit ThreadedCallbackSpriteView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~ThreadedCallbackSpriteView() override;

    void setNeedsRender();
    void setNeedsRender(bool ignored);
    bool needsRender() const;
    void setMaxDrawFPS(double fps);
    double maxDrawFPS() const;
    void prepareToBeDeleted() override;

    // Runs on the draw thread in every pass that has a frame due (the pacer only peeked), with
    // whether a render was asked for, before the repaint is queued. Must not touch the widget.
    using DrawPassCallback = std::function<void(bool needsRender)>;
    void setDrawPassCallback(DrawPassCallback callback);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Target;
    std::shared_ptr<Target> target_;
};
