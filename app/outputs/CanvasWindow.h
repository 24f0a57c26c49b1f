#pragma once
// The real window of an open output window: borderless, black, never the key window (it takes
// no focus), with the output view that draws the tap. Frames are y-up global points, converted
// to Qt's geometry here. The mouse (presses, drags, the pointer entering, moving over and leaving)
// and the keys that reach it go to the view, which resizes and moves the window or hands them on.
// Main thread only, except isVisibleOnScreen, pixelSize, pointSize and backingScale, which the
// display-link thread reads for its draws.
#include <QRectF>
#include <QSize>
#include <QWindow>

#include <atomic>
#include <memory>
#include <mutex>

class CanvasWindowMTLView;
class QKeyEvent;
class QMouseEvent;

class CanvasWindow : public QWindow {
    Q_OBJECT
public:
    // The status-window level fullscreen outputs are lifted to (kept above other windows).
    static constexpr int StatusWindowLevel = 25;

    // A window over `frame` whose GL surface swaps with `swapInterval`; null when the window
    // cannot be made (the caller logs).
    static std::unique_ptr<CanvasWindow> createWithContentRect(const QRectF& frame, int swapInterval);
    ~CanvasWindow() override;

    CanvasWindowMTLView* canvasView() const { return canvasView_.get(); }
    bool canBecomeKeyWindow() const { return false; }
    bool isFullScreen() const;

    void setFrame(const QRectF& frame, bool display);
    QRectF frame() const;
    // 0 is the normal level; StatusWindowLevel and above keep the window on top.
    void setLevel(int level);
    int level() const { return level_; }
    void orderFront();   // shown and raised, never activated
    void orderOut();

    // Any thread: what the last expose said, and the size of the GL surface.
    bool isVisibleOnScreen() const { return visibleOnScreen_.load(std::memory_order_acquire); }
    QSize pixelSize() const;
    QSizeF pointSize() const;
    double backingScale() const;

    void keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);

    void screenChangedNotification();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit CanvasWindow(int swapInterval);
    void updateSurfaceMetrics();
    void spriteAction(int actionType, const QMouseEvent* event);
    QPointF viewPoint(const QPointF& local) const;   // Qt's local position as y-up view points

    std::unique_ptr<CanvasWindowMTLView> canvasView_;
    int level_ = 0;
    std::atomic<bool> visibleOnScreen_{false};
    mutable std::mutex metricsLock_;   // the two sizes
    QSizeF pointSize_;
    double backingScale_ = 1.0;
};
