#pragma once
// One output window's configuration: which tap it shows ("Main Output" when no source is set),
// which part of the canvas, where the window sits (y-up global points, every edge on a whole
// point), how the picture is fitted and mirrored, and whether the advanced mode uses it. It
// belongs to one output display, which opens it, draws it on every tick of its display link and
// closes it. While open it owns a real window (CanvasWindow) whose view draws the tap.
// Output modes keep their own configurations and hand copies to the canvas; copies keep the
// uuid, so a mode finds the live copy of its window.
//
// Threads: openWindow, closeWindow and window() on the main thread; displayLinkCallback on the
// parent display's link thread while the display's window array is read-locked (closeWindow runs
// under its write lock, so a draw and a close never overlap). Every property may be read and
// written from any thread: rectangles and the transform are copied under small locks, flags are
// atomics; changes that touch the window are carried out on the main thread.
#include "platform/foundation/MirxObject.h"

#include <QRectF>
#include <QString>
#include <QTransform>
#include <QUuid>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class CanvasDisplayPtr;
class CanvasWindow;
class CanvasWindowMTLView;

class CanvasWindowPtr : public MirxObject, public std::enable_shared_from_this<CanvasWindowPtr> {
public:
    static std::shared_ptr<CanvasWindowPtr> create();
    CanvasWindowPtr();
    ~CanvasWindowPtr() override;
    CanvasWindowPtr(const CanvasWindowPtr&) = delete;
    CanvasWindowPtr& operator=(const CanvasWindowPtr&) = delete;

    // Marks the configuration deleted: it no longer draws.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Same uuid and settings; no window, not open, no parent display.
    std::shared_ptr<CanvasWindowPtr> copy() const;
    QVariantMap createSnapshot() const;
    // Tolerates missing keys and wrong types; see the keys in the .cpp.
    void loadSnapshot(const QVariantMap& snapshot);
    QString description() const override;   // "<Wind (x, y) w x h, flipH-flipV>"

    // ---- Window (main thread)
    virtual void openWindow();
    virtual void closeWindow();
    bool windowIsOpen() const { return windowIsOpen_.load(std::memory_order_acquire); }
    CanvasWindow* window() const;
    // Set by the display before opening: 1 for its first window, 0 for the rest, so that one
    // tick waits for at most one vertical blank where the driver syncs swaps.
    void setSwapInterval(int interval) { swapInterval_.store(interval); }
    // Draws the window once; false when deleted, closed, without a window or view, or hidden.
    // Display-link thread.
    virtual bool displayLinkCallback();

    // ---- Properties
    QString source() const;
    // Renames the view's tap receiver; none leaves the open window showing no tap.
    void setSource(const QString& source);
    QRectF displayFrame() const;
    // Snaps each edge to the nearest whole point; a rectangle that is not finite is refused.
    void setDisplayFrame(const QRectF& frame);
    QRectF sourceRect() const;
    void setSourceRect(const QRectF& rect);
    QRectF windowDstRect() const;
    void setWindowDstRect(const QRectF& rect);
    // -1 places the picture at windowDstRect; otherwise a sizing mode (0 fit, 1 fill, 2 stretch, 3 copy).
    qint64 canvasSizingMode() const { return canvasSizingMode_.load(); }
    void setCanvasSizingMode(qint64 mode) { canvasSizingMode_.store(mode); }
    bool flipH() const { return flipH_.load(); }
    void setFlipH(bool flag);
    bool flipV() const { return flipV_.load(); }
    void setFlipV(bool flag);
    bool keepCanvasAspectRatioOnResize() const { return keepAspect_.load(); }
    void setKeepCanvasAspectRatioOnResize(bool flag) { keepAspect_.store(flag); }
    bool userResizable() const { return userResizable_.load(); }
    void setUserResizable(bool flag) { userResizable_.store(flag); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool flag) { enabled_.store(flag); }
    // Window (display) coordinates to canvas coordinates; handed out and stored as copies.
    std::optional<QTransform> displayToCanvasTransform() const;
    void setDisplayToCanvasTransform(const std::optional<QTransform>& transform);
    std::shared_ptr<CanvasDisplayPtr> parentDisplay() const;
    void setParentDisplay(const std::shared_ptr<CanvasDisplayPtr>& display);
    QUuid uuid() const;
    void setUuid(const QUuid& uuid);

private:
    struct WindowDeleter {
        void operator()(CanvasWindow* window) const;
    };
    void applyFrameToWindow();
    void dropViewProjection();
    void nameViewTap();
    // Runs `change` on the open window's view, on the main thread (queued from other threads).
    void withViewOnMain(void (*change)(CanvasWindowPtr&, CanvasWindowMTLView&));

    std::atomic<bool> deleted_{false};
    std::atomic<bool> windowIsOpen_{false};
    std::atomic<bool> userResizable_{false};
    std::atomic<bool> flipH_{false};
    std::atomic<bool> flipV_{false};
    std::atomic<bool> keepAspect_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<qint64> canvasSizingMode_{0};
    std::atomic<int> swapInterval_{1};

    mutable std::mutex sourceLock_;   // source_
    QString source_;
    mutable std::mutex rectLock_;     // the three rectangles and the uuid
    QRectF displayFrame_{320, 240, 320, 240};
    QRectF sourceRect_;
    QRectF windowDstRect_;
    QUuid uuid_;
    mutable std::mutex transLock_;    // displayToCanvasTransform_
    std::optional<QTransform> displayToCanvasTransform_;
    mutable std::mutex parentLock_;   // parentDisplay_
    std::weak_ptr<CanvasDisplayPtr> parentDisplay_;

    // Main thread: made by openWindow, kept until the next open or the end of the configuration.
    std::unique_ptr<CanvasWindow, WindowDeleter> window_;
    std::atomic<CanvasWindow*> windowForDraw_{nullptr};   // non-owning copy of window_ for draws
};
